// The middle layers of the table framework: definition and opening (TTableBase), record keys
// (TAutoIDTable), the before-post rules (TEventTable) and the lookup cache (TLookupTable).

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/dm_tables_util.h"
#include "data/druid.h"
#include "engine/access/vantor_table.h"
#include "face/fcedit_db.h"
#include "foundation/fn_bisect.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fun.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"

using namespace dm_tables_detail;

namespace dm_tables_detail {

AnsiString ClassNameOf(const TKernelTable& table) {
    const char* mangled = typeid(table).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    AnsiString name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    const std::size_t colons = name.rfind("::");
    if (colons != AnsiString::npos) name.erase(0, colons + 2);
    return name;
}

} // namespace dm_tables_detail

// ---------------------------------------------------------------------------------------------- TTableBase

TTableBase::TTableBase(const AnsiString& fileName, const AnsiString& caption)
    : TTableApe(fileName), fCaption(caption) {}

void TTableBase::SetOptions(Byte totalsKind, bool events, SmallInt tableNumber, char lockKind, char keyPrefix) {
    fTotalsKind = totalsKind;
    fEvents = events;
    fTableNumber = tableNumber;
    fLockKind = lockKind;
    fKeyPrefix = keyPrefix;
}

bool TTableBase::CreateDataset(const AnsiString& databaseName) {
    if (fDataSet) CloseTable();
    TComponent* owner = DataDmNeighbour().DataModule();
    const TDatabaseType type = SESN ? SESN->GetDatabaseType() : dtVANTOR;
    TVANTORTable* table = fTotalsKind != 0 ? Dat::SumTableCreate(owner, type) : Dat::TableCreate(owner, type);
    if (!table) return false;
    fDataSet = table;
    table->SetName(GetUniqueName(owner, ClassNameOf(*this)));
    if (databaseName.empty()) {
        table->SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
        table->SetDatabaseName(SESN ? SESN->GetDatabaseName() : AnsiString());
    } else {
        table->SetSessionName(AnsiString());
        table->SetDatabaseName(databaseName);
    }
    table->SetTableName(fTableName);
    DefineFields();
    if (!UserCanEdit()) table->SetReadOnly(true);
    return true;
}

bool TTableBase::CreateTableFile() {
    if (!CreateDataset(AnsiString()) ||
        !Dat::CreateTable(fDataSet, TableVersionMajor, TableVersionMinor, GetUUID())) {
        LastJixError += "\n\nTable: " + fTableName;
        return false;
    }
    return true;
}

bool TTableBase::Open(bool initialize, const AnsiString& databaseName) {
    if (!CreateDataset(databaseName)) return false;
    DefineCalcFields();
    LinkToMaster(true);
    HookEvents();
    CreateHelpers();
    return initialize ? Initialize() : true;
}

bool TTableBase::Initialize() {
    try {
        if (!TTableApe::Initialize()) return false;
        Dat::EnabledTotals(fDataSet, fTotalsKind == 1 ? etAuto : etDisabled);
        fLookupKeyField = LookupSource();
        BuildLookup();
        return true;
    } catch (const std::exception& e) {
        DataDmNeighbour().ReportTableError("T-2700", MessageOf(e));
        return false;
    }
}

void TTableBase::CloseTable() {
    TTableApe::CloseTable();
    SIDField = nullptr;
    CounterField = nullptr;
    VERField = nullptr;
    fLookupKeyField = nullptr;
}

bool TTableBase::LocateSID(const AnsiString& sid) {
    if (sid.empty() || !fDataSet) return false;
    TField* field = SIDField ? SIDField : fDataSet->FindField("SID");
    if (field && field->AsString() == sid) return true;
    return fDataSet->Locate("SID", Variant(sid), TLocateOptions());
}

bool TTableBase::Delete(bool silent) {
    TField* sid = fDataSet ? (SIDField ? SIDField : fDataSet->FindField("SID")) : nullptr;
    if (sid && DataNetNeighbour().IsRecordLocked(sid->AsString())) {
        Exclaim(LastJixError);
        return false;
    }
    return TTableApe::Delete(silent);
}

