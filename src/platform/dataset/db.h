#pragma once
// The dataset framework: datasets with their state machine and record buffers, fields, field and
// index definitions, data sources and data links, parameters and connections.
//
// Writing a concrete dataset
// --------------------------
// Derive from TDataSet and supply the records through the protected hooks; TDataSet keeps a ring of
// record buffers for the data-aware controls, moves it as the cursor moves, runs the edit states and
// events, and computes calculated and lookup fields.
// - Buffers: AllocRecordBuffer/FreeRecordBuffer give flat byte arrays of one fixed size, allocated
//   once per open. A buffer holds the record image, the calculated area of CalcFieldsSize() bytes
//   (ReadCalcField/WriteCalcField; each calculated or lookup field has a null-flag byte and its
//   field buffer at its Offset()), the bookmark flag and the bookmark (BookmarkSize, set in
//   fBookmarkSize by InternalOpen).
// - Cursor: GetRecord(buffer, gmCurrent|gmNext|gmPrior) reads the record at, after or before the
//   cursor into the buffer, sets the bookmark flag to bfCurrent, calls GetCalcFields(buffer) and
//   answers grOK, grBOF or grEOF (grError when there is no current record). InternalFirst and
//   InternalLast put the cursor before the first and after the last record; InternalSetToRecord and
//   InternalGotoBookmark put it on a record. Records that do not pass the filters are skipped while
//   FilterActive(); RunFilterRecordEvent runs OnFilterRecord in the filter state.
// - Opening: InternalOpen brings FieldDefs up to date, calls CreateFields when DefaultFields(),
//   BindFields(true), and sets the cursor before the first record; InternalClose undoes it
//   (BindFields(false), DestroyFields when DefaultFields()). IsCursorOpen answers between the two.
//   The destructor of the concrete dataset closes it (the hooks are gone in ~TDataSet).
// - Fields: GetFieldData(field, buffer) reads from the buffer GetActiveRecBuf picks for the state;
//   a null buffer argument only asks whether the field has a value. SetFieldData checks with
//   CheckFieldWrite, runs field->Validate(buffer), writes, and outside dsCalcFields, dsFilter and
//   dsNewValue announces DataEvent(deFieldChange, field).
// - Editing: InternalEdit, InternalPost (call TDataSet::InternalPost first for the required-field
//   check), InternalCancel, InternalDelete, InternalInitRecord. An inserted buffer carries the
//   bookmark of the record it was inserted before (flag bfInserted), bfBOF on an empty dataset, or
//   bfEOF for Append.
//
// Field values travel between fields and datasets in a fixed binary form per field type
// ("field buffer"), see FieldBufferSize:
//   ftString, ftFixedChar, ftWideString, ftGuid: Size + 1 bytes of text, zero-terminated
//   ftSmallint: int16; ftWord: uint16; ftInteger, ftAutoInc: int32; ftLargeint: int64
//   ftBoolean: uint16 (0 false, anything else true)
//   ftFloat, ftCurrency: double
//   ftBCD: Currency (int64 count of 1/10,000)
//   ftDate: int32 days since 0001-01-01 plus one; ftTime: int32 milliseconds since midnight;
//   ftDateTime: double milliseconds since 0001-01-01 (the "native" forms; fields read and write
//   TDateTime and DataConvert translates)
//   ftBytes: Size bytes; ftVarBytes: uint16 length then Size bytes
//   BLOB types: no field buffer; read with GetBlobFieldData or CreateBlobStream, written with
//   SetBlobFieldData or a write stream.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/db_consts.h"
#include "platform/dataset/enum_set.h"
#include "platform/dataset/variant.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/types.h"

// EDatabaseError, the framework's error, is declared with the runtime's exceptions.

class TDataSet;
class TField;
class TFieldDef;
class TFieldDefs;
class TIndexDefs;
class TDataSource;
class TDataLink;

// Raises EDatabaseError; with a named component the text is prefixed with "Name: ".
[[noreturn]] void DatabaseError(const AnsiString& message, const TComponent* component = nullptr);
// Substitutes each %s of fmt by the next argument, then raises as DatabaseError.
[[noreturn]] void DatabaseErrorFmt(const AnsiString& fmt, std::initializer_list<AnsiString> args,
                                   const TComponent* component = nullptr);
// %s substitution used by the messages of this library.
AnsiString DbFormat(const AnsiString& fmt, std::initializer_list<AnsiString> args);

// ---------------------------------------------------------------------------------------------------
// Enumerations

// Ordinal values are stored in structure files; keep the order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};
// The type's name as the platform writes it ("String", "Integer", ...).
const char* FieldTypeName(TFieldType t);
bool IsBlobType(TFieldType t);

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
using TDataSetStates = TEnumSet<TDataSetState>;
inline constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
inline constexpr TDataSetStates dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                             dsFilter, dsNewValue, dsInternalCalc};

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TEnumSet<TResyncModeItem>;
enum TDataAction { daFail, daAbort, daRetry };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TEnumSet<TFilterOption>;
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TEnumSet<TIndexOption>;
enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TEnumSet<TFieldAttribute>;
enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = TEnumSet<TProviderFlag>;
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

using TRecordBuffer = Byte*;
// Bookmarks are the dataset's bookmark bytes; an empty one stands for "no bookmark".
using TBookmark = AnsiString;
using TBookmarkStr = AnsiString;
using TBlobByteData = std::vector<Byte>;

// Size in bytes of the field buffer of a field of this type and size (0 for BLOB types).
int FieldBufferSize(TFieldType type, int size);
// The native date forms of ftDate, ftTime and ftDateTime field buffers, to and from TDateTime.
TDateTime NativeToDateTime(TFieldType type, const void* native);
void DateTimeToNative(TFieldType type, TDateTime value, void* native);

// ---------------------------------------------------------------------------------------------------
// Events

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, AnsiString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const AnsiString& text)>;
using TDataSourceNotifyEvent = std::function<void(TDataSource* sender)>;
using TDataChangeEvent = std::function<void(TDataSource* sender, TField* field)>;
using TLinkNotifyEvent = std::function<void(TDataLink* sender)>;

// Makes a field of some class owned by `owner`.
using TFieldClass = TField* (*)(TComponent* owner);
template <class F> TField* NewFieldOf(TComponent* owner) {
    return new F(owner);
}

// ---------------------------------------------------------------------------------------------------
// Definitions

class TDefCollection;

// An item of a definition collection with a name unique (ignoring case) in its collection.
class TNamedItem {
public:
    explicit TNamedItem(TDefCollection* owner);
    virtual ~TNamedItem();
    TNamedItem(const TNamedItem&) = delete;
    TNamedItem& operator=(const TNamedItem&) = delete;

    const AnsiString& Name() const { return fName; }
    virtual void SetName(const AnsiString& name);
    AnsiString DisplayName() const { return GetDisplayName(); }
    TDefCollection* Collection() const { return fCollection; }
    int Index() const;
    void SetIndex(int index);

protected:
    // Reports a change of the item to its collection (and so to the dataset).
    void Changed();
    virtual AnsiString GetDisplayName() const { return fName; }

private:
    friend class TDefCollection;
    TDefCollection* fCollection;
    AnsiString fName;
};

// A collection of named definitions belonging to a dataset. Changes mark the collection out of date
// for nobody but report to the dataset through DefChanged.
class TDefCollection {
public:
    explicit TDefCollection(TDataSet* dataSet) : fDataSet(dataSet) {}
    virtual ~TDefCollection();
    TDefCollection(const TDefCollection&) = delete;
    TDefCollection& operator=(const TDefCollection&) = delete;

    TDataSet* DataSet() const { return fDataSet; }
    int Count() const { return static_cast<int>(fItems.size()); }
    // Read in place by the loops of every open; an index outside the list throws.
    TNamedItem* ItemAt(int index) const {
        if (static_cast<std::size_t>(index) >= fItems.size()) IndexError(index);
        return fItems[static_cast<std::size_t>(index)];
    }
    // The index of the item named so (ignoring case), -1 when none.
    int IndexOf(const AnsiString& name) const;
    TNamedItem* Find(const AnsiString& name) const;
    void Clear();
    void Delete(int index);
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    bool Updated() const { return fUpdated; }
    void SetUpdated(bool updated) { fUpdated = updated; }
    // Names the collection in duplicate-name messages.
    virtual const char* CollectionName() const { return "TDefCollection"; }

protected:
    // Reports a change to the dataset (DefChanged) outside update brackets.
    virtual void NotifyChanged();
    virtual void CheckNewName(const AnsiString& name) const;

private:
    friend class TNamedItem;
    [[noreturn]] void IndexError(int index) const;
    TDataSet* fDataSet;
    std::vector<TNamedItem*> fItems;
    int fUpdateCount = 0;
    bool fUpdated = false;
};

