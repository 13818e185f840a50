/*
 * Keeps named, typed values in an owning list, and switches a connection on and off together with
 * the clients registered on it. A TParam enters its owner's list on construction and leaves it on
 * destruction, so the list and the fOwner links must change together. Assigned values pass through
 * SetValue, which keeps the bound and null flags in step with the data. The list finds entries by
 * name or position and deletes what it still holds when cleared. The connection runs its handlers
 * around the real connect or disconnect and closes registered datasets before the link goes down.
 */
#include <algorithm>

#include "platform/dataset/db.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// TParam

TParam::TParam(TParams* owner) : fOwner(owner) {
    // Construction alone enters the param in the list. Pushing it again would make TParams::Clear
    // delete it twice.
    if (fOwner) fOwner->fItems.push_back(this);
}

TParam::TParam(TParams* owner, TParamType paramType) : TParam(owner) {
    fParamType = paramType;
}

TParam::~TParam() {
    // Leaving the list here lets a plain delete work on an owned param. TParams::Clear sets fOwner
    // to null first, which skips this search.
    if (fOwner) {
        auto& v = fOwner->fItems;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

int TParam::Index() const {
    // A param without an owner has no position, so -1 is returned.
    if (!fOwner) return -1;
    auto& v = fOwner->fItems;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TParam::SetDataType(TFieldType t) {
    // Setting the same type again keeps the value, while a real change discards it, since the old
    // data belongs to the old type. The bound flag stays as it was in both cases.
    if (t == fDataType) return;
    fDataType = t;
    fData = Variant();
    fNull = true;
}

void TParam::SetValue(const Variant& v) {
    // Both flags are rewritten on each assignment, so an empty variant also takes back an earlier
    // binding.
    fBound = !v.IsEmpty();
    fNull = v.IsClear();
    // The type is derived from the value only while it is unknown, so the first recognised value
    // settles it. After an integer, a later string is stored as data but the type remains
    // ftInteger.
    if (fDataType == ftUnknown) {
        switch (v.Type()) {
        case varSmallint:
        case varShortInt:
        case varByte:
            fDataType = ftSmallint;
            break;
        case varInteger:
        case varLongWord:
            fDataType = ftInteger;
            break;
        case varWord:
            fDataType = ftWord;
            break;
        case varInt64:
            fDataType = ftLargeint;
            break;
        case varSingle:
        case varDouble:
            fDataType = ftFloat;
            break;
        // SetAsCurrency stores ftCurrency beforehand and so does not reach this case; a bare
        // currency value becomes ftBCD.
        case varCurrency:
            fDataType = ftBCD;
            break;
        case varDate:
            fDataType = ftDateTime;
            break;
        case varString:
        case varOleStr:
            fDataType = ftString;
            break;
        case varBoolean:
            fDataType = ftBoolean;
            break;
        // An unlisted variant type leaves the type unknown, so the next SetValue tries again.
        default:
            fDataType = ftUnknown;
            break;
        }
    }
    fData = v;
}

// Drops the data but keeps type, name and bound flag; callers that need another bound state set it
// afterwards.
void TParam::Clear() {
    fNull = true;
    fData = Variant();
}

AnsiString TParam::AsString() const {
    if (IsNull()) return AnsiString();
    // Booleans are spelled out here instead of being left to the variant's own text conversion.
    if (fData.Type() == varBoolean) return fData.AsBoolean() ? "True" : "False";
    return fData.AsString();
}

Integer TParam::AsInteger() const {
    // Null reads as zero in this and the following getters, so a caller must ask IsNull to tell
    // null from a real zero or false.
    return IsNull() ? 0 : fData.AsInteger();
}
Int64 TParam::AsLargeInt() const {
    return IsNull() ? 0 : fData.AsInt64();
}
double TParam::AsFloat() const {
    return IsNull() ? 0 : fData.AsDouble();
}
Currency TParam::AsCurrency() const {
    return IsNull() ? Currency() : fData.AsCurrency();
}
bool TParam::AsBoolean() const {
    return IsNull() ? false : fData.AsBoolean();
}
TDateTime TParam::AsDateTime() const {
    return IsNull() ? 0 : fData.AsDateTime();
}

// The typed setters: the type first, then the value (which also sets Bound and the null flag).
void TParam::SetTypedValue(TFieldType type, const Variant& v) {
    // A known type stored first makes SetValue skip its inference. Without this, SetAsMemo would
    // end up as ftString, because its variant holds a string.
    fDataType = type;
    SetValue(v);
}
void TParam::SetAsString(const AnsiString& v) {
    SetTypedValue(ftString, Variant(v));
}
void TParam::SetAsMemo(const AnsiString& v) {
    SetTypedValue(ftMemo, Variant(v));
}
void TParam::SetAsBlob(const AnsiString& v) {
    SetTypedValue(ftBlob, Variant(v));
}
void TParam::SetAsInteger(Integer v) {
    SetTypedValue(ftInteger, Variant(v));
}
void TParam::SetAsSmallInt(Integer v) {
    SetTypedValue(ftSmallint, Variant(v));
}
void TParam::SetAsWord(Integer v) {
    SetTypedValue(ftWord, Variant(v));
}
void TParam::SetAsLargeInt(Int64 v) {
    SetTypedValue(ftLargeint, Variant(static_cast<long long>(v)));
}
void TParam::SetAsFloat(double v) {
    SetTypedValue(ftFloat, Variant(v));
}
void TParam::SetAsCurrency(Currency v) {
    SetTypedValue(ftCurrency, Variant(v));
}
void TParam::SetAsBCD(Currency v) {
    SetTypedValue(ftBCD, Variant(v));
}
void TParam::SetAsBoolean(bool v) {
    SetTypedValue(ftBoolean, Variant(v));
}
void TParam::SetAsDate(TDateTime v) {
    // The date, time and date-time setters build their variants alike, so the stored type is what
    // tells them apart.
    SetTypedValue(ftDate, Variant::FromDateTime(v));
}
void TParam::SetAsTime(TDateTime v) {
    SetTypedValue(ftTime, Variant::FromDateTime(v));
}
void TParam::SetAsDateTime(TDateTime v) {
    SetTypedValue(ftDateTime, Variant::FromDateTime(v));
}

void TParam::Assign(const TParam& source) {
    if (&source == this) return;
    fDataType = source.fDataType;
    if (source.IsNull())
        Clear();
    else {
        fData = source.fData;
        fNull = false;
    }
    // Copied after the branch because Clear does not touch it: a null source can still be bound.
    fBound = source.fBound;
    fName = source.fName;
    // A direction already set on the target wins over the source's. The owner is not copied
    // either, so the param stays in its own list.
    if (fParamType == ptUnknown) fParamType = source.fParamType;
    fSize = source.fSize;
    fPrecision = source.fPrecision;
    fNumericScale = source.fNumericScale;
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
    if (!field) return;
    TFieldType t = field->DataType();
    // The string field class holds the fixed-length property, so the more exact type has to be
    // read from there.
    if (auto* sf = dynamic_cast<TStringField*>(field); sf && sf->FixedChar()) t = ftFixedChar;
    if (t == ftMemo && field->Size() > 255) t = ftString;
    fDataType = t;
    if (value.IsClear())
        Clear();
    else
        SetValue(value);
    // Set last because SetValue unbinds on an empty variant and Clear leaves the old flag. A null
    // field value thus still counts as bound.
    fBound = true;
}

void TParam::AssignField(TField* field) {
    if (!field) return;
    AssignFieldValue(field, field->Value());
    fName = field->FieldName();
}

void TParam::AssignTo(TField* field) const {
    if (!field) return;
    if (IsNull())
        field->Clear();
    else
        field->SetValue(fData);
}

bool TParam::IsEqual(const TParam& o) const {
    // Variant types are compared first, and two empty values match without comparing data. Size,
    // precision and scale take no part.
    return fData.Type() == o.fData.Type() && (fData.IsEmpty() || fData == o.fData) && fName == o.fName &&
           fDataType == o.fDataType && IsNull() == o.IsNull() && fBound == o.fBound &&
           fParamType == o.fParamType;
}

// ---------------------------------------------------------------------------------------------------
// TParams

TParams::~TParams() {
    Clear();
}

TParam* TParams::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return fItems[static_cast<size_t>(index)];
}

TParam* TParams::Add() {
    return new TParam(this);
}

void TParams::AddParam(TParam* param) {
    if (!param || param->fOwner == this) return;
    // Ownership moves to this list. Leaving the old one first keeps the param from being deleted
    // by both.
    if (param->fOwner) param->fOwner->RemoveParam(param);
    param->fOwner = this;
    fItems.push_back(param);
}

// Detaches without deleting, so the caller becomes responsible for the param. It must belong to
// this list, because its owner link is cleared in any case.
void TParams::RemoveParam(TParam* param) {
    fItems.erase(std::remove(fItems.begin(), fItems.end(), param), fItems.end());
    param->fOwner = nullptr;
}

TParam* TParams::CreateParam(TFieldType fieldType, const AnsiString& name, TParamType paramType) {
    auto* p = new TParam(this, paramType);
    p->SetName(name);
    p->fDataType = fieldType;
    return p;
}

void TParams::Clear() {
    while (!fItems.empty()) {
        TParam* p = fItems.back();
        fItems.pop_back();
        // Unlinked before the delete, so that the destructor does not search and alter fItems
        // during this loop.
        p->fOwner = nullptr;
        delete p;
    }
}

void TParams::Delete(int index) {
    // The destructor takes the entry out of fItems; a bad index raises EListError in Items before
    // anything is deleted.
    delete Items(index);
}

TParam* TParams::FindParam(const AnsiString& name) const {
    // With duplicate names the first one in list order wins.
    for (TParam* p : fItems)
        if (SameText(p->Name(), name)) return p;
    return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& name) const {
    TParam* p = FindParam(name);
    // Callers such as ParamValues dereference the result unchecked, so they rely on this error
    // call not returning.
    if (!p) DatabaseErrorFmt(SParameterNotFound, {name}, fOwner);
    return p;
}

void TParams::GetParamList(std::vector<TParam*>& list, const AnsiString& names) const {
    for (const AnsiString& n : SplitNameList(names))
        list.push_back(ParamByName(n));
}

Variant TParams::ParamValues(const AnsiString& names) const {
    // A single name gives the bare value. Once a semicolon is present the result is an array in
    // the order of the names, so "A;B" gives two elements.
    if (names.find(';') == AnsiString::npos) return ParamByName(names)->Value();
    std::vector<TParam*> list;
    GetParamList(list, names);
    std::vector<Variant> values;
    for (TParam* p : list)
        values.push_back(p->Value());
    return Variant::FromArray(std::move(values));
}

void TParams::SetParamValues(const AnsiString& names, const Variant& value) {
    if (names.find(';') == AnsiString::npos) {
        ParamByName(names)->SetValue(value);
        return;
    }
    std::vector<TParam*> list;
    // All names are resolved before the first write, so an unknown name stops the call with no
    // param changed.
    GetParamList(list, names);
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(value[static_cast<int>(i)]);
}

// Matches by name and skips source params that have no counterpart here. Assign copies type, name,
// flags and sizes too, not just the value.
void TParams::AssignValues(const TParams& source) {
    for (TParam* s : source.fItems) {
        TParam* d = FindParam(s->Name());
        if (d) d->Assign(*s);
    }
}

void TParams::Assign(const TParams& source) {
    // Without this check, Clear would delete the very params about to be copied.
    if (&source == this) return;
    Clear();
    for (TParam* s : source.fItems)
        Add()->Assign(*s);
}

bool TParams::IsEqual(const TParams& other) const {
    if (Count() != other.Count()) return false;
    // Params are compared by position, so the same set in another order is unequal.
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(*other.Items(i))) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// TCustomConnection

TCustomConnection::~TCustomConnection() {
    Destroying();
    // An exception escaping a destructor would end the program, so errors from closing are dropped
    // here.
    try {
        SetConnected(false);
    } catch (...) {
    }
    while (!fClients.empty())
        UnRegisterClient(fClients.back());
}

void TCustomConnection::SetConnected(bool value) {
    // While the component is loading, a request to connect is only remembered, and Loaded carries
    // it out. A request to disconnect is not deferred.
    if (ComponentState().Contains(csLoading) && value) {
        fStreamedConnected = true;
        return;
    }
    if (value == GetConnected()) return;
    if (value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        SendConnectEvent(true);
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect) BeforeDisconnect(this);
        // Datasets are closed while the connection is still up, so this must come before
        // DoDisconnect.
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

void TCustomConnection::Loaded() {
    TComponent::Loaded();
    if (fStreamedConnected) {
        // Reset before connecting, so a failed attempt does not leave the request pending.
        fStreamedConnected = false;
        SetConnected(true);
    }
}

void TCustomConnection::RegisterClient(TComponent* client) {
    // Each client is held once, so a single UnRegisterClient is enough to remove it.
    if (!client || std::find(fClients.begin(), fClients.end(), client) != fClients.end()) return;
    fClients.push_back(client);
    FreeNotification(client);
}

void TCustomConnection::UnRegisterClient(TComponent* client) {
    auto it = std::find(fClients.begin(), fClients.end(), client);
    if (it == fClients.end()) return;
    fClients.erase(it);
    RemoveFreeNotification(client);
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // A component being destroyed must leave the list, or later walks would cast a dangling
    // pointer.
    if (operation == opRemove)
        fClients.erase(std::remove(fClients.begin(), fClients.end(), component), fClients.end());
}

int TCustomConnection::GetDataSetCount() const {
    int n = 0;
    for (TComponent* c : fClients)
        if (dynamic_cast<TDataSet*>(c)) ++n;
    return n;
}

TDataSet* TCustomConnection::GetDataSet(int index) const {
    for (TComponent* c : fClients)
        if (auto* ds = dynamic_cast<TDataSet*>(c)) {
            // The index counts datasets alone, skipping other clients: with a non-dataset, then A,
            // then B registered, index 1 gives B. A negative index matches nothing and ends in the
            // exception.
            if (index-- == 0) return ds;
        }
    throw EListError("List index out of bounds");
}

void TCustomConnection::SendConnectEvent(bool connecting) {
    // Closing a dataset may unregister it, so walk a copy, the last registered first.
    std::vector<TComponent*> clients = fClients;
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        // Closing an earlier dataset may have removed or destroyed this client, so its pointer is
        // looked up in the live list before it is used.
        if (std::find(fClients.begin(), fClients.end(), *it) == fClients.end()) continue;
        if (!connecting)
            if (auto* ds = dynamic_cast<TDataSet*>(*it)) ds->Close();
    }
}
