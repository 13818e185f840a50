// Restructuring a table: new fields, indexes and options. A change of the records rewrites the table into
// a work table, each old field carried to the new field of the same number; a change of indexes only
// rebuilds the changed indexes; other changes rewrite the definitions and the header. Each way works on
// new files that replace the table's in one switch, so that an abandoned, failed or killed restructure
// leaves the table as it was. Values that cannot be carried over go to the data-lost callback; without one
// the restructure stops at the first loss other than a dropped field, with that loss's error.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/progress_steps.h"
#include "engine/expr/exp_convert.h"
#include "engine/storage/engine_file.h"
#include "platform/rtl/sysutils.h"

namespace {

// The causes of data loss as the data-lost callback receives them.
constexpr Byte kLossUnknown = 0;
constexpr Byte kLossKeyViolation = 1;
constexpr Byte kLossValidityCheck = 2;
constexpr Byte kLossFieldDeletion = 3;
constexpr Byte kLossFieldConversion = 4;

// Words are compared pairwise and without regard to case, so {"the", "and"} equals {"The", "AND"}
// but not {"and", "the"}. A mere change of order therefore counts as changed words and makes
// AlterTable rebuild the full-text index.
bool SameStopWords(const std::vector<AnsiString>& a, const std::vector<AnsiString>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (CompareText(a[i], b[i]) != 0)
            return false;
    return true;
}

} // namespace

// What one restructure has met of lost data: the callback's two flags, and without a callback the failure
// that stopped it.
struct TDataCursor::TLossState {
    // Set through the callback to accept later losses unasked. DataLost then returns early and
    // leaves Continue at the last answer.
    bool StopAsking = false;
    // The walks over the records test this before each record, and the work copy replaces the
    // table only if it is still true at the end.
    bool Continue = true;
    // Stays null when the callback itself ended the restructure. The callers then drop the work
    // files and return without an exception, while a set Cause is rethrown.
    std::exception_ptr Cause;
};

void TDataCursor::DataLost(TLossState& state, Byte cause, const AnsiString& context, std::exception_ptr error,
                           bool askAlways) {
    // askAlways puts the question even after StopAsking. RebuildIndexesForAlter uses it for
    // exceptions that are not engine errors, which an earlier blanket answer should not cover.
    if (state.StopAsking && !askAlways)
        return; // accepted as the answers before
    // With a callback the passed error is not kept: the answer in Continue alone decides, and
    // Cause remains null.
    if (fDataLost.Function) {
        DoDataLost(cause, context, state.StopAsking, state.Continue);
        return;
    }
    if (cause != kLossFieldDeletion) {
        state.Continue = false;
        state.Cause = error;
    }
}

// --- Definition comparisons -----------------------------------------------------------------------------

bool TDataCursor::FieldDefinitionHasChanged(const TFieldDefinition& old, const TFieldDefinition& now) {
    // The name is not compared, so a pure rename does not force the records to be rewritten;
    // RebuildForAlter writes the new definition instead. The number is compared, so swapping two
    // fields, numbered 2 and 1 in their new order, counts as a change at both positions.
    if (old.FieldNumber != now.FieldNumber || old.DataType != now.DataType || old.DataSize != now.DataSize ||
        old.DataDecimals != now.DataDecimals || old.Required != now.Required || old.CharCase != now.CharCase ||
        old.CompressionLevel != now.CompressionLevel ||
        CompareText(old.DefaultValueText(), now.DefaultValueText()) != 0 ||
        CompareText(old.MinValueText(), now.MinValueText()) != 0 ||
        CompareText(old.MaxValueText(), now.MaxValueText()) != 0)
        return true;
    // Only gaining the autoinc subtype on a field with subtype 0 counts as a change. Going from
    // sbAutoInc back to 0 does not, and is left to the rewriting of the definitions.
    return old.DataType == now.DataType && now.SubType == sbAutoInc && old.SubType == 0;
}