class TFieldDef : public TNamedItem {
public:
    explicit TFieldDef(TFieldDefs* owner);
    TFieldDef(TFieldDefs* owner, const AnsiString& name, TFieldType dataType, int size, bool required,
              int fieldNo);

    TFieldType DataType() const { return fDataType; }
    void SetDataType(TFieldType t);
    int Size() const { return fSize; }
    void SetSize(int size);
    int Precision() const { return fPrecision; }
    void SetPrecision(int p);
    TFieldAttributes Attributes() const { return fAttributes; }
    void SetAttributes(TFieldAttributes a);
    bool Required() const { return fAttributes.Contains(faRequired); }
    void SetRequired(bool r);
    // 1-based position of the field in the record; defaults to the position in the collection.
    int FieldNo() const { return fFieldNo > 0 ? fFieldNo : Index() + 1; }
    void SetFieldNo(int no) { fFieldNo = no; }
    bool InternalCalcField() const { return fInternalCalcField; }
    void SetInternalCalcField(bool v) { fInternalCalcField = v; }
    TFieldClass FieldClass() const;
    // Creates a field for this definition, owned by `owner`, attached to the collection's dataset.
    TField* CreateField(TComponent* owner, const AnsiString& fieldName = AnsiString());
    TFieldDefs* FieldDefs() const;

private:
    TFieldType fDataType = ftUnknown;
    int fSize = 0;
    int fPrecision = 0;
    int fFieldNo = 0;
    TFieldAttributes fAttributes;
    bool fInternalCalcField = false;
};

class TFieldDefs : public TDefCollection {
public:
    explicit TFieldDefs(TDataSet* dataSet) : TDefCollection(dataSet) {}
    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(ItemAt(index)); }
    TFieldDef* operator[](int index) const { return Items(index); }
    TFieldDef* AddFieldDef();
    void Add(const AnsiString& name, TFieldType dataType, int size = 0, bool required = false);
    // The definition named so; raises "Field '%s' not found" when none.
    TFieldDef* Find(const AnsiString& name) const;
    // Brings the definitions up to date from the dataset when they are out of date.
    void Update();
    void Assign(const TFieldDefs& source);
    const char* CollectionName() const override { return "TFieldDefs"; }
};

class TIndexDefs;

class TIndexDef : public TNamedItem {
public:
    explicit TIndexDef(TIndexDefs* owner);
    TIndexDef(TIndexDefs* owner, const AnsiString& name, const AnsiString& fields, TIndexOptions options);

    const AnsiString& Fields() const { return fFields; }
    void SetFields(const AnsiString& v);
    const AnsiString& DescFields() const { return fDescFields; }
    void SetDescFields(const AnsiString& v);
    const AnsiString& CaseInsFields() const { return fCaseInsFields; }
    void SetCaseInsFields(const AnsiString& v);
    const AnsiString& Expression() const { return fExpression; }
    void SetExpression(const AnsiString& v);
    TIndexOptions Options() const { return fOptions; }
    void SetOptions(TIndexOptions v);
    const AnsiString& Source() const { return fSource; }
    void SetSource(const AnsiString& v) { fSource = v; }
    int GroupingLevel() const { return fGroupingLevel; }
    void SetGroupingLevel(int v) { fGroupingLevel = v; }
    void Assign(const TIndexDef& source);

private:
    AnsiString fFields, fDescFields, fCaseInsFields, fExpression, fSource;
    TIndexOptions fOptions;
    int fGroupingLevel = 0;
};

class TIndexDefs : public TDefCollection {
public:
    explicit TIndexDefs(TDataSet* dataSet) : TDefCollection(dataSet) {}
    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(ItemAt(index)); }
    TIndexDef* operator[](int index) const { return Items(index); }
    TIndexDef* AddIndexDef();
    void Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    // The index named so; raises "Index '%s' not found".
    TIndexDef* Find(const AnsiString& name) const;
    // An index on exactly these fields, else the first whose fields begin with them; never a
    // descending or expression index. Raises "No index for fields '%s'" when none fits.
    // Both bring the definitions up to date first.
    TIndexDef* FindIndexForFields(const AnsiString& fields);
    // As FindIndexForFields but answers nullptr; with caseInsensitive only case-insensitive indexes.
    TIndexDef* GetIndexForFields(const AnsiString& fields, bool caseInsensitive);
    // Brings the definitions up to date from the dataset (TDataSet::UpdateIndexDefs).
    void Update();
    void Assign(const TIndexDefs& source);
    const char* CollectionName() const override { return "TIndexDefs"; }

protected:
    void CheckNewName(const AnsiString& name) const override;
};

// ---------------------------------------------------------------------------------------------------
// Fields

class TFields {
public:
    explicit TFields(TDataSet* dataSet) : fDataSet(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return static_cast<int>(fList.size()); }
    // Read in place by the loops of every open and close; an index outside the list throws.
    TField* Fields(int index) const {
        if (static_cast<std::size_t>(index) >= fList.size()) IndexError();
        return fList[static_cast<std::size_t>(index)];
    }
    TField* operator[](int index) const { return Fields(index); }
    TField* FindField(const AnsiString& name) const;
    TField* FieldByName(const AnsiString& name) const;
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    TDataSet* DataSet() const { return fDataSet; }
    void CheckFieldName(const AnsiString& name) const;

private:
    friend class TDataSet;
    friend class TField;
    void Add(TField* field);
    void Remove(TField* field);
    void SetFieldIndex(TField* field, int index);
    void Clear() { fList.clear(); }
    [[noreturn]] void IndexError() const;

    TDataSet* fDataSet;
    std::vector<TField*> fList;
};

class TField : public TComponent {
public:
    explicit TField(TComponent* owner);
    ~TField() override;

    TDataSet* DataSet() const { return fDataSet; }
    void SetDataSet(TDataSet* dataSet);

