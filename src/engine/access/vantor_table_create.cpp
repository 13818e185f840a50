// Creating a table and its indexes from the table component's FieldDefs and IndexDefs: the collections
// become the engine's field and index definition records (slot 0 the primary index, 1..30 the secondary
// indexes, 31 the full-text index), handed to a temporary cursor.

#include <algorithm>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_table.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

namespace {

// BuildStructure reports this text through DatabaseError, whereas the field and index count limits
// go out as engine codes raised on a cursor.
constexpr const char SOnePrimaryIndex[] = "Only one primary index allowed per table";

// Index definitions the slots hold: 31 with the primary first, else 30.
constexpr int MaxIndexDefinitions = MaxSecondaryIndexes + 1;

} // namespace

// Makes a cursor bound to the table name but leaves it unopened. Creating, deleting or renaming
// use it in that state; TableOrTempCursor opens it when asked. The caller owns the cursor, which
// ends with the returned pointer.
std::unique_ptr<TDataCursor> TVANTORTable::NewTempCursor(bool exclusive) {
    // An empty name is refused before a cursor exists, so the methods that come through here need
    // no check of their own.
    if (fTableName.empty()) DatabaseError(SNoTableName, this);
    auto cursor = std::make_unique<TDataCursor>(*GetDBHandle());
    cursor->SetTableName(fTableName);
    // The component's read-only setting carries over. InternalCreateTable, RepairTable and
    // UpgradeTable therefore clear ReadOnly on the cursor they get back.
    cursor->ReadOnly = fReadOnly;
    cursor->Exclusive = exclusive;
    return cursor;
}

// Picks the cursor an operation runs on. With a handle present, that handle is returned and both
// flags are ignored: it stays in the mode it was opened in. Otherwise the new cursor is stored in
// temporary, which the caller must keep alive for as long as it uses the returned reference.
// Afterwards a null temporary tells the caller that the open cursor was used.
TDataCursor& TVANTORTable::TableOrTempCursor(std::unique_ptr<TDataCursor>& temporary, bool open, bool exclusive) {
    if (fHandle) return *fHandle;
    temporary = NewTempCursor(exclusive);
    if (open) temporary->OpenCursor();
    return *temporary;
}

// ---------------------------------------------------------------------------------------------------
// Definition records

TFieldDefinition TVANTORTable::EncodeFieldDefinition(const TVANTORFieldDef& item) const {
    TFieldDefinition definition{};
    // The number has to be final by now: BuildStructure numbers the items before it encodes them,
    // and the index definitions refer to fields by the same numbers.
    definition.FieldNumber = Word(item.FieldNo());
    // substr cuts overlong text without an error and passes shorter text whole. The expressions
    // and the description below are cut the same way, to their own limits.
    definition.SetName(item.Name().substr(0, MaxFieldNameLength));
    EngineTypeOfFieldType(item.DataType(), definition.DataType, definition.SubType);
    // What Size means depends on the type. A string of Size 20 gets DeclaredSize 20, a BCD field
    // of Size 4 gets DeclaredDecimals 4, and types not listed keep the initial values of the fresh
    // record, whatever Size the item carries.
    switch (item.DataType()) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
        definition.DeclaredSize = Word(item.Size());
        break;
    case ftGuid:
        // Fixed for this type; the Size of the item is not consulted.
        definition.DeclaredSize = 38;
        break;
    case ftBCD:
        definition.DeclaredDecimals = Byte(item.Size());
        break;
    default:
        break;
    }
    definition.Required = item.GetRequired() ? 1 : 0;
    definition.CharCase = Byte(item.CharCase());
    definition.SetDefaultValueText(item.DefaultValue().substr(0, MaxExpressionLength));
    definition.SetMinValueText(item.MinValue().substr(0, MaxExpressionLength));
    definition.SetMaxValueText(item.MaxValue().substr(0, MaxExpressionLength));
    definition.SetDescription(item.Description().substr(0, MaxDescriptionLength));
    definition.CompressionLevel = item.Compression();
    return definition;
}