// Compares what determines the keys: the index's own settings, its key fields and the definitions
// behind them. Old key fields are looked up in the open table, new ones in the given fields, so an
// index also counts as changed when its field list is the same but one of those fields is defined
// differently. The index name is not compared.
bool TDataCursor::IndexDefinitionHasChanged(const TIndexDefinition& old, const TIndexDefinition& now,
                                            const std::vector<TFieldDefinition>& fields) {
    if (old.KeySize != now.KeySize || old.FieldCount != now.FieldCount || old.CaseInsensitive != now.CaseInsensitive ||
        old.Unique != now.Unique || old.Compression != now.Compression || old.NoKeyStatistics != now.NoKeyStatistics)
        return true;
    const auto& physical = fTable->DataFile().Fields();
    for (Integer i = 0; i < MaxIndexFields && now.KeyFields[i] != 0; ++i) {
        const TFieldDefinition* oldField =
            FindFieldByNumber(physical.data(), Integer(physical.size()), old.KeyFields[i]);
        const Word number = now.KeyFields[i];
        // The record ID and record hash are not among the given fields, so for them the old field
        // stands for the new one as well and only the number and the direction can differ.
        const TFieldDefinition* newField = oldField;
        if (number != RecordIDFieldNumber && number != RecordHashFieldNumber) {
            const auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.FieldNumber == number; });
            // A key field that the new structure lacks is an error of the request, not a change,
            // and is raised with the field's number.
            if (at == fields.end())
                RaiseError(VANTOR_OUTOFRANGE, IntToStr(number));
            newField = &*at;
        }
        if (old.KeyFields[i] != now.KeyFields[i] || old.DescendingFields[i] != now.DescendingFields[i] || !oldField ||
            FieldDefinitionHasChanged(*oldField, *newField))
            return true;
    }
    return false;
}

// Turns field numbers into positions from 1. A number that no physical field bears is left as it
// is.
void TDataCursor::ResetIndexFieldNumbers(TIndexDefinition& definition) {
    const auto& fields = fTable->DataFile().Fields();
    for (Integer i = 0; i < MaxIndexFields && definition.KeyFields[i] != 0; ++i)
        for (std::size_t p = 0; p < fields.size(); ++p)
            if (fields[p].FieldNumber == definition.KeyFields[i]) {
                definition.KeyFields[i] = Word(p + 1);
                // The search must end once the entry is replaced, or the new value could be
                // matched again. With fields numbered 3, 1, 2, key field 3 becomes 1 at the first
                // field; going on, it would match the second field and become 2, then the third
                // and become 3.
                break;
            }
}

void TDataCursor::ResetFieldNumbers() {
    CheckOpen();
    TIndexFile& index = fTable->IndexFile();
    // Slot 0 is the primary index and is not part of the count, hence the inclusive bound. The
    // indexes must be done before the fields below, because ResetIndexFieldNumbers looks for the
    // old numbers in the field definitions.
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        TIndexDefinition definition = index.GetIndexDefinition(slot);
        ResetIndexFieldNumbers(definition);
        index.UpdateIndexDefinition(slot, definition);
    }
    TIndexDefinition fullText = index.GetIndexDefinition(FullTextSlot);
    ResetIndexFieldNumbers(fullText);
    index.UpdateIndexDefinition(FullTextSlot, fullText);
    TDataFile& data = fTable->DataFile();
    for (Integer p = 1; p <= data.GetFieldCount(); ++p) {
        TFieldDefinition field = data.Fields()[std::size_t(p - 1)];
        field.FieldNumber = Word(p);
        data.UpdateFieldDefinitionByPos(p, field);
    }
    GetPhysicalFields();
}