    const AnsiString& FieldName() const { return fFieldName; }
    void SetFieldName(const AnsiString& name);
    const AnsiString& FullName() const { return fFieldName; }
    // The label, or the field name when no label is set.
    AnsiString DisplayLabel() const { return fDisplayLabel.empty() ? fFieldName : fDisplayLabel; }
    void SetDisplayLabel(const AnsiString& label);
    AnsiString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return fDisplayWidth > 0 ? fDisplayWidth : GetDefaultWidth(); }
    void SetDisplayWidth(int w);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment a);
    const AnsiString& EditMask() const { return fEditMask; }
    void SetEditMask(const AnsiString& m);
    int Size() const { return fSize; }
    void SetSize(int size);
    int DataSize() const { return GetDataSize(); }
    TFieldType DataType() const { return fDataType; }
    TFieldKind FieldKind() const { return fFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fFieldKind == fkCalculated; }
    bool Lookup() const { return fFieldKind == fkLookup; }
    void SetLookup(bool lookup);
    // 1-based number of a data field in the record; -1 for calculated and lookup fields.
    int FieldNo() const { return fFieldNo; }
    int Index() const;
    void SetIndex(int index);
    // Offset of a calculated or lookup field in the calculated area of a record buffer.
    int Offset() const { return fOffset; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v);
    bool Required() const { return fRequired; }
    inline void SetRequired(bool v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    const AnsiString& Origin() const { return fOrigin; }
    void SetOrigin(const AnsiString& v) {
        fOrigin = v;
        Changed();
    }
    TProviderFlags ProviderFlags() const { return fProviderFlags; }
    void SetProviderFlags(TProviderFlags f) {
        fProviderFlags = f;
        Changed();
    }
    const AnsiString& DefaultExpression() const { return fDefaultExpression; }
    void SetDefaultExpression(const AnsiString& v) {
        fDefaultExpression = v;
        Changed();
    }
    bool IsBlob() const { return IsBlobType(fDataType); }
    bool IsIndexField() const;
    bool CanModify() const;

    virtual bool IsNull() const;
    virtual void Clear();
    void FocusControl();

    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& v) { SetAsVariant(v); }
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& v);
    Variant CurValue() const;
    AnsiString AsString() const { return GetAsString(); }
    void SetAsString(const AnsiString& v) { SetAsStringValue(v); }
    inline Integer AsInteger() const;
    void SetAsInteger(Integer v) { SetAsIntegerValue(v); }
    Int64 AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(Int64 v) { SetAsLargeIntValue(v); }
    inline double AsFloat() const;
    void SetAsFloat(double v) { SetAsFloatValue(v); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency v) { SetAsCurrencyValue(v); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime v) { SetAsDateTimeValue(v); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool v) { SetAsBooleanValue(v); }
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& v);

    // The text for editing and the text for display; both pass through OnGetText.
    AnsiString Text() const { return GetTextValue(false); }
    void SetText(const AnsiString& text);
    AnsiString DisplayText() const { return GetTextValue(true); }
    // Whether a character may be typed into this field.
    virtual bool IsValidChar(char c) const;

    // Raw access to the field buffer (see the header comment for the formats). nativeFormat false
    // asks for TDateTime in place of the native date forms.
    bool GetData(void* buffer, bool nativeFormat = true) const {
        if (const Byte* slot = BrowseSlot()) {
            if (buffer) CopyBrowseValue(buffer, slot + 1);
            return slot[0] != 0;
        }
        return ReadData(buffer, nativeFormat);
    }
    // A value in the dataset's own form, the setters' usual case, goes straight to the dataset's store.
    inline void SetData(const void* buffer, bool nativeFormat = true);
    // Runs OnValidate with the new value visible through the field; the dataset calls it before
    // storing a value.
    void Validate(const void* buffer);

    // Lookup definition.
    TDataSet* LookupDataSet() const { return fLookupDataSet; }
    void SetLookupDataSet(TDataSet* ds);
    const AnsiString& LookupKeyFields() const { return fLookupKeyFields; }
    void SetLookupKeyFields(const AnsiString& v);
    const AnsiString& LookupResultField() const { return fLookupResultField; }
    void SetLookupResultField(const AnsiString& v);
    const AnsiString& KeyFields() const { return fKeyFields; }
    void SetKeyFields(const AnsiString& v);

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    void Notification(TComponent* component, TOperation operation) override;

    // Whether nothing has been set on the field since its dataset last finished opening: no property
    // changed, no event handler given and no name. Only such a field may be kept for the dataset's next
    // open in place of a new one made from the same definition.
    bool KeptAsOpened() const {
        return fChanges == fChangesAtOpen && !OnChange && !OnValidate && !OnGetText && !OnSetText && Name().empty();
    }

protected:
    friend class TDataSet;
    friend class TFieldDef;

    virtual int GetDataSize() const { return 0; }
    virtual int GetDefaultWidth() const { return 10; }
    virtual void CheckTypeSize(int size) const;
    void SetDataType(TFieldType t) {
        fDataType = t;
        Changed();
    }
    // Counts a change of the field's properties (not of its value); see KeptAsOpened.
    void Changed() { ++fChanges; }
    virtual void SetFieldType(TFieldType t) { (void)t; }
    virtual void Bind(bool binding);
    virtual void DataChanged();
    virtual void PropertyChanged(bool layoutAffected);
    // Sets a property and reports the change, when the value differs.
    template <class T> void ChangeProperty(T& field, const T& v, bool layoutAffected) {
        if (field == v) return;
        field = v;
        PropertyChanged(layoutAffected);
    }

    virtual AnsiString GetAsString() const;
    virtual Integer GetAsInteger() const;
    virtual Int64 GetAsLargeInt() const { return GetAsInteger(); }
    virtual double GetAsFloat() const;
    virtual Currency GetAsCurrency() const;
    virtual TDateTime GetAsDateTime() const;
    virtual bool GetAsBoolean() const;
    virtual Variant GetAsVariant() const;
    virtual void SetAsStringValue(const AnsiString& v);
    virtual void SetAsIntegerValue(Integer v);
    virtual void SetAsLargeIntValue(Int64 v) { SetAsIntegerValue(static_cast<Integer>(v)); }
    virtual void SetAsFloatValue(double v);
    virtual void SetAsCurrencyValue(Currency v);
    virtual void SetAsDateTimeValue(TDateTime v);
    virtual void SetAsBooleanValue(bool v);
    virtual void SetVarValue(const Variant& v);
    virtual void GetText(AnsiString& text, bool displayText) const;
    virtual void SetTextValue(const AnsiString& text) { SetAsStringValue(text); }
    [[noreturn]] void AccessError(const char* typeName) const;
    void CalcLookupValue();
    // While the dataset browses a record that keeps this field's buffer in place (see
    // TDataSet::SetBrowseSlot): its null-flag byte, followed by the field buffer; nullptr otherwise.
    inline const Byte* BrowseSlot() const;
    // BrowseSlot for a field that has a browse slot.
    inline const Byte* ActiveSlot() const;
    // SetData's road for a field without a dataset (an error) and for the other date forms.
    void StoreData(const void* buffer, bool nativeFormat);
    // The place of this field in the record being inserted or edited, where the dataset gave the field
    // one (TDataSet::SetStoreSlot) and nothing would see a store there but the record and the modified
    // flag: no OnValidate or OnChange, no data source, no calculated or lookup field, the field not
    // read-only. The record is then marked modified and the caller stores the value; nullptr otherwise
    // (nothing done): the value takes SetData.
    inline Byte* InPlaceSlot();
    // A value of the field's fixed size stored through InPlaceSlot; false when it must take SetData.
    inline bool StoreInPlace(const void* value);
    // A text field's value stored through InPlaceSlot as TDataSet::SetStoreSlot describes; false when it
    // must take SetData.
    bool StoreTextInPlace(const AnsiString& v);
    int BrowseSize() const { return fBrowseSize; }
    // Numbers have fixed sizes: copies the compiler does in place.
    void CopyBrowseValue(void* buffer, const Byte* value) const {
        switch (fBrowseSize) {
        case 2:
            std::memcpy(buffer, value, 2);
            break;
        case 4:
            std::memcpy(buffer, value, 4);
            break;
        case 8:
            std::memcpy(buffer, value, 8);
            break;
        default:
            std::memcpy(buffer, value, static_cast<size_t>(fBrowseSize));
            break;
        }
    }

private:
    AnsiString GetTextValue(bool displayText) const;
    bool ReadData(void* buffer, bool nativeFormat) const;

    TDataSet* fDataSet = nullptr;
    AnsiString fFieldName, fDisplayLabel, fEditMask, fOrigin, fDefaultExpression;
    AnsiString fLookupKeyFields, fLookupResultField, fKeyFields;
    TDataSet* fLookupDataSet = nullptr;
    int fDisplayWidth = 0;
    TAlignment fAlignment = taLeftJustify;
    int fSize = 0;
    TFieldType fDataType = ftUnknown;
    TFieldKind fFieldKind = fkData;
    int fFieldNo = 0;
    int fOffset = 0;
    bool fReadOnly = false;
    bool fRequired = false;
    bool fVisible = true;
    TProviderFlags fProviderFlags{pfInWhere, pfInUpdate};
    const void* fValueBuffer = nullptr;
    bool fValidating = false;
    // Where the active record buffer keeps this field's null flag and buffer while browsing, and the
    // buffer's size; -1 when the dataset reads the field through GetFieldData.
    int fBrowseOffset = -1;
    int fBrowseSize = 0;
    // Which getter reads the browse slot itself, inline: set with the slot for a field whose exact class
    // reads it as AsInteger or AsFloat would through the getter.
    enum class TBrowseRead : std::uint8_t { None, Integer, Float };
    TBrowseRead fBrowseRead = TBrowseRead::None;
    // Where the record being inserted or edited keeps this field's null flag and value for StoreInPlace,
    // and the value's size; -1 when every value goes through SetData.
    int fStoreOffset = -1;
    int fStoreSize = 0;
    bool fStoreDropsBlanks = false;
    // Changes of the field's properties, and their number when its dataset last finished opening.
    std::uint32_t fChanges = 0;
    std::uint32_t fChangesAtOpen = 0;
};

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner);
    bool FixedChar() const { return fFixedChar; }
    void SetFixedChar(bool v);

