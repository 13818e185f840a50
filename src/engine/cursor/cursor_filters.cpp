// Filters of a table cursor: expression and callback filters, each with the set of records that pass it
// as a bitmap. Conditions an index can answer come from index key ranges; the rest is tested record by
// record. The active filters and the range are combined into the cursor's filter bitmap, which the
// navigation follows; a small result also keeps its keys sorted in index order. The results follow every
// change of the table: record by record for the cursor's own writes, rebuilt when others changed it.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_verifier.h"
#include "engine/storage/data_file.h"
#include "engine/storage/locale_string_list.h"

namespace {

constexpr std::size_t MaxFilters = 64;
// The bytes of record images a walk of every record reads at once when it leaves them out of the cache.
constexpr Integer ImageWindowBytes = 64 * 1024;
// From this many records on, a walk of every record of a mapped file reads their images in file order even
// when the cache holds them: cached records lie scattered in memory, each a wait for the processor, while
// the images stream in.
constexpr Integer MappedWalkRecords = 4096;

// The cached record a scan holds, handed back however the test of the record ends.
struct TRecordHold {
    TDataTable& Table;
    TRecord*& Record;
    ~TRecordHold() {
        if (Record)
            Table.PutRecord(Record);
    }
};

// A flag set for the length of a scope.
struct TFlagScope {
    TFlagScope(bool& flag) : Flag(flag), Was(flag) { flag = true; }
    ~TFlagScope() { Flag = Was; }
    bool& Flag;
    bool Was;
};

} // namespace

TFilter::TFilter(TDataCursor* cursor, const AnsiString& expressionText, TExpToken* expression,
                 bool ownsExpression, bool chained, void* callbackData, TFilterCallback callback)
    : Cursor(cursor), OwnsExpression(ownsExpression), ExpressionText(expressionText), Expression(expression),
      CallbackData(callbackData), Callback(std::move(callback)), IsCallback(bool(Callback)), Chained(chained) {}

TFilter::~TFilter() {
    if (OwnsExpression)
        FreeExpressionTokens(Expression);
}

// --- Handles and the list ---------------------------------------------------------------------------

TFilter* TDataCursor::FindFilter(Cardinal handle) const {
    for (const auto& filter : fFilters)
        if (filter->Handle == handle)
            return filter.get();
    return nullptr;
}

const TFilter* TDataCursor::GetFilter(Cardinal handle) const { return FindFilter(handle); }

std::vector<Cardinal> TDataCursor::GetFilterHandles() const {
    std::vector<Cardinal> handles;
    for (const auto& filter : fFilters)
        handles.push_back(filter->Handle);
    return handles;
}

std::vector<TFilter*> TDataCursor::FiltersOf(Cardinal handle) {
    std::vector<TFilter*> filters;
    if (handle == 0) {
        for (const auto& filter : fFilters)
            filters.push_back(filter.get());
    } else if (TFilter* filter = FindFilter(handle)) {
        filters.push_back(filter);
    } else {
        CheckForActiveFilters();
        RaiseError(VANTOR_NOSUCHFILTER);
    }
    return filters;
}

void TDataCursor::CheckForActiveFilters() {
    fFilterActive = std::any_of(fFilters.begin(), fFilters.end(), [](const auto& f) { return f->Active; });
    if (!fFilterActive) {
        fFilterKeys.clear();
        fFilterKeysIndex = NoIndexYet;
    }
}

bool TDataCursor::HasCallbackFilters() const {
    return std::any_of(fFilters.begin(), fFilters.end(), [](const auto& f) { return f->Active && f->IsCallback; });
}

bool TDataCursor::AsksCallbacksAgain() const {
    return std::any_of(fFilters.begin(), fFilters.end(),
                       [](const auto& f) { return f->Active && f->IsCallback && !f->KeepsResult; });
}

