/*
 * Keeps the list of declared functions with their result and argument types, and converts it to
 * and from a packed binary form. Setters and assignments climb from argument to function to list
 * and refuse a change while the engine is active. Entries read their result type through
 * FunctionRef, which resolves a name to the first entry carrying it and caches the answer; a
 * generation counter in the list makes those caches expire. Incomplete declarations may exist in
 * the list and are rejected only when GetNativeBuffer packs them, and UnpackFunctionDefinition
 * reverses that packing.
 */
#include "engine/access/vantor_functions.h"

#include <cstring>

#include "engine/access/access_messages.h"
#include "platform/rtl/sysutils.h"

namespace {

TVANTORFunctions* FunctionsOf(const TCollection* collection) {
    return static_cast<TVANTORFunctions*>(const_cast<TCollection*>(collection));
}

// A function outside a collection has no engine to ask, so it may be changed freely. The cast in
// FunctionsOf relies on functions being held only by a TVANTORFunctions list.
void CheckEngineOf(const TCollectionItem& item) {
    if (item.Collection()) FunctionsOf(item.Collection())->CheckEngineInactive();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Arguments

TVANTORFunctionParam::TVANTORFunctionParam(TCollection* collection) : TCollectionItem(collection) {}

void TVANTORFunctionParam::SetDataType(TFieldType value) {
    // Setting the same type again returns before the engine check, so it is allowed even while the
    // engine is active.
    if (value == fDataType) return;
    if (auto* params = static_cast<TVANTORFunctionParams*>(Collection()))
        if (auto* function = static_cast<TVANTORFunction*>(params->GetOwner())) CheckEngineOf(*function);
    fDataType = value;
}

void TVANTORFunctionParam::Assign(const TPersistent* source) {
    if (auto* param = dynamic_cast<const TVANTORFunctionParam*>(source)) {
        // The check climbs from the argument to its list and on to the owning function; a missing
        // link means there is no engine to check.
        if (auto* params = static_cast<TVANTORFunctionParams*>(Collection()))
            if (auto* function = static_cast<TVANTORFunction*>(params->GetOwner())) CheckEngineOf(*function);
        fDataType = param->fDataType;
        return;
    }
    TCollectionItem::Assign(source);
}

Byte TVANTORFunctionParam::GetNativeDataType() const {
    // Both values start at 0, and GetNativeBuffer reads a type of 0 as a missing data type.
    Byte type = 0, subType = 0;
    EngineTypeOfFieldType(fDataType, type, subType);
    return type;
}

Byte TVANTORFunctionParam::GetNativeSubType() const {
    Byte type = 0, subType = 0;
    EngineTypeOfFieldType(fDataType, type, subType);
    return subType;
}

TVANTORFunctionParams::TVANTORFunctionParams(TVANTORFunction* owner)
    : TCollection(TCollection::ItemClassOf<TVANTORFunctionParam>(), owner) {}

void TVANTORFunctionParams::Assign(const TPersistent* source) {
    if (auto* function = static_cast<TVANTORFunction*>(GetOwner())) CheckEngineOf(*function);
    TCollection::Assign(source);
}

// Compares types position by position, so an integer followed by a string differs from a string
// followed by an integer.
bool TVANTORFunctionParams::IsEqual(const TVANTORFunctionParams& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataType() != other.Items(i)->DataType()) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Functions

TVANTORFunction::TVANTORFunction(TCollection* collection) : TCollectionItem(collection), fParams(this) {}

TVANTORFunction* TVANTORFunction::FunctionRef() const {
    const TVANTORFunctions* functions = Collection() ? FunctionsOf(Collection()) : nullptr;
    // The list's counter starts at 1, while 0 stands for no list, so a function that moves into a
    // list does not keep using a reference cached outside it.
    const unsigned generation = functions ? functions->fGeneration : 0;
    if (!fRef || fRefGeneration != generation) {
        // With entries "Calc" and "CALC", the lookup ignores case and returns the first, so both
        // entries share the result type of "Calc". A named entry in the list always finds at least
        // itself, so the lookup does not raise here.
        fRef = functions && !fName.empty() ? functions->FunctionByName(fName) : const_cast<TVANTORFunction*>(this);
        fRefGeneration = generation;
    }
    return fRef;
}

AnsiString TVANTORFunction::GetDisplayName() const {
    return fName.empty() ? TCollectionItem::GetDisplayName() : fName;
}

void TVANTORFunction::SetName(const AnsiString& value) {
    TVANTORFunction* ref = FunctionRef();
    if (value == ref->fName) return;
    CheckEngineOf(*this);
    ref->fName = value;
    // Changed leads to the list's Update, which expires the cached references; otherwise they
    // would still follow the old name.
    Changed(false);
}

void TVANTORFunction::SetResultType(TFieldType value) {
    TVANTORFunction* ref = FunctionRef();
    if (value == ref->fResultType) return;
    CheckEngineOf(*this);
    ref->fResultType = value;
}

void TVANTORFunction::SetFunctionParamsList(const TVANTORFunctionParams& value) {
    CheckEngineOf(*this);
    fParams.Assign(&value);
}

TVANTORFunctionParam* TVANTORFunction::CreateFunctionParam(TFieldType type) {
    // Checked before Add, because the refusal in SetDataType would come too late and leave an
    // argument without a type in the list.
    CheckEngineOf(*this);
    auto* param = static_cast<TVANTORFunctionParam*>(fParams.Add());
    param->SetDataType(type);
    return param;
}

void TVANTORFunction::Assign(const TPersistent* source) {
    if (auto* function = dynamic_cast<const TVANTORFunction*>(source)) {
        CheckEngineOf(*this);
        fResultType = function->ResultType();
        fName = function->fName;
        fParams.Assign(&function->fParams);
        // The name may have changed, so references cached by the other entries have to expire as
        // well.
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

Byte TVANTORFunction::GetNativeResultType() const {
    Byte type = 0, subType = 0;
    EngineTypeOfFieldType(ResultType(), type, subType);
    return type;
}

Byte TVANTORFunction::GetNativeResultSubType() const {
    Byte type = 0, subType = 0;
    EngineTypeOfFieldType(ResultType(), type, subType);
    return subType;
}

// ---------------------------------------------------------------------------------------------------
// The list

TVANTORFunctions::TVANTORFunctions(TVANTOREngine* owner)
    : TCollection(TCollection::ItemClassOf<TVANTORFunction>(), owner), fEngine(owner) {}

void TVANTORFunctions::CheckEngineInactive() const {
    if (fEngine && fEngine->Active() && !fEngine->ComponentState().Contains(csLoading))
        DatabaseError(SEngineActive);
}

// Returns the resolved entry, which for a repeated name is the first one with that name; SetItem
// below writes to the entry at the index itself.
TVANTORFunction* TVANTORFunctions::Items(int index) const {
    return static_cast<TVANTORFunction*>(TCollection::Items(index))->FunctionRef();
}

void TVANTORFunctions::SetItem(int index, const TVANTORFunction& value) {
    TCollection::Items(index)->Assign(&value);
}

void TVANTORFunctions::Update(TCollectionItem* item) {
    ForgetReferences();
    TCollection::Update(item);
}

// An entry that leaves the list may be the target of another entry's cached reference; without
// this the cache would point to a destroyed object.
void TVANTORFunctions::Notify(TCollectionItem* item, TCollectionNotification action) {
    ForgetReferences();
    TCollection::Notify(item, action);
}

void TVANTORFunctions::Assign(const TPersistent* source) {
    CheckEngineInactive();
    TCollection::Assign(source);
}

TVANTORFunction* TVANTORFunctions::CreateFunction(TFieldType resultType, const AnsiString& name) {
    CheckEngineInactive();
    auto* function = static_cast<TVANTORFunction*>(Add());
    function->fName = name;
    function->fResultType = resultType;
    // The name is written directly and not through SetName, so the references must be expired by
    // hand; any taken during Add saw an empty name.
    ForgetReferences();
    return function;
}

// Order counts: the same functions in a different sequence are not equal.
bool TVANTORFunctions::IsEqual(const TVANTORFunctions& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() != other.Items(i)->Name() || Items(i)->ResultType() != other.Items(i)->ResultType())
            return false;
    return true;
}

TVANTORFunction* TVANTORFunctions::FindFunction(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i) {
        // Reads the raw entry on purpose. Items would call FunctionRef, which calls FunctionByName
        // and so comes back here without end.
        auto* function = static_cast<TVANTORFunction*>(TCollection::Items(i));
        if (SameText(function->fName, name)) return function;
    }
    return nullptr;
}

TVANTORFunction* TVANTORFunctions::FunctionByName(const AnsiString& name) const {
    TVANTORFunction* function = FindFunction(name);
    if (!function) DatabaseErrorFmt("Function '%s' not found", {name}, fEngine);
    return function;
}

// Packs one fixed block per function. For "Calc" with two arguments, byte 0 is 4, bytes 1 to 4
// hold the name, 129 and 130 the result type, 131 is 2, and the arguments lie at 132/133 and
// 134/135. If a declaration is refused, the vector still holds the ones before it, so do not use
// it after an exception.
int TVANTORFunctions::GetNativeBuffer(std::vector<TPackedFunctionDefinition>& definitions) const {
    definitions.clear();
    for (int i = 0; i < Count(); ++i) {
        const TVANTORFunction* function = Items(i);
        const AnsiString& name = function->Name();
        const int arguments = function->Params().Count();
        // The declaration has room for 64 arguments; more would run over its end.
        if (arguments > MaxFunctionArguments)
            DatabaseErrorFmt("Too many parameters for function '%s' (at most 64)", {name}, fEngine);
        TPackedFunctionDefinition packed{};
        // At most 128 characters are copied, so the name ends at byte 128, just before the result
        // type.
        const std::size_t length = std::min<std::size_t>(name.size(), MaxFunctionNameLength);
        packed[0] = Byte(length);
        std::memcpy(packed.data() + 1, name.data(), length);
        packed[129] = function->GetNativeResultType();
        packed[130] = function->GetNativeResultSubType();
        if (packed[129] == 0) DatabaseErrorFmt("No function result type for function '%s'", {name}, fEngine);
        packed[131] = Byte(arguments);
        for (int a = 0; a < arguments; ++a) {
            const TVANTORFunctionParam* param = function->Params().Items(a);
            // Each argument takes two bytes; the last possible one, index 63, fills bytes 258 and
            // 259 and ends the block exactly.
            packed[std::size_t(132 + 2 * a)] = param->GetNativeDataType();
            packed[std::size_t(133 + 2 * a)] = param->GetNativeSubType();
            if (packed[std::size_t(132 + 2 * a)] == 0)
                DatabaseErrorFmt("Function parameter data type missing for function '%s'", {name}, fEngine);
        }
        definitions.push_back(packed);
    }
    return int(definitions.size());
}

TFunctionDefinition UnpackFunctionDefinition(const TPackedFunctionDefinition& packed) {
    TFunctionDefinition definition;
    // The length and the argument count are limited before use, so a length byte of 200 is read as
    // 128 and a count of 255 as 64, and reading stays inside the 260 bytes. Types are copied
    // without a check for 0.
    const std::size_t length = std::min<std::size_t>(packed[0], MaxFunctionNameLength);
    definition.Name.assign(reinterpret_cast<const char*>(packed.data()) + 1, length);
    definition.ResultType = packed[129];
    definition.ResultSubType = packed[130];
    definition.ArgumentCount = std::min<Byte>(packed[131], MaxFunctionArguments);
    for (int a = 0; a < definition.ArgumentCount; ++a) {
        definition.Arguments[a].Type = packed[std::size_t(132 + 2 * a)];
        definition.Arguments[a].SubType = packed[std::size_t(133 + 2 * a)];
    }
    return definition;
}