protected:
    int GetDataSize() const override { return Size() + 1; }
    int GetDefaultWidth() const override { return Size(); }
    void CheckTypeSize(int size) const override;
    AnsiString GetAsString() const override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TDateTime GetAsDateTime() const override;
    bool GetAsBoolean() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsIntegerValue(Integer v) override;
    void SetAsLargeIntValue(Int64 v) override;
    void SetAsFloatValue(double v) override;
    void SetAsDateTimeValue(TDateTime v) override;
    void SetAsBooleanValue(bool v) override;
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;
    bool ReadText(AnsiString& text) const;

private:
    bool fFixedChar = false;
};

class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* owner);

protected:
    void CheckTypeSize(int size) const override;
};

class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* owner);
    const AnsiString& DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const AnsiString& v);
    const AnsiString& EditFormat() const { return fEditFormat; }
    void SetEditFormat(const AnsiString& v);

private:
    AnsiString fDisplayFormat, fEditFormat;
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner);
    // A range of 0 .. 0 means the type's own limits.
    Int64 MinValue() const { return fMinValue; }
    void SetMinValue(Int64 v) {
        fMinValue = v;
        Changed();
    }
    Int64 MaxValue() const { return fMaxValue; }
    void SetMaxValue(Int64 v) {
        fMaxValue = v;
        Changed();
    }
    bool IsValidChar(char c) const override;

protected:
    int GetDataSize() const override { return 4; }
    int GetDefaultWidth() const override { return 11; }
    virtual Int64 TypeMin() const;
    virtual Int64 TypeMax() const;
    // Raises unless v lies within the field's type and, when either is set, MinValue..MaxValue. Every
    // integer setter passes here: a value inside the type's own range with no bounds set returns at once.
    void CheckRange(Int64 v) const {
        if (fMinValue == 0 && fMaxValue == 0 && v >= TypeMin() && v <= TypeMax()) return;
        CheckBoundedRange(v);
    }
    void CheckBoundedRange(Int64 v) const;
    bool ReadValue(Int64& v) const;
    void WriteValue(Int64 v);
    AnsiString GetAsString() const override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsIntegerValue(Integer v) override { WriteValue(v); }
    void SetAsLargeIntValue(Int64 v) override { WriteValue(v); }
    void SetAsFloatValue(double v) override;
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;

private:
    Int64 fMinValue = 0, fMaxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner);

protected:
    int GetDataSize() const override { return 2; }
    int GetDefaultWidth() const override { return 6; }
    Int64 TypeMin() const override { return -32768; }
    Int64 TypeMax() const override { return 32767; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner);

protected:
    int GetDataSize() const override { return 2; }
    int GetDefaultWidth() const override { return 5; }
    Int64 TypeMin() const override { return 0; }
    Int64 TypeMax() const override { return 65535; }
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner);
};

class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(TComponent* owner);

protected:
    int GetDataSize() const override { return 8; }
    int GetDefaultWidth() const override { return 15; }
    Int64 TypeMin() const override { return INT64_MIN; }
    Int64 TypeMax() const override { return INT64_MAX; }
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner);
    bool Currency() const { return fCurrency; }
    void SetCurrency(bool v);
    int Precision() const { return fPrecision; }
    void SetPrecision(int v);
    // A range of 0 .. 0 means no check.
    double MinValue() const { return fMinValue; }
    void SetMinValue(double v) {
        fMinValue = v;
        Changed();
    }
    double MaxValue() const { return fMaxValue; }
    void SetMaxValue(double v) {
        fMaxValue = v;
        Changed();
    }
    bool IsValidChar(char c) const override;

protected:
    int GetDataSize() const override { return 8; }
    int GetDefaultWidth() const override { return 10; }
    AnsiString GetAsString() const override;
    Integer GetAsInteger() const override;
    double GetAsFloat() const override;
    ::Currency GetAsCurrency() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsIntegerValue(Integer v) override { SetAsFloatValue(v); }
    void SetAsFloatValue(double v) override;
    void SetAsCurrencyValue(::Currency v) override { SetAsFloatValue(v.ToDouble()); }
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;
    // Typed text of a money field is read as money is written ("£1,250.00"): a thousand separator only
    // between groups of three digits, so "12,50" is refused rather than read as 1250.
    void SetTextValue(const AnsiString& text) override;

private:
    bool fCurrency = false;
    int fPrecision = 15;
    double fMinValue = 0, fMaxValue = 0;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner);
};

// Exact money values (1/10,000 units).
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* owner);
    bool Currency() const { return fCurrency; }
    void SetCurrency(bool v);
    int Precision() const { return fPrecision; }
    void SetPrecision(int v) {
        fPrecision = v;
        Changed();
    }
    // A range of 0 .. 0 means no check.
    ::Currency MinValue() const { return fMinValue; }
    void SetMinValue(::Currency v) {
        fMinValue = v;
        Changed();
    }
    ::Currency MaxValue() const { return fMaxValue; }
    void SetMaxValue(::Currency v) {
        fMaxValue = v;
        Changed();
    }
    bool IsValidChar(char c) const override;

protected:
    int GetDataSize() const override { return 8; }
    int GetDefaultWidth() const override { return 12; }
    void CheckTypeSize(int size) const override;
    AnsiString GetAsString() const override;
    Integer GetAsInteger() const override;
    double GetAsFloat() const override;
    ::Currency GetAsCurrency() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsIntegerValue(Integer v) override { SetAsCurrencyValue(::Currency(v)); }
    void SetAsFloatValue(double v) override;
    void SetAsCurrencyValue(::Currency v) override;
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;

private:
    bool fCurrency = false;
    int fPrecision = 0;
    ::Currency fMinValue, fMaxValue;
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner);
    // "TrueText;FalseText"; empty means "True;False".
    const AnsiString& DisplayValues() const { return fDisplayValues; }
    void SetDisplayValues(const AnsiString& v);

protected:
    int GetDataSize() const override { return 2; }
    int GetDefaultWidth() const override;
    AnsiString GetAsString() const override;
    bool GetAsBoolean() const override;
    Integer GetAsInteger() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsBooleanValue(bool v) override;
    void SetAsIntegerValue(Integer v) override { SetAsBooleanValue(v != 0); }
    void SetVarValue(const Variant& v) override;

private:
    AnsiString fDisplayValues, fTrueText = "True", fFalseText = "False";
};

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner);
    const AnsiString& DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const AnsiString& v);

protected:
    int GetDataSize() const override { return 8; }
    int GetDefaultWidth() const override { return 18; }
    AnsiString GetAsString() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    TDateTime GetAsDateTime() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsFloatValue(double v) override { SetAsDateTimeValue(v); }
    void SetAsDateTimeValue(TDateTime v) override;
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;

private:
    AnsiString fDisplayFormat;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner);

protected:
    int GetDataSize() const override { return 4; }
    int GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner);

protected:
    int GetDataSize() const override { return 4; }
    int GetDefaultWidth() const override { return 10; }
};

// Fixed-length binary data; the value is a text of the raw bytes.
class TBinaryField : public TField {
public:
    explicit TBinaryField(TComponent* owner);

protected:
    void CheckTypeSize(int size) const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;
};

class TBytesField : public TBinaryField {
public:
    explicit TBytesField(TComponent* owner);

protected:
    int GetDataSize() const override { return Size(); }
};

class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(TComponent* owner);

protected:
    int GetDataSize() const override { return Size() + 2; }
};

class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner);
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType t);
    bool Modified() const { return fModified; }
    void SetModified(bool v) { fModified = v; }
    // The whole content as bytes.
    AnsiString BlobData() const;
    void SetBlobData(const AnsiString& data);
    int BlobSize() const;
    bool IsNull() const override;
    void Clear() override;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;

protected:
    void CheckTypeSize(int size) const override;
    void SetFieldType(TFieldType t) override;
    AnsiString GetAsString() const override { return BlobData(); }
    Variant GetAsVariant() const override;
    void SetAsStringValue(const AnsiString& v) override { SetBlobData(v); }
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& text, bool displayText) const override;

private:
    bool fModified = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner);
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner);
};