void TDataCursor::KeepFilterResult(Cardinal handle, bool keep) {
    TFilter* filter = FindFilter(handle);
    if (!filter)
        RaiseError(VANTOR_NOSUCHFILTER);
    filter->KeepsResult = keep;
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel() const {
    if (fFilters.empty())
        return olNone;
    TOptimizeLevel level = fFilters.front()->OptimizeLevel;
    for (std::size_t i = 1; i < fFilters.size(); ++i)
        level = EvaluateAndOptimizeLevels(level, fFilters[i]->OptimizeLevel);
    return level;
}

// --- Parsing a filter text ---------------------------------------------------------------------------

namespace {

// The error context of the filter parser and type checker.
template <class TWorker>
void SetFilterContext(TWorker& worker, const AnsiString& database, const AnsiString& table) {
    worker.ErrorCode = VANTOR_INVALIDFILTER;
    worker.DatabaseName = database;
    worker.ErrorTableName = table;
    worker.ContextName = "filter expression";
}

} // namespace

void TDataCursor::RaiseFilterError(const AnsiString& message, Integer line, Integer column) const {
    Session().Engine().RaiseError(VANTOR_INVALIDFILTER, Session().GetRemoteLocation(), "", GetProperDataDirectoryName(),
                                  GetProperTableName(), "", "", message, "", "", line, column);
}

TExpToken* TDataCursor::ParseFilter(const AnsiString& text) {
    if (!fFilterParser)
        fFilterParser = std::make_unique<TExpressionParser>(this);
    SetFilterContext(*fFilterParser, GetProperDataDirectoryName(), GetProperTableName());
    return fFilterParser->Parse(text, ParseOption(pmAllowExtPredicates));
}

void TDataCursor::VerifyFilter(TExpToken* tree) {
    if (!fFilterVerifier)
        fFilterVerifier = std::make_unique<TExpressionVerifier>(this);
    TExpressionVerifier& verifier = *fFilterVerifier;
    SetFilterContext(verifier, GetProperDataDirectoryName(), GetProperTableName());
    verifier.SetFieldCallback(this, [this](void*, TExpToken* field) { return VerifyFilterFieldData(field); });
    verifier.VerifyExpression(tree, true, true);
    if (tree->DataType != ntBoolean)
        RaiseFilterError("filter expression must be a boolean expression", tree->Line, tree->Column);
}

// A comparison at the top (or under NOT) that names a field only on its right is turned around, so that
// an index can serve it: 5 < Amount becomes Amount > 5.
void TDataCursor::NormalizeFilter(TExpToken* tree) {
    if (!tree)
        return;
    if (tree->TokenType == etUNARY) {
        NormalizeFilter(tree->Left);
        return;
    }
    if (tree->TokenType != etBINARY || tree->Operator < eoEQ || tree->Operator > eoLE ||
        ContainsFields(tree->Left) || !ContainsFields(tree->Right))
        return;
    // The untyped NULL literal orders as the empty text only on the right of a text: NULL < Name is
    // false, Name > NULL is not, so such a comparison keeps its sides.
    const TExpToken* left = tree->Left;
    const bool text = tree->Right->DataType == ntString || tree->Right->DataType == ntBlob;
    if (text && left && left->TokenType == etCONST && left->DataType == 0)
        return;
    ReverseBinaryTokenOperator(tree);
}

bool TDataCursor::VerifyFilterFieldData(TExpToken* field) {
    if (!FieldExists(field->FieldName))
        return false;
    const TFieldDefinition& definition = GetFieldDefinitionByName(field->FieldName);
    if (definition.FieldNumber == 0)
        return false;
    field->FieldNumber = definition.FieldNumber;
    field->TableName.clear();
    field->DataType = definition.DataType;
    field->SubType = definition.SubType;
    field->DataSize = definition.DataSize;
    field->Decimals = Byte(definition.DataDecimals);
    return true;
}

const TFieldDefinition* TDataCursor::FilterField(Word number) const {
    return number < fFieldsByNumber.size() ? fFieldsByNumber[number] : nullptr;
}

// Fills a field node from the record: a string as its characters and closing zero, a BLOB as its whole
// value (a memo with a closing zero), any other type as stored.
bool TDataCursor::EvaluateFilterFieldData(void* context, const Byte* record, TExpToken* field) {
    TDataCursor& cursor = *static_cast<TDataCursor*>(context);
    if (!field->SourceTable)
        field->SourceTable = cursor.fFilterServices.get();
    const TFieldDefinition* definition = cursor.FilterField(field->FieldNumber);
    if (!definition || !record) {
        field->IsNull = true;
        field->SetText(AnsiString());
        return true;
    }
    const bool null = record[definition->Offset] == 0;
    field->IsNull = null;
    const Byte* data = record + definition->Offset + 1;
    switch (definition->DataType) {
    case ntString: {
        const Integer length =
            null ? 0 : Integer(strnlen(reinterpret_cast<const char*>(data), std::size_t(definition->DataSize)));
        field->EnsureCapacity(length + 1);
        std::memcpy(field->Value(), data, std::size_t(length));
        field->Value()[length] = 0;
        field->DataSize = length + 1;
        break;
    }
    case ntBlob:
        cursor.BlobFieldValue(*definition, record, field);
        break;
    default:
        field->EnsureCapacity(definition->DataSize);
        std::memcpy(field->Value(), data, definition->DataSize);
        break;
    }
    return true;
}

const TExpFieldCallback& TDataCursor::FilterFieldCallback() {
    static const TExpFieldCallback callback = EvaluateFilterFieldData;
    return callback;
}

namespace {

void MarkUnoptimized(TExpToken* node) {
    if (!node)
        return;
    node->OptimizeLevel = olNone;
    MarkUnoptimized(node->Left);
    MarkUnoptimized(node->Right);
    for (TExpToken* argument : node->Arguments)
        MarkUnoptimized(argument);
}

} // namespace

// --- Adding and dropping ----------------------------------------------------------------------------

void TDataCursor::OptimizeFilter(TFilter& filter, bool estimateCosts) {
    if (filter.IsCallback) {
        filter.OptimizeLevel = olNone;
        return;
    }
    if (!OptimizeFilters) {
        MarkUnoptimized(filter.Expression);
        filter.OptimizeLevel = olNone;
        return;
    }
    // Index pages are read (under the read lock) only where an estimate counts keys.
    filter.OptimizeLevel = GetExpressionOptimizeLevel(filter.Expression, estimateCosts);
    filter.Rewritten = RewriteExpression(filter.Expression, estimateCosts);
    if (filter.Rewritten)
        filter.OptimizeLevel = GetExpressionOptimizeLevel(filter.Expression, estimateCosts);
}

// The levels of a tree GetExpressionOptimizeLevel has just gone through without estimates, over this
// cursor as it stands, are what OptimizeFilter's first pass would find again: only the rewrite is left.
void TDataCursor::KeepFoundLevels(TFilter& filter) {
    filter.OptimizeLevel = filter.Expression->OptimizeLevel;
    filter.Rewritten = RewriteExpression(filter.Expression, false);
    if (filter.Rewritten)
        filter.OptimizeLevel = GetExpressionOptimizeLevel(filter.Expression, false);
}

Cardinal TDataCursor::AddFilter(void* userData, const AnsiString& expression, TExpToken* token,
                                bool ownsExpression, TFilterCallback callback, bool chained, bool estimateCosts,
                                bool caseInsensitive, bool noPartialCompare, bool levelsFound) {
    CheckOpen();
    if (fFilters.size() >= MaxFilters)
        RaiseError(VANTOR_INTERNALLIMIT);
    std::unique_ptr<TFilter> filter;
    if (!expression.empty()) {
        TExpToken* parsed = ParseFilter(expression);
        TExpToken* built = nullptr;
        try {
            VerifyFilter(parsed);
            NormalizeFilter(parsed);
            built = BuildNextFilterExpression(parsed, this, FilterFieldCallback(), fTable->DataFile().GetLocaleID(),
                                              caseInsensitive, noPartialCompare);
        } catch (...) {
            FreeExpressionTokens(parsed);
            throw;
        }
        FreeExpressionTokens(parsed);
        // The tree built here belongs to no one else: the filter always owns it.
        filter = std::make_unique<TFilter>(this, expression, built, true, chained, userData, TFilterCallback{});
    } else if (token) {
        filter = std::make_unique<TFilter>(this, AnsiString(), token, ownsExpression, chained, userData,
                                           TFilterCallback{});
    } else if (callback) {
        filter = std::make_unique<TFilter>(this, AnsiString(), nullptr, false, chained, userData, std::move(callback));
    } else {
        RaiseFilterError("invalid filter specified", 0, 0);
    }
    if (!filter->IsCallback && !filter->Expression)
        RaiseError(VANTOR_INVALIDFILTER);
    // The lowest handle not in use.
    Cardinal handle = 1;
    while (FindFilter(handle))
        ++handle;
    filter->Handle = handle;
    if (fRemote)
        TRemoteCursor::AddFilter(*this, *filter, estimateCosts);
    else if (levelsFound && !estimateCosts && OptimizeFilters && !filter->IsCallback)
        KeepFoundLevels(*filter);
    else
        OptimizeFilter(*filter, estimateCosts);
    if (filter->Chained) {
        fFilters.push_back(std::move(filter));
    } else {
        auto firstChained = std::find_if(fFilters.begin(), fFilters.end(), [](const auto& f) { return f->Chained; });
        fFilters.insert(firstChained, std::move(filter));
    }
    return handle;
}

// The active chained filters that stand behind one of the given active filters: they were tested only on
// its survivors and must be tested again when it goes.
std::vector<TFilter*> TDataCursor::ChainedBehind(const std::vector<TFilter*>& leaving) const {
    std::vector<TFilter*> behind;
    bool after = false;
    for (const auto& filter : fFilters) {
        const bool leaves = std::find(leaving.begin(), leaving.end(), filter.get()) != leaving.end();
        if (leaves && filter->Active)
            after = true;
        else if (!leaves && after && filter->Active && filter->Chained && filter->OptimizeLevel != olFull)
            behind.push_back(filter.get());
    }
    return behind;
}

// The result without filters that went: the ones behind them tested again, the rest kept.
void TDataCursor::RebuildWithout(const std::vector<TFilter*>& retest) {
    CheckForActiveFilters();
    Reading(false, [&] {
        UpdateRange();
        if (fFilterActive) {
            UpdateRangeBitmap();
            if (!retest.empty())
                UpdateFilters(retest);
        }
        RebuildFilterResult();
        RepositionCurrentRecord();
    });
}

void TDataCursor::DropFilter(Cardinal handle, bool localOnly) {
    // The command rebuilds what it needs itself: its read lock does not run the callbacks first.
    TFlagScope command(fFilterCommand);
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::DropFilter(*this, handle, localOnly);
    std::vector<TFilter*> dropped = FiltersOf(handle);
    const std::vector<TFilter*> retest = ChainedBehind(dropped);
    fFilters.erase(std::remove_if(fFilters.begin(), fFilters.end(),
                                  [&](const auto& f) {
                                      return std::find(dropped.begin(), dropped.end(), f.get()) != dropped.end();
                                  }),
                   fFilters.end());
    RebuildWithout(retest);
}

void TDataCursor::DropAllFilters() {
    ++fMoveSerial;
    fFilters.clear();
    CheckForActiveFilters();
    fFilterBitmap.SetNumOfBits(0);
    fRangeBitmap.SetNumOfBits(0);
    fFilterRecordCount = 0;
    // A filter's walk counts the whole index; the range's own ends are counted again when next asked for.
    if (fRangeActive && !fRemote) {
        fOrdinalsPending = true;
        fRangeStartOrdinal = 0;
    }
}

// --- Activation --------------------------------------------------------------------------------------

void TDataCursor::ActivateFilter(Cardinal handle) {
    // The command rebuilds what it needs itself: its read lock does not run the callbacks first.
    TFlagScope command(fFilterCommand);
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SwitchFilter(*this, handle, true);
    std::vector<TFilter*> filters = FiltersOf(handle);
    std::vector<bool> before;
    for (const auto& filter : fFilters)
        before.push_back(filter->Active);
    for (TFilter* filter : filters)
        filter->Active = true;
    CheckForActiveFilters();
    try {
        Reading(false, [&] {
            UpdateRange();
            UpdateRangeBitmap();
            const auto start = std::chrono::steady_clock::now();
            UpdateFilters(filters);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            fFilterTime = milliseconds > 0 ? double(milliseconds) / 1000 : 0;
            RebuildFilterResult();
            RepositionCurrentRecord();
        });
    } catch (...) {
        // A failed activation leaves the filters as they were and the cursor's result as before the call.
        for (std::size_t i = 0; i < fFilters.size() && i < before.size(); ++i)
            fFilters[i]->Active = before[i];
        CheckForActiveFilters();
        try {
            Reading(false, [&] {
                UpdateRange();
                RebuildFilterResult();
                RepositionCurrentRecord();
            });
        } catch (...) {
        }
        throw;
    }
}

void TDataCursor::DeactivateFilter(Cardinal handle) {
    // The command rebuilds what it needs itself: its read lock does not run the callbacks first.
    TFlagScope command(fFilterCommand);
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SwitchFilter(*this, handle, false);
    std::vector<TFilter*> filters = FiltersOf(handle);
    const std::vector<TFilter*> retest = ChainedBehind(filters);
    for (TFilter* filter : filters)
        filter->Active = false;
    RebuildWithout(retest);
}

void TDataCursor::ResetFilter(Cardinal handle, const Byte* record, Cardinal locale,
                              const TExpFieldCallback& fieldCallback, void* context) {
    // The command rebuilds what it needs itself: its read lock does not run the callbacks first.
    TFlagScope command(fFilterCommand);
    CheckOpen();
    TFilter* filter = FindFilter(handle);
    if (!filter)
        RaiseError(VANTOR_NOSUCHFILTER);
    if (filter->Expression)
        ResetNextFilterToken(filter->Expression, record, locale, fieldCallback, context);
    if (!filter->Active)
        return;
    // Chained filters behind it were tested on its former survivors.
    std::vector<TFilter*> update = ChainedBehind({filter});
    update.insert(update.begin(), filter);
    Reading(false, [&] {
        UpdateRange();
        UpdateRangeBitmap();
        if (update.size() != 1 || !ResetUniqueKeyFilter(*filter))
            UpdateFilters(update);
        RebuildFilterResult();
        RepositionCurrentRecord();
    });
}

// A filter that is one equality of a field with a value, alone among the active filters and under no
// range, answered through a unique index whose key is that field alone: at most one record passes. Its
// bitmap is written in place from one key search, without the index made current, the bitmap built
// aside or the range walk. False, with nothing changed, where any of that does not hold; the general
// rebuild then gives the same members.
bool TDataCursor::ResetUniqueKeyFilter(TFilter& filter) {
    const TExpToken* token = filter.Expression;
    if (fRemote || filter.Chained || filter.IsCallback || filter.OptimizeLevel != olFull || !token ||
        token->OptimizeLevel != olFull || fRangeActive || !token->Left || !token->Right ||
        token->Left->TokenType != etFIELD || token->CaseInsensitive || token->Operator != eoEQ ||
        !(token->TokenType == etBINARY || (token->TokenType == etCOMPARE && token->PartialLength == 0)))
        return false;
    for (const auto& other : fFilters)
        if (other->Active && other.get() != &filter)
            return false;
    const TExpToken* constant = token->Right;
    const TFieldDefinition* field = FilterField(token->Left->FieldNumber);
    if (!field || field->DataType == ntString || field->DataType == ntBlob || constant->TokenType != etCONST ||
        constant->IsNull || !constant->Value() || constant->DataType != field->DataType || constant->ExactSide != 0)
        return false;
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    if (physical == 0)
        return false;
    // The index the general rebuild would make current.
    const Integer slot = IndexSlotForField(field->FieldNumber, false, false);
    if (slot < 0)
        return false;
    const TKeyLayout& layout = fSlotLayouts[std::size_t(slot)];
    if (!layout.Unique || layout.FullText || layout.Fields.size() != 1 ||
        layout.KeySize != layout.Fields.front().IndexedSize + 1)
        return false;
    // The whole key is the field's value: the range of the equality is that one key.
    TKeyBuffer key;
    std::memset(key.data(), 0, std::size_t(layout.KeySize));
    key[0] = 1;
    PrepareDataForIndex(*field, constant->Value(), key.data(), layout.Locale, layout.CaseInsensitive);
    // As in the general rebuild: a change check on the way does not start another update.
    TFlagScope updating(fUpdatingFilters);
    Integer found = 0;
    Integer keys = 0;
    {
        auto access = Tree(Byte(slot));
        access.Tree.WalkKeys(key.data(), key.data(), layout.KeySize, [&](Integer number) {
            if (++keys == 1)
                found = number;
        });
    }
    // More than one entry for a unique key is left to the general rebuild and its checks.
    if (keys > 1)
        return false;
    filter.Bitmap.SetNumOfBits(physical);
    filter.Bitmap.ClearBits();
    if (found >= 1 && found <= physical)
        filter.Bitmap.SetBit(found);
    filter.RangedBitmap = false;
    return true;
}

// Constants that stand for an outside value (their ValueSource) take its value again.
void TDataCursor::ResetNextFilterToken(TExpToken* token, const Byte* record, Cardinal locale,
                                       const TExpFieldCallback& fieldCallback, void* context) {
    if (!token)
        return;
    switch (token->TokenType) {
    case etUNARY:
        ResetNextFilterToken(token->Left, record, locale, fieldCallback, context);
        break;
    case etBINARY:
    case etCOMPARE:
        ResetNextFilterToken(token->Left, record, locale, fieldCallback, context);
        ResetNextFilterToken(token->Right, record, locale, fieldCallback, context);
        break;
    case etEXTBINARY:
    case etFUNC:
        for (TExpToken* argument : token->Arguments)
            ResetNextFilterToken(argument, record, locale, fieldCallback, context);
        break;
    case etCONST:
        if (token->ValueSource) {
            TExpToken* fresh = EvaluateConstant(token, token->ValueSource, record, context, fieldCallback, locale);
            token->CopyValue(*fresh);
            FreeExpressionTokens(fresh);
        }
        break;
    default:
        break;
    }
}

// --- Building the results ----------------------------------------------------------------------------

void TDataCursor::SizeFilterBitmaps() {
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    auto grow = [&](TRecordsBitmap& bitmap) {
        if (bitmap.NumOfBits() < physical)
            bitmap.SetNumOfBits(physical);
    };
    grow(fFilterBitmap);
    grow(fRangeBitmap);
    for (const auto& filter : fFilters)
        if (filter->Active)
            grow(filter->Bitmap);
}

void TDataCursor::UpdateRangeBitmap() {
    if (!fRangeActive || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet) {
        fRangeBitmap.SetNumOfBits(0);
        return;
    }
    fRangeBitmap.SetNumOfBits(fTable->DataFile().GetPhysicalRecords());
    CollectRange(fRangeBegin.data(), fRangeEnd.data(), fRangeBitmap);
}

// The starting set of one filter: the range (or every record), narrowed for a chained filter to the
// records that pass the active filters ahead of it; then the filter's own evaluation.
bool TDataCursor::BuildFilterBitmap(TFilter& filter, TRecordsBitmap& bitmap, const std::vector<TFilter*>& ahead,
                                    const std::vector<TRecordsBitmap*>& aheadBitmaps) {
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    bitmap.SetNumOfBits(physical);
    if (physical == 0)
        return false;
    TExpOperator parent = eoNOTDEFINED;
    const bool ranged = fRangeActive && fIndexSlot != PhysicalOrder && fRangeBitmap.NumOfBits() == physical;
    if (ranged) {
        bitmap.Assign(fRangeBitmap);
        parent = eoAND;
    } else {
        bitmap.SetBits();
    }
    if (filter.Chained && filter.OptimizeLevel != olFull) {
        for (std::size_t i = 0; i < ahead.size(); ++i) {
            TRecordsBitmap& other = *aheadBitmaps[i];
            other.SetNumOfBits(physical);
            if (parent != eoAND)
                bitmap.Assign(other);
            else
                bitmap.AndBits(other);
            parent = eoAND;
        }
    }
    if (filter.IsCallback) {
        filter.OptimizeLevel = olNone;
        NavigateNonIndexedRecords(bitmap, nullptr, &filter.Callback, filter.CallbackData, parent);
    } else {
        EvaluateFilter(filter, bitmap, filter.Expression, parent);
    }
    return ranged;
}

void TDataCursor::UpdateFilters(const std::vector<TFilter*>& filters) {
    TFlagScope updating(fUpdatingFilters);
    struct TBuilt {
        TFilter* Filter;
        std::unique_ptr<TRecordsBitmap> Bitmap;
        bool Ranged;
    };
    std::vector<TBuilt> built;
    std::vector<TFilter*> ahead;
    std::vector<TRecordsBitmap*> aheadBitmaps;
    for (const auto& owned : fFilters) {
        TFilter* filter = owned.get();
        if (!filter->Active)
            continue;
        if (std::find(filters.begin(), filters.end(), filter) != filters.end()) {
            auto bitmap = std::make_unique<TRecordsBitmap>();
            const bool ranged = BuildFilterBitmap(*filter, *bitmap, ahead, aheadBitmaps);
            aheadBitmaps.push_back(bitmap.get());
            built.push_back({filter, std::move(bitmap), ranged});
        } else {
            aheadBitmaps.push_back(&filter->Bitmap);
        }
        ahead.push_back(filter);
    }
    // Every new bitmap is built before any filter takes one, so a failure leaves the filters as they
    // were; each then takes its new bitmap's place whole (the old one goes with the built list).
    for (TBuilt& one : built) {
        one.Filter->Bitmap.Swap(*one.Bitmap);
        one.Filter->RangedBitmap = one.Ranged;
    }
}

void TDataCursor::RebuildFilterBitmap() {
    if (!fFilterActive)
        return;
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    if (physical == 0) {
        fFilterBitmap.SetNumOfBits(0);
        fFilterRecordCount = 0;
        return;
    }
    fFilterBitmap.SetNumOfBits(physical);
    if (fRangeActive && fIndexSlot != PhysicalOrder) {
        fRangeBitmap.SetNumOfBits(physical);
        fFilterBitmap.Assign(fRangeBitmap);
    } else {
        fFilterBitmap.SetBits();
    }
    for (const auto& filter : fFilters) {
        if (!filter->Active)
            continue;
        filter->Bitmap.SetNumOfBits(physical);
        fFilterBitmap.AndBits(filter->Bitmap);
    }
    fFilterRecordCount = std::min(fFilterBitmap.GetTotalBitsSet(), fTable->DataFile().GetRecordCount());
}

// The keys of a small result (at most the engine's threshold, a percentage of the records), sorted in
// the order of the current index.
void TDataCursor::RebuildFilterKeys() {
    fFilterKeys.clear();
    fFilterKeysIndex = NoIndexYet;
    fFilterKeyPos = 0;
    if (!fFilterActive)
        return;
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    if (physical == 0 || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet || fRangeActive ||
        fFilterRecordCount == 0)
        return;
    if (Int64(fFilterRecordCount) * 100 > Int64(Session().Engine().TableFilterIndexThreshhold) * physical)
        return;
    const Integer size = fLayout.KeySize;
    std::vector<Integer> numbers;
    numbers.reserve(std::size_t(fFilterRecordCount));
    for (Integer n = 0; fFilterBitmap.GetNextBitsSet(n, 1);)
        numbers.push_back(n);
    // The keys are built side by side in one buffer, each behind its record's number, and put in the
    // index's order there; the list's entries are made from them in that order.
    const std::size_t width = std::size_t(size) + sizeof(Integer);
    std::vector<Byte> built(numbers.size() * width, 0);
    const TDataFile& file = fTable->DataFile();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The records a few places on are asked for while this one is read: their memory arrives
        // meanwhile (their bytes in the file too, which a cache too small for them reads).
        if (i + 8 < numbers.size()) {
            file.PrefetchEntry(numbers[i + 8]);
            file.PrefetchImage(numbers[i + 8]);
        }
        if (i + 4 < numbers.size())
            file.PrefetchBuffer(numbers[i + 4]);
        const Integer n = numbers[i];
        // The key is built from the record in the table's cache (calculated fields take no part in keys).
        TRecord* record = nullptr;
        if (!fTable->GetRecord(this, n, false, 1, record) && !fTable->GetRecord(this, n, false, 1, record))
            throw TRestartRead{};
        Byte* entry = built.data() + i * width;
        GetKeyValues(record->Data(), entry);
        std::memcpy(entry + size, &n, sizeof n);
        fTable->PutRecord(record);
    }
    // Keys of plain bytes are ordered first by their leading eight bytes read as one number, which decide
    // most comparisons (all of them for a key of up to eight bytes); equal leads compare the whole keys.
    struct TPlace {
        std::uint64_t Lead;
        std::size_t At;
    };
    const TKeyLayout& layout = fLayout;
    const std::size_t leadBytes = layout.PlainBytes ? std::min<std::size_t>(std::size_t(size), 8) : 0;
    std::vector<TPlace> places(numbers.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Byte* key = built.data() + i * width;
        std::uint64_t lead = 0;
        for (std::size_t b = 0; b < leadBytes; ++b)
            lead = lead << 8 | key[b];
        if (leadBytes > 0 && leadBytes < 8)
            lead <<= 8 * (8 - leadBytes);
        places[i] = {lead, i};
    }
    const auto before = [&](const TPlace& a, const TPlace& b) {
        if (a.Lead != b.Lead)
            return a.Lead < b.Lead;
        return leadBytes < std::size_t(size) &&
               CompareKeys(layout, built.data() + a.At * width, built.data() + b.At * width, size) < 0;
    };
    // Records stored in the index's order (a table appended in the order of its primary key) give their
    // keys sorted already.
    if (!std::is_sorted(places.begin(), places.end(), before))
        std::sort(places.begin(), places.end(), before);
    std::vector<std::vector<Byte>> keys;
    keys.reserve(places.size());
    for (const TPlace& place : places) {
        const Byte* entry = built.data() + place.At * width;
        keys.emplace_back(entry, entry + width);
    }
    fFilterKeys = std::move(keys);
    fFilterKeysIndex = fIndexSlot;
}