// Turns an index given by names into a record of field numbers, in the order the names are listed.
// The numbers come from fFieldDefs, so that collection must be loaded and numbered first: AddIndex
// calls Update on it, and BuildStructure assigns the numbers before encoding any index.
TIndexDefinition TVANTORTable::EncodeIndexDefinition(const AnsiString& name, const AnsiString& fields,
                                                     TIndexOptions options, const AnsiString& descFields,
                                                     TIndexCompression compression, bool noKeyStatistics) const {
    TIndexDefinition definition{};
    definition.SetName(name.substr(0, MaxFieldNameLength));
    definition.Descending = options.Contains(ixDescending) ? 1 : 0;
    definition.CaseInsensitive = options.Contains(ixCaseInsensitive) ? 1 : 0;
    definition.Unique = options.Contains(ixUnique) ? 1 : 0;
    definition.Compression = Byte(compression);
    definition.NoKeyStatistics = noKeyStatistics ? 1 : 0;
    auto numberOf = [&](const AnsiString& fieldName) -> Word {
        // These two names map to constants and are compared without regard to case before the
        // definitions are searched, so they resolve even though fFieldDefs has no entry for them.
        if (SameText(fieldName, "RecordID")) return RecordIDFieldNumber;
        if (SameText(fieldName, "RecordHash")) return RecordHashFieldNumber;
        return Word(fFieldDefs->Find(fieldName)->FieldNo());
    };
    const std::vector<AnsiString> names = SplitNameList(fields);
    // The record holds 128 key fields; more would run over its end.
    if (names.size() > std::size_t(MaxIndexFields)) {
        // This cursor is never opened; it lends the table name to the error. The copying loop
        // below relies on RaiseError not returning.
        TDataCursor cursor(*GetDBHandle());
        cursor.SetTableName(fTableName);
        cursor.RaiseError(VANTOR_INDEXLIMIT);
    }
    // Field numbers are collected rather than names, so two spellings that resolve to the same
    // field still match. A non-empty descFields counts even when ixDescending is not set.
    std::vector<Word> descending;
    // Descending without descending fields: every key field descends.
    for (const AnsiString& fieldName : SplitNameList(descFields.empty() && definition.Descending ? fields : descFields))
        descending.push_back(numberOf(fieldName));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Word number = numberOf(names[i]);
        definition.KeyFields[i] = number;
        // The flags run parallel to KeyFields: keys numbered 3, 5 and 8 with 5 in the descending
        // list give 0, 1, 0. A descending field that is not among the keys matches nothing and
        // leaves no trace in the record.
        definition.DescendingFields[i] =
            std::find(descending.begin(), descending.end(), number) != descending.end() ? 1 : 0;
    }
    // The count fits a Byte because more than 128 names were refused above.
    definition.FieldCount = Byte(names.size());
    return definition;
}

// Supplies field definitions when the collection is empty, so that a table can be created from the
// component's fields alone. Existing definitions are left untouched, even if they differ from the
// fields.
void TVANTORTable::CheckForEmptyFieldDefs() {
    if (fFieldDefs->Count() > 0) return;
    // The previous value is kept and put back, on failure too, so a caller that had already raised
    // the flag finds it still raised.
    const bool filling = fFilling;
    fFilling = true;
    try {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* field = Fields(i);
            // Calculated and lookup fields have no column in the table, so they get no definition.
            if (field->FieldKind() != fkData) continue;
            TVANTORFieldDef* item = fFieldDefs->AddFieldDef();
            item->SetFieldNo(field->FieldNo());
            item->SetName(field->FieldName());
            item->SetDataType(field->DataType());
            item->SetSize(field->Size());
            item->SetRequired(field->Required());
        }
        // Reached with nothing added when the component has no data fields; the base class's own
        // definitions are then copied. The qualified call reads the collection of TDataSet, not
        // fFieldDefs.
        if (fFieldDefs->Count() == 0) {
            const TFieldDefs& frameworkDefs = TDataSet::FieldDefs();
            for (int i = 0; i < frameworkDefs.Count(); ++i)
                fFieldDefs->AddFieldDef()->Assign(*frameworkDefs.Items(i));
        }
    } catch (...) {
        fFilling = filling;
        throw;
    }
    fFilling = filling;
}