// ---------------------------------------------------------------------------------------------------
// The dataset

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // Opening and closing
    bool Active() const { return fState != dsInactive && fState != dsOpening; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return fState; }
    bool Modified() const { return fModified; }
    bool DefaultFields() const { return fDefaultFields; }

    // Navigation
    void First();
    void Last();
    void Next() { StepForward(); }
    void Prior() { MoveBy(-1); }
    // Moves by `distance` records; answers how far it moved.
    int MoveBy(int distance);
    bool Bof() const { return fBOF; }
    bool Eof() const { return fEOF; }
    bool IsEmpty() const;
    int RecNo() const { return GetRecNo(); }
    // Moves to the record with that number (1-based) where the dataset numbers its records.
    virtual void SetRecNo(int value) { (void)value; }
    int RecordCount() const { return GetRecordCount(); }
    virtual bool IsSequenced() const { return true; }
    // A forward-only dataset cannot be shown in grids.
    bool IsUniDirectional() const { return fUniDirectional; }
    bool CanModify() const { return GetCanModify(); }
    int RecordSize() const { return GetRecordSize(); }

    // Editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    // Marks the record being inserted as one a user's key added in a grid (past the last row, or
    // Insert): posted with nothing entered into it, it is thrown away (cancelled) instead of written.
    void DiscardInsertIfUnchanged() {
        if (fState == dsInsert) fDiscardUnchanged = true;
    }
    void Delete();
    void Refresh();
    // Raises on a closed dataset; tells the data sources to finish what their controls edit, then posts
    // a changed record or key and cancels an unchanged one.
    void CheckBrowseMode() {
        // Browsing with a quiet link: nothing to tell and nothing to post.
        if (QuietLink()) return;
        if (fState == dsInactive) CheckActive();
        Notify(deCheckBrowseMode, 0);
        if (fState == dsEdit || fState == dsInsert || fState == dsSetKey) LeaveEditState();
    }
    void UpdateRecord();
    void ClearFields();
    void AppendRecord(const std::vector<Variant>& values);
    void InsertRecord(const std::vector<Variant>& values);
    void SetFields(const std::vector<Variant>& values);
    virtual bool GetCurrentRecord(TRecordBuffer buffer);

    // Controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return fDisableCount != 0; }

    // Bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // Negative, zero or positive; an empty bookmark sorts after every other one.
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
    TBookmarkStr Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmarkStr& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkAvailable() const;
    int BookmarkSize() const { return fBookmarkSize; }

    // Fields
    TFields& Fields() { return *fFields; }
    const TFields& Fields() const { return *fFields; }
    TField* Fields(int index) const { return fFields->Fields(index); }
    int FieldCount() const { return fFields->Count(); }
    TField* FindField(const AnsiString& name) const { return fFields->FindField(name); }
    TField* FieldByName(const AnsiString& name) const;
    TField* FieldByNumber(int fieldNo) const { return fFields->FieldByNumber(fieldNo); }
    // The fields named in a ";"-separated list; raises "Field '%s' not found" for a missing one.
    void GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const;
    void GetFieldNames(std::vector<AnsiString>& list);
    void GetFieldNames(TStrings& list);
    // One value, or an array of values for a ";" list of names.
    Variant FieldValues(const AnsiString& fieldNames) const;
    void SetFieldValues(const AnsiString& fieldNames, const Variant& value);
    TFieldDefs& FieldDefs() { return *fFieldDefs; }
    const TFieldDefs& FieldDefs() const { return *fFieldDefs; }
    bool AutoCalcFields() const { return fAutoCalcFields; }
    void SetAutoCalcFields(bool v) { fAutoCalcFields = v; }
    int CalcFieldsSize() const { return fCalcFieldsSize; }
    // Re-reads the field definitions (through the open cursor, or by opening it briefly).
    virtual void InitFieldDefs();
    virtual void UpdateIndexDefs() {}
    virtual bool GetIsIndexField(const TField* field) const;

    // Filters and searching
    const AnsiString& Filter() const { return fFilterText; }
    void SetFilter(const AnsiString& text) { SetFilterText(text); }
    bool Filtered() const { return fFiltered; }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return fFilterOptions; }
    virtual void SetFilterOptions(TFilterOptions value);
    virtual void SetFilterText(const AnsiString& value);
    const TFilterRecordEvent& OnFilterRecord() const { return fOnFilterRecord; }
    virtual void SetOnFilterRecord(const TFilterRecordEvent& handler);
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return fFound; }
    // Moves to the first record whose key fields ("A;B") equal keyValues (one value or an array).
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
    // The result fields of the record whose key fields equal keyValues, without moving; Null when
    // none.
    virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues,
                           const AnsiString& resultFields);

    // Master and details
    TDataSource* DataSource() const { return GetDataSource(); }
    bool IsLinkedTo(const TDataSource* source) const;
    void GetDetailDataSets(std::vector<TDataSet*>& list) const;
    virtual void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

    // Blobs
    // A stream over a BLOB field of the active record: reading gives its content; what is written
    // is stored in the field when the stream is freed (bmWrite starts empty).
    virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
    virtual void CloseBlob(TField* field) { (void)field; }
    virtual int GetBlobFieldData(int fieldNo, TBlobByteData& buffer);
    // Writes a BLOB field's whole content into the active record (edit states only).
    virtual void SetBlobFieldData(TField* field, const AnsiString& data);

    // Buffers and positions (also used by data links and grids)
    int BufferCount() const { return fBufferCount; }
    int BlockReadSize() const { return fBlockReadSize; }
    virtual void SetBlockReadSize(int value);
    void CursorPosChanged() { fCurrentRecord = -1; }
    void UpdateCursorPos();
    virtual void Resync(TResyncMode mode);

    // Field data access, dispatched by state (see GetActiveRecBuf).
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual bool GetFieldData(int fieldNo, void* buffer);
    bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer);
    void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
    virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
    virtual TFieldClass GetFieldClass(TFieldType fieldType) const;

    // Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    friend class TField;
    friend class TFields;
    friend class TFieldDefs;
    friend class TIndexDefs;
    friend class TDataSource;
    friend class TDataLink;
    friend class TDefCollection;

    // ----- hooks a concrete dataset supplies -----
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual Word GetRecordSize() const { return 0; }
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void InternalAddRecord(const void* buffer, bool append) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalPost();
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalHandleException();
    virtual bool IsCursorOpen() const = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
    virtual bool GetCanModify() const { return true; }
    virtual int GetRecNo() const { return -1; }
    virtual int GetRecordCount() const { return -1; }
    virtual bool FindRecord(bool restart, bool goForward);
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // The buffer that field access uses in the current state; false when there is none (browsing
    // an empty dataset, or a state without a record).
    virtual bool GetActiveRecBuf(TRecordBuffer& buffer) const;

    // ----- open and close -----
    virtual void OpenCursor(bool infoQuery = false);
    virtual void CloseCursor();
    virtual void DoInternalOpen();
    void OpenCursorComplete();

    // ----- event hooks -----
    virtual void DoAfterCancel();
    virtual void DoAfterClose();
    virtual void DoAfterDelete();
    virtual void DoAfterEdit();
    virtual void DoAfterInsert();
    virtual void DoAfterOpen();
    virtual void DoAfterPost();
    virtual void DoAfterRefresh();
    virtual void DoAfterScroll();
    virtual void DoBeforeCancel();
    virtual void DoBeforeClose();
    virtual void DoBeforeDelete();
    virtual void DoBeforeEdit();
    virtual void DoBeforeInsert();
    virtual void DoBeforeOpen();
    virtual void DoBeforePost();
    virtual void DoBeforeRefresh();
    virtual void DoBeforeScroll();
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();

    // ----- state, notification and buffers -----
    // Does the dataset's own work for an event and tells its data sources. Events that only data
    // sources act on reach it through Notify only while the dataset has a data source.
    virtual void DataEvent(TDataEvent event, std::intptr_t info);
    // Whether DataEvent passes a browse-mode check and a scroll on as TDataSet's does. A class that
    // overrides DataEvent answers for its own exact type only, so that a descendant that overrides it
    // again hears every notice.
    virtual bool PassesMoveNotices() const { return false; }
    // Sends an event through DataEvent unless nothing would act on it: while the dataset has no data
    // source, moves, record and state changes and the browse-mode checks are dropped, and a field's
    // change does only the dataset's own work for it (the modified flag, calculated fields, OnChange).
    // Moves, posts and setters of a dataset that no control or detail watches thus skip the notices.
    void Notify(TDataEvent event, std::intptr_t info) {
        if (!fDataSources.empty() || event == dePropertyChange || event == deLayoutChange ||
            (event == deUpdateState && fState == dsInactive))
            DataEvent(event, info);
        else if (event == deFieldChange)
            FieldChanged(reinterpret_cast<TField*>(info));
    }
    void SetState(TDataSetState value);
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { fModified = value; }
    virtual void DefChanged(TDefCollection* sender) { (void)sender; }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify() const;
    void CheckRequiredFields();
    void CheckBiDirectional() const {}
    // Raises unless a field may be written now: edit states only, read-only fields refused.
    void CheckFieldWrite(TField* field) const;
    void SetFound(bool v) { fFound = v; }

    virtual int GetNextRecords();
    virtual int GetPriorRecords();
    virtual bool GetNextRecord();
    virtual bool GetPriorRecord();
    // GetNextRecord's work after the read into the spare buffer (fBuffers[fRecordCount]), for a dataset
    // that reads there itself: the record joins the list (which turns when full) and becomes the current
    // one; a failed read leaves the list and marks the cursor's position unknown.
    void NextRecordRead(bool ok) {
        if (!ok) {
            CursorPosChanged();
            return;
        }
        if (fRecordCount == 0) {
            ActivateBuffers();
        } else if (fRecordCount < fBufferCount) {
            ++fRecordCount;
        } else if (fRecordCount == 1) {
            // A dataset of one buffer, as every walk that shows one record: the record read and the
            // one shown trade places.
            std::swap(fBuffers[0], fBuffers[1]);
        } else if (fRecordCount == fBufListSize - 1) {
            // A full list, as every step of a walk past the records a grid shows: the list turns, the
            // first buffer becoming the spare one.
            if (fBuffers + fBufListSize == fBufferSlots.data() + fBufferSlots.size()) CentreBufferList();
            fBuffers[fBufListSize] = fBuffers[0];
            ++fBuffers;
        } else {
            MoveBuffer(0, fRecordCount);
        }
        fCurrentRecord = fRecordCount - 1;
    }
    virtual void SetBufListSize(int value);
    virtual void SetBufferCount(int value);
    void UpdateBufferCount();
    void ClearBuffers();
    void ActivateBuffers();
    void MoveBuffer(int curIndex, int newIndex);
    void SetCurrentRecord(int index);
    TRecordBuffer ActiveBuffer() const { return fBufListSize == 0 ? nullptr : fBuffers[fActiveRecord]; }
    TRecordBuffer TempBuffer() const { return fBufListSize == 0 ? nullptr : fBuffers[fRecordCount]; }
    TRecordBuffer CalcBuffer() const { return fCalcBuffer; }
    TRecordBuffer Buffers(int index) const { return fBuffers[index]; }
    int ActiveRecord() const { return fActiveRecord; }
    int CurrentRecord() const { return fCurrentRecord; }
    int BufferRecordCount() const { return fRecordCount; }

    // ----- fields -----
    virtual void CreateFields();
    virtual void DestroyFields();
    // On close: the dataset's own default fields are put aside for the next open instead of being
    // freed (other fields are let go as by DestroyFields).
    void KeepDefaultFields();
    // On open: the fields kept at the last close become the dataset's fields again, when every one is
    // as the last open left it (TField::KeptAsOpened); false otherwise, and when none are kept. The
    // caller makes sure they were made from the definitions in use now, and frees them when not taken.
    bool RestoreKeptFields();
    // Frees the fields kept at the last close.
    void DiscardKeptFields();
    // At the end of an open: what each field holds now is what KeptAsOpened compares with.
    void MarkFieldsOpened();
    virtual void BindFields(bool binding);
    virtual void FreeFieldBuffers();
    void GetCalcFields(TRecordBuffer buffer) {
        if (fCalcFieldsSize > 0 || fInternalCalcFields) CalculateInCalcState(buffer);
    }
    virtual void CalculateFields(TRecordBuffer buffer);
    void RefreshInternalCalcFields(TRecordBuffer buffer) { (void)buffer; }
    // Reads or writes a calculated or lookup field in the calculated area that starts at calcArea:
    // a null-flag byte (1 = has a value) followed by the field buffer, at the field's Offset.
    bool ReadCalcField(const Byte* calcArea, const TField* field, void* buffer) const;
    void WriteCalcField(Byte* calcArea, const TField* field, const void* buffer) const;
    // The same null-flag byte and field buffer at `slot`, wherever a dataset keeps it: reading answers
    // whether there is a value; writing null (buffer nullptr) clears the bytes.
    static bool ReadFieldSlot(const Byte* slot, const TField* field, void* buffer);
    static void WriteFieldSlot(Byte* slot, const TField* field, const void* buffer);
    // A dataset whose record buffers keep a data field's value as its field buffer (null-flag byte at
    // `offset`, then DataSize() bytes) in the form GetData answers for both nativeFormat values, and
    // whose GetFieldData reads exactly that while browsing, may say so: the field then reads browse
    // values straight from the active buffer, without the calls through GetFieldData. The place is
    // forgotten when the field is unbound or moves to another dataset; offset -1 forgets it now.
    static void SetBrowseSlot(TField* field, int offset);
    // A dataset whose SetFieldData, for a value of this field in the insert and edit states, would only
    // store it in the active buffer at `offset` and announce the change, may say so; the field's setters
    // then store there themselves while nothing listens to the change (TField::InPlaceSlot). The store:
    // for a number or Boolean of 2, 4 or 8 bytes, the field buffer's DataSize() bytes at `offset + 1`
    // and the null-flag byte at `offset` set to 1; for a text field, the text up to its first zero
    // character and the field's Size, without its trailing blanks where dropBlanks, then zeroes to
    // DataSize() bytes, the null flag 1 when what is stored is not empty. Forgotten as the browse place
    // is; offset -1 forgets it now.
    static void SetStoreSlot(TField* field, int offset, bool dropBlanks = false);

    // ----- filters -----
    // Whether records must pass the filters now: Filtered, or a Find operation running.
    bool FilterActive() const { return fFiltered || fFindActive; }
    // Runs OnFilterRecord for the record in `buffer` in the filter state.
    bool RunFilterRecordEvent(TRecordBuffer buffer);
    // Scans from the start for the first record whose fields match, leaving the cursor on it and
    // the record in TempBuffer. Shared by Locate and Lookup.
    bool LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);

    int fBookmarkSize = 0;
    bool fUniDirectional = false;
    TRecordBuffer fFilterBuffer = nullptr;
    bool fInternalOpenComplete = false;
    // Filter state; the setters above store here and descendants may store directly.
    AnsiString fFilterText;
    bool fFiltered = false;
    TFilterOptions fFilterOptions;
    TFilterRecordEvent fOnFilterRecord;

