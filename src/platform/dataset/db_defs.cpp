/*
 * Supplies the metadata layer beneath a dataset: error raising, conversion between native date
 * buffers and TDateTime, and the ordered collections of field definitions, index definitions and
 * live fields. A definition enrols itself in its collection on construction and leaves it on
 * destruction, so the collection owns what was created with new. Edits flow from the item through
 * Changed to NotifyChanged, which tells the dataset only while no update is in progress.
 * TFieldDefs and TIndexDefs fill themselves from the dataset when Update is called, and
 * TFieldDef::CreateField turns a definition into a field attached to that dataset. Name lookups
 * ignore case; some return null on a miss and others throw.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "platform/dataset/db.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// Errors and helpers

AnsiString DbFormat(const AnsiString& fmt, std::initializer_list<AnsiString> args) {
    // Placeholders are filled from left to right in one pass, so a "%s" inside an argument is
    // copied as plain text. A placeholder with no argument left vanishes, surplus arguments are
    // ignored, and a "%" not followed by "s" is kept.
    AnsiString out;
    auto it = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
            if (it != args.end()) out += *it++;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// Every path throws, and callers depend on that: they go on to use a pointer or index that would
// be invalid if control came back.
void DatabaseError(const AnsiString& message, const TComponent* component) {
    if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const AnsiString& fmt, std::initializer_list<AnsiString> args,
                      const TComponent* component) {
    DatabaseError(DbFormat(fmt, args), component);
}

std::vector<AnsiString> SplitNameList(const AnsiString& names) {
    std::vector<AnsiString> out;
    size_t start = 0;
    // The bound is <= so that a start equal to the size still ends the loop normally. For "A; B;"
    // the parts are "A", " B" (trimmed to "B") and a final empty one, which is dropped; start then
    // becomes 6 and the loop stops.
    while (start <= names.size()) {
        size_t semi = names.find(';', start);
        if (semi == AnsiString::npos) semi = names.size();
        AnsiString part = Trim(names.substr(start, semi - start));
        if (!part.empty()) out.push_back(part);
        start = semi + 1;
    }
    return out;
}

const char* FieldTypeName(TFieldType t) {
    // Indexed by the numeric value of TFieldType, so the order must follow the enum. A value
    // beyond the table yields "Unknown".
    static const char* const names[] = {
        "Unknown",     "String",    "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
        "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "dBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString", "Largeint", "ADT",        "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd"};
    auto i = static_cast<size_t>(t);
    return i < sizeof names / sizeof names[0] ? names[i] : "Unknown";
}

bool IsBlobType(TFieldType t) {
    switch (t) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

// Size in bytes of a field's native value. The declared size counts only for text and byte types:
// a string of size 10 takes 11, while an integer takes 4 whatever size says. Types not listed,
// blobs among them, give 0.
int FieldBufferSize(TFieldType type, int size) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
        return 8;
    case ftBytes:
        return size;
    case ftVarBytes:
        return size + 2;
    default:
        return 0;
    }
}

namespace {
constexpr double kMsPerDay = 86400000.0;
// Days from 0001-01-01 to 1899-12-30.
constexpr double kDateDelta = 693594.0;
} // namespace

// Reads through memcpy because the record buffer need not be aligned for the type. The day offset
// removed here must stay equal to the one DateTimeToNative adds, or values will shift on a round
// trip.
TDateTime NativeToDateTime(TFieldType type, const void* native) {
    switch (type) {
    case ftDate: {
        std::int32_t days;
        std::memcpy(&days, native, 4);
        return days - kDateDelta - 1;
    }
    case ftTime: {
        std::int32_t ms;
        std::memcpy(&ms, native, 4);
        return ms / kMsPerDay;
    }
    default: {
        double ms;
        std::memcpy(&ms, native, 8);
        // The combined form is one count of milliseconds held in a double. Whole days are split
        // off first, and the remainder becomes the day fraction: a remainder of 21600000 gives
        // 0.25.
        double days = std::floor(ms / kMsPerDay);
        return days - kDateDelta - 1 + (ms - days * kMsPerDay) / kMsPerDay;
    }
    }
}

void DateTimeToNative(TFieldType type, TDateTime value, void* native) {
    // The small nudge keeps a date that arithmetic left a hair under a whole number from dropping
    // to the previous day: 44999.9999999999 becomes 45000. Only the date case uses this value.
    double days = std::floor(value + 1e-9);
    switch (type) {
    case ftDate: {
        auto d = static_cast<std::int32_t>(days + kDateDelta + 1);
        std::memcpy(native, &d, 4);
        break;
    }
    case ftTime: {
        auto ms = static_cast<std::int32_t>(std::llround((value - std::floor(value)) * kMsPerDay));
        // Rounding can reach a full day: 0.999999999 gives 86400000, which is outside the range of
        // a time of day, so it is held at the last millisecond.
        if (ms >= 86400000) ms = 86399999;
        std::memcpy(native, &ms, 4);
        break;
    }
    default: {
        // Days and fraction are scaled separately so that only the time part is rounded. If the
        // fraction rounds up to a full day, the sum simply carries into the next one.
        double whole = std::floor(value);
        double ms = (whole + kDateDelta + 1) * kMsPerDay + std::nearbyint((value - whole) * kMsPerDay);
        std::memcpy(native, &ms, 8);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------------
// Named items and definition collections

TNamedItem::TNamedItem(TDefCollection* owner) : fCollection(owner) {
    // The collection stores the bare pointer and later deletes it, so an item given an owner must
    // be allocated with new. No change is reported yet, as the item has no name.
    if (fCollection) fCollection->fItems.push_back(this);
}

TNamedItem::~TNamedItem() {
    // Clear sets fCollection to null before deleting, which skips this search and the report for
    // each item.
    if (fCollection) {
        auto& v = fCollection->fItems;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        fCollection->NotifyChanged();
    }
}

void TNamedItem::SetName(const AnsiString& name) {
    if (fName == name) return;
    // A change of letter case alone skips the duplicate check, because the lookup ignores case and
    // would find this very item. An empty name is also let through, so several items may be
    // unnamed.
    if (fCollection && !name.empty() && !SameText(name, fName)) fCollection->CheckNewName(name);
    fName = name;
    Changed();
}

int TNamedItem::Index() const {
    if (!fCollection) return -1;
    auto& v = fCollection->fItems;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TNamedItem::SetIndex(int index) {
    int cur = Index();
    // An index out of range is ignored, not clamped as in TFields::SetFieldIndex. The target is
    // the final position: moving A to 2 in A, B, C erases it first and then inserts at the end,
    // giving B, C, A.
    if (cur < 0 || index == cur || index < 0 || index >= fCollection->Count()) return;
    auto& v = fCollection->fItems;
    v.erase(v.begin() + cur);
    v.insert(v.begin() + index, this);
    Changed();
}

void TNamedItem::Changed() {
    if (fCollection) fCollection->NotifyChanged();
}

TDefCollection::~TDefCollection() {
    fUpdateCount = 1; // no change reports while dying
    // Clear raises the count to 2 and brings it back to 1, so its closing NotifyChanged stays
    // silent.
    Clear();
}

void TDefCollection::IndexError(int index) const {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TDefCollection::IndexOf(const AnsiString& name) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (SameText(fItems[i]->Name(), name)) return static_cast<int>(i);
    return -1;
}

TNamedItem* TDefCollection::Find(const AnsiString& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : fItems[static_cast<size_t>(i)];
}

void TDefCollection::Clear() {
    ++fUpdateCount;
    while (!fItems.empty()) {
        // The item is unlinked before it is deleted, so its destructor doesn't touch the list
        // being emptied. Items go last first, and a single report follows the loop unless an outer
        // update is open.
        TNamedItem* item = fItems.back();
        fItems.pop_back();
        item->fCollection = nullptr;
        delete item;
    }
    --fUpdateCount;
    NotifyChanged();
}

void TDefCollection::Delete(int index) {
    // The item's destructor takes it out of the list and reports the change.
    delete ItemAt(index);
}

void TDefCollection::EndUpdate() {
    // Nested updates report once, when the outermost one ends, whether or not anything changed. A
    // surplus call does nothing, as the count never drops below zero here.
    if (fUpdateCount > 0 && --fUpdateCount == 0) NotifyChanged();
}

void TDefCollection::NotifyChanged() {
    if (fUpdateCount == 0 && fDataSet) fDataSet->DefChanged(this);
}

void TDefCollection::CheckNewName(const AnsiString& name) const {
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateName, {name, CollectionName()}, fDataSet);
}

// ---------------------------------------------------------------------------------------------------
// Field definitions

TFieldDef::TFieldDef(TFieldDefs* owner) : TNamedItem(owner) {}

TFieldDef::TFieldDef(TFieldDefs* owner, const AnsiString& name, TFieldType dataType, int size, bool required,
                     int fieldNo)
    : TNamedItem(owner) {
    // Holds back the report from SetName until the other attributes are in place, so the dataset
    // doesn't see a half-filled definition.
    if (owner) owner->BeginUpdate();
    SetName(name);
    fDataType = dataType;
    fSize = size;
    if (required) fAttributes.Include(faRequired);
    if (dataType == ftFixedChar) fAttributes.Include(faFixed);
    fFieldNo = fieldNo;
    if (owner) owner->EndUpdate();
}

TFieldDefs* TFieldDef::FieldDefs() const {
    return static_cast<TFieldDefs*>(Collection());
}

void TFieldDef::SetDataType(TFieldType t) {
    fDataType = t;
    // The type implies the attribute, but moving to another type doesn't remove it; SetAttributes
    // can.
    if (t == ftFixedChar) fAttributes.Include(faFixed);
    Changed();
}

void TFieldDef::SetSize(int size) {
    fSize = size;
    Changed();
}

void TFieldDef::SetPrecision(int p) {
    fPrecision = p;
    Changed();
}

void TFieldDef::SetAttributes(TFieldAttributes a) {
    fAttributes = a;
    Changed();
}

void TFieldDef::SetRequired(bool r) {
    fAttributes.Set(faRequired, r);
    Changed();
}

// The dataset decides which class serves a data type, so a definition without a collection or
// dataset has none and the result is null.
TFieldClass TFieldDef::FieldClass() const {
    TDataSet* ds = Collection() ? Collection()->DataSet() : nullptr;
    if (ds) return ds->GetFieldClass(fDataType);
    return nullptr;
}

namespace {

// Whether fields of a class are text fields or BCD fields. The answer depends on the field's class alone,
// and asking it through dynamic_cast walks the class's whole ancestry (a few hundred instructions a field
// on every open of a dataset with default fields): it is asked once per class and kept by the class's
// type information. A class missing from the table is asked again; the table is per thread.
struct TFieldKinds {
    const std::type_info* Type = nullptr;
    bool Text = false;
    bool Bcd = false;
};

// The field must not be null, since typeid looks at the actual object. The reference returned
// points into a table whose slots are reused in rotation: once 16 classes are held, the next new
// one overwrites the oldest.
const TFieldKinds& FieldKindsOf(TField* field) {
    constexpr std::size_t kKept = 16;
    thread_local std::array<TFieldKinds, kKept> kept{};
    thread_local std::size_t next = 0;
    const std::type_info* type = &typeid(*field);
    for (const TFieldKinds& kinds : kept)
        if (kinds.Type == type) return kinds;
    TFieldKinds& kinds = kept[next];
    next = (next + 1) % kKept;
    kinds.Type = type;
    kinds.Text = dynamic_cast<TStringField*>(field) != nullptr;
    kinds.Bcd = dynamic_cast<TBCDField*>(field) != nullptr;
    return kinds;
}

} // namespace

// Creates the field, copies the definition's settings into it and attaches it to the dataset last.
// An empty fieldName means the definition's own name. If any step throws, the new field is deleted
// and the error passed on.
TField* TFieldDef::CreateField(TComponent* owner, const AnsiString& fieldName) {
    TFieldClass cls = FieldClass();
    if (!cls) DatabaseErrorFmt(SUnknownFieldType, {Name()}, Collection() ? Collection()->DataSet() : nullptr);
    TField* f = cls(owner);
    try {
        f->SetSize(fSize);
        f->SetFieldName(fieldName.empty() ? Name() : fieldName);
        f->SetRequired(fAttributes.Contains(faRequired));
        f->SetReadOnly(fAttributes.Contains(faReadonly));
        f->SetFieldType(fDataType);
        // Copied by value because a later call may overwrite the table slot.
        const TFieldKinds kinds = FieldKindsOf(f);
        if (kinds.Text)
            dynamic_cast<TStringField*>(f)->SetFixedChar(fDataType == ftFixedChar || fAttributes.Contains(faFixed));
        if (kinds.Bcd) dynamic_cast<TBCDField*>(f)->SetPrecision(fPrecision);
        if (Collection()) f->SetDataSet(Collection()->DataSet());
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

TFieldDef* TFieldDefs::AddFieldDef() {
    return new TFieldDef(this);
}

void TFieldDefs::Add(const AnsiString& name, TFieldType dataType, int size, bool required) {
    if (name.empty()) DatabaseError(SFieldNameMissing, DataSet());
    // The bare pointer isn't lost: the constructor has put the item in this collection, which will
    // delete it.
    detail::WithinUpdate(*this, [&] { new TFieldDef(this, name, dataType, size, required, 0); });
}

// Unlike the inherited Find, this throws on a miss and so never returns null. The cast holds
// because a TFieldDef is what enrols itself in a TFieldDefs.
TFieldDef* TFieldDefs::Find(const AnsiString& name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (!item) DatabaseErrorFmt(SFieldNotFound, {name}, DataSet());
    return static_cast<TFieldDef*>(item);
}

void TFieldDefs::Update() {
    if (!Updated() && DataSet()) {
        DataSet()->InitFieldDefs();
        // Marked only after the dataset has succeeded, so an exception leaves the list due for
        // another attempt on the next call.
        SetUpdated(true);
    }
}

void TFieldDefs::Assign(const TFieldDefs& source) {
    detail::WithinUpdate(*this, [&] {
        // The source must be another collection, since this one is emptied before anything is
        // read.
        Clear();
        for (int i = 0; i < source.Count(); ++i) {
            TFieldDef* s = source.Items(i);
            auto* d = new TFieldDef(this, s->Name(), s->DataType(), s->Size(), s->Required(), 0);
            d->SetPrecision(s->Precision());
            // Replaces the whole set, including what the constructor derived from the type and the
            // required flag. Field numbers are not carried over; each copy gets 0.
            d->SetAttributes(s->Attributes());
            d->SetInternalCalcField(s->InternalCalcField());
        }
    });
}

// ---------------------------------------------------------------------------------------------------
// Index definitions

TIndexDef::TIndexDef(TIndexDefs* owner) : TNamedItem(owner) {}

TIndexDef::TIndexDef(TIndexDefs* owner, const AnsiString& name, const AnsiString& fields,
                     TIndexOptions options)
    : TNamedItem(owner) {
    if (owner) owner->BeginUpdate();
    // A duplicate name throws from SetName. The handler rebalances the update count so that
    // reports don't stay suspended, and the base destructor then takes the unfinished item out of
    // the collection.
    try {
        SetName(name);
        fFields = fields;
        fOptions = options;
    } catch (...) {
        if (owner) owner->EndUpdate();
        throw;
    }
    if (owner) owner->EndUpdate();
}

void TIndexDef::SetFields(const AnsiString& v) {
    fFields = v;
    Changed();
}
void TIndexDef::SetDescFields(const AnsiString& v) {
    fDescFields = v;
    Changed();
}
void TIndexDef::SetCaseInsFields(const AnsiString& v) {
    fCaseInsFields = v;
    Changed();
}
void TIndexDef::SetExpression(const AnsiString& v) {
    fExpression = v;
    Changed();
}
void TIndexDef::SetOptions(TIndexOptions v) {
    fOptions = v;
    Changed();
}

void TIndexDef::Assign(const TIndexDef& s) {
    // The name goes first because it alone can be refused; on a clash the remaining settings are
    // still untouched.
    SetName(s.Name());
    fFields = s.fFields;
    fDescFields = s.fDescFields;
    fCaseInsFields = s.fCaseInsFields;
    fExpression = s.fExpression;
    fSource = s.fSource;
    fOptions = s.fOptions;
    fGroupingLevel = s.fGroupingLevel;
    Changed();
}

void TIndexDefs::CheckNewName(const AnsiString& name) const {
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name}, DataSet());
}

TIndexDef* TIndexDefs::AddIndexDef() {
    return new TIndexDef(this);
}

void TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    new TIndexDef(this, name, fields, options);
}

TIndexDef* TIndexDefs::Find(const AnsiString& name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (!item) DatabaseErrorFmt(SIndexNotFound, {name}, DataSet());
    return static_cast<TIndexDef*>(item);
}

// Looks for an index that can serve the given fields, in the given order, and returns null if
// there is none. Descending and expression indexes never qualify. With caseInsensitive the index
// must have that option; without it, either kind is accepted.
TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& fields, bool caseInsensitive) {
    Update();
    auto usable = [&](const TIndexDef* d) {
        if (d->Options().Contains(ixDescending) || d->Options().Contains(ixExpression)) return false;
        return !caseInsensitive || d->Options().Contains(ixCaseInsensitive);
    };
    // Exact matches get a pass of their own, so one wins even over a longer index that comes
    // earlier in the list.
    for (int i = 0; i < Count(); ++i) {
        TIndexDef* d = Items(i);
        if (usable(d) && AnsiCompareText(fields, d->Fields()) == 0) return d;
    }
    size_t len = fields.size();
    for (int i = 0; i < Count(); ++i) {
        TIndexDef* d = Items(i);
        const AnsiString& f = d->Fields();
        // Accepts an index whose leading fields are the ones asked for. The semicolon test makes
        // the match end on a whole name: "A;B" fits "A;B;C", but "A" doesn't fit "AB;C". The size
        // test comes first so that f[len] is within the string.
        if (usable(d) && f.size() > len && f[len] == ';' && SameText(f.substr(0, len), fields)) return d;
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& fields) {
    TIndexDef* d = GetIndexForFields(fields, false);
    if (!d) DatabaseErrorFmt(SNoIndexForFields, {fields}, DataSet());
    return d;
}

// Asks the dataset once; as with field definitions, the mark is set only after success.
void TIndexDefs::Update() {
    if (!Updated() && DataSet()) {
        DataSet()->UpdateIndexDefs();
        SetUpdated(true);
    }
}

void TIndexDefs::Assign(const TIndexDefs& source) {
    detail::WithinUpdate(*this, [&] {
        Clear();
        for (int i = 0; i < source.Count(); ++i)
            AddIndexDef()->Assign(*source.Items(i));
    });
}

// ---------------------------------------------------------------------------------------------------
// Field list

void TFields::IndexError() const {
    DatabaseError(SFieldIndexError, fDataSet);
}

TField* TFields::FindField(const AnsiString& name) const {
    for (TField* f : fList)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const AnsiString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {name}, fDataSet);
    return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* f : fList)
        if (f->FieldNo() == fieldNo) return f;
    return nullptr;
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(fList.begin(), fList.end(), field);
    return it == fList.end() ? -1 : static_cast<int>(it - fList.begin());
}

void TFields::CheckFieldName(const AnsiString& name) const {
    if (name.empty()) DatabaseError(SFieldNameMissing, fDataSet);
    // FindField ignores case, so "Id" and "ID" count as the same name.
    if (FindField(name)) DatabaseErrorFmt(SDuplicateFieldName, {name}, fDataSet);
}

void TFields::Add(TField* field) {
    // The flag is only ever raised here, and it reflects the field at the moment it joins. Neither
    // duplicates nor names are checked; CheckFieldName does that separately.
    if (field->Required() && fDataSet) fDataSet->fRequiredFieldsSeen = true;
    fList.push_back(field);
}

void TFields::Remove(TField* field) {
    // Searched from the end: a dataset frees its fields last first, so each is found at once.
    auto it = std::find(fList.rbegin(), fList.rend(), field);
    // A reverse iterator's base() lies one past the element it denotes, so it is advanced once to
    // erase the right one. The field itself isn't deleted, and one not in the list is ignored.
    if (it != fList.rend()) fList.erase(std::next(it).base());
}

void TFields::SetFieldIndex(TField* field, int index) {
    int cur = IndexOf(field);
    if (cur < 0) return;
    // Out-of-range positions are clamped: in a list of three, 10 becomes 2 and -1 becomes 0. The
    // list can't be empty here, because the field was found in it.
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    if (index == cur) return;
    fList.erase(fList.begin() + cur);
    fList.insert(fList.begin() + index, field);
}