void TDataCursor::RebuildFilterResult() {
    RebuildFilterBitmap();
    RebuildFilterKeys();
}

void TDataCursor::RefreshRangeAndFilters(bool newIndex) {
    UpdateRange();
    if (!fFilterActive)
        return;
    if (fUpdatingFilters)
        return; // the update under way started over on fresh buffers
    UpdateRangeBitmap();
    std::vector<TFilter*> rebuilt;
    if (newIndex) {
        rebuilt = FiltersForNewIndex();
    } else {
        for (const auto& filter : fFilters)
            rebuilt.push_back(filter.get());
    }
    if (!rebuilt.empty())
        UpdateFilters(rebuilt);
    RebuildFilterResult();
}

// The filters whose bitmaps a change of index must build again. A bitmap holds record numbers: built
// without a range it is the same whichever index is current (an index that answers a condition is made
// current for that condition alone), and the read lock of the switch has brought it up to the table's
// changes. Rebuilt are the bitmaps built within the range (which the switch dropped), a callback's whose
// answers are not kept, one whose size is not the table's, and a chained filter's behind any of those
// (it was tested on the survivors of the old bitmap only).
std::vector<TFilter*> TDataCursor::FiltersForNewIndex() const {
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    std::vector<TFilter*> stale;
    for (const auto& owned : fFilters) {
        TFilter* filter = owned.get();
        if (!filter->Active)
            continue;
        const bool behindStale = !stale.empty() && filter->Chained && filter->OptimizeLevel != olFull;
        if (behindStale || filter->RangedBitmap || (filter->IsCallback && !filter->KeepsResult) ||
            filter->Bitmap.NumOfBits() != physical)
            stale.push_back(filter);
    }
    return stale;
}