private:
    // DataEvent's road for the dataset's own events and for no or several data sources.
    void FullDataEvent(TDataEvent event, std::intptr_t info);
    // CheckBrowseMode's post or cancel of an edit, an insert or a key.
    void LeaveEditState();
    // MoveBy(1): reads the next record directly when the current one is the last held, else takes
    // ScrollBy's loop.
    int StepForward();
    // MoveBy's loop after the browse-mode check and the before-scroll hook.
    int ScrollBy(int distance);
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
    template <class TRun> void RunOperation(TRun&& operation, const TDataSetErrorEvent& errorEvent);
    void BeginInsertAppend();
    void EndInsertAppend();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    // Sets fLoneLink and fQuietLink from the data sources as they stand.
    void UpdateLoneLink();
    // fQuietLink while the dataset browses with its controls enabled and the link's source browses
    // without handlers of its own: a browse-mode check would then do nothing, and a scroll would only
    // move the link's window. nullptr when the notices must take their road through DataEvent.
    inline TDataLink* QuietLink() const;
    void AdjustFirstRecord(int delta);
    // Turns the whole buffer list by one: the first buffer becomes the last (forward) or the last the
    // first.
    void TurnBufferList(bool forward);
    // Puts the buffer list back to the middle of its slots.
    void CentreBufferList();
    void DoInternalSetRecord(const std::vector<Variant>& values, bool append);
    void CalculateInCalcState(TRecordBuffer buffer);
    // The dataset's own work for a field's change: the modified flag, calculated fields, OnChange.
    inline void FieldChanged(TField* field);

    std::unique_ptr<TFields> fFields;
    std::vector<TField*> fKeptFields; // default fields put aside by the last close (KeepDefaultFields)
    std::unique_ptr<TFieldDefs> fFieldDefs;
    std::vector<TDataSource*> fDataSources;
    // The one data link of the one data source, while the dataset has exactly these (most datasets
    // shown in a control or followed by a detail): the notices of a walk go to it without looking at
    // the lists. Kept by the dataset and its source whenever either list changes.
    TDataLink* fLoneLink = nullptr;
    // The lone link while it is a plain TDataLink, whose handlers do nothing, and the dataset passes
    // move notices on unchanged (see QuietLink); set with fLoneLink.
    TDataLink* fQuietLink = nullptr;
    // The buffer list: fBufListSize entries from fBuffers, a window into fBufferSlots with free slots on
    // both sides. A turn of the whole list by one, as every step of a walk past the records a full list
    // holds, moves the window by one slot instead of every entry; the window goes back to the middle of
    // the slots when it reaches their end.
    std::vector<TRecordBuffer> fBufferSlots;
    TRecordBuffer* fBuffers = nullptr;
    int fBufListSize = 0;
    int fBufferCount = 0;
    int fRecordCount = 0;
    int fActiveRecord = 0;
    int fCurrentRecord = -1;
    TRecordBuffer fCalcBuffer = nullptr;
    int fCalcFieldsSize = 0;
    int fBlobFieldCount = 0;
    bool fInternalCalcFields = false;
    bool fBOF = true;
    bool fEOF = true;
    bool fModified = false;
    bool fDiscardUnchanged = false;
    bool fDefaultFields = false;
    bool fAutoCalcFields = true;
    bool fStreamedActive = false;
    bool fFound = false;
    bool fFindActive = false;
    // Set once any field of the dataset was required (and never cleared): a post checks the fields'
    // required values only then.
    bool fRequiredFieldsSeen = false;
    TDataSetState fState = dsInactive;
    TDataSetState fDisableState = dsInactive;
    int fDisableCount = 0;
    TDataEvent fEnableEvent = deDataSetChange;
    int fBlockReadSize = 0;
};