// A record whose key the index being built in `slot` already holds leaves the table, as an index build or
// a restructure removes it: its key goes from every other index that holds one (the indexes being built
// hold none yet, as their duplicates are found before any key is added; in the one of `slot` the same key
// is the other record's), its words from the full-text index unless that is being built, its values are
// emptied (the slot keeps their chains) and its slot is freed.
void TDataCursor::RemoveDuplicateRecord(Byte* record, Byte slot) {
    TDataTable& table = *fTable;
    const Integer number = detail::RecordNumberOf(record);
    TKeyBuffer key;
    for (Integer other = 0; other <= GetIndexCount(); ++other) {
        if (other == slot || table.IndexFile().GetIndexDefinition(other).RebuildMark)
            continue;
        BuildRecordKey(fSlotLayouts[std::size_t(other)], record, key.data());
        auto access = Tree(Byte(other));
        // The key is looked up before it is removed, as the index may not hold this record's key.
        if (access.Tree.SearchKey(key.data(), fSlotLayouts[std::size_t(other)].KeySize))
            access.Tree.RemoveKey(key.data());
    }
    // As a delete does: the memos' words are found in the values the emptying opens.
    const bool words = !table.IndexFile().GetIndexDefinition(FullTextSlot).RebuildMark;
    if (table.HasBlobs()) {
        // The emptying works on a copy, so the caller's record buffer keeps its contents.
        std::vector<Byte> emptied(record, record + fRecordSize);
        DeleteAllBlobs(emptied.data());
        if (words)
            RemoveTextIndexes(emptied.data());
        WriteRecordBlobs(number, emptied.data(), BlobHandlesOf(emptied.data()));
    } else if (words) {
        RemoveTextIndexes(record);
    }
    table.DataFile().DecRecordCount();
    table.ReleaseRecordNumber(number, true);
}

// --- The restructure ------------------------------------------------------------------------------------

void TDataCursor::AlterTable(TTableStructure structure, const TTextIndexParams* text, bool suppressBackups,
                             bool progressWanted, bool dataLostWanted) {
    // For a remote table the whole request is handed on as given; the rounding, numbering and
    // checks below apply to local tables only.
    if (fRemote) {
        CheckNotOpen();
        return TRemoteCursor::AlterTable(*this, structure, text, suppressBackups, progressWanted, dataLostWanted);
    }
    CheckReadyForRewrite();
    TTableStructure& s = structure;
    // Sizes are rounded up to a multiple of 8: 4096 stays 4096, while 4097 becomes 4104 / 8 * 8 =
    // 4104. This comes before the comparison with the header, so that a size that rounds to the
    // present one does not cause a rewrite.
    s.IndexPageSize = (s.IndexPageSize + 7) / 8 * 8;
    s.BlobBlockSize = (s.BlobBlockSize + 7) / 8 * 8;
    // A field given without a number takes its position, and with it the values of the old field
    // of that number: an unnumbered third field carries old field 3.
    for (std::size_t i = 0; i < s.Fields.size(); ++i)
        if (s.Fields[i].FieldNumber == 0)
            s.Fields[i].FieldNumber = Word(i + 1);
    VerifyStructureInformation(s.LocaleID, s.Encrypted, s.Password, s.IndexPageSize, s.BlobBlockSize, s.Fields,
                               s.Indexes, false);
    VerifyFullTextIndex(s.Fields, s.FullTextIndex);

    OpenCursor();
    TDataDirectory* work = OpenRewriteDatabase();
    const detail::TWorkDatabase workDatabase{Session(), work, work != fDatabase};
    try {
        // The word-splitting parameters: given ones replace the table's.
        TTextIndexParams words;
        words.HasStopWords = true;
        // An empty stop word list is a valid request, so HasStopWords tells whether one was given.
        // The two character sets have no such flag: an empty set means that the table's own is
        // kept.
        words.StopWords = text && text->HasStopWords ? text->StopWords : GetTextStopWords();
        words.SpaceChars = text && text->SpaceChars.any() ? text->SpaceChars : GetTextSpaceChars();
        words.IncludeChars = text && text->IncludeChars.any() ? text->IncludeChars : GetTextIncludeChars();
        const bool wordsChanged = !SameStopWords(words.StopWords, GetTextStopWords()) ||
                                  words.SpaceChars != GetTextSpaceChars() ||
                                  words.IncludeChars != GetTextIncludeChars();
        const TDataHeader header = fTable->GetDataHeader();
        // -1 asks to keep the counter where the table has it.
        if (s.LastAutoIncValue == -1)
            s.LastAutoIncValue = header.LastAutoIncID;
        const auto& physical = fTable->DataFile().Fields();
        // An unencrypted table counts as having an empty password. The encryption, the page and
        // block sizes, the locale and the number of fields affect the stored files as a whole, so
        // a difference in one of them is enough for a rewrite.
        bool rewrite = s.Encrypted != (header.Encrypted != 0) || s.Password != (header.Encrypted ? fTable->GetPassword() : AnsiString()) ||
                       s.IndexPageSize != header.IndexPageSize || s.BlobBlockSize != header.BlobBlockSize ||
                       s.LocaleID != header.LocaleID || s.Fields.size() != physical.size();
        // Fields are compared position by position. The test of rewrite in the loop condition also
        // guards physical[k], since a differing number of fields has already set it.
        for (std::size_t k = 0; k < s.Fields.size() && !rewrite; ++k)
            rewrite = FieldDefinitionHasChanged(physical[k], s.Fields[k]);
        const TAlterWork job{*work, suppressBackups, words, wordsChanged};
        if (rewrite)
            RewriteForAlter(s, job);
        else
            RebuildForAlter(s, job);
    } catch (...) {
        CloseCursor(true);
        throw;
    }
    // Both ways close this cursor themselves before the switch, so this call may meet a closed
    // one. It is needed when a rewrite was stopped by the callback, which returns with the cursor
    // still open.
    CloseCursor();
}