void TVANTORTable::AddIndexDefinition(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                                      const AnsiString& descFields, TIndexCompression compression,
                                      bool noKeyStatistics) {
    // Changes the collection alone. The index reaches a table when CreateTable or AlterTable
    // encodes the collection, whereas AddIndex builds one in the table at once.
    fIndexDefs->Add(name, fields, options, descFields, compression, noKeyStatistics);
}

// ---------------------------------------------------------------------------------------------------
// The structure handed to the cursor

void TVANTORTable::BuildStructure(TTableStructure& structure, bool alter, const AnsiString& textIndexFields,
                                  int largestNumber) {
    // The engine's arrays hold 1024 field definitions and 32 index slots: counts are checked first.
    auto raise = [&](Word code) {
        // As in EncodeIndexDefinition, the cursor stays unopened and serves to raise the code with
        // the table name set.
        TDataCursor cursor(*GetDBHandle());
        cursor.SetTableName(fTableName);
        cursor.RaiseError(code);
    };
    if (fFieldDefs->Count() > MaxFieldCount) raise(VANTOR_FLDLIMIT);
    int primaries = 0;
    for (int i = 0; i < fIndexDefs->Count(); ++i)
        if (fIndexDefs->Items(i)->Options().Contains(ixPrimary)) ++primaries;
    // This must come before the index count check, whose limit assumes zero or one primary.
    if (primaries > 1) DatabaseError(SOnePrimaryIndex, this);
    // With a primary the limit is 31 definitions, without one it is 30, because slot 0 then holds
    // a blank record. Either way slots 0 to 30 are not exceeded.
    if (fIndexDefs->Count() > (primaries == 1 ? MaxIndexDefinitions : MaxSecondaryIndexes)) raise(VANTOR_INDEXLIMIT);

    // Numbers are settled before anything is encoded, since both field and index records carry
    // them. They are written into the items of fFieldDefs, so the collection itself changes.
    if (alter) {
        // Items keep their numbers (the cursor matches old and new fields by them); new ones are numbered
        // after the largest, that of a field being dropped included, so that a new field never takes a
        // dropped field's values.
        int largest = largestNumber;
        for (int i = 0; i < fFieldDefs->Count(); ++i)
            largest = std::max(largest, fFieldDefs->Items(i)->FieldNo());
        for (int i = 0; i < fFieldDefs->Count(); ++i)
            if (fFieldDefs->Items(i)->FieldNo() == 0) fFieldDefs->Items(i)->SetFieldNo(++largest);
    } else {
        // A new table has no stored values to match, so numbers simply follow position from 1 and
        // replace any the items had.
        for (int i = 0; i < fFieldDefs->Count(); ++i)
            fFieldDefs->Items(i)->SetFieldNo(i + 1);
    }
    structure.Fields.clear();
    for (int i = 0; i < fFieldDefs->Count(); ++i)
        structure.Fields.push_back(EncodeFieldDefinition(*fFieldDefs->Items(i)));

    // The primary definition moves to the front, the others keep their order.
    std::vector<const TVANTORIndexDef*> order;
    // Two passes keep the sort stable: the primary first, then the rest in collection order. The
    // pointers refer to items of fIndexDefs and must not be used once it is cleared.
    for (int i = 0; i < fIndexDefs->Count(); ++i)
        if (fIndexDefs->Items(i)->Options().Contains(ixPrimary)) order.push_back(fIndexDefs->Items(i));
    for (int i = 0; i < fIndexDefs->Count(); ++i)
        if (!fIndexDefs->Items(i)->Options().Contains(ixPrimary)) order.push_back(fIndexDefs->Items(i));
    // Nothing is rebuilt when there is no primary or it already stands first.
    if (primaries == 1 && order.front() != fIndexDefs->Items(0)) {
        struct TKept {
            AnsiString Name, Fields, DescFields;
            TIndexOptions Options;
            TIndexCompression Compression;
            bool NoKeyStatistics;
        };
        // Full copies are taken because Clear removes the very items that order points to.
        std::vector<TKept> kept;
        for (const TVANTORIndexDef* item : order)
            kept.push_back({item->Name(), item->Fields(), item->DescFields(), item->Options(), item->Compression(),
                            item->NoKeyStatistics()});
        // Same save and restore as in CheckForEmptyFieldDefs, here around clearing and refilling
        // the index collection.
        const bool filling = fFilling;
        fFilling = true;
        try {
            fIndexDefs->Clear();
            for (const TKept& item : kept)
                fIndexDefs->Add(item.Name, item.Fields, item.Options, item.DescFields, item.Compression,
                                item.NoKeyStatistics);
        } catch (...) {
            fFilling = filling;
            throw;
        }
        fFilling = filling;
    }

    // The position in this list is the slot number, so the order of the pushes matters.
    structure.Indexes.clear();
    // A blank record holds slot 0 when there is no primary. Two secondary indexes then land in
    // slots 1 and 2; without the blank the first of them would take the place of the primary.
    if (primaries == 0) structure.Indexes.push_back(TIndexDefinition{});
    for (int i = 0; i < fIndexDefs->Count(); ++i) {
        const TVANTORIndexDef* item = fIndexDefs->Items(i);
        structure.Indexes.push_back(EncodeIndexDefinition(item->Name(), item->Fields(), item->Options(),
                                                          item->DescFields(), item->Compression(),
                                                          item->NoKeyStatistics()));
    }
    // The full-text index is kept apart from the list and is encoded even when textIndexFields is
    // empty. Its options are empty, so no field descends.
    structure.FullTextIndex = EncodeIndexDefinition(FullTextIndexName, textIndexFields, {}, "", icFull, false);
}