inline void TDataSet::FieldChanged(TField* field) {
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) fModified = true;
    if (fState != dsSetKey && field->FieldKind() == fkData) {
        if (fInternalCalcFields)
            RefreshInternalCalcFields(ActiveBuffer());
        else if (fCalcFieldsSize != 0 && fAutoCalcFields)
            CalculateFields(ActiveBuffer());
    }
    if (field->OnChange) field->OnChange(field);
}

inline void TField::SetRequired(bool v) {
    fRequired = v;
    Changed();
    if (v && fDataSet) fDataSet->fRequiredFieldsSeen = true;
}

inline void TField::SetData(const void* buffer, bool nativeFormat) {
    if (fDataSet && nativeFormat)
        fDataSet->SetFieldData(this, buffer);
    else
        StoreData(buffer, nativeFormat);
}

inline const Byte* TField::BrowseSlot() const {
    return fBrowseOffset < 0 ? nullptr : ActiveSlot();
}

inline const Byte* TField::ActiveSlot() const {
    if (fValidating) return nullptr;
    const TDataSet& ds = *fDataSet;
    if (ds.fState != dsBrowse || ds.fActiveRecord >= ds.fRecordCount) return nullptr;
    return ds.fBuffers[ds.fActiveRecord] + fBrowseOffset;
}

// A walk's reads of numbers, straight from the active buffer without the getter's call.
inline Integer TField::AsInteger() const {
    if (fBrowseRead == TBrowseRead::Integer) {
        if (const Byte* slot = ActiveSlot()) {
            std::int32_t i = 0;
            if (slot[0]) std::memcpy(&i, slot + 1, 4);
            return i;
        }
    }
    return GetAsInteger();
}

inline double TField::AsFloat() const {
    if (fBrowseRead == TBrowseRead::Float) {
        if (const Byte* slot = ActiveSlot()) {
            double d = 0;
            if (slot[0]) std::memcpy(&d, slot + 1, 8);
            return d;
        }
    }
    return GetAsFloat();
}

inline Byte* TField::InPlaceSlot() {
    if (fStoreOffset < 0 || fReadOnly || OnValidate || OnChange) return nullptr;
    TDataSet& ds = *fDataSet;
    // What the change's notice would do is then the modified flag alone (TDataSet::Notify, FieldChanged).
    if ((ds.fState != dsInsert && ds.fState != dsEdit) || !ds.fDataSources.empty() || ds.fCalcFieldsSize != 0 ||
        ds.fInternalCalcFields)
        return nullptr;
    ds.fModified = true;
    return ds.fBuffers[ds.fActiveRecord] + fStoreOffset;
}

inline bool TField::StoreInPlace(const void* value) {
    Byte* slot = InPlaceSlot();
    if (!slot) return false;
    switch (fStoreSize) {
    case 2:
        std::memcpy(slot + 1, value, 2);
        break;
    case 4:
        std::memcpy(slot + 1, value, 4);
        break;
    default:
        std::memcpy(slot + 1, value, 8);
        break;
    }
    slot[0] = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Sources and links

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return fDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);
    bool AutoEdit() const { return fAutoEdit; }
    void SetAutoEdit(bool v) { fAutoEdit = v; }
    TDataSetState State() const { return fState; }
    // Puts the dataset into edit state when AutoEdit allows it and it is browsing.
    void Edit();
    // Whether this source's dataset follows (directly or through masters) `dataSet`.
    bool IsLinkedTo(const TDataSet* dataSet) const;
    int DataLinkCount() const { return static_cast<int>(fDataLinks.size()); }
    TDataLink* DataLinks(int i) const { return fDataLinks[static_cast<size_t>(i)]; }

    TDataSourceNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TDataSourceNotifyEvent OnUpdateData;

    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, std::intptr_t info);
    // DataEvent's road for state changes, handlers of the source's own and no or several links.
    void FullDataEvent(TDataEvent event, std::intptr_t info);
    void NotifyDataLinks(TDataEvent event, std::intptr_t info);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    // Takes the link out of the list (as the link goes away) and sets the lone links again.
    void EraseDataLink(TDataLink* link);
    // Sets fLoneLink, and the dataset's, from the list as it stands.
    void UpdateLoneLink();
    void SetState(TDataSetState value);
    void UpdateState();

    TDataSet* fDataSet = nullptr;
    std::vector<TDataLink*> fDataLinks;
    // The link while it is the only one, else nullptr.
    TDataLink* fLoneLink = nullptr;
    bool fEnabled = true;
    bool fAutoEdit = true;
    TDataSetState fState = dsInactive;
};

class TDataLink : public TPersistent {
public:
    TDataLink();
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return fDataSource; }
    void SetDataSource(TDataSource* source);
    bool DataSourceFixed() const { return fDataSourceFixed; }
    void SetDataSourceFixed(bool v) { fDataSourceFixed = v; }
    TDataSet* DataSet() const;
    bool Active() const { return fActive; }
    bool Editing() const { return fEditing; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v);
    // The link's view on the dataset's buffers: BufferCount records starting at its first record.
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    int BufferCount() const { return fBufferCount; }
    void SetBufferCount(int value);
    int RecordCount() const;
    // Puts the dataset into edit state (through the source's AutoEdit) and answers Editing.
    bool Edit();
    // Asks the control to write its pending value into the field.
    void UpdateRecord();
    bool VisualControl() const { return fVisualControl; }
    void SetVisualControl(bool v) { fVisualControl = v; }

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataEvent(TDataEvent event, std::intptr_t info);
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void EditingChanged() {}
    // A field asks for the focus; a control that takes it sets *fieldRef to nullptr.
    virtual void FocusControl(TField** fieldRef) { (void)fieldRef; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    // DataEvent's road for every event but a move's check and scroll.
    void FullDataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    void SetActive(bool v);
    void SetEditing(bool v);
    inline void UpdateRange();

    friend class TDataSet;
    TDataSource* fDataSource = nullptr;
    int fFirstRecord = 0;
    int fBufferCount = 1;
    bool fActive = false;
    bool fEditing = false;
    bool fReadOnly = false;
    bool fUpdating = false;
    bool fDataSourceFixed = false;
    bool fVisualControl = false;
};