namespace {

// The exception of an engine error, to be raised later.
std::exception_ptr EngineErrorOf(const std::function<void()>& raise) {
    // Throwing and catching on the spot turns the engine's own raising functions into a stored
    // exception, complete with its code and names. The result is null only if the function returns
    // normally.
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// The records change: every record is carried into a work table of the new structure, which replaces the
// table when the walk went through.
void TDataCursor::RewriteForAlter(TTableStructure s, const TAlterWork& job) {
    TDataEngine& engine = Session().Engine();
    // The new fields keep their given numbers for finding the old field each carries; the table numbers
    // them by position, and the indexes follow.
    std::vector<Word> given;
    // For new fields given with numbers 3 and 1, given becomes {3, 1} and the fields are
    // renumbered 1 and 2. Then position(3) is 1, position(1) is 2, and position(2) is 0, meaning
    // that old field 2 is dropped. An index on field 3 becomes one on field 1.
    for (std::size_t j = 0; j < s.Fields.size(); ++j) {
        given.push_back(s.Fields[j].FieldNumber);
        s.Fields[j].FieldNumber = Word(j + 1);
    }
    auto position = [&](Word number) -> Integer {
        const auto at = std::find(given.begin(), given.end(), number);
        return at == given.end() ? 0 : Integer(at - given.begin()) + 1;
    };
    auto renumber = [&](TIndexDefinition& index) {
        // The record ID and record hash numbers stand for no position in the field list and must
        // pass through unchanged.
        for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i)
            if (index.KeyFields[i] != RecordIDFieldNumber && index.KeyFields[i] != RecordHashFieldNumber)
                index.KeyFields[i] = Word(position(index.KeyFields[i]));
    };
    for (TIndexDefinition& index : s.Indexes)
        renumber(index);
    renumber(s.FullTextIndex);

    const AnsiString workName = TableFileRoot(job.Work.GetTempDataTableName(), engine.TableDataExtension);
    // The password goes into the session for the duration of the work, and is taken out again on
    // each way out only if it was added here; one the user had entered before stays.
    const bool addedPassword = s.Encrypted && !Session().CheckForPassword(s.Password);
    if (addedPassword)
        Session().AddPassword(s.Password);
    TLossState loss;
    const Integer requestedAutoInc = s.LastAutoIncValue;
    // The work table may not exist yet when the creation itself fails, hence the check before
    // deleting.
    auto dropWork = [&] {
        if (job.Work.DataTableExists(workName, false, false))
            job.Work.DeleteDataTable(workName);
        if (addedPassword)
            Session().DeletePassword(s.Password);
    };
    try {
        // The work cursor lives inside the try block, so it is destroyed before the handler below
        // deletes its table.
        detail::TWorkCursor target(job.Work);
        target->SetTableName(workName);
        // Errors met while filling the work table name the user's table, not the temporary one.
        target->SetErrorTableName(TableName());
        target->Exclusive = true;
        target->CreateTable(s, true, false, &job.Words);
        target->OpenCursor();
        target->KeepRecordIDs = true;
        target->NoTriggers = true;
        target->SetIndexPos(PhysicalOrder);
        TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
        const auto& oldFields = fTable->DataFile().Fields();
        const Integer slots = fTable->DataFile().GetPhysicalRecords();
        std::vector<Byte> record, copy(std::size_t(target->RecordSize()), 0), value;
        // The walk goes by physical slots, free ones included, so progress is measured against
        // slots and not against the record count.
        for (Integer n = 1; n <= slots && loss.Continue; ++n) {
            ReadTableRecord(n, record);
            if (record[0] != RecordFree) {
                // The copy is reset for each record. A new field that no old field is carried to
                // is not put below and keeps what InitRecord gives it.
                target->InitRecord(copy.data());
                for (std::size_t p = 0; p < oldFields.size() && loss.Continue; ++p) {
                    const TFieldDefinition& field = oldFields[p];
                    const Integer to = position(field.FieldNumber);
                    // The loss is reported before the value is looked at, so a dropped field is
                    // reported for each record, even where it holds nothing, until the callback
                    // asks to stop being asked.
                    if (to == 0) {
                        DataLost(loss, kLossFieldDeletion, field.Name(), nullptr);
                        continue;
                    }
                    const TFieldDefinition& into = target->GetFieldDefinitionByPos(to);
                    const Integer from = Integer(p) + 1;
                    // ConvertExpression works in place, so the buffer must hold the value in its
                    // old and its new form, each with one byte to spare. From size 20 to size 5000
                    // it has max(4097, 21, 5001) = 5001 bytes.
                    value.assign(std::max<std::size_t>({4097, std::size_t(field.DataSize) + 1, std::size_t(into.DataSize) + 1}), 0);
                    // A field without a value is put as having none, which bypasses the conversion
                    // and replaces anything InitRecord may have set.
                    if (!GetField(from, record.data(), value.data())) {
                        target->PutField(to, copy.data(), nullptr, true);
                        continue;
                    }
                    if (field.DataType == ntBlob) {
                        if (into.DataType != ntBlob) {
                            DataLost(loss, kLossFieldConversion, field.Name(),
                                     EngineErrorOf([&] { RaiseError(VANTOR_INVALIDFLDTYPE, field.Name()); }));
                            continue;
                        }
                        const Integer size = OpenBlob(from, record.data(), BlobOpenRead, true, true);
                        // The buffer is resized to the blob's length, which may exceed the
                        // field-based size; the next field's assign brings it back.
                        value.resize(std::size_t(size));
                        GetBlob(from, record.data(), 0, value.data(), size, true);
                        if (size > 0) {
                            target->OpenBlob(to, copy.data(), BlobOpenReadWrite, false, true);
                            target->PutBlob(to, copy.data(), 0, value.data(), size);
                        }
                        continue;
                    }
                    // After a failed conversion that the callback accepts, the target field is
                    // left as InitRecord made it and the rest of the record is still carried.
                    if (ConvertExpression(field.DataType, field.DataSize, field.DataDecimals, into.DataType,
                                          into.DataSize, into.DataDecimals, value.data()))
                        target->PutField(to, copy.data(), value.data(), true);
                    else
                        DataLost(loss, kLossFieldConversion, field.Name(),
                                 EngineErrorOf([&] { RaiseError(VANTOR_INVALIDFLDTYPE, field.Name()); }));
                }
                if (loss.Continue) {
                    // The ID must be in the copy before the append, which with KeepRecordIDs set
                    // keeps it instead of giving a new one.
                    detail::SetRecordIDOf(copy.data(), detail::RecordIDOf(record.data()));
                    try {
                        target->AppendRecord(copy.data(), false, true, false, false, false);
                    } catch (const EVANTOREngineError& e) {
                        // The blobs opened for the rejected record are released before the loss is
                        // reported. If the callback goes on, the record is simply absent from the
                        // work table.
                        target->FreeAllBlobs(false);
                        const Word code = e.ErrorCode();
                        // The error code picks the cause and the name reported: the index for a
                        // duplicate key, the field for a minimum, maximum or required check.
                        // Exceptions of other classes are not losses and end the restructure
                        // through the outer handler.
                        if (code == VANTOR_KEYVIOL)
                            DataLost(loss, kLossKeyViolation, e.ErrorIndexName(), std::current_exception());
                        else if (code == VANTOR_MINVALERR || code == VANTOR_MAXVALERR || code == VANTOR_REQDERR)
                            DataLost(loss, kLossValidityCheck, e.ErrorFieldName(), std::current_exception());
                        else
                            DataLost(loss, kLossUnknown, "", std::current_exception());
                    }
                }
                // Both cursors opened blobs for this record, and both must let them go before
                // their buffers take the next one.
                target->FreeAllBlobs(false);
                FreeAllBlobs(false);
            }
            progress.Done(n, slots);
        }
        if (loss.Continue) {
            progress.Finish();
            TDataFile& file = target->Table()->DataFile();
            // The requested counter is applied after the copying and can only raise the value: a
            // request of 10 with the counter at 25 leaves 25, so that numbers already in the
            // records are not given again.
            if (file.GetLastAutoIncID() < requestedAutoInc)
                file.SetLastAutoIncID(requestedAutoInc);
            // The highest old record ID may belong to a deleted record, which the copying did not
            // meet, so the counter is carried over explicitly.
            file.SetLastRecordID(fTable->DataFile().GetLastRecordID());
            target->FlushBuffers(true, false, true, false, false);
        }
        target->CloseCursor(!loss.Continue);
    } catch (...) {
        dropWork();
        throw;
    }
    if (!loss.Continue) {
        dropWork();
        if (loss.Cause)
            std::rethrow_exception(loss.Cause);
        return;
    }
    // The table's files are about to be replaced, so this cursor must let go of them first.
    CloseCursor();
    const AnsiString backups[3] = {engine.TableDataBackupExtension, engine.TableIndexBackupExtension,
                                   engine.TableBlobBackupExtension};
    const AnsiString none[3];
    try {
        fDatabase->SwitchDataTable(TableName(), job.Work, workName,
                                   job.SuppressBackups || fDatabase->GetInMemory() ? none : backups);
    } catch (...) {
        if (addedPassword)
            Session().DeletePassword(s.Password);
        throw;
    }
    if (addedPassword)
        Session().DeletePassword(s.Password);
}

// The records stay: a copy of the table's files takes the changed indexes, built from the records, and the
// new definitions and header, and replaces the table (the old index file is kept under its backup name).
void TDataCursor::RebuildForAlter(const TTableStructure& s, const TAlterWork& job) {
    TDataEngine& engine = Session().Engine();
    const bool memory = fDatabase->GetInMemory();
    // Unlike the rewrite, the copy is made in the table's own database, not in job.Work.
    const AnsiString workName = TableFileRoot(fDatabase->GetTempDataTableName(), engine.TableDataExtension);
    const AnsiString extensions[3] = {engine.TableDataExtension, engine.TableIndexExtension, engine.TableBlobExtension};
    auto dropWork = [&] {
        // Each file is checked by itself: the copying may have failed part of the way, and a table
        // without blobs has no third file.
        for (const AnsiString& extension : extensions)
            if (engine.FileExists(fDatabase->Path() + workName + extension, memory))
                engine.DeleteFile(fDatabase->Path() + workName + extension, memory);
    };
    TLossState loss;
    try {
        // The copies are taken from the files, so buffered changes have to be written out first.
        fTable->FlushBuffers(false, false, false, false);
        fTable->DataFile().CopyToFile(fDatabase->Path() + workName + extensions[0], 0, {});
        fTable->IndexFile().CopyToFile(fDatabase->Path() + workName + extensions[1], 0, {});
        if (fTable->HasBlobs())
            fTable->BlobFile().CopyToFile(fDatabase->Path() + workName + extensions[2], 0, {});
        const auto progress = fProgress;
        const auto dataLost = fDataLost;
        CloseCursor();
        detail::TWorkCursor work(*fDatabase);
        work->SetTableName(workName);
        work->SetErrorTableName(TableName());
        work->Exclusive = true;
        work->OpenCursor();
        work->NoTriggers = true;
        // The work cursor reports to this cursor's callbacks.
        work->fProgress = progress;
        work->fDataLost = dataLost;
        // Called on the work cursor, so that fTable inside it is the copy and the user's table is
        // not touched. It must run before the field definitions are replaced, as it compares the
        // new indexes against the old ones.
        work->RebuildIndexesForAlter(s, job, loss);
        if (loss.Continue) {
            TDataFile& data = work->fTable->DataFile();
            for (std::size_t p = 0; p < s.Fields.size(); ++p)
                data.UpdateFieldDefinitionByPos(Integer(p) + 1, s.Fields[p]);
            TIndexFile& index = work->fTable->IndexFile();
            // All slots are written, rebuilt or not, because differences such as a new name are
            // not seen by IndexDefinitionHasChanged. The marks are cleared only here, once each
            // marked index is complete.
            for (std::size_t slot = 0; slot < s.Indexes.size(); ++slot) {
                TIndexDefinition definition = s.Indexes[slot];
                // An empty primary definition stands for the automatic one. RebuildIndexesForAlter
                // makes the same substitution, and the two must agree or the stored definition
                // would not describe the keys built.
                if (slot == 0 && definition.KeyFields[0] == 0)
                    definition = MakeAutoPrimaryIndex();
                index.UpdateIndexDefinition(Integer(slot), definition);
                index.SetRebuildMark(Integer(slot), 0);
            }
            index.UpdateIndexDefinition(FullTextSlot, s.FullTextIndex);
            index.SetRebuildMark(FullTextSlot, 0);
            const TMD5Digest check = s.Encrypted ? TDataTable::GetDigestForPassword(s.Password) : TMD5Digest{};
            data.UpdateHeader(s.LocaleID, s.UserMajorVersion, s.UserMinorVersion, s.Encrypted, check, s.Description,
                              s.IndexPageSize, s.BlobBlockSize, s.LastAutoIncValue);
            work->fTable->FlushBuffers(false, true, true, true);
        }
        work->CloseCursor(!loss.Continue);
    } catch (...) {
        dropWork();
        throw;
    }
    if (!loss.Continue) {
        dropWork();
        if (loss.Cause)
            std::rethrow_exception(loss.Cause);
        return;
    }
    const AnsiString keep[3] = {"", job.SuppressBackups || memory ? AnsiString() : engine.TableIndexBackupExtension, ""};
    fDatabase->SwitchDataTable(TableName(), *fDatabase, workName, keep);
}

// On the work copy: slots to go are removed, changed and added ones marked and emptied, then built from
// the records; a duplicate in a unique index being built is a loss that removes the record or stops.
void TDataCursor::RebuildIndexesForAlter(const TTableStructure& s, const TAlterWork& job, TLossState& loss) {
    TIndexFile& index = fTable->IndexFile();
    const Integer current = index.GetIndexCount();
    // The list includes the primary index, so three definitions give a highest slot of 2. With
    // slots up to 4 present, 4 and then 3 are deleted; with only slot 1 present, slot 2 is added.
    const Integer wanted = Integer(s.Indexes.size()) - 1;
    for (Integer slot = current; slot > wanted; --slot)
        DeleteIndexByPos(Byte(slot), false, false);
    for (Integer slot = wanted; slot > current; --slot) {
        index.SetIndexDefinition(slot, s.Indexes[std::size_t(slot)]);
        index.SetRebuildMark(slot, 1);
    }
    index.SetIndexCount(wanted);
    bool any = wanted > current;
    for (Integer slot = 0; slot <= std::min(current, wanted); ++slot) {
        TIndexDefinition definition = s.Indexes[std::size_t(slot)];
        if (slot == 0 && definition.KeyFields[0] == 0)
            definition = MakeAutoPrimaryIndex();
        if (!IndexDefinitionHasChanged(index.GetIndexDefinition(slot), definition, s.Fields))
            continue;
        // The pages are freed before the slot gets its new definition, so the index starts empty.
        // The mark then puts the slot on the list to build and tells RemoveDuplicateRecord to pass
        // it over.
        Tree(Byte(slot)).Tree.FreeAllPages();
        index.SetIndexDefinition(slot, definition);
        index.SetRebuildMark(slot, 1);
        any = true;
    }
    // Changed stop words or characters alter which words the records yield, so the full-text index
    // is rebuilt even if its own definition is the same.
    if (job.WordsChanged || IndexDefinitionHasChanged(index.GetIndexDefinition(FullTextSlot), s.FullTextIndex, s.Fields)) {
        Tree(FullTextSlot).Tree.FreeAllPages();
        index.SetIndexDefinition(FullTextSlot, s.FullTextIndex);
        index.SetRebuildMark(FullTextSlot, 1);
        any = true;
    }
    // The new parameters must be in force before CreateTextIndexes splits the first record below.
    // They are written at once, so the modified flag is cleared.
    if (job.WordsChanged) {
        SetTextIndexParams(&job.Words.StopWords, job.Words.SpaceChars, job.Words.IncludeChars);
        WriteTextIndexParams();
        fTextParamsModified = false;
    }
    // The key building below reads fSlotLayouts, which still describes the old definitions until
    // this call.
    RefreshLayouts();
    if (!any)
        return;
    std::vector<Byte> slots;
    for (Integer slot = 0; slot <= wanted; ++slot)
        if (index.GetIndexDefinition(slot).RebuildMark)
            slots.push_back(Byte(slot));
    const bool fullText = index.GetIndexDefinition(FullTextSlot).RebuildMark != 0;
    TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
    const Integer physical = fTable->DataFile().GetPhysicalRecords();
    std::vector<Byte> record;
    TKeyBuffer key;
    for (Integer n = 1; n <= physical && loss.Continue; ++n) {
        ReadTableRecord(n, record);
        if (record[0] != RecordFree) {
            try {
                // The unique indexes are all checked before a key is added to any. With slots 1
                // and 3 being built, a duplicate in 3 is thus found while 1 does not yet hold a
                // key of this record, and nothing has to be undone.
                for (Byte slot : slots) {
                    const TKeyLayout& layout = fSlotLayouts[slot];
                    if (!layout.Unique)
                        continue;
                    BuildRecordKey(layout, record.data(), key.data());
                    // The index holds the keys of the slots walked so far, so the first record
                    // wins: if records 4 and 9 share a key, 4 stays and 9 is the duplicate.
                    if (Tree(slot).Tree.SearchKey(key.data(), layout.KeySize)) {
                        const AnsiString name = slot == 0 ? AnsiString("Primary") : index.GetIndexDefinition(slot).Name();
                        const std::exception_ptr duplicate =
                            EngineErrorOf([&] { RaiseKeyViolationError(index.GetIndexDefinition(slot)); });
                        DataLost(loss, kLossKeyViolation, name, duplicate);
                        if (loss.Continue)
                            RemoveDuplicateRecord(record.data(), slot);
                        // Thrown to leave both loops at once; the empty handler below catches it
                        // and the walk goes on to the next record, or ends if the loss was not
                        // accepted.
                        throw TRestartRead{}; // the record is done with
                    }
                }
                // Reached only by records without a duplicate in the indexes being built. The key
                // is added together with the slot number n, which leads back to the record.
                for (Byte slot : slots) {
                    BuildRecordKey(fSlotLayouts[slot], record.data(), key.data());
                    Tree(slot).Tree.AddKey(key.data(), n);
                }
                if (fullText)
                    CreateTextIndexes(record.data());
            } catch (const TRestartRead&) {
            } catch (const EVANTOREngineError&) {
                DataLost(loss, kLossUnknown, "", std::current_exception());
            } catch (...) {
                DataLost(loss, kLossUnknown, "", std::current_exception(), true);
            }
        }
        progress.Done(n, physical);
    }
    if (loss.Continue)
        progress.Finish();
}
