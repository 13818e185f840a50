#pragma once
// Parameters of the engine components: the values of the markers of an SQL statement, of the arguments
// of a custom function and of the parameters of a server procedure. The collection finds the markers in
// SQL text (ParseSQL), gives typed access to each value, converts to and from the dataset framework's
// parameters and fields, and packs itself into the engine form (engine/storage/param_record.h).
//
// Items of one name share one value: the collection hands out, for every item, the first item of its
// name (ParamRef), and every read and write of type and value goes there.

#include "engine/access/vantor_engine.h"
#include "engine/storage/param_record.h"
#include "platform/rtl/classes.h"

class TVANTORParams;
class TVANTORDataSet;

// The engine type, subtype and slot data size of a parameter's value.
struct TNativeParamType {
    Byte DataType = 0;
    Byte SubType = 0;
};

class TVANTORParam : public TCollectionItem {
public:
    explicit TVANTORParam(TCollection* collection);

    TVANTORParams* Params() const;
    // The item of this collection that holds the value for this name (cached until the collection
    // changes); the item itself when it has no collection or no name.
    TVANTORParam* ParamRef() const;

    const AnsiString& Name() const { return fName; }
    void SetName(const AnsiString& value);
    TFieldType DataType() const { return ParamRef()->fDataType; }
    // Stores the type on the reference and clears its value.
    void SetDataType(TFieldType value);
    bool Bound() const { return ParamRef()->fBound; }
    void SetBound(bool value) { ParamRef()->fBound = value; }
    bool GetIsNull() const;
    bool IsNull() const { return GetIsNull(); }

    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    Variant GetAsVariant() const { return ParamRef()->fValue; }
    // Bound when the value is assigned, null when it is empty or Null; an unknown type is taken from
    // the value's kind.
    void SetAsVariant(const Variant& value);
    void SetText(const AnsiString& value) { SetAsVariant(Variant(value)); }
    void Clear();

    void SetAsString(const AnsiString& value) { SetTypedText(ftString, value); }
    void SetAsMemo(const AnsiString& value) { SetTypedText(ftMemo, value); }
    void SetAsBlob(const AnsiString& value) { SetTypedText(ftBlob, value); }
    void SetAsInteger(Integer value) { SetTyped(ftInteger, Variant(value)); }
    void SetAsSmallInt(Integer value) { SetTyped(ftSmallint, Variant(value)); }
    void SetAsWord(Integer value) { SetTyped(ftWord, Variant(value)); }
    void SetAsLargeInt(Int64 value) { SetTyped(ftLargeint, Variant(value)); }
    void SetAsFloat(double value) { SetTyped(ftFloat, Variant(value)); }
    void SetAsCurrency(double value) { SetTyped(ftCurrency, Variant(value)); }
    void SetAsBCD(Currency value) { SetTyped(ftBCD, Variant(value)); }
    void SetAsBoolean(bool value) { SetTyped(ftBoolean, Variant(value)); }
    void SetAsDate(TDateTime value) { SetTyped(ftDate, Variant::FromDateTime(value)); }
    void SetAsTime(TDateTime value) { SetTyped(ftTime, Variant::FromDateTime(value)); }
    void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, Variant::FromDateTime(value)); }

    // A null parameter gives the empty text, 0 or false.
    AnsiString GetAsString() const;
    AnsiString GetAsMemo() const { return GetAsString(); }
    Integer GetAsInteger() const;
    Int64 GetAsLargeInt() const;
    double GetAsFloat() const;
    double GetAsCurrency() const { return GetAsFloat(); }
    Currency GetAsBCD() const;
    bool GetAsBoolean() const;
    TDateTime GetAsDateTime() const;

    // SetAsBlob with exactly these bytes.
    void SetBlobData(const void* bytes, Integer length);
    void LoadFromStream(TStream& stream, TFieldType type);
    void LoadFromFile(const AnsiString& fileName, TFieldType type);
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const AnsiString& fileName) const;

    void Assign(const TVANTORParam& source);
    void Assign(const TParam& source);
    void Assign(TField* field) { AssignField(field); }
    void Assign(const TStrings& lines) { SetAsMemo(lines.Text()); }
    // A table or query as a BLOB of its records in the engine's stream form, and back.
    void Assign(TVANTORDataSet& dataSet);
    void AssignTo(TVANTORDataSet& dataSet) const;
    void AssignTo(TField* field) const;
    void AssignTo(TParam& target) const;
    // The field's type (a fixed-character string field gives ftFixedChar, a memo larger than 512
    // ftString), then the value; the bound flag is set.
    void AssignFieldValue(TField* field, const Variant& value);
    void AssignField(TField* field);
    bool IsEqual(const TVANTORParam& other) const;

    // --- Engine form -----------------------------------------------------------------------------
    TNativeParamType GetNativeType() const;
    Byte GetNativeDataType() const { return GetNativeType().DataType; }
    Byte GetNativeSubType() const { return GetNativeType().SubType; }
    Integer GetNativeDataSize() const;
    // Both of the above with one look at the value.
    void GetNativeForm(TNativeParamType& native, Integer& size) const;
    // The slot data: a BLOB kind or long text as length and handle of a copy added to `record`.
    void GetNativeData(Byte* buffer, TParamRecord& record) const;
    // Reads the slot of parameter index of the record back.
    void PutNativeData(const TParamRecord& record, Integer index);
    void SetNativeDataType(Byte dataType, Byte subType);
    // The value's size and data in its data form (see the .cpp), and the reverse.
    Integer GetDataSize() const;
    void GetData(Byte* buffer) const;
    void SetData(const Byte* buffer, Integer size);