// ---------------------------------------------------------------------------------------------------
// Creating

void TVANTORTable::CreateTable(Cardinal localeID, Word userMajorVersion, Word userMinorVersion, bool encrypted,
                               const AnsiString& password, const AnsiString& description, Integer indexPageSize,
                               Integer blobBlockSize, Integer lastAutoIncValue, const AnsiString& textIndexFields,
                               const TStrings* textIndexStopWords, const AnsiString& textIndexSpaceChars,
                               const AnsiString& textIndexIncludeChars) {
    CheckInactive();
    InternalCreateTable(localeID, userMajorVersion, userMinorVersion, encrypted, password, description,
                        indexPageSize, blobBlockSize, lastAutoIncValue, textIndexFields, textIndexStopWords,
                        textIndexSpaceChars, textIndexIncludeChars);
}

// Does the work of CreateTable without checking that the table is closed; that check belongs to
// the caller.
void TVANTORTable::InternalCreateTable(Cardinal localeID, Word userMajorVersion, Word userMinorVersion,
                                       bool encrypted, const AnsiString& password, const AnsiString& description,
                                       Integer indexPageSize, Integer blobBlockSize, Integer lastAutoIncValue,
                                       const AnsiString& textIndexFields, const TStrings* textIndexStopWords,
                                       const AnsiString& textIndexSpaceChars,
                                       const AnsiString& textIndexIncludeChars) {
    // Must run before FillStructure, which encodes whatever fFieldDefs holds at that moment.
    CheckForEmptyFieldDefs();
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        // NewTempCursor copied the component's read-only setting, which must not stop the
        // creation.
        cursor->ReadOnly = false;
        TTableStructure structure;
        TTextIndexParams text;
        FillStructure(structure, text, false, localeID, userMajorVersion, userMinorVersion, encrypted, password,
                      description, indexPageSize, blobBlockSize, lastAutoIncValue, textIndexFields,
                      textIndexStopWords, textIndexSpaceChars, textIndexIncludeChars);
        cursor->CreateTable(structure, false, false, &text);
    });
    // Marks the index definitions stale so that the next Update reads them from the new table. An
    // exception above skips this line and leaves the collection as it was built.
    fIndexDefs->SetUpdated(false);
}