void TTableBase::BeginUpdate(bool rememberPosition) {
    if (fBulkUpdate || !fDataSet) return;
    fBulkUpdate = true;
    fSavedBookmark = rememberPosition && fDataSet->Active() ? fDataSet->GetBookmark() : TBookmark();
    fDataSet->DisableControls();
    SuspendScrollEvents(false);
    fSavedTotals = Dat::EnabledTotals(fDataSet, etDisabled);
}

bool TTableBase::EndUpdate(bool returnToPosition) {
    if (!fBulkUpdate) return false;
    if (returnToPosition && !fSavedBookmark.empty()) {
        try {
            fDataSet->GotoBookmark(fSavedBookmark);
        } catch (const std::exception&) {
            // The record may be gone; the walk ends where it stands.
        }
    }
    SuspendScrollEvents(true);
    Dat::EnabledTotals(fDataSet, fSavedTotals);
    fDataSet->EnableControls();
    fBulkUpdate = false;
    return RefreshIfPending();
}

void TTableBase::SuspendScrollEvents(bool restore) {
    if (!fDataSet) return;
    if (restore) {
        fDataSet->BeforeScroll = fSavedBeforeScroll;
        fDataSet->AfterScroll = fSavedAfterScroll;
    } else {
        fSavedBeforeScroll = fDataSet->BeforeScroll;
        fSavedAfterScroll = fDataSet->AfterScroll;
        fDataSet->BeforeScroll = nullptr;
        fDataSet->AfterScroll = nullptr;
    }
}

void TTableBase::SetDataSource(TDataSource* source) {
    fDataSource = source;
    if (source) source->SetDataSet(fDataSet);
}

void TTableBase::CalculateTotals() {
    if (fTotalsKind != 1) return;
    if (auto* sum = dynamic_cast<TSumVantorTable*>(fDataSet)) sum->CalculateTotals();
}