protected:
    AnsiString GetDisplayName() const override;

private:
    friend class TVANTORParams;
    void SetTyped(TFieldType type, const Variant& value);
    // SetTyped with a text value, copied into the value's own text buffer.
    void SetTypedText(TFieldType type, const AnsiString& text);
    // The engine form of the value held here, on the item that is its name's reference (no further
    // look-up); `named` is the item the caller asked, named in errors.
    void NativeFormOf(TNativeParamType& native, Integer& size, const TVANTORParam& named) const;
    Integer DataSizeOf(const TVANTORParam& named) const;
    void DataOf(Byte* buffer, const TVANTORParam& named) const;
    // "Field '%s' is of an unknown type" or "... unsupported type" for a type without data form.
    [[noreturn]] void TypeError(bool unknown) const;

    mutable TVANTORParam* fRef = nullptr;
    mutable unsigned fRefGeneration = 0;
    Variant fValue;
    bool fNull = true;
    AnsiString fName;
    TFieldType fDataType = ftUnknown;
    bool fBound = false;
};

class TVANTORParams : public TCollection {
public:
    explicit TVANTORParams(TComponent* owner = nullptr);

    TComponent* OwnerComponent() const { return fOwner; }
    // The reference of the item at the index.
    TVANTORParam* Items(int index) const;
    TVANTORParam* operator[](int index) const { return Items(index); }
    // The item itself, not its reference.
    TVANTORParam* Item(int index) const { return static_cast<TVANTORParam*>(TCollection::Items(index)); }
    void SetItem(int index, const TVANTORParam& value) { Item(index)->Assign(value); }

    void Assign(const TVANTORParams& source);
    void AssignTo(TVANTORParams& target) const { target.Assign(*this); }
    void AssignTo(TParams& target) const;
    // Each source parameter gives the parameter of its name (ignoring case) its type, value, bound flag
    // and name; other parameters are untouched.
    void AssignValues(const TVANTORParams& source);
    void AssignValues(const TParams& source);
    TVANTORParam* CreateParam(TFieldType type, const AnsiString& name);
    bool IsEqual(const TVANTORParams& other) const;
    TVANTORParam* FindParam(const AnsiString& name) const;
    // As FindParam; raises "Parameter '%s' not found" for the owner.
    TVANTORParam* ParamByName(const AnsiString& name) const;
    // One name: its value; names joined by ";": an array of the values in name order.
    Variant GetParamValue(const AnsiString& names) const;
    void SetParamValue(const AnsiString& names, const Variant& value);
    void GetParamList(std::vector<TVANTORParam*>& list, const AnsiString& names) const;

    // The position in the SQL text while a script is parsed statement by statement: where the next
    // statement begins (from 1), the current line and column, and where the current statement began.
    struct TParsePosition {
        Integer Position = 1;
        Integer Line = 1;
        Integer Column = 1;
        Integer StartLine = 1;
        Integer StartColumn = 1;
        friend bool operator==(const TParsePosition&, const TParsePosition&) = default;
    };
    // Parses one statement from the position: its text with every marker replaced by "?"; with create
    // the collection is emptied first and gets one parameter per named marker. Stops after the first
    // semicolon outside quotes, brackets and comments, leaving the position at the next statement.
    AnsiString ParseSQL(const AnsiString& sql, TParsePosition& position, bool create);
    AnsiString ParseSQL(const AnsiString& sql, bool create) {
        TParsePosition position;
        return ParseSQL(sql, position, create);
    }

    // Packs the collection in engine form (at most capacity parameters, slots of at most 65,535 bytes
    // in all, else engine error 11950 before anything is packed, leaving the record empty); answers the
    // parameter count. With ownDefinitions the record is one that only this collection packs, always
    // with the flag (as a prepared query packs its parameters for every execution): its definitions
    // are kept and only the members a packing sets written again, a name only when it changed.
    Integer GetNativeBuffer(TParamRecord& record, Integer capacity = MaxNativeParams,
                            bool ownDefinitions = false) const;
    // Rebuilds the collection from engine form.
    void PutNativeBuffer(const TParamRecord& record);

    // Rebuilds the collection from its stored "Data" property, which older stored forms carry and which
    // is read, never written: a 32-bit count, then per parameter a 32-bit name length and the name's
    // bytes, one byte field type, for a type other than ftUnknown a 32-bit size and the value in its data
    // form (GetData), a null byte (non-zero: null) and a bound byte. A length beyond the stream raises
    // EReadError "Stream read error"; a value of a type without data form raises as SetData does.
    void ReadBinaryData(TStream& stream);

    static constexpr Integer MaxNativeParams = 1023;

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    friend class TVANTORParam;
    // Cached references are valid while the generation they were taken in lasts.
    void ForgetReferences() const { ++fGeneration; }

    TComponent* fOwner;
    mutable unsigned fGeneration = 1;
    // The record last packed with kept definitions, and the generation it was packed in.
    mutable const TParamRecord* fPackedRecord = nullptr;
    mutable unsigned fPackedGeneration = 0;
    // For that packing, when every slot was a number, date or time, or a text packed as itself: the item
    // holding each value, its type, and the slot's size (0 for a text). A packing of the same record in
    // the same generation whose items still have these types takes its sizes from here.
    struct TPackedSlot {
        const TVANTORParam* Param = nullptr;
        TFieldType Type = ftUnknown;
        Word Size = 0;
    };
    mutable std::vector<TPackedSlot> fPackedSlots;
};