void TVANTORTable::FillStructure(TTableStructure& structure, TTextIndexParams& text, bool alter, Cardinal localeID,
                                 Word userMajorVersion, Word userMinorVersion, bool encrypted,
                                 const AnsiString& password, const AnsiString& description, Integer indexPageSize,
                                 Integer blobBlockSize, Integer lastAutoIncValue, const AnsiString& textIndexFields,
                                 const TStrings* textIndexStopWords, const AnsiString& textIndexSpaceChars,
                                 const AnsiString& textIndexIncludeChars) {
    structure.LocaleID = localeID;
    structure.UserMajorVersion = userMajorVersion;
    structure.UserMinorVersion = userMinorVersion;
    structure.Encrypted = encrypted;
    structure.Password = password;
    structure.Description = description;
    structure.IndexPageSize = indexPageSize;
    structure.BlobBlockSize = blobBlockSize;
    structure.LastAutoIncValue = lastAutoIncValue;
    // Stays 0 for a new table, where BuildStructure does not use it.
    int largestNumber = 0;
    // The highest number is read from the table as it still is, before restructuring, so fields
    // about to be dropped are included. Positions count from 1. The callback's 0 is a dummy, since
    // the result is collected in largestNumber.
    if (alter)
        ReadTableInfo(true, [&](TDataCursor& cursor) {
            for (Integer position = 1; position <= cursor.FieldCount(); ++position)
                largestNumber = std::max<int>(largestNumber, cursor.GetFieldDefinitionByPos(position).FieldNumber);
            return 0;
        });
    BuildStructure(structure, alter, textIndexFields, largestNumber);
    // A null list and an empty list differ: null leaves HasStopWords false, while an empty list
    // sets it and supplies no words.
    text.HasStopWords = textIndexStopWords != nullptr;
    if (textIndexStopWords)
        for (int i = 0; i < textIndexStopWords->Count(); ++i)
            text.StopWords.push_back(textIndexStopWords->Strings(i));
    text.SpaceChars = StringToCharSet(textIndexSpaceChars);
    text.IncludeChars = StringToCharSet(textIndexIncludeChars);
}

// ---------------------------------------------------------------------------------------------------
// Restructuring

void TVANTORTable::AlterTable(Cardinal localeID, Word userMajorVersion, Word userMinorVersion, bool encrypted,
                              const AnsiString& password, const AnsiString& description, Integer indexPageSize,
                              Integer blobBlockSize, Integer lastAutoIncValue, const AnsiString& textIndexFields,
                              const TStrings* textIndexStopWords, const AnsiString& textIndexSpaceChars,
                              const AnsiString& textIndexIncludeChars, bool suppressBackups) {
    // The restructuring runs on an exclusive cursor of its own, so the component must not hold the
    // table open.
    CheckInactive();
    CheckForEmptyFieldDefs();
    try {
        WithTableInfo([&] {
            std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
            TTableStructure structure;
            TTextIndexParams text;
            FillStructure(structure, text, true, localeID, userMajorVersion, userMinorVersion, encrypted, password,
                          description, indexPageSize, blobBlockSize, lastAutoIncValue, textIndexFields,
                          textIndexStopWords, textIndexSpaceChars, textIndexIncludeChars);
            // Declared after the cursor and so destroyed before it: the relays never outlive the
            // cursor they are attached to. The two flags passed to AlterTable below are true when
            // the matching event has a handler.
            TRelayScope relays(*this, *cursor);
            relays.Progress(OnAlterProgress);
            relays.DataLost();
            cursor->AlterTable(structure, &text, suppressBackups, bool(OnAlterProgress), bool(OnDataLost));
        });
    } catch (...) {
        // BuildStructure may already have reordered the index collection when the failure came, so
        // it is marked stale here as well.
        fIndexDefs->SetUpdated(false);
        throw;
    }
    // The definitions are read again from the table when next asked for.
    fIndexDefs->SetUpdated(false);
}

