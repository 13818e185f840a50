#pragma once
// Declarations of the functions the program adds to the engine's SQL and filter language: each has a
// name, a result type and typed arguments. The engine component publishes the list as Functions and
// hands it to the engine core in packed form when the engine starts, so that statements and filters
// know the names. Every change of a declaration requires the engine to be inactive.

#include <array>
#include <vector>

#include "engine/access/vantor_engine.h"
#include "platform/rtl/classes.h"

class TVANTORFunction;

// The packed declaration of one function (zero-filled): the name with a length byte (at most 128
// characters), the engine result type and subtype, the argument count, then per argument its engine
// type and subtype (room for 64).
constexpr int PackedFunctionSize = 260;
constexpr int MaxFunctionNameLength = 128;
constexpr int MaxFunctionArguments = 64;
using TPackedFunctionDefinition = std::array<Byte, PackedFunctionSize>;

class TVANTORFunctionParam : public TCollectionItem {
public:
    explicit TVANTORFunctionParam(TCollection* collection);

    TFieldType DataType() const { return fDataType; }
    void SetDataType(TFieldType value);
    void Assign(const TPersistent* source) override;
    Byte GetNativeDataType() const;
    Byte GetNativeSubType() const;

private:
    TFieldType fDataType = ftUnknown;
};

class TVANTORFunctionParams : public TCollection {
public:
    explicit TVANTORFunctionParams(TVANTORFunction* owner);

    TVANTORFunctionParam* Items(int index) const {
        return static_cast<TVANTORFunctionParam*>(TCollection::Items(index));
    }
    void Assign(const TPersistent* source) override;
    bool IsEqual(const TVANTORFunctionParams& other) const;
};

class TVANTORFunction : public TCollectionItem {
public:
    explicit TVANTORFunction(TCollection* collection);

    // The function of this collection that carries the settings for this name (cached until the
    // collection changes); the function itself outside a collection or without a name.
    TVANTORFunction* FunctionRef() const;
    const AnsiString& Name() const { return fName; }
    void SetName(const AnsiString& value);
    TFieldType ResultType() const { return FunctionRef()->fResultType; }
    void SetResultType(TFieldType value);
    TVANTORFunctionParams& Params() { return fParams; }
    const TVANTORFunctionParams& Params() const { return fParams; }
    void SetFunctionParamsList(const TVANTORFunctionParams& value);
    TVANTORFunctionParam* CreateFunctionParam(TFieldType type);
    void Assign(const TPersistent* source) override;
    Byte GetNativeResultType() const;
    Byte GetNativeResultSubType() const;

protected:
    AnsiString GetDisplayName() const override;

private:
    friend class TVANTORFunctions;
    mutable TVANTORFunction* fRef = nullptr;
    mutable unsigned fRefGeneration = 0;
    AnsiString fName;
    TFieldType fResultType = ftUnknown;
    TVANTORFunctionParams fParams;
};

class TVANTORFunctions : public TCollection {
public:
    explicit TVANTORFunctions(TVANTOREngine* owner);

    TVANTORFunction* Items(int index) const;
    void SetItem(int index, const TVANTORFunction& value);
    void Assign(const TPersistent* source) override;
    TVANTORFunction* CreateFunction(TFieldType resultType, const AnsiString& name);
    bool IsEqual(const TVANTORFunctions& other) const;
    // The first function whose name equals the name ignoring case; null when none.
    TVANTORFunction* FindFunction(const AnsiString& name) const;
    // As FindFunction; raises "Function '%s' not found".
    TVANTORFunction* FunctionByName(const AnsiString& name) const;
    // One packed declaration per function in order; answers the count.
    int GetNativeBuffer(std::vector<TPackedFunctionDefinition>& definitions) const;

    // "Cannot perform this operation when the engine is active" unless the engine is being loaded.
    void CheckEngineInactive() const;

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    friend class TVANTORFunction;
    // Cached references are valid while the generation they were taken in lasts.
    void ForgetReferences() const { ++fGeneration; }
    TVANTOREngine* fEngine;
    mutable unsigned fGeneration = 1;
};

// The core's form of a packed declaration.
TFunctionDefinition UnpackFunctionDefinition(const TPackedFunctionDefinition& packed);