// --- One record ----------------------------------------------------------------------------------------

bool TDataCursor::RangeTest(const Byte* record) const {
    if (!fRangeActive || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return true;
    TKeyBuffer key;
    GetKeyValues(record, key.data());
    return KeyVisible(key.data());
}

void TDataCursor::UpdateRecordInBitmap(Integer number, const Byte* record) {
    SizeFilterBitmaps();
    if (number < 1 || number > fFilterBitmap.NumOfBits())
        return;
    bool passes = true;
    if (fRangeActive && fIndexSlot != PhysicalOrder) {
        const bool inside = RangeTest(record);
        inside ? fRangeBitmap.SetBit(number) : fRangeBitmap.ClearBit(number);
        passes = inside;
    }
    for (const auto& filter : fFilters) {
        if (!filter->Active)
            continue;
        filter->Bitmap.SetBit(number);
        if (!EvaluateFilterForRecord(record, number, filter->IsCallback ? &filter->Callback : nullptr,
                                     filter->CallbackData, filter->Expression)) {
            filter->Bitmap.ClearBit(number);
            passes = false;
        }
    }
    const bool was = fFilterBitmap.IsBitSet(number);
    if (passes && !was) {
        fFilterBitmap.SetBit(number);
        ++fFilterRecordCount;
    } else if (!passes && was) {
        fFilterBitmap.ClearBit(number);
        --fFilterRecordCount;
    }
    fFilterRecordCount = std::min(fFilterRecordCount, fTable->DataFile().GetRecordCount());
}

Integer TDataCursor::SearchFilterKeys(const Byte* key, bool& found) const {
    const TKeyLayout& layout = fSlotLayouts[fFilterKeysIndex];
    const Integer size = layout.KeySize;
    auto at = std::lower_bound(fFilterKeys.begin(), fFilterKeys.end(), key, [&](const std::vector<Byte>& a, const Byte* b) {
        return CompareKeys(layout, a.data(), b, size) < 0;
    });
    found = at != fFilterKeys.end() && CompareKeys(layout, at->data(), key, size) == 0;
    return Integer(at - fFilterKeys.begin());
}

// SearchFilterKeys' answer for the key, found first at the kept place: a walk stands on the entry it
// moved to last, and only a change of the list or a move by other means leaves it elsewhere.
Integer TDataCursor::FilterKeyPlace(const Byte* key, bool& found) const {
    const Integer at = fFilterKeyPos;
    if (at >= 0 && at < Integer(fFilterKeys.size())) {
        const TKeyLayout& layout = fSlotLayouts[fFilterKeysIndex];
        const Integer size = layout.KeySize;
        if (CompareKeys(layout, fFilterKeys[std::size_t(at)].data(), key, size) == 0 &&
            (at == 0 || CompareKeys(layout, fFilterKeys[std::size_t(at) - 1].data(), key, size) < 0)) {
            found = true;
            return at;
        }
    }
    return SearchFilterKeys(key, found);
}

void TDataCursor::UpdateRecordFilterKey(Integer number, const Byte* newRecord, const Byte* oldRecord) {
    if (fFilterKeys.empty() || fFilterKeysIndex == NoIndexYet)
        return;
    const TKeyLayout& layout = fSlotLayouts[fFilterKeysIndex];
    TKeyBuffer key;
    bool found = false;
    if (oldRecord) {
        BuildRecordKey(layout, oldRecord, key.data());
        const Integer at = SearchFilterKeys(key.data(), found);
        if (found)
            fFilterKeys.erase(fFilterKeys.begin() + at);
    }
    if (!RecordVisible(number))
        return;
    BuildRecordKey(layout, newRecord, key.data());
    const Integer at = SearchFilterKeys(key.data(), found);
    if (found)
        return;
    std::vector<Byte> entry(key.begin(), key.begin() + layout.KeySize);
    entry.resize(entry.size() + sizeof number);
    std::memcpy(entry.data() + layout.KeySize, &number, sizeof number);
    fFilterKeys.insert(fFilterKeys.begin() + at, std::move(entry));
}

void TDataCursor::DeleteRecordInBitmap(Integer number) {
    if (number < 1)
        return;
    if (fRangeActive && number <= fRangeBitmap.NumOfBits())
        fRangeBitmap.ClearBit(number);
    for (const auto& filter : fFilters)
        if (filter->Active && number <= filter->Bitmap.NumOfBits())
            filter->Bitmap.ClearBit(number);
    if (number <= fFilterBitmap.NumOfBits() && fFilterBitmap.IsBitSet(number)) {
        fFilterBitmap.ClearBit(number);
        --fFilterRecordCount;
    }
}

void TDataCursor::DeleteRecordFilterKey(const Byte* record) {
    if (fFilterKeys.empty() || fFilterKeysIndex == NoIndexYet)
        return;
    TKeyBuffer key;
    BuildRecordKey(fSlotLayouts[fFilterKeysIndex], record, key.data());
    bool found = false;
    const Integer at = SearchFilterKeys(key.data(), found);
    if (found)
        fFilterKeys.erase(fFilterKeys.begin() + at);
}

void TDataCursor::RefreshRangeAndFilterUpdate(Integer number, const Byte* oldRecord, const Byte* newRecord) {
    if (!fFilterActive)
        return;
    UpdateRecordInBitmap(number, newRecord);
    UpdateRecordFilterKey(number, newRecord, oldRecord);
}

void TDataCursor::RefreshRangeAndFilterDelete(Integer number, const Byte* record) {
    if (!fFilterActive)
        return;
    DeleteRecordInBitmap(number);
    DeleteRecordFilterKey(record);
}

// Whether the record belongs to the visible set, the bitmaps brought up to date for it on the way.
bool TDataCursor::VerifyRecordInSet(Integer number, const Byte* record) {
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    if (physical == 0 || number < 1 || number > physical)
        return false;
    if (record[0] == RecordFree) {
        if (fFilterActive)
            DeleteRecordInBitmap(number);
        return false;
    }
    if (!fFilterActive)
        return RangeTest(record);
    UpdateRecordInBitmap(number, record);
    return fFilterBitmap.IsBitSet(number);
}

// --- Evaluation ------------------------------------------------------------------------------------------

bool TDataCursor::EvaluateFilterForRecord(const Byte* record, Integer number, const TFilterCallback* callback,
                                          void* callbackData, TExpToken* token) {
    if (callback)
        return (*callback)(callbackData, fRecordSize, record, number);
    if (!token)
        return true;
    EvaluateExpressionToken(token, record, this, FilterFieldCallback(), fTable->DataFile().GetLocaleID());
    return ExpTokenIsTrue(token);
}

namespace {

// Conditions a scan tests on every record, answered from the record's bytes where they are comparisons
// of an integer field with an integer constant joined by AND and OR: the answer is the evaluator's (a
// NULL field equals nothing, differs from everything and orders nowhere; a constant adjusted to the
// field's type stands beside the value it holds), without filling the field's node for every record.
template <class TFields>
bool IsPlainIntegerTest(const TExpToken* token, const TFields& fields) {
    if (!token || token->TokenType != etBINARY)
        return false;
    if (token->Operator == eoAND || token->Operator == eoOR)
        return IsPlainIntegerTest(token->Left, fields) && IsPlainIntegerTest(token->Right, fields);
    if (token->Operator < eoEQ || token->Operator > eoLE)
        return false;
    const TExpToken* field = token->Left;
    const TExpToken* constant = token->Right;
    if (!field || field->TokenType != etFIELD || !constant || constant->TokenType != etCONST)
        return false;
    const TFieldDefinition* definition = fields(field->FieldNumber);
    return definition && IsPlainIntegerType(field->DataType) && definition->DataType == field->DataType &&
           (constant->IsNull || (IsPlainIntegerType(constant->DataType) && constant->Value()));
}

template <class TFields>
bool PlainIntegerTest(const TExpToken* token, const Byte* record, const TFields& fields) {
    if (token->Operator == eoAND)
        return PlainIntegerTest(token->Left, record, fields) && PlainIntegerTest(token->Right, record, fields);
    if (token->Operator == eoOR)
        return PlainIntegerTest(token->Left, record, fields) || PlainIntegerTest(token->Right, record, fields);
    const TExpToken* field = token->Left;
    const TExpToken* constant = token->Right;
    const TFieldDefinition* definition = fields(field->FieldNumber);
    const bool fieldNull = record[definition->Offset] == 0;
    const TExpOperator op = token->Operator;
    if (fieldNull || constant->IsNull) {
        const bool both = fieldNull && constant->IsNull;
        return op == eoEQ || op == eoGE || op == eoLE ? both : op == eoNE && !both;
    }
    const Int64 a = PlainIntegerAt(field->DataType, record + definition->Offset + 1);
    const Int64 b = PlainIntegerAt(constant->DataType, constant->Value());
    int c = a < b ? -1 : (a > b ? 1 : 0);
    if (c == 0 && constant->ExactSide != 0)
        c = -constant->ExactSide;
    return ComparisonHolds(op, c);
}

// A lone comparison of PlainIntegerTest, prepared once for a scan: the field's place and type and the
// answer for a NULL field and for each order of the value against the constant, taken from the
// evaluator's rules as PlainIntegerTest applies them.
struct TPlainComparison {
    Integer Offset = 0;
    Byte FieldType = 0;
    Int64 Constant = 0;
    bool NullHolds = false, LessHolds = false, EqualHolds = false, GreaterHolds = false;

    bool Holds(const Byte* record) const {
        if (record[Offset] == 0)
            return NullHolds;
        const Int64 value = PlainIntegerAt(FieldType, record + Offset + 1);
        return value < Constant ? LessHolds : (value > Constant ? GreaterHolds : EqualHolds);
    }
};

// Tests the records from first to last, size bytes apart from at, against the prepared comparison on a
// field stored as T, and sets the bits of those in use that pass. The comparison is taken by value, so
// that its parts stay in registers while the bits are written.
template <class T>
void TestPlainRun(const Byte* at, Integer first, Integer last, Integer size, const TPlainComparison c,
                  TRecordsBitmap& bitmap) {
    const Byte* field = at + c.Offset;
    for (Integer n = first; n <= last; ++n, at += size, field += size) {
        if (at[0] == RecordFree)
            continue;
        bool holds;
        if (field[0] == 0) {
            holds = c.NullHolds;
        } else {
            T stored;
            std::memcpy(&stored, field + 1, sizeof stored);
            const Int64 value = stored;
            holds = value < c.Constant ? c.LessHolds : (value > c.Constant ? c.GreaterHolds : c.EqualHolds);
        }
        if (holds)
            bitmap.SetBit(n);
    }
}

void TestPlainRun(const Byte* at, Integer first, Integer last, Integer size, const TPlainComparison& c,
                  TRecordsBitmap& bitmap) {
    switch (c.FieldType) {
    case ntSmallInt:
        return TestPlainRun<SmallInt>(at, first, last, size, c, bitmap);
    case ntWord:
        return TestPlainRun<Word>(at, first, last, size, c, bitmap);
    case ntInteger:
        return TestPlainRun<Integer>(at, first, last, size, c, bitmap);
    default:
        return TestPlainRun<Int64>(at, first, last, size, c, bitmap);
    }
}

// Prepares the token when it is one comparison (not an AND or OR) that IsPlainIntegerTest accepted.
template <class TFields>
bool PreparePlainComparison(const TExpToken* token, const TFields& fields, TPlainComparison& prepared) {
    const TExpOperator op = token->Operator;
    if (op == eoAND || op == eoOR)
        return false;
    const TExpToken* constant = token->Right;
    const TFieldDefinition* definition = fields(token->Left->FieldNumber);
    prepared.Offset = definition->Offset;
    prepared.FieldType = token->Left->DataType;
    if (constant->IsNull) {
        // Only a NULL field stands beside a NULL constant; every value differs from it.
        prepared.NullHolds = op == eoEQ || op == eoGE || op == eoLE;
        prepared.LessHolds = prepared.EqualHolds = prepared.GreaterHolds = op == eoNE;
        return true;
    }
    prepared.Constant = PlainIntegerAt(constant->DataType, constant->Value());
    prepared.NullHolds = op == eoNE;
    prepared.LessHolds = ComparisonHolds(op, -1);
    prepared.GreaterHolds = ComparisonHolds(op, 1);
    prepared.EqualHolds = ComparisonHolds(op, constant->ExactSide != 0 ? -constant->ExactSide : 0);
    return true;
}

} // namespace

// Reads the records (those of set bits under AND, else all) and tests each; a record another user
// changed or deleted meanwhile is left out. The read lock is let go about TableMaxReadLockCount times
// over a long scan, so that writers get in.
void TDataCursor::NavigateNonIndexedRecords(TRecordsBitmap& bitmap, TExpToken* token, const TFilterCallback* callback,
                                            void* callbackData, TExpOperator parent) {
    const Integer bits = bitmap.NumOfBits();
    if (bits == 0)
        return;
    const bool subset = parent == eoAND;
    const Integer visits = subset ? bitmap.GetTotalBitsSet() : bits;
    if (!subset)
        bitmap.SetBits();
    const Integer interval =
        std::max<Integer>(1, visits / std::max<Integer>(1, Session().Engine().TableMaxReadLockCount));
    struct TScan {
        TDataCursor& Cursor;
        ~TScan() {
            Cursor.fScanning = false;
            Cursor.fScanBitmap = nullptr;
            Cursor.fReadAheadNumber = 0;
        }
    } scan{*this};
    fScanning = true;
    fScanBitmap = subset ? &bitmap : nullptr;
    std::vector<Byte> record(std::size_t(fRecordSize), 0);
    // An expression over plain fields is tested on the record in the table's cache; callbacks, calculated
    // fields and BLOB values get a copy of the record with its number in the header.
    const bool inPlace = !callback && !fHasCalculated && !fTable->HasBlobs();
    const auto fields = [this](Word number) { return FilterField(number); };
    const bool plain = !callback && !fHasCalculated && IsPlainIntegerTest(token, fields);
    TDataFile& file = fTable->DataFile();
    // A walk of every record of a table larger than its cache (or a long walk of a mapped file) reads the
    // records in windows of images, left out of the cache, and tests each image once deciphered.
    const bool bypass =
        inPlace && !subset && (bits > file.Capacity() || (bits >= MappedWalkRecords && file.ImagesMapped()));
    // Only exclusive use and transactions keep changes in the cache that the file does not hold yet;
    // otherwise every record is tested from the windows, the cached ones too.
    const bool cacheMayBeNewer =
        bypass && (file.Exclusive || fTable->InTransaction()) && fTable->WrittenSinceOpen();
    std::unique_ptr<TRecord> image = bypass ? fTable->CreateRecord() : nullptr;
    const bool enciphered = fTable->Enciphered();
    std::vector<Byte> window;
    Integer windowFirst = 0, windowCount = 0;
    const Integer windowSize = std::max<Integer>(1, ImageWindowBytes / fRecordSize);
    // The record's deciphered image, from the window that holds it (read first when none does); null
    // when the file ends before it (the cache holds it).
    auto imageOf = [&](Integer number) -> const Byte* {
        if (number < windowFirst || number >= windowFirst + windowCount) {
            window.resize(std::size_t(windowSize) * std::size_t(fRecordSize));
            windowFirst = number;
            windowCount = file.ReadImages(this, number, windowSize, window.data());
            if (windowCount < 0 && (windowCount = file.ReadImages(this, number, windowSize, window.data())) < 0)
                throw TRestartRead{};
        }
        if (number >= windowFirst + windowCount)
            return nullptr;
        const Byte* at = window.data() + std::size_t(number - windowFirst) * std::size_t(fRecordSize);
        // A file that is not enciphered holds the images as they are tested.
        if (!enciphered)
            return at;
        image->Read(at);
        return image->Data();
    };
    Integer n = 0, visited = 0;
    // A lock held over a statement's run stays; the statement gives it up between its rows.
    const bool mayRelease = !Exclusive && !fNoLock && fTable->LockEntry() && !fReadHold;
    if (bypass && !cacheMayBeNewer && !enciphered && plain) {
        // Every record tested as its window holds it: the window's records in one loop, a lone
        // comparison prepared once. Records past the file's end are the cache's, tested there. The set
        // starts empty and takes the records that pass, which are few in a search.
        TPlainComparison single;
        const bool prepared = PreparePlainComparison(token, fields, single);
        const auto passes = [&](const Byte* tested) {
            return tested[0] != RecordFree && (prepared ? single.Holds(tested) : PlainIntegerTest(token, tested, fields));
        };
        bitmap.ClearBits();
        Integer untilRelease = interval;
        // Counts visits; true when the read lock was let go, after which the next window is read anew.
        const auto visited = [&](Integer count) {
            untilRelease -= count;
            if (untilRelease != 0)
                return false;
            untilRelease = interval;
            if (!mayRelease || !(fTable->LockEntry()->LockState() & TableReadLocked))
                return false;
            fTable->ReadUnlockTable();
            return true;
        };
        n = 1;
        while (n <= bits) {
            window.resize(std::size_t(windowSize) * std::size_t(fRecordSize));
            windowFirst = n;
            windowCount = file.ReadImages(this, n, windowSize, window.data());
            if (windowCount < 0 && (windowCount = file.ReadImages(this, n, windowSize, window.data())) < 0)
                throw TRestartRead{};
            if (windowCount == 0) {
                fReadAheadNumber = n;
                TRecord* cached = nullptr;
                if (!fTable->GetRecord(this, n, true, 1, cached) && !fTable->GetRecord(this, n, true, 1, cached))
                    throw TRestartRead{};
                TRecordHold hold{*fTable, cached};
                if (passes(cached->Data()))
                    bitmap.SetBit(n);
                ++n;
                visited(1);
                continue;
            }
            const Integer last = std::min(bits, windowFirst + windowCount - 1);
            const Byte* at = window.data();
            for (bool released = false; n <= last && !released;) {
                // The records up to the lock's next let-go or the window's end.
                const Integer stop = std::min(last, n + untilRelease - 1);
                const Integer count = stop - n + 1;
                if (prepared) {
                    TestPlainRun(at, n, stop, fRecordSize, single, bitmap);
                    at += std::size_t(count) * std::size_t(fRecordSize);
                    n = stop + 1;
                } else {
                    for (; n <= stop; ++n, at += fRecordSize)
                        if (passes(at))
                            bitmap.SetBit(n);
                }
                released = visited(count);
            }
        }
        return;
    }
    for (;;) {
        if (subset) {
            if (!bitmap.GetNextBitsSet(n, 1))
                break;
        } else if (++n > bits) {
            break;
        } else {
            // The records a few places on are asked for while this one is tested; a walk past the cache
            // asks only whether they are cached, as it reads the others from the file's windows.
            if (n + 8 <= bits && (!bypass || cacheMayBeNewer))
                file.PrefetchEntry(n + 8);
            if (n + 4 <= bits && !bypass)
                file.PrefetchBuffer(n + 4);
        }
        fReadAheadNumber = n;
        TRecord* cached = nullptr;
        const Byte* tested = bypass && !(cacheMayBeNewer && file.Cached(n)) ? imageOf(n) : nullptr;
        if (!tested && inPlace) {
            if (!fTable->GetRecord(this, n, true, 1, cached) && !fTable->GetRecord(this, n, true, 1, cached))
                throw TRestartRead{};
            tested = cached->Data();
        } else if (!tested) {
            if (!GetRecord(n, true, 1, true, record.data()) && !GetRecord(n, true, 1, true, record.data()))
                throw TRestartRead{};
            tested = record.data();
        }
        TRecordHold hold{*fTable, cached};
        if (tested[0] == RecordFree) {
            bitmap.ClearBit(n);
        } else {
            if (fHasCalculated)
                CalculateExpressionFields(record.data());
            bool passes;
            try {
                passes = plain ? PlainIntegerTest(token, tested, fields)
                               : EvaluateFilterForRecord(tested, n, callback, callbackData, token);
            } catch (const EVANTOREngineError& error) {
                if (error.ErrorCode() != VANTOR_KEYORRECDELETED)
                    throw;
                passes = false;
            }
            if (!passes)
                bitmap.ClearBit(n);
        }
        if (++visited % interval == 0 && mayRelease && (fTable->LockEntry()->LockState() & TableReadLocked)) {
            fTable->ReadUnlockTable();
            windowCount = 0; // others may write before the lock is taken again
        }
    }
}

void TDataCursor::NavigateNonDeletedRecords(TRecordsBitmap& bitmap) {
    Integer n = 0;
    std::vector<Byte> record(std::size_t(fRecordSize), 0);
    while (bitmap.GetNextBitsSet(n, 1)) {
        if (!GetRecord(n, false, 1, false, record.data()) && !GetRecord(n, false, 1, false, record.data()))
            throw TRestartRead{};
        if (record[0] == RecordFree)
            bitmap.ClearBit(n);
    }
}

namespace {

bool IsComparisonOperator(TExpOperator op) { return op >= eoEQ && op <= eoLE; }

// The field a comparison's left side names: the field itself, or the field inside UPPER or LOWER of a
// case-insensitive comparison.
const TExpToken* ComparedField(const TExpToken* side, bool caseInsensitive) {
    if (!side)
        return nullptr;
    if (side->TokenType == etFIELD)
        return side;
    if (caseInsensitive && IsCaseInsensitiveField(side))
        return side->Arguments[0];
    return nullptr;
}

} // namespace

void TDataCursor::EvaluateFilter(TFilter& filter, TRecordsBitmap& bitmap, TExpToken* token, TExpOperator parent) {
    if (bitmap.NumOfBits() == 0 || !token)
        return;
    // As in the optimiser: an AND whose parent is no AND heads a chain of terms.
    const bool chainHead = !fAndChainTerm;
    TFlagValue chainTerms(fAndChainTerm, token->TokenType == etBINARY && token->Operator == eoAND);
    if (!ContainsFields(token)) {
        EvaluateExpressionToken(token, nullptr, this, FilterFieldCallback(), fTable->DataFile().GetLocaleID());
        if (!ExpTokenIsTrue(token)) {
            bitmap.ClearBits();
        } else if (parent != eoAND) {
            bitmap.SetBits();
            NavigateNonDeletedRecords(bitmap);
        }
        return;
    }
    if (token->OptimizeLevel == olNone) {
        NavigateNonIndexedRecords(bitmap, token, nullptr, nullptr, parent);
        return;
    }
    const Integer physical = bitmap.NumOfBits();
    auto scratch = [&](const TRecordsBitmap& from) {
        auto copy = std::make_unique<TRecordsBitmap>();
        copy->SetNumOfBits(physical);
        copy->Assign(from);
        return copy;
    };
    switch (token->TokenType) {
    case etUNARY:
        if (token->Operator == eoNOT) {
            auto inner = scratch(bitmap);
            EvaluateFilter(filter, *inner, token->Left, eoNOT);
            inner->NotBits();
            bitmap.Assign(*inner);
            NavigateNonDeletedRecords(bitmap);
        } else if (token->Operator == eoMINUS || token->Operator == eoPLUS) {
            auto inner = scratch(bitmap);
            EvaluateFilter(filter, *inner, token->Left, token->Operator);
            bitmap.Assign(*inner);
        }
        return;
    case etBINARY:
        if (token->Operator == eoAND) {
            if (chainHead && EvaluateCompoundRange(filter, bitmap, token))
                return;
            if (EvaluateRangePair(bitmap, token))
                return;
            auto left = scratch(bitmap);
            EvaluateFilter(filter, *left, token->Left, eoAND);
            left->AndBits(bitmap);
            auto right = scratch(*left);
            EvaluateFilter(filter, *right, token->Right, eoAND);
            right->AndBits(*left);
            bitmap.Assign(*right);
            return;
        }
        if (token->Operator == eoOR) {
            auto left = scratch(bitmap);
            EvaluateFilter(filter, *left, token->Left, eoOR);
            auto right = scratch(bitmap);
            right->SetBits();
            EvaluateFilter(filter, *right, token->Right, eoOR);
            right->OrBits(*left);
            bitmap.Assign(*right);
            return;
        }
        if (!IsComparisonOperator(token->Operator))
            return;
        if (IsTextSearchFunc(token->Left)) {
            TExpToken* words = token->Left->GetArgumentExpToken(0);
            TExpToken* field = token->Left->GetArgumentExpToken(1);
            if (!words || !field)
                return;
            TIndexSwitch keep(*this);
            keep.To(FullTextSlot);
            BuildTextSearchBitmap(bitmap, field->FieldNumber, field->FieldName, words->AsText(),
                                  std::max(words->DataSize - 1, 0));
            return;
        }
        [[fallthrough]];
    case etCOMPARE:
    case etEXTBINARY: {
        // The field compared (the first argument of IN and BETWEEN) and its index made current.
        const TExpToken* side = token->TokenType == etEXTBINARY ? token->GetArgumentExpToken(0) : token->Left;
        const TExpToken* field = ComparedField(side, token->CaseInsensitive);
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        if (!definition)
            return;
        TIndexSwitch keep(*this);
        // A term marked for an index that serves it no more (its chain's compound range did, for other
        // constants) is tested on the records.
        if (!ChangeToIndexForFields(definition->FieldNumber, token->CaseInsensitive, false)) {
            NavigateNonIndexedRecords(bitmap, token, nullptr, nullptr, parent);
            return;
        }
        if (token->TokenType != etEXTBINARY) {
            BuildIndexedBitmap(bitmap, token->Operator, token->TokenType == etCOMPARE ? token->PartialLength : 0,
                               token->Right, *definition);
            return;
        }
        switch (token->Operator) {
        case eoIN:
        case eoNOTIN: {
            const bool in = token->Operator == eoIN;
            TRecordsBitmap item;
            item.SetNumOfBits(physical);
            for (Integer i = 1; i < token->ArgumentCount(); ++i) {
                BuildIndexedBitmap(item, in ? eoEQ : eoNE, 0, token->Arguments[std::size_t(i)], *definition);
                if (i == 1)
                    bitmap.Assign(item);
                else if (in)
                    bitmap.OrBits(item);
                else
                    bitmap.AndBits(item);
            }
            return;
        }
        case eoBETWEEN:
        case eoNOTBETWEEN:
            BuildIndexedRangeBitmap(bitmap, token->Operator, token->GetArgumentExpToken(2),
                                    token->GetArgumentExpToken(1), *definition);
            return;
        default:
            NavigateNonIndexedRecords(bitmap, token, nullptr, nullptr, parent);
            return;
        }
    }
    default:
        return;
    }
}

bool TDataCursor::EvaluateRangePair(TRecordsBitmap& bitmap, const TExpToken* token) {
    // Each side: a comparison of a field (or its upper or lower case) with a constant, answered by an index.
    // With costs estimated, the optimiser may have left one side to be read record by record over the
    // other's keys (olNone); the pair's shared range reads fewer keys than that side has survivors, so a
    // side of the same form as its indexed partner, with a constant of the field's type, is taken too.
    auto comparedField = [&](const TExpToken* side) -> const TFieldDefinition* {
        if (!side || !ContainsFields(side))
            return nullptr;
        const bool comparison = side->TokenType == etCOMPARE ||
                                (side->TokenType == etBINARY && IsComparisonOperator(side->Operator) &&
                                 !IsTextSearchFunc(side->Left));
        if (!comparison)
            return nullptr;
        const TExpToken* field = ComparedField(side->Left, side->CaseInsensitive);
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        if (definition && side->OptimizeLevel == olNone) {
            const TExpToken* constant = side->Right;
            const bool plain = side->Left->TokenType == etFIELD && constant && constant->TokenType == etCONST &&
                               (constant->IsNull || constant->DataType == definition->DataType);
            if (!plain)
                return nullptr;
        }
        return definition;
    };
    const TExpToken* sides[] = {token->Left, token->Right};
    const TFieldDefinition* definition = comparedField(sides[0]);
    if (!definition || comparedField(sides[1]) != definition || sides[0]->CaseInsensitive != sides[1]->CaseInsensitive)
        return false;
    if (sides[0]->OptimizeLevel == olNone || sides[1]->OptimizeLevel == olNone) {
        const TExpToken* indexed = sides[0]->OptimizeLevel == olNone ? sides[1] : sides[0];
        if (indexed->OptimizeLevel == olNone || indexed->Left->TokenType != etFIELD ||
            sides[0]->TokenType != sides[1]->TokenType)
            return false;
    }
    TIndexSwitch keep(*this);
    if (!ChangeToIndexForFields(definition->FieldNumber, sides[0]->CaseInsensitive, false))
        return false;
    TKeyBuffer lows[2], highs[2];
    bool none = false;
    for (int i = 0; i < 2; ++i) {
        const TExpToken* side = sides[i];
        switch (IndexedRange(side->Operator, side->TokenType == etCOMPARE ? side->PartialLength : 0, side->Right,
                             *definition, lows[i].data(), highs[i].data())) {
        case irNone:
            none = true;
            break;
        case irRange:
            break;
        case irOther:
            return false;
        }
    }
    if (none) {
        bitmap.ClearBits();
        return true;
    }
    const Integer size = fLayout.KeySize;
    const Byte* from = CompareKeys(fLayout, lows[0].data(), lows[1].data(), size) >= 0 ? lows[0].data() : lows[1].data();
    const Byte* to = CompareKeys(fLayout, highs[0].data(), highs[1].data(), size) <= 0 ? highs[0].data() : highs[1].data();
    if (CompareKeys(fLayout, from, to, size) > 0) {
        bitmap.ClearBits();
        return true;
    }
    TRecordsBitmap range;
    range.SetNumOfBits(bitmap.NumOfBits());
    CollectRange(from, to, range);
    bitmap.AndBits(range);
    return true;
}

bool TDataCursor::EvaluateCompoundRange(TFilter& filter, TRecordsBitmap& bitmap, TExpToken* chain) {
    TCompoundRange range;
    if (!FindCompoundRange(chain, range))
        return false;
    {
        TIndexSwitch keep(*this);
        keep.To(range.Slot);
        TKeyBuffer low, high;
        if (!BuildCompoundKeys(range, low.data(), high.data())) {
            bitmap.ClearBits();
            return true;
        }
        TRecordsBitmap keys;
        keys.SetNumOfBits(bitmap.NumOfBits());
        CollectRange(low.data(), high.data(), keys);
        bitmap.AndBits(keys);
    }
    // The other terms, in the chain's order, each over the records that passed so far.
    std::vector<TExpToken*> pending;
    std::vector<TExpToken*> open{chain};
    while (!open.empty()) {
        TExpToken* node = open.back();
        open.pop_back();
        if (node->TokenType == etBINARY && node->Operator == eoAND && node->Left && node->Right) {
            open.push_back(node->Right);
            open.push_back(node->Left);
        } else if (!range.IsCovered(node)) {
            pending.push_back(node);
        }
    }
    for (TExpToken* term : pending) {
        TRecordsBitmap passed;
        passed.SetNumOfBits(bitmap.NumOfBits());
        passed.Assign(bitmap);
        EvaluateFilter(filter, passed, term, eoAND);
        passed.AndBits(bitmap);
        bitmap.Assign(passed);
    }
    return true;
}

// --- Index ranges of constants ---------------------------------------------------------------------------

// The key image of a constant for the current index's first field: null flag 1 and the sortable value
// (upper-cased for a case-insensitive index). False for a missing or NULL constant, and in an ordering
// for an empty text, which orders as NULL does.
bool TDataCursor::ConstantKey(const TExpToken* constant, const TFieldDefinition& field, bool ordering,
                              Byte* key) const {
    std::memset(key, 0, std::size_t(std::max(fLayout.KeySize, 1)));
    if (!constant || constant->IsNull || !constant->Value())
        return false;
    if (ordering && field.DataType == ntString && constant->AsText()[0] == 0)
        return false;
    key[0] = 1;
    PrepareDataForIndex(field, constant->Value(), key, fLayout.Locale, fLayout.CaseInsensitive);
    return true;
}

void TDataCursor::CollectRange(const Byte* low, const Byte* high, TRecordsBitmap& bitmap) {
    bitmap.ClearBits();
    const Integer bits = bitmap.NumOfBits();
    WalkRange(low, high, [&](Integer number) {
        if (number >= 1 && number <= bits)
            bitmap.SetBit(number);
    });
}

Integer TDataCursor::CountRange(const Byte* low, const Byte* high) {
    return Reading(false, [&] {
        auto access = Tree(fIndexSlot);
        Integer first = 0, last = 0;
        KeyOrdinals(access.Tree, low, high, first, last);
        return first > 0 && last >= first ? last - first + 1 : 0;
    });
}

namespace {

// The comparison a bound adjusted to the field's type stands for: the held value lies next to the exact
// one, on the side ExactSide tells. none: nothing matches; all: every record matches.
TExpOperator ExactOperator(TExpOperator op, signed char side, bool& none, bool& all) {
    none = all = false;
    if (side == 0)
        return op;
    switch (op) {
    case eoEQ:
        none = true;
        return op;
    case eoNE:
        all = true;
        return op;
    case eoGT:
    case eoGE:
        return side > 0 ? eoGT : eoGE;
    case eoLT:
    case eoLE:
        return side > 0 ? eoLE : eoLT;
    default:
        return op;
    }
}

} // namespace

bool TDataCursor::StrictLocaleText(TExpOperator op, const TFieldDefinition& field, Integer partialLength) const {
    return (op == eoGT || op == eoLT) && partialLength <= 0 && field.DataType == ntString && !fLayout.Fields.empty() &&
           fLayout.Fields.front().LocaleString;
}

bool TDataCursor::ComparisonKeys(TExpOperator op, const TFieldDefinition& field, const Byte* image, bool keepNulls,
                                 Byte* low, Byte* high, Byte* equalLow, Byte* equalHigh) {
    const std::size_t size = std::size_t(fLayout.KeySize);
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    const bool strict = StrictLocaleText(op, field, 0);
    std::memcpy(low, image, size);
    BuildRangeFromConstant(strict ? (op == eoGT ? eoGE : eoLE) : op, field.DataType, indexedSize, 0, low, high, false,
                           keepNulls);
    if (strict) {
        std::memcpy(equalLow, image, size);
        BuildRangeFromConstant(eoEQ, field.DataType, indexedSize, 0, equalLow, equalHigh, false, false);
    }
    return strict;
}

void TDataCursor::CollectComparison(TExpOperator op, const TFieldDefinition& field, const Byte* image, bool keepNulls,
                                    TRecordsBitmap& bitmap) {
    TKeyBuffer low, high, equalLow, equalHigh;
    const bool strict =
        ComparisonKeys(op, field, image, keepNulls, low.data(), high.data(), equalLow.data(), equalHigh.data());
    CollectRange(low.data(), high.data(), bitmap);
    if (!strict)
        return;
    TRecordsBitmap equal;
    equal.SetNumOfBits(bitmap.NumOfBits());
    CollectRange(equalLow.data(), equalHigh.data(), equal);
    equal.NotBits();
    bitmap.AndBits(equal);
}

Integer TDataCursor::CountComparison(TExpOperator op, const TFieldDefinition& field, const Byte* image,
                                     bool keepNulls) {
    TKeyBuffer low, high, equalLow, equalHigh;
    const bool strict =
        ComparisonKeys(op, field, image, keepNulls, low.data(), high.data(), equalLow.data(), equalHigh.data());
    const Integer count = CountRange(low.data(), high.data());
    return strict ? std::max(0, count - CountRange(equalLow.data(), equalHigh.data())) : count;
}

TDataCursor::TIndexedRange TDataCursor::IndexedRange(TExpOperator op, Integer partialLength, const TExpToken* constant,
                                                      const TFieldDefinition& field, Byte* low, Byte* high,
                                                      TExpOperator* adjusted) {
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    const bool string = field.DataType == ntString;
    const bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE;
    const bool value = ConstantKey(constant, field, ordering, low);
    if (!value && ((!string && (op == eoGT || op == eoLT)) || (string && op == eoLT)))
        return irNone;
    bool none = false, all = false;
    if (value)
        op = ExactOperator(op, constant->ExactSide, none, all);
    if (none)
        return irNone;
    if (all) {
        FillAllLowBytes(low);
        FillAllHighBytes(high);
        return irRange;
    }
    if (adjusted)
        *adjusted = op;
    if (value && StrictLocaleText(op, field, partialLength))
        return irOther;
    if (op != eoNE || !value) {
        BuildRangeFromConstant(op, field.DataType, indexedSize, partialLength, low, high, !value, false);
        return irRange;
    }
    return irOther;
}

void TDataCursor::BuildIndexedBitmap(TRecordsBitmap& bitmap, TExpOperator op, Integer partialLength,
                                     const TExpToken* constant, const TFieldDefinition& field) {
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    TKeyBuffer low, high;
    TExpOperator adjusted = op;
    switch (IndexedRange(op, partialLength, constant, field, low.data(), high.data(), &adjusted)) {
    case irNone:
        bitmap.ClearBits();
        return;
    case irRange:
        CollectRange(low.data(), high.data(), bitmap);
        return;
    case irOther:
        break;
    }
    if (adjusted == eoGT || adjusted == eoLT) {
        CollectComparison(adjusted, field, low.data(), false, bitmap);
        return;
    }
    // Not equal to a value: the keys of the value left out.
    if (partialLength > 0) {
        BuildRangeFromConstant(eoEQ, field.DataType, indexedSize, partialLength, low.data(), high.data(), false,
                               false);
        CollectRange(low.data(), high.data(), bitmap);
        bitmap.NotBits();
        NavigateNonDeletedRecords(bitmap);
        return;
    }
    // A whole value: the keys below it and the keys above it, NULL keys among them.
    CollectComparison(eoLT, field, low.data(), true, bitmap);
    TRecordsBitmap above;
    above.SetNumOfBits(bitmap.NumOfBits());
    CollectComparison(eoGT, field, low.data(), true, above);
    bitmap.OrBits(above);
}

void TDataCursor::BuildIndexedRangeBitmap(TRecordsBitmap& bitmap, TExpOperator op, const TExpToken* highConstant,
                                          const TExpToken* lowConstant, const TFieldDefinition& field) {
    const Integer size = fLayout.KeySize;
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    const bool string = field.DataType == ntString;
    TKeyBuffer low, high, image;
    const bool lowValue = ConstantKey(lowConstant, field, true, low.data());
    const bool highValue = ConstantKey(highConstant, field, true, high.data());
    if (op == eoBETWEEN && !string && lowValue != highValue) {
        bitmap.ClearBits();
        return;
    }
    const signed char lowSide = lowValue ? lowConstant->ExactSide : 0;
    const signed char highSide = highValue ? highConstant->ExactSide : 0;
    if (op == eoBETWEEN) {
        if (lowSide == 0 && highSide == 0) {
            BuildRangeFromConstant(eoBETWEEN, field.DataType, indexedSize, 0, low.data(), high.data(),
                                   !lowValue && !highValue, false);
            CollectRange(low.data(), high.data(), bitmap);
            return;
        }
        // A bound adjusted to the field's type: the range of the exact bounds, each side on its own.
        bool none = false, all = false;
        TKeyBuffer lowHigh, highLow;
        std::memcpy(image.data(), high.data(), std::size_t(size));
        BuildRangeFromConstant(ExactOperator(eoGE, lowSide, none, all), field.DataType, indexedSize, 0, low.data(),
                               lowHigh.data(), false, false);
        std::memcpy(highLow.data(), image.data(), std::size_t(size));
        BuildRangeFromConstant(ExactOperator(eoLE, highSide, none, all), field.DataType, indexedSize, 0,
                               highLow.data(), high.data(), false, false);
        // Both one-sided ranges hold all keys on their open side: the intersection runs from the larger low
        // key to the smaller high key.
        const Byte* from = CompareKeys(fLayout, low.data(), highLow.data(), size) >= 0 ? low.data() : highLow.data();
        const Byte* to = CompareKeys(fLayout, high.data(), lowHigh.data(), size) <= 0 ? high.data() : lowHigh.data();
        CollectRange(from, to, bitmap);
        return;
    }
    // NOT BETWEEN: what lies outside. Without a low bound nothing lies below it; a NULL high bound has
    // every value above it, and for a non-string field a single NULL bound leaves every record outside.
    bool none = false, all = false;
    if (!string && lowValue != highValue) {
        FillAllLowBytes(low.data());
        FillAllHighBytes(high.data());
        CollectRange(low.data(), high.data(), bitmap);
        return;
    }
    std::memcpy(image.data(), high.data(), std::size_t(size));
    if (lowValue)
        CollectComparison(ExactOperator(eoLT, lowSide, none, all), field, low.data(), true, bitmap);
    else
        bitmap.ClearBits();
    TRecordsBitmap above;
    above.SetNumOfBits(bitmap.NumOfBits());
    if (highValue) {
        CollectComparison(ExactOperator(eoGT, highSide, none, all), field, image.data(), true, above);
    } else { // every value that is not NULL
        std::memcpy(low.data(), image.data(), std::size_t(size));
        BuildRangeFromConstant(string ? eoGT : eoNE, field.DataType, indexedSize, 0, low.data(), high.data(), true,
                               false);
        CollectRange(low.data(), high.data(), above);
    }
    bitmap.OrBits(above);
}

// --- Locate through a filter -------------------------------------------------------------------------------

// A temporary filter of the search values (the last string field compared over its first partialLength
// characters) finds the first matching record in the current order; without one the cursor returns to
// where it stood.
bool TDataCursor::FilterLocate(Integer fieldCount, const Word* fieldNumbers, Byte* result, Integer partialLength,
                               bool caseInsensitive, const Byte* search) {
    std::vector<Byte> bookmark(std::size_t(std::max(GetBookmarkSize(), 4)), 0);
    GetBookmark(bookmark.data());
    TExpToken* tree = nullptr;
    try {
        for (Integer i = 0; i < fieldCount; ++i) {
            const TFieldDefinition& field = GetFieldDefinitionByNumber(fieldNumbers[i]);
            const bool string = field.DataType == ntString;
            auto* comparison = new TExpToken;
            // Strings compare as prepared text comparisons; other types as values.
            comparison->TokenType = string ? etCOMPARE : etBINARY;
            comparison->Operator = eoEQ;
            comparison->Text = "=";
            comparison->DataType = ntBoolean;
            comparison->DataSize = 2;
            comparison->CaseInsensitive = string && caseInsensitive;
            if (string && i == fieldCount - 1)
                comparison->PartialLength = partialLength;
            AddTokens(tree, comparison);
            auto* node = new TExpToken;
            comparison->Left = node;
            node->Parent = comparison;
            node->TokenType = etFIELD;
            node->Operator = eoFIELD;
            node->Text = field.Name();
            node->FieldName = field.Name();
            node->FieldNumber = field.FieldNumber;
            node->DataType = field.DataType;
            node->SubType = field.SubType;
            node->DataSize = field.DataSize;
            node->Decimals = Byte(field.DataDecimals);
            auto* constant = new TExpToken;
            comparison->Right = constant;
            constant->Parent = comparison;
            constant->TokenType = etCONST;
            constant->Operator = eoCONST;
            constant->DataType = field.DataType;
            constant->SubType = field.SubType;
            constant->Decimals = Byte(field.DataDecimals);
            constant->IsNull = search[field.Offset] == 0;
            const Byte* data = search + field.Offset + 1;
            if (string) {
                const char* text = reinterpret_cast<const char*>(data);
                constant->SetText(constant->IsNull ? AnsiString() : AnsiString(text, strnlen(text, field.DataSize)));
            } else {
                constant->SetDataSize(field.DataSize);
                constant->EnsureCapacity(field.DataSize);
                std::memcpy(constant->Value(), data, field.DataSize);
            }
        }
    } catch (...) {
        FreeExpressionTokens(tree);
        throw;
    }
    const Cardinal handle = AddFilter(nullptr, AnsiString(), tree, true, TFilterCallback{}, true, true,
                                      caseInsensitive, false);
    bool found = false;
    try {
        ActivateFilter(handle);
        if (GetRecordCount() != 0) {
            Reading(false, [&] {
                GotoFirstIndexPosition();
                fBof = fEof = false;
                RefreshCurrentRecord();
                VerifyCurrentRecord(1);
                found = GetRecordCount() != 0 && !(fBof && fEof);
            });
            if (found && result)
                std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
        }
    } catch (...) {
        DropFilter(handle, true);
        throw;
    }
    DropFilter(handle, true);
    if (!found)
        SetToBookmark(bookmark.data(), true);
    return found;
}