// ---------------------------------------------------------------------------------------------------
// Indexes

void TVANTORTable::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                            const AnsiString& descFields, TIndexCompression compression, bool noKeyStatistics) {
    // Encoding looks up field numbers, so the field definitions are brought up to date first.
    fFieldDefs->Update();
    const AnsiString descending = options.Contains(ixDescending) && descFields.empty() ? fields : descFields;
    TIndexDefinition definition =
        EncodeIndexDefinition(name, fields, options, descending, compression, noKeyStatistics);
    // SetDBFlag returns the previous state. The flag is cleared at the end only if this call was
    // the one to set it, so a caller already holding it keeps it; the failure path follows the
    // same rule.
    const bool held = SetDBFlag(dbfIndexDefs, true);
    try {
        // Declared inside the try block, so a temporary cursor is gone before the definitions are
        // marked stale and the flag is released, on success and on failure alike.
        std::unique_ptr<TDataCursor> temporary;
        if (Active()) {
            // The index is added through the open cursor, so a pending edit has to be settled
            // before the engine works on it.
            CheckBrowseMode();
            CursorPosChanged();
        }
        TDataCursor& cursor = TableOrTempCursor(temporary, true, true);
        TRelayScope relays(*this, cursor);
        relays.Progress(OnIndexProgress);
        relays.DataLost();
        if (options.Contains(ixPrimary))
            cursor.AddPrimaryIndex(definition);
        else
            cursor.AddSecondaryIndex(definition);
    } catch (...) {
        fIndexDefs->SetUpdated(false);
        if (!held) SetDBFlag(dbfIndexDefs, false);
        throw;
    }
    fIndexDefs->SetUpdated(false);
    if (!held) SetDBFlag(dbfIndexDefs, false);
    // The record buffers are refreshed from the open cursor once the flag is back in its earlier
    // state.
    if (Active()) Resync({});
}

void TVANTORTable::DeleteIndex(const AnsiString& name) {
    // Flag handling as in AddIndex: cleared again only when it was not already set.
    const bool held = SetDBFlag(dbfIndexDefs, true);
    try {
        std::unique_ptr<TDataCursor> temporary;
        if (Active()) CheckBrowseMode();
        TDataCursor& cursor = TableOrTempCursor(temporary, true, true);
        cursor.DeleteIndex(name);
        fIndexDefs->SetUpdated(false);
        // A null temporary means the open cursor lost the index. If that index was the component's
        // current order, matched without regard to case, the name is cleared so that it does not
        // refer to an index that is gone.
        if (!temporary && SameText(GetIndexName(), name)) SetIndexName("");
    } catch (...) {
        fIndexDefs->SetUpdated(false);
        if (!held) SetDBFlag(dbfIndexDefs, false);
        throw;
    }
    if (!held) SetDBFlag(dbfIndexDefs, false);
}

void TVANTORTable::DeleteAllIndexes() {
    const bool held = SetDBFlag(dbfIndexDefs, true);
    try {
        std::unique_ptr<TDataCursor> temporary;
        if (Active()) CheckBrowseMode();
        TDataCursor& cursor = TableOrTempCursor(temporary, true, true);
        cursor.DeleteAllIndexes();
        fIndexDefs->SetUpdated(false);
        // No index is left to order by, so an open table drops its index name without comparing
        // it. With a temporary cursor the name stays as set.
        if (!temporary) SetIndexName("");
    } catch (...) {
        fIndexDefs->SetUpdated(false);
        if (!held) SetDBFlag(dbfIndexDefs, false);
        throw;
    }
    if (!held) SetDBFlag(dbfIndexDefs, false);
}