void TTableBase::AddCustomField(const TPbmFieldDesc& d) {
    if (!fDataSet || d.Name.empty() || fDataSet->FindField(d.Name)) return;
    switch (d.Kind) {
    case 0:
        New_TIntegerField(fkData, fDataSet, d.Name, d.Caption, d.MinValue, d.MaxValue);
        break;
    case 1:
        New_TSmallintField(fkData, fDataSet, d.Name, d.Caption, d.MinValue, d.MaxValue);
        break;
    case 2:
        New_TEnumField(fkData, fDataSet, d.Name, d.Caption, d.Items);
        break;
    case 3:
        New_TFlagsField(fkData, fDataSet, d.Name, d.Caption, d.Items);
        break;
    case 4:
        New_TDateField(fkData, fDataSet, d.Name, d.Caption, AnsiString());
        break;
    case 5:
        New_TCurrencyField(fkData, fDataSet, d.Name, d.Caption, d.MinValue, d.MaxValue);
        break;
    case 6:
        New_TStringField(fkData, fDataSet, d.Name, d.Caption, int(d.Size));
        break;
    case 7:
        New_TPickField(fkData, fDataSet, d.Name, d.Caption, int(d.Size), d.Items, d.PickList, true);
        break;
    case 8:
        New_TMemoField(fkData, fDataSet, d.Name, d.Caption, int(d.Size));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------- TAutoIDTable

bool TAutoIDTable::CanModify() {
    if (!TTableBase::CanModify()) return false;
    TField* sid = fDataSet ? (SIDField ? SIDField : fDataSet->FindField("SID")) : nullptr;
    if (sid && DataNetNeighbour().IsRecordLocked(sid->AsString())) {
        fDataSet->Cancel();
        if (!fSilent) Exclaim(LastJixError);
        return false;
    }
    return true;
}

Integer TAutoIDTable::MakeRecordID(AnsiString& sid) {
    sid.clear();
    if (!Druid) {
        LastJixError = "Cannot assign record ID";
        return 0;
    }
    return Druid->MakeRecordID(fTableNumber, fKeyPrefix, sid);
}

Integer TAutoIDTable::AppendWithID(AnsiString& sid, bool silent) {
    const Integer counter = MakeRecordID(sid);
    if (counter == 0) {
        sid.clear();
        if (!silent) ErrorMsg(LastJixError);
        return 0;
    }
    if (!TTableBase::AppendNew(silent)) {
        sid.clear();
        return 0;
    }
    try {
        (SIDField ? SIDField : fDataSet->FieldByName("SID"))->SetAsString(sid);
        (CounterField ? CounterField : fDataSet->FieldByName("Counter"))->SetAsInteger(counter);
    } catch (const std::exception& e) {
        try {
            fDataSet->Cancel();
        } catch (const std::exception&) {
        }
        sid.clear();
        LastJixError = FmtECode("T-3020", MessageOf(e));
        if (!silent) ErrorMsg(LastJixError);
        return 0;
    }
    return counter;
}

bool TAutoIDTable::AppendNew(bool silent) {
    AnsiString sid;
    return AppendWithID(sid, silent) != 0;
}

// ---------------------------------------------------------------------------------------------- TEventTable

void TEventTable::BeforeInsert(TDataSet* /*dataSet*/) {
    fChangeKind = 'N';
}

void TEventTable::HookEvents() {
    TAutoIDTable::HookEvents();
    if (fEvents && fDataSet) fDataSet->BeforeInsert = [this](TDataSet* d) { BeforeInsert(d); };
}

void TEventTable::BeforeEdit(TDataSet* dataSet) {
    TAutoIDTable::BeforeEdit(dataSet);
    fChangeKind = 'A';
    fValuesBeforeEdit = Netrec::GetRecordValues(dataSet);
}

void TEventTable::BeforePost(TDataSet* dataSet) {
    TAutoIDTable::BeforePost(dataSet);
    if (TField* ver = VERField ? VERField : dataSet->FindField("VER"))
        ver->SetAsInteger(ver->IsNull() ? 1 : ver->AsInteger() + 1);
    if (MemoField) {
        const AnsiString text = MemoField->AsString();
        const AnsiString trimmed = TrimCR(text);
        if (trimmed != text) MemoField->SetAsString(trimmed);
    }
    TField* sid = SIDField ? SIDField : dataSet->FindField("SID");
    if (sid && sid->AsString().empty()) {
        // A record appended without a key (by a data-aware control) gets one now.
        AnsiString key;
        const Integer counter = MakeRecordID(key);
        if (counter == 0) {
            ErrorMsg("Cannot assign record ID");
            DoAbort();
        }
        sid->SetAsString(key);
        if (TField* count = CounterField ? CounterField : dataSet->FindField("Counter")) count->SetAsInteger(counter);
    }
}

void TEventTable::AfterPost(TDataSet* dataSet) {
    TAutoIDTable::AfterPost(dataSet);
    ++RemSave.ChangeCount;
}

void TEventTable::AfterDelete(TDataSet* dataSet) {
    ++RemSave.ChangeCount;
    TAutoIDTable::AfterDelete(dataSet);
}

void TEventTable::CloseTable() {
    TAutoIDTable::CloseTable();
    MemoField = nullptr;
}

// ---------------------------------------------------------------------------------------------- TLookupTable

namespace {

// The key part of a cache item: the bytes before the separator.
std::string_view KeyOf(const AnsiString& item) {
    const std::size_t at = item.find(TLookupCache::Separator);
    return std::string_view(item).substr(0, at);
}

int ByteOrder(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

TLookupCache::TLookupCache() : TStr2List(Separator) {
    SetCaseSensitive(true);
    SetDuplicates(dupIgnore);
}

void TLookupCache::SetSortedInOrder() {
    fInOrder = true;
    SetSorted(true);
    fInOrder = false;
}

void TLookupCache::Sort() {
    if (!fInOrder) TStr2List::Sort();
}

int TLookupCache::SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return ByteOrder(KeyOf(s1), KeyOf(s2));
}

int TLookupCache::FindCompareStrings(const AnsiString& item, const AnsiString& s) const {
    return ByteOrder(KeyOf(item), s);
}

namespace {

// Lists shorter than this are bisected only: a few probes over items the processor holds anyway.
constexpr int kIndexedFrom = 64;

std::uint64_t KeyHash(std::string_view key) {
    // FNV-1a over the key's bytes, then mixed so that both halves carry every byte (the low half picks
    // the slot, the high half is the slot's tag).
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : key) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

} // namespace

void TLookupCache::Changed() {
    ++fChanges;
    fFindsSinceChange = 0;
    TStr2List::Changed();
}

bool TLookupCache::BuildIndex() const {
    fIndexChanges = fChanges;
    fIndexUsable = false;
    const int count = Count();
    std::size_t size = 1;
    while (size < std::size_t(count) * 2) size <<= 1;
    fSlots.assign(size, TSlot{});
    const std::size_t mask = size - 1;
    std::string_view previous;
    for (int i = 0; i < count; ++i) {
        const std::string_view key = KeyOf(Item(i));
        // Equal or descending keys: the bisection's answer depends on its probes, which the index cannot
        // give; such a list is bisected.
        if (i > 0 && ByteOrder(previous, key) >= 0) {
            fSlots.clear();
            return false;
        }
        previous = key;
        const std::uint64_t h = KeyHash(key);
        std::size_t at = std::size_t(h) & mask;
        while (fSlots[at].Place != 0) at = (at + 1) & mask;
        fSlots[at] = TSlot{std::uint32_t(h >> 32), std::uint32_t(i + 1)};
    }
    fIndexUsable = true;
    return true;
}

int TLookupCache::IndexedPlace(std::string_view key) const {
    // An item's key ends at its first separator, so a key holding one names no item.
    if (key.find(Separator) != std::string_view::npos) return -1;
    const std::uint64_t h = KeyHash(key);
    const std::uint32_t tag = std::uint32_t(h >> 32);
    const std::size_t mask = fSlots.size() - 1;
    for (std::size_t at = std::size_t(h) & mask;; at = (at + 1) & mask) {
        const TSlot slot = fSlots[at];
        if (slot.Place == 0) return -1;
        if (slot.Tag != tag) continue;
        // The item's key is the key when the item starts with it and ends or has its separator there.
        const int place = int(slot.Place) - 1;
        const AnsiString& item = Item(place);
        if (item.size() >= key.size() && (item.size() == key.size() || item[key.size()] == Separator) &&
            std::memcmp(item.data(), key.data(), key.size()) == 0)
            return place;
    }
}

bool TLookupCache::Find(const AnsiString& s, int& index) const {
    if (fIndexChanges != fChanges) {
        // Built on the find that pays for it: a list searched once for every 32 of its items since it changed,
        // so that a list changed between every few finds is not indexed again each time.
        const int count = Count();
        if (count >= kIndexedFrom && ++fFindsSinceChange >= count / 32) BuildIndex();
    }
    if (fIndexChanges == fChanges && fIndexUsable) {
        const int place = IndexedPlace(s);
        if (place >= 0) {
            index = place;
            return true;
        }
    }
    return Bisect(s, index);
}

bool TLookupCache::Bisect(std::string_view key, int& index) const {
    // As the list's own bisection: under dupAccept the first of equal keys, else any; index where the key
    // is or belongs.
    const bool firstOfEqual = Duplicates() == dupAccept;
    const int count = Count();
    // The items lie one after another (the list keeps them in a vector): no call per probe.
    const AnsiString* items = count > 0 ? &Item(0) : nullptr;
    // A key without the separator and without a zero byte compares with an item's first bytes directly:
    // where they first differ lies within the item's key or at its end (the separator, smaller than every
    // byte of the key), so the item's key need not be measured first.
    const bool plain = key.find(Separator) == std::string_view::npos && key.find('\0') == std::string_view::npos;
    auto compare = [&](const AnsiString& item) {
        if (!plain) return KeyOf(item).compare(key);
        const std::size_t n = std::min(item.size(), key.size());
        const int c = n ? std::memcmp(item.data(), key.data(), n) : 0;
        if (c != 0) return c;
        // The item is the key's start (then it holds no separator, and its key is all of it) or longer.
        if (item.size() <= key.size()) return item.size() == key.size() ? 0 : -1;
        return item[key.size()] == Separator ? 0 : 1;
    };
    return BisectBy(count, [&](int i) { return compare(items[i]); }, firstOfEqual, index);
}

AnsiString TLookupCache::Name(int index) const {
    const AnsiString& item = Item(index);
    const std::size_t at = item.find(Separator);
    return at == AnsiString::npos ? AnsiString() : item.substr(at + 1);
}

void TLookupTable::CloseTable() {
    // The source is the table itself or a dataset the concrete table frees with it.
    TEventTable::CloseTable();
    fLookupSource = nullptr;
}

void TLookupTable::BuildLookup() {
    if (!fLookupKeyField || !fLookupSource) return;
    TAutoBusy busy(crHourGlass);
    if (!fLookupCache) fLookupCache = std::make_unique<TLookupCache>();
    // The pairs are read in the source's order and sorted once: a key met twice keeps its first name.
    std::vector<std::pair<AnsiString, AnsiString>> pairs;
    pairs.reserve(std::size_t(std::max(0, fLookupSource->RecordCount())));
    BeginLookup();
    try {
        for (fLookupSource->First(); !fLookupSource->Eof(); fLookupSource->Next())
            pairs.emplace_back(fLookupKeyField->AsString(), LookupText());
    } catch (...) {
        EndLookup();
        throw;
    }
    EndLookup();
    // A source walked in the order of its keys needs no sort at all.
    std::vector<std::uint32_t> order(pairs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    const auto byKey = [&](std::uint32_t a, std::uint32_t b) { return pairs[a].first < pairs[b].first; };
    if (!std::is_sorted(order.begin(), order.end(), byKey)) std::stable_sort(order.begin(), order.end(), byKey);
    fLookupCache->BeginUpdate();
    fLookupCache->SetSorted(false);
    fLookupCache->Clear();
    fLookupCache->SetCapacity(int(pairs.size()));
    const AnsiString* previous = nullptr;
    for (std::uint32_t at : order) {
        const auto& [key, name] = pairs[at];
        if (previous && *previous == key) continue;
        previous = &key;
        fLookupCache->Add(key + TLookupCache::Separator + name);
    }
    fLookupCache->SetSortedInOrder();
    fLookupCache->EndUpdate();
}

AnsiString TLookupTable::LookupName(const AnsiString& key) {
    if (key.empty() || !fLookupKeyField || !fLookupSource) return AnsiString();
    if (fLookupCache) {
        int index = -1;
        if (fLookupCache->Find(key, index)) return fLookupCache->Name(index);
        index = LoadLookupName(key);
        if (index == -2) return "<Lookup table is busy>";
        if (index < 0) return "<Name not found>";
        return fLookupCache->Name(index);
    }
    if (!fLookupSource->Locate(fLookupKeyField->FieldName(), Variant(key), TLocateOptions())) return "<Name not found>";
    return LookupText();
}

int TLookupTable::LoadLookupName(const AnsiString& key) {
    if (!fLookupCache || !fLookupKeyField || !fLookupSource) return -1;
    if (fBulkUpdate || IsEditing(fLookupSource)) return -2;
    const AnsiString field = fLookupKeyField->FieldName();
    if (!fLookupSource->Locate(field, Variant(key), TLocateOptions())) {
        // Another computer may have added it since the source was read.
        fLookupSource->Refresh();
        if (!fLookupSource->Locate(field, Variant(key), TLocateOptions())) return -1;
    }
    RemoveLookupName(key);
    return fLookupCache->Add2(key, LookupText());
}

int TLookupTable::AddLookupName(const AnsiString& key, const AnsiString& firstName, const AnsiString& secondName) {
    if (!fLookupCache || key.empty()) return -1;
    const AnsiString name = OrderBy ? secondName + " " + firstName : firstName + " " + secondName;
    RemoveLookupName(key);
    return fLookupCache->Add2(key, name);
}

void TLookupTable::RemoveLookupName(const AnsiString& key) {
    int index = -1;
    if (fLookupCache && fLookupCache->Find(key, index)) fLookupCache->Delete(index);
}