// A link for a control that shows one field.
class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    TComponent* Control() const { return fControl; }
    void SetControl(TComponent* c) { fControl = c; }
    TField* Field() const { return fField; }
    const AnsiString& FieldName() const { return fFieldName; }
    void SetFieldName(const AnsiString& name);
    bool CanModify() const;
    bool Edit();
    bool Editing() const { return fEditing; }
    // Marks the control's value as changed (to be written by UpdateData).
    void Modified() { fModified = true; }
    bool IsModified() const { return fModified; }
    // Shows the field's value again, dropping the control's change.
    void Reset() { RecordChanged(nullptr); }

    TLinkNotifyEvent OnDataChange;
    TLinkNotifyEvent OnEditingChange;
    TLinkNotifyEvent OnUpdateData;
    TLinkNotifyEvent OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
    void SetField(TField* field);
    void UpdateField();

private:
    void SetFieldEditing(bool v);
    TComponent* fControl = nullptr;
    TField* fField = nullptr;
    AnsiString fFieldName;
    bool fEditing = false;
    bool fModified = false;
};

// A link through which a dataset follows a master; GetDetailDataSet names the follower.
class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// Follows the master's record at once: every scroll or change of one of the master fields calls
// OnMasterChange; the master closing or losing its fields calls OnMasterDisable.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* dataSet) : fDataSet(dataSet) {}

    const AnsiString& FieldNames() const { return fFieldNames; }
    void SetFieldNames(const AnsiString& names);
    const std::vector<TField*>& Fields() const { return fFields; }
    TDataSet* GetDetailDataSet() const override { return fDataSet; }

    TLinkNotifyEvent OnMasterChange;
    TLinkNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* field) override;

private:
    TDataSet* fDataSet;
    AnsiString fFieldNames;
    std::vector<TField*> fFields;
};

// ---------------------------------------------------------------------------------------------------
// Parameters

class TParams;

class TParam {
public:
    explicit TParam(TParams* owner = nullptr);
    TParam(TParams* owner, TParamType paramType);
    virtual ~TParam();
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    TParams* Collection() const { return fOwner; }
    int Index() const;
    const AnsiString& Name() const { return fName; }
    void SetName(const AnsiString& v) { fName = v; }
    TFieldType DataType() const { return fDataType; }
    // Changing the type clears the value.
    void SetDataType(TFieldType t);
    TParamType ParamType() const { return fParamType; }
    void SetParamType(TParamType t) { fParamType = t; }
    bool Bound() const { return fBound; }
    void SetBound(bool v) { fBound = v; }
    int Size() const { return fSize; }
    void SetSize(int v) { fSize = v; }
    int Precision() const { return fPrecision; }
    void SetPrecision(int v) { fPrecision = v; }
    int NumericScale() const { return fNumericScale; }
    void SetNumericScale(int v) { fNumericScale = v; }
    bool IsNull() const { return fNull || fData.IsClear(); }

    Variant Value() const { return fData; }
    // Stores the value; Bound follows whether it is assigned, and an unknown type is taken from
    // the value's kind.
    void SetValue(const Variant& v);
    void Clear();

    AnsiString AsString() const;
    void SetAsString(const AnsiString& v);
    void SetAsMemo(const AnsiString& v);
    void SetAsBlob(const AnsiString& v);
    Integer AsInteger() const;
    void SetAsInteger(Integer v);
    void SetAsSmallInt(Integer v);
    void SetAsWord(Integer v);
    Int64 AsLargeInt() const;
    void SetAsLargeInt(Int64 v);
    double AsFloat() const;
    void SetAsFloat(double v);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency v);
    void SetAsBCD(Currency v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    TDateTime AsDateTime() const;
    void SetAsDate(TDateTime v);
    void SetAsTime(TDateTime v);
    void SetAsDateTime(TDateTime v);
    // Sets the value from text keeping the type.
    void SetText(const AnsiString& v) { SetValue(Variant(v)); }

    void Assign(const TParam& source);
    // Type from the field (fixed-char string fields give ftFixedChar), then the value; Bound set.
    void AssignFieldValue(TField* field, const Variant& value);
    // AssignFieldValue with the field's value, and the field's name.
    void AssignField(TField* field);
    // Writes the value into a field.
    void AssignTo(TField* field) const;
    bool IsEqual(const TParam& other) const;

private:
    friend class TParams;
    void SetTypedValue(TFieldType type, const Variant& v);
    TParams* fOwner;
    AnsiString fName;
    TFieldType fDataType = ftUnknown;
    TParamType fParamType = ptUnknown;
    Variant fData;
    bool fNull = true;
    bool fBound = false;
    int fSize = 0, fPrecision = 0, fNumericScale = 0;
};

class TParams {
public:
    explicit TParams(TComponent* owner = nullptr) : fOwner(owner) {}
    virtual ~TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    TComponent* Owner() const { return fOwner; }
    int Count() const { return static_cast<int>(fItems.size()); }
    TParam* Items(int index) const;
    TParam* operator[](int index) const { return Items(index); }
    TParam* Add();
    void AddParam(TParam* param);
    void RemoveParam(TParam* param);
    TParam* CreateParam(TFieldType fieldType, const AnsiString& name, TParamType paramType);
    void Clear();
    void Delete(int index);
    // The first parameter of that name (ignoring case), or nullptr.
    TParam* FindParam(const AnsiString& name) const;
    // As FindParam; raises "Parameter '%s' not found".
    TParam* ParamByName(const AnsiString& name) const;
    void GetParamList(std::vector<TParam*>& list, const AnsiString& names) const;
    // One value, or an array for a ";" list of names.
    Variant ParamValues(const AnsiString& names) const;
    void SetParamValues(const AnsiString& names, const Variant& value);
    // Each parameter of the same name in `source` gives this one its type, value, bound flag and name.
    void AssignValues(const TParams& source);
    void Assign(const TParams& source);
    bool IsEqual(const TParams& other) const;

private:
    friend class TParam;
    TComponent* fOwner;
    std::vector<TParam*> fItems;
};

// ---------------------------------------------------------------------------------------------------
// Connections

class TCustomConnection : public TComponent {
public:
    explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TCustomConnection() override;

    bool Connected() const { return GetConnected(); }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    bool LoginPrompt() const { return fLoginPrompt; }
    void SetLoginPrompt(bool v) { fLoginPrompt = v; }

    int DataSetCount() const { return GetDataSetCount(); }
    TDataSet* DataSets(int index) const { return GetDataSet(index); }
    // Datasets (and other clients) that use this connection; closed on disconnect.
    void RegisterClient(TComponent* client);
    void UnRegisterClient(TComponent* client);
    int ClientCount() const { return static_cast<int>(fClients.size()); }

    std::function<void(TCustomConnection*)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    virtual bool GetConnected() const { return false; }
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual int GetDataSetCount() const;
    virtual TDataSet* GetDataSet(int index) const;
    virtual void SendConnectEvent(bool connecting);

private:
    std::vector<TComponent*> fClients;
    bool fLoginPrompt = false;
    bool fStreamedConnected = false;
};

// Inline for every step of a walk, which moves the window of its dataset's links.
inline void TDataLink::UpdateRange() {
    const TDataSet* ds = fDataSource->fDataSet;
    int minFirst = ds->fActiveRecord - fBufferCount + 1;
    if (minFirst < 0) minFirst = 0;
    int maxFirst = ds->fBufferCount - fBufferCount;
    if (maxFirst < 0) maxFirst = 0;
    if (maxFirst > ds->fActiveRecord) maxFirst = ds->fActiveRecord;
    if (fFirstRecord < minFirst) fFirstRecord = minFirst;
    if (fFirstRecord > maxFirst) fFirstRecord = maxFirst;
}

inline TDataLink* TDataSet::QuietLink() const {
    TDataLink* link = fQuietLink;
    if (!link || fState != dsBrowse || fDisableCount != 0) return nullptr;
    const TDataSource* source = link->fDataSource;
    if (source->fState != dsBrowse || source->OnDataChange || source->OnUpdateData) return nullptr;
    return link;
}

// Splits a ";"-separated list of names, trimming blanks; the platform's field-list form.
std::vector<AnsiString> SplitNameList(const AnsiString& names);
