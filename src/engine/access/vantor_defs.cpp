/*
 * Keeps field and index definitions in memory and copies them to and from the dataset framework's
 * own definitions. Items attach to their collection when constructed, and multi-step edits run
 * inside an update bracket of that collection. The setters apply rules and report changes, while
 * the full constructors and the same-class Assign write the members directly, so that a stored
 * combination is copied unaltered. Because setters influence one another, their order matters:
 * type before size for fields, and fields, then descending fields, then options for indexes.
 */
#include "engine/access/vantor_defs.h"

#include "engine/access/vantor_table.h"
#include "platform/rtl/sysutils.h"

namespace {

// Runs body inside an update bracket of the collection, closed also on failure.
template <class F> void InUpdate(TDefCollection& collection, F&& body) {
    // Stands outside the try: if it raises, no bracket is open and none may be closed. Brackets
    // nest, as when a collection's Assign calls the Assign of its items.
    collection.BeginUpdate();
    try {
        body();
    } catch (...) {
        collection.EndUpdate();
        throw;
    }
    collection.EndUpdate();
}

} // namespace

int DefaultFieldDefSize(TFieldType dataType) {
    switch (dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return 20;
    case ftBCD:
        return 4;
    case ftBytes:
    case ftVarBytes:
        return 16;
    case ftArray:
        return 10;
    case ftGuid:
        // The text form of a GUID: 32 hex digits, 4 hyphens and 2 braces.
        return 38;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// Field definitions

TVANTORFieldDef::TVANTORFieldDef(TVANTORFieldDefs* owner) : TNamedItem(owner) {}

TVANTORFieldDef::TVANTORFieldDef(TVANTORFieldDefs* owner, const AnsiString& name, TFieldType dataType, int size,
                                 bool required, const AnsiString& defaultValue, const AnsiString& minValue,
                                 const AnsiString& maxValue, const AnsiString& description, TFieldCharCase charCase,
                                 Byte compression, int fieldNo)
    : TNamedItem(owner) {
    // Checked before anything is filled in; a refused size leaves the constructor by exception, so
    // no object comes into being.
    CheckFieldSize(dataType, size);
    auto fill = [&] {
        SetName(name);
        fDataType = dataType;
        fSize = size;
        if (required) fAttributes.Include(faRequired);
        fDefaultValue = defaultValue;
        fMinValue = minValue;
        fMaxValue = maxValue;
        fDescription = description;
        fCharCase = charCase;
        fCompression = compression;
        fFieldNo = fieldNo;
    };
    if (owner)
        InUpdate(*owner, fill);
    else
        fill();
}

void TVANTORFieldDef::SetDataType(TFieldType value) {
    fDataType = value;
    // Overwrites an earlier size, so callers set the type first. ftString followed by SetSize(50)
    // ends at 50; the other way round it ends at 20.
    fSize = DefaultFieldDefSize(value);
    Changed();
}

void TVANTORFieldDef::SetSize(int value) {
    fSize = value;
    Changed();
    // Lets 0 pass where CheckFieldSize would not: a string needs 1 to 512, yet 0 is accepted here
    // as a size not given. An untyped item takes any size, as there is no range to test it
    // against.
    if (fDataType != ftUnknown && value != 0) CheckFieldSize(fDataType, value);
}

void TVANTORFieldDef::SetAttributes(TFieldAttributes value) {
    fAttributes = value;
    Changed();
}

void TVANTORFieldDef::SetRequired(bool value) {
    TFieldAttributes attributes = fAttributes;
    attributes.Set(faRequired, value);
    SetAttributes(attributes);
}

void TVANTORFieldDef::SetDefaultValue(const AnsiString& value) {
    fDefaultValue = value;
    Changed();
}
void TVANTORFieldDef::SetMinValue(const AnsiString& value) {
    fMinValue = value;
    Changed();
}
void TVANTORFieldDef::SetMaxValue(const AnsiString& value) {
    fMaxValue = value;
    Changed();
}
void TVANTORFieldDef::SetDescription(const AnsiString& value) {
    fDescription = value;
    Changed();
}
void TVANTORFieldDef::SetCharCase(TFieldCharCase value) {
    fCharCase = value;
    Changed();
}
void TVANTORFieldDef::SetCompression(Byte value) {
    fCompression = value;
    Changed();
}

TFieldClass TVANTORFieldDef::GetFieldClass() const {
    // The cast gives null for an item with no collection or one of another kind; CreateField turns
    // the resulting null class into an error.
    auto* collection = dynamic_cast<TVANTORFieldDefs*>(Collection());
    if (!collection || !collection->DataSet()) return nullptr;
    return collection->DataSet()->GetFieldClass(fDataType);
}

TField* TVANTORFieldDef::CreateField(TComponent* owner, TField*, const AnsiString& fieldName) {
    TFieldClass fieldClass = GetFieldClass();
    TDataSet* dataSet = Collection() ? Collection()->DataSet() : nullptr;
    if (!fieldClass) DatabaseErrorFmt(SUnknownFieldType, {Name()}, dataSet);
    // Until the return the field belongs to this method, which deletes it if a setter raises. An
    // empty fieldName means the definition's own name.
    TField* field = fieldClass(owner);
    try {
        field->SetSize(fSize);
        field->SetFieldName(fieldName.empty() ? Name() : fieldName);
        field->SetRequired(fAttributes.Contains(faRequired));
        field->SetReadOnly(fAttributes.Contains(faReadonly));
        // Only string fields take the fixed-length flag; ftFixedChar implies it even when faFixed
        // is missing.
        if (auto* text = dynamic_cast<TStringField*>(field))
            text->SetFixedChar(fAttributes.Contains(faFixed) || fDataType == ftFixedChar);
        // Attached last, so the dataset receives a field whose name, size and flags are already
        // set.
        if (dataSet) field->SetDataSet(dataSet);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

void TVANTORFieldDef::Assign(const TFieldDef& source) {
    auto body = [&] {
        fFieldNo = source.FieldNo();
        SetName(source.Name());
        // The type precedes the size because SetDataType resets it. Default, minimum and maximum
        // values, description, character case and compression are not touched: the item keeps what
        // it had, as the source is not asked for them.
        SetDataType(source.DataType());
        SetSize(source.Size());
        SetAttributes(source.Attributes());
    };
    if (Collection())
        InUpdate(*Collection(), body);
    else
        body();
}

void TVANTORFieldDef::Assign(const TVANTORFieldDef& source) {
    if (&source == this) return;
    auto body = [&] {
        fFieldNo = source.fFieldNo;
        SetName(source.Name());
        // Direct copies avoid the size reset and the check of the setters, and one Changed at the
        // end stands for the whole group.
        fDataType = source.fDataType;
        fSize = source.fSize;
        fAttributes = source.fAttributes;
        fDefaultValue = source.fDefaultValue;
        fMinValue = source.fMinValue;
        fMaxValue = source.fMaxValue;
        fDescription = source.fDescription;
        fCharCase = source.fCharCase;
        fCompression = source.fCompression;
        Changed();
    };
    if (Collection())
        InUpdate(*Collection(), body);
    else
        body();
}

void TVANTORFieldDef::AssignTo(TFieldDef& target) const {
    auto body = [&] {
        target.SetFieldNo(fFieldNo);
        target.SetName(Name());
        target.SetDataType(fDataType);
        target.SetSize(fSize);
        // Precision and the calculated flag get fixed values, so a reused target keeps nothing of
        // its earlier contents there.
        target.SetPrecision(0);
        target.SetAttributes(fAttributes);
        target.SetInternalCalcField(false);
    };
    if (target.Collection())
        InUpdate(*target.Collection(), body);
    else
        body();
}

// ---------------------------------------------------------------------------------------------------
// Field definition collection

TVANTORFieldDefs::TVANTORFieldDefs(TVANTORTable* table) : TDefCollection(table), fTable(table) {}

TVANTORFieldDef* TVANTORFieldDefs::AddAt(int position, int fieldNo, const AnsiString& name, TFieldType dataType,
                                         int size, bool required, const AnsiString& defaultValue,
                                         const AnsiString& minValue, const AnsiString& maxValue,
                                         const AnsiString& description, TFieldCharCase charCase, Byte compression) {
    // The Add and Insert overloads end here; a position of -1 appends, and a field number of 0
    // marks an item not numbered. Name and size are tested before an item exists, so a call
    // refused here leaves the collection unchanged: Add("Qty", ftInteger) passes with the default
    // size 0, while Add("City", ftString) raises because a string needs at least 1.
    if (name.empty()) DatabaseError(SFieldNameMissing, DataSet());
    CheckFieldSize(dataType, size);
    TVANTORFieldDef* item = nullptr;
    InUpdate(*this, [&] {
        item = new TVANTORFieldDef(this);
        try {
            if (position >= 0) item->SetIndex(position);
            item->SetFieldNo(fieldNo);
            item->SetName(name);
            // Must come before SetSize, whose value the type's default size would otherwise
            // replace.
            item->SetDataType(dataType);
            item->SetSize(size);
            item->SetRequired(required);
            item->SetDefaultValue(defaultValue);
            item->SetMinValue(minValue);
            item->SetMaxValue(maxValue);
            item->SetDescription(description);
            item->SetCharCase(charCase);
            item->SetCompression(compression);
        } catch (...) {
            delete item;
            throw;
        }
    });
    return item;
}

TVANTORFieldDef* TVANTORFieldDefs::Add(const AnsiString& name, TFieldType dataType, int size, bool required,
                                       const AnsiString& defaultValue, const AnsiString& minValue,
                                       const AnsiString& maxValue, const AnsiString& description,
                                       TFieldCharCase charCase, Byte compression) {
    return AddAt(-1, 0, name, dataType, size, required, defaultValue, minValue, maxValue, description, charCase,
                 compression);
}

TVANTORFieldDef* TVANTORFieldDefs::Add(int fieldNo, const AnsiString& name, TFieldType dataType, int size,
                                       bool required, const AnsiString& defaultValue, const AnsiString& minValue,
                                       const AnsiString& maxValue, const AnsiString& description,
                                       TFieldCharCase charCase, Byte compression) {
    return AddAt(-1, fieldNo, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                 charCase, compression);
}

TVANTORFieldDef* TVANTORFieldDefs::Insert(int position, const AnsiString& name, TFieldType dataType, int size,
                                          bool required, const AnsiString& defaultValue, const AnsiString& minValue,
                                          const AnsiString& maxValue, const AnsiString& description,
                                          TFieldCharCase charCase, Byte compression) {
    return AddAt(position, 0, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                 charCase, compression);
}

TVANTORFieldDef* TVANTORFieldDefs::Insert(int position, int fieldNo, const AnsiString& name, TFieldType dataType,
                                          int size, bool required, const AnsiString& defaultValue,
                                          const AnsiString& minValue, const AnsiString& maxValue,
                                          const AnsiString& description, TFieldCharCase charCase, Byte compression) {
    return AddAt(position, fieldNo, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                 charCase, compression);
}

TVANTORFieldDef* TVANTORFieldDefs::AddFieldDef() {
    return new TVANTORFieldDef(this);
}

TVANTORFieldDef* TVANTORFieldDefs::InsertFieldDef(int position) {
    auto* item = new TVANTORFieldDef(this);
    item->SetIndex(position);
    return item;
}

TVANTORFieldDef* TVANTORFieldDefs::Find(const AnsiString& name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (!item) DatabaseErrorFmt(SFieldNotFound, {name}, DataSet());
    return static_cast<TVANTORFieldDef*>(item);
}

void TVANTORFieldDefs::Update() {
    if (!fTable) return;
    // The framework's collection does the refresh. It is given this collection's Updated state
    // first, so that both start from the same answer to whether one is due, and its state is taken
    // back afterwards to keep the two in step. The cast selects the framework's TFieldDefs instead
    // of this collection's type.
    TFieldDefs& frameworkDefs = static_cast<TDataSet*>(fTable)->FieldDefs();
    frameworkDefs.SetUpdated(Updated());
    frameworkDefs.Update();
    SetUpdated(frameworkDefs.Updated());
}

void TVANTORFieldDefs::Assign(const TVANTORFieldDefs& source) {
    // Without this test Clear would empty the source before it is copied.
    if (&source == this) return;
    InUpdate(*this, [&] {
        Clear();
        for (int i = 0; i < source.Count(); ++i)
            AddFieldDef()->Assign(*source.Items(i));
    });
}

// ---------------------------------------------------------------------------------------------------
// Index definitions

TVANTORIndexDef::TVANTORIndexDef(TVANTORIndexDefs* owner) : TNamedItem(owner) {}

TVANTORIndexDef::TVANTORIndexDef(TVANTORIndexDefs* owner, const AnsiString& name, const AnsiString& fields,
                                 TIndexOptions options, const AnsiString& descFields, TIndexCompression compression,
                                 bool noKeyStatistics)
    : TNamedItem(owner) {
    // Direct writes keep the arguments as they are: ixDescending with empty descFields leaves
    // fDescFields empty here, whereas SetOptions would fill it from fFields.
    auto fill = [&] {
        SetName(name);
        fFields = fields;
        fOptions = options;
        fDescFields = descFields;
        fCompression = compression;
        fNoKeyStatistics = noKeyStatistics;
    };
    if (owner)
        InUpdate(*owner, fill);
    else
        fill();
}

AnsiString TVANTORIndexDef::GetFields() const {
    // fFields may hold text for an expression index too, but callers looking for field names must
    // not take it for a list of them.
    return fOptions.Contains(ixExpression) ? AnsiString() : fFields;
}

void TVANTORIndexDef::SetFields(const AnsiString& value) {
    // The same text on an expression index is still a change, because ixExpression is dropped.
    // Whoever wants an expression index therefore sets the options after the fields.
    if (value == fFields && !fOptions.Contains(ixExpression)) return;
    fOptions.Exclude(ixExpression);
    fFields = value;
    Changed();
}

void TVANTORIndexDef::SetDescFields(const AnsiString& value) {
    if (value == fDescFields) return;
    if (!value.empty()) fOptions.Include(ixDescending);
    fDescFields = value;
    Changed();
}

void TVANTORIndexDef::SetOptions(TIndexOptions value) {
    if (value == fOptions) return;
    fOptions = value;
    // For fields "A;B" and no descending fields, ixDescending makes fDescFields "A;B"; a list set
    // before, such as "B", stays.
    if (fOptions.Contains(ixDescending) && fDescFields.empty()) fDescFields = fFields;
    Changed();
}

void TVANTORIndexDef::SetCompression(TIndexCompression value) {
    fCompression = value;
    Changed();
}

void TVANTORIndexDef::SetNoKeyStatistics(bool value) {
    fNoKeyStatistics = value;
    Changed();
}

AnsiString TVANTORIndexDef::GetDisplayName() const {
    if (Name().empty() && fOptions.Contains(ixPrimary)) return "<Primary>";
    return Name();
}

void TVANTORIndexDef::Assign(const TIndexDef& source) {
    auto body = [&] {
        SetName(source.Name());
        SetFields(source.Fields());
        SetDescFields(source.DescFields());
        // Options follow the two field lists: SetFields drops ixExpression, and SetOptions looks
        // at the descending fields to decide whether to fill them in.
        SetOptions(source.Options());
        // The source is not asked for these two, so they return to their defaults, unlike the
        // extra values of a field definition, which stay.
        SetCompression(icNone);
        SetNoKeyStatistics(false);
    };
    if (Collection())
        InUpdate(*Collection(), body);
    else
        body();
}

void TVANTORIndexDef::Assign(const TVANTORIndexDef& source) {
    if (&source == this) return;
    auto body = [&] {
        SetName(source.Name());
        // Copied raw, since GetFields would return an empty text for an expression index and
        // SetFields would drop the option.
        fFields = source.fFields;
        fDescFields = source.fDescFields;
        fOptions = source.fOptions;
        fCompression = source.fCompression;
        fNoKeyStatistics = source.fNoKeyStatistics;
        Changed();
    };
    if (Collection())
        InUpdate(*Collection(), body);
    else
        body();
}

void TVANTORIndexDef::AssignTo(TIndexDef& target) const {
    target.SetName(Name());
    target.SetFields(GetFields());
    target.SetDescFields(fDescFields);
    target.SetOptions(fOptions);
}

// ---------------------------------------------------------------------------------------------------
// Index definition collection

TVANTORIndexDefs::TVANTORIndexDefs(TVANTORTable* table) : TDefCollection(table), fTable(table) {}

void TVANTORIndexDefs::CheckNewName(const AnsiString& name) const {
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name}, DataSet());
}

TVANTORIndexDef* TVANTORIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                                       const AnsiString& descFields, TIndexCompression compression,
                                       bool noKeyStatistics) {
    // Tested before the item is created, so a duplicate name leaves the collection as it was.
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name}, DataSet());
    // SetOptions below replaces the option set, including the ixDescending that SetDescFields
    // adds, so the option has to be in the argument as well.
    if (!descFields.empty()) options.Include(ixDescending);
    TVANTORIndexDef* item = nullptr;
    InUpdate(*this, [&] {
        item = new TVANTORIndexDef(this);
        item->SetName(name);
        item->SetFields(fields);
        item->SetDescFields(descFields);
        item->SetOptions(options);
        item->SetCompression(compression);
        item->SetNoKeyStatistics(noKeyStatistics);
    });
    return item;
}

TVANTORIndexDef* TVANTORIndexDefs::AddIndexDef() {
    return new TVANTORIndexDef(this);
}

TVANTORIndexDef* TVANTORIndexDefs::Find(const AnsiString& name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (!item) DatabaseErrorFmt(SIndexNotFound, {name}, DataSet());
    return static_cast<TVANTORIndexDef*>(item);
}

TVANTORIndexDef* TVANTORIndexDefs::GetIndexForFields(const AnsiString& fields, bool caseInsensitive) {
    Update();
    auto usable = [&](const TVANTORIndexDef* d) {
        if (d->Options().Contains(ixDescending) || d->Options().Contains(ixExpression)) return false;
        return !caseInsensitive || d->Options().Contains(ixCaseInsensitive);
    };
    // Exact matches get a pass of their own; otherwise a longer index earlier in the list would
    // win over an exact one.
    for (int i = 0; i < Count(); ++i) {
        TVANTORIndexDef* d = Items(i);
        if (usable(d) && SameText(d->Fields(), fields)) return d;
    }
    const std::size_t length = fields.size();
    for (int i = 0; i < Count(); ++i) {
        TVANTORIndexDef* d = Items(i);
        AnsiString have = d->Fields();
        // For "A;B" the length is 3: "A;B;C" fits since character 3 is ";", while "A;BC" has a "C"
        // there and is another field. The size test comes first to keep the subscript in range.
        if (usable(d) && have.size() >= length && SameText(have.substr(0, length), fields) &&
            (have.size() == length || have[length] == ';'))
            return d;
    }
    return nullptr;
}

TVANTORIndexDef* TVANTORIndexDefs::FindIndexForFields(const AnsiString& fields) {
    // Passing false places no condition on case, so case-insensitive indexes qualify as well.
    TVANTORIndexDef* d = GetIndexForFields(fields, false);
    if (!d) DatabaseErrorFmt(SNoIndexForFields, {fields}, DataSet());
    return d;
}

void TVANTORIndexDefs::Update() {
    if (fTable) fTable->UpdateIndexDefs();
}

void TVANTORIndexDefs::Assign(const TVANTORIndexDefs& source) {
    if (&source == this) return;
    InUpdate(*this, [&] {
        Clear();
        for (int i = 0; i < source.Count(); ++i)
            AddIndexDef()->Assign(*source.Items(i));
    });
}
