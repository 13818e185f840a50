#include "data/netrec_copy.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "platform/rtl/threads.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"

namespace {

// How often a row that cannot be written to a copy file is tried, and the pause between tries: a full
// disk or a read-only folder does not heal by itself.
constexpr int kWriteTries = 3;
constexpr DWord kWritePauseMs = 200;

void Pause(DWord ms) {
    if (DmPause)
        DmPause(ms);
    else
        Sleep(ms);
}

AnsiString WithoutTrailingSeparator(const AnsiString& folder) {
    AnsiString f = folder;
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    return f;
}

bool InEditState(TDataSet* dataSet) {
    return dataSet->State() == dsEdit || dataSet->State() == dsInsert;
}

// A number as records carry it: "." as the decimal separator; "," read too, as records written under a
// comma setting carry it.
std::optional<double> ReadNumber(const AnsiString& text) {
    // Made once: a restore reads a number for every money and duration value of every row.
    static const TFormatSettings settings = [] {
        TFormatSettings made = TFormatSettings::EnglishGB();
        made.DecimalSeparator = '.';
        return made;
    }();
    AnsiString t = Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    double value = 0;
    if (!TryStrToFloat(t, value, settings)) return std::nullopt;
    return value;
}

std::optional<Int64> ReadWhole(const AnsiString& text) {
    Int64 value = 0;
    if (!TryStrToInt64(Trim(text), value)) return std::nullopt;
    return value;
}

// "YYYY-MM-DD".
std::optional<TDateTime> ReadDate(const AnsiString& text) {
    const AnsiString t = Trim(text);
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    Integer y = 0, m = 0, d = 0;
    TDateTime value = 0;
    if (!TryStrToInt(t.substr(0, 4), y) || !TryStrToInt(t.substr(5, 2), m) || !TryStrToInt(t.substr(8, 2), d) ||
        !TryEncodeDate(Word(y), Word(m), Word(d), value))
        return std::nullopt;
    return value;
}

// The copy file being written: opened once for its rows (opening it for every row made a copy of a large
// table crawl), its lines handed to the system a block at a time rather than one call per row, forced to
// disk once it is complete, closed when the next file begins or the copy ends.
//
// Before each block goes out, and when the file is closed, the open file is asked whether it still has a
// name: a file removed or replaced under the copy took the lines already written with it, so the copy is
// no longer whole and every later write fails, whatever now carries the name. Asking once a block rather
// than once a row keeps a system call off every row of a large table. A block the system takes only in
// part keeps its remainder, so that the next try goes on where the last one stopped and no line is lost
// or written twice.
class TCopyFileWriter {
public:
    ~TCopyFileWriter() { Abandon(); }
    // Appends one row's line to the file, opening it first. False when the file cannot be opened or a
    // full block cannot be handed on; the line is then not taken, so that the row can be tried again.
    bool Append(const AnsiString& fileName, const AnsiString& line) {
        if (fileName != fName) {
            if (!Close(true)) return false;
            fHandle = FileExists(fileName) ? FileOpen(fileName, fmOpenWrite | fmShareExclusive) : FileCreate(fileName);
            if (fHandle == INVALID_HANDLE_VALUE || FileSeek(fHandle, 0, 2) < 0) {
                Abandon();
                LastJixError = "Cannot open file: " + fileName;
                return false;
            }
            fName = fileName;
        }
        if (fPending.size() >= kBlockBytes && !WritePending()) return false;
        fPending += line;
        fPending += "\r\n";
        return true;
    }
    // Hands what is pending to the system, forces it to disk when asked, and closes the file. False, with
    // the file kept open and its lines pending for another try, when the lines cannot all be written or
    // the file no longer has its name.
    bool Close(bool flush) {
        if (fHandle == INVALID_HANDLE_VALUE) return true;
        if (!WritePending()) return false;
        if (flush) FileFlush(fHandle);
        Abandon();
        return true;
    }
    // Closes the file without writing what is pending.
    void Abandon() {
        if (fHandle != INVALID_HANDLE_VALUE) FileClose(fHandle);
        fHandle = INVALID_HANDLE_VALUE;
        fPending.clear();
        fName.clear();
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    bool WritePending() {
        if (FileIsUnlinked(fHandle)) {
            LastJixError = "Cannot write file: " + fName + " - removed during the copy";
            return false;
        }
        while (!fPending.empty()) {
            const Integer done = FileWrite(fHandle, fPending.data(), Cardinal(fPending.size()));
            if (done <= 0) {
                LastJixError = "Cannot write file: " + fName;
                return false;
            }
            fPending.erase(0, std::size_t(done));
        }
        return true;
    }
    THandle fHandle = INVALID_HANDLE_VALUE;
    AnsiString fName;
    AnsiString fPending; // lines appended since the last write
};

char TableLetterOf(TKernelTable* table) {
    auto* base = dynamic_cast<TTableBase*>(table);
    return base ? base->KeyPrefix() : '?';
}

} // namespace

// ---------------------------------------------------------------------------------------------- reports

void TCopyTable::Error(const AnsiString& code, const AnsiString& text) {
    ++ErrorCount;
    if (OnError) OnError(this, FmtECode(code, text));
}

void TCopyTable::Warning(const AnsiString& code, const AnsiString& text) {
    ++WarningCount;
    if (OnWarning) OnWarning(this, FmtWCode(code, text));
}

AnsiString TCopyTable::CopyFileName(const AnsiString& destination, const AnsiString& tableName, int rowsBefore,
                                    const AnsiString& extension) {
    return Format("%s/%s/%s%s", {WithoutTrailingSeparator(destination), tableName,
                                   Format("%.10d", {rowsBefore + CopyRowsPerFile}), extension});
}

// ---------------------------------------------------------------------------------------------- copies

int TCopyTable::TakeSnapshot(TKernelTable* table, const AnsiString& destination, bool audit) {
    TDataSet* dataSet = table ? table->DataSet() : nullptr;
    if (!dataSet) return 0;
    const AnsiString extension = audit ? ".audit" : ".snap";
    const int rows = dataSet->RecordCount();
    AnsiString fileName = CopyFileName(destination, table->TableName(), 0, extension);
    if (!ForceDirectory(ExtractPath(fileName))) {
        Error("NR-101", "Unable to create directory");
        return 0;
    }
    std::unique_ptr<TSnapshot> own;
    TSnapshot* writer = table->Snapshot();
    if (!writer) {
        own = std::make_unique<TSnapshot>(dataSet, TableLetterOf(table));
        writer = own.get();
    }
    using TFmtSnapFunc = AnsiString (TSnapshot::*)(char);
    const TFmtSnapFunc format = audit ? static_cast<TFmtSnapFunc>(&TSnapshot::FmtAudiRecord)
                                      : static_cast<TFmtSnapFunc>(&TSnapshot::FmtSnapRecord);
    const int totalFiles = rows / CopyRowsPerFile + 1;
    int fileIndex = 1;
    if (BeforeFile) BeforeFile(this, ExtractFile(fileName), fileIndex, totalFiles);
    if (OnFileProgressMax) OnFileProgressMax(this, rows);
    ProcessMessages();
    int written = 0;
    int fileStart = 0; // rows written before the current file
    int failures = 0;
    bool fileLost = false;
    TCopyFileWriter file;
    // Ends the current file, tried again a few times like a row. A file that cannot be finished is not
    // whole: its rows do not count as written and the run ends with NR-102.
    auto finishFile = [&]() {
        for (int tries = 1;; ++tries) {
            if (file.Close(true)) return true;
            if (tries >= kWriteTries) break;
            Pause(kWritePauseMs);
        }
        file.Abandon();
        Error("NR-102", LastJixError);
        written = fileStart;
        fileLost = true;
        return false;
    };
    dataSet->DisableControls();
    try {
        dataSet->First();
        while (!dataSet->Eof()) {
            ProcessMessages();
            if (Cancel) break;
            AnsiString failure, code;
            try {
                if (file.Append(fileName, (writer->*format)('A'))) {
                    failures = 0;
                    if (OnFileProgress) OnFileProgress(this, rows, written + 1);
                    dataSet->Next();
                    ++written;
                    if (written % CopyRowsPerFile == 0) {
                        if (!finishFile()) break;
                        if (AfterFile) AfterFile(this, ExtractFile(fileName), fileIndex, totalFiles);
                        fileStart = written;
                        fileName = CopyFileName(destination, table->TableName(), written, extension);
                        ++fileIndex;
                        if (BeforeFile) BeforeFile(this, ExtractFile(fileName), fileIndex, totalFiles);
                    }
                    continue;
                }
                code = "NR-102";
                failure = LastJixError;
            } catch (const std::exception& e) {
                code = "NR-103";
                failure = e.what();
            }
            // The same row is tried again a few times; then the run fails rather than loop for ever. A
            // file that does not take its lines is left unfinished, its rows not counted.
            if (++failures >= kWriteTries) {
                Error(code, failure);
                if (code == "NR-102") {
                    file.Abandon();
                    written = fileStart;
                    fileLost = true;
                }
                break;
            }
            Pause(kWritePauseMs);
        }
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    if (!fileLost) finishFile();
    if (AfterFile) AfterFile(this, ExtractFile(fileName), fileIndex, totalFiles);
    return written;
}

int TCopyTable::RestoreSnapshot(TKernelTable* table, const AnsiString& source) {
    return Restore(table, source, ".snap");
}

int TCopyTable::RestoreAudit(TKernelTable* table, const AnsiString& source) {
    return Restore(table, source, ".audit");
}

int TCopyTable::Restore(TKernelTable* table, const AnsiString& source, const AnsiString& extension) {
    if (!table || !table->DataSet()) return 0;
    const AnsiString folder = WithoutTrailingSeparator(source) + "/" + table->TableName();
    if (!DirectoryExists(folder)) {
        Warning("NR-110", folder + " - was not created yet");
        return 0;
    }
    const std::vector<AnsiString> files = ListFolder(folder, "*" + extension);
    if (files.empty()) Warning("NR-112", folder + " - has no records");
    int lines = 0;
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            ProcessMessages();
            if (Cancel) break;
            const int index = int(i) + 1;
            if (BeforeFile) BeforeFile(this, files[i], index, int(files.size()));
            lines += RestoreFile(table, folder + "/" + files[i], extension == ".snap");
            if (AfterFile) AfterFile(this, files[i], index, int(files.size()));
        }
    } catch (const std::exception& e) {
        Error("NR-111", e.what());
    }
    return lines;
}

int TCopyTable::RestoreFile(TKernelTable* table, const AnsiString& fileName, bool snapshot) {
    if (!FileExists(fileName)) {
        Error("NR-123", Format("File '%s' not found", {fileName}));
        return 0;
    }
    AnsiString text;
    if (!LoadFromFileEx(fileName, text)) {
        Error("NR-122", LastJixError);
        return 0;
    }
    // The file's lines, as a string list would take them apart (a line ends at CR LF, a lone CR or a
    // lone LF), kept as places in the text: each line is copied once, when its turn comes.
    struct TLine {
        std::size_t Start, Length;
    };
    std::vector<TLine> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.push_back({at, end - at});
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    const int count = int(lines.size());
    if (OnFileProgressMax) OnFileProgressMax(this, count);
    ProcessMessages();
    // One record and one line buffer for all the rows; reading a record clears what the last one left.
    TNetRecord record;
    AnsiString line;
    TFieldSlots slots;
    // A snapshot only adds rows: unless the owner posts them itself, they are filled one after another
    // on the dataset's new record and written a batch at a time, not posted one by one. The batch still
    // kept is written when the file ends, whichever way it ends.
    struct TKeeping {
        TCopyTable& Copy;
        ~TKeeping() {
            if (!Copy.fKeeper) return;
            TVANTORDataSet* keeper = Copy.fKeeper;
            Copy.fKeeper = nullptr;
            try {
                keeper->EndAppendRows();
            } catch (const std::exception& e) {
                Copy.Error("NR-268", e.what());
            }
        }
    } keeping{*this};
    if (snapshot && !OnNetPost && table->DataSet()) {
        table->DataSet()->BeginAppendRows();
        fKeeper = table->DataSet();
    }
    for (int i = 0; i < count; ++i) {
        ProcessMessages();
        if (Cancel) break;
        if (lines[std::size_t(i)].Length != 0) {
            line.assign(text, lines[std::size_t(i)].Start, lines[std::size_t(i)].Length);
            if (!record.ReadNetString(line)) {
                Error("NR-121", record.FormatNetError(table->TableName()));
            } else {
                // Reading the body took the record's SID from these values, but for a lesson package.
                const AnsiString key =
                    record.NetType == Netrec::ntLesson ? record.Values->Values("SID") : record.SID;
                RestoreRecord(table, record, record.Values, key, snapshot, AnsiString(), &slots);
            }
        }
        if (OnFileProgress) OnFileProgress(this, count, i + 1);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------- one record

int TCopyTable::FindRow(TKernelTable* table, const TNetRecord& record, const TFldVal* values,
                        const AnsiString& key) {
    TDataSet* dataSet = table->DataSet();
    try {
        auto locate = [&](const char* field, const AnsiString& value) {
            if (!dataSet->FindField(field) || value.empty()) return false;
            Integer number = 0;
            if (TryStrToInt(value, number) && dataSet->FindField(field)->DataType() != ftString)
                return dataSet->Locate(field, Variant(number), TLocateOptions{});
            return dataSet->Locate(field, Variant(value), TLocateOptions{});
        };
        if (record.TableLetter == 'T') {
            if (locate("OvuID", values->Values("OvuID"))) return 1;
            if (record.Kind >= 3 && locate("OdiID", values->Values("OdiID"))) {
                if (record.Kind == 4) {
                    Warning("NR-270", "Instructor ID had been changed");
                    Warning("NR-271", "Please replicate your database");
                }
                return 1;
            }
            return 0;
        }
        if (!key.empty() && key[0] == 'T' && dataSet->FindField("OvuID"))
            return locate("OvuID", values->Values("OvuID")) ? 1 : 0;
        return locate("SID", key) ? 1 : 0;
    } catch (const std::exception& e) {
        Error("NR-272", e.what());
        return -1;
    }
}

bool TCopyTable::RestoreRecord(TKernelTable* table, const TNetRecord& record, const TFldVal* values, bool snapshot,
                               const AnsiString& excluded) {
    return RestoreRecord(table, record, values, values ? values->Values("SID") : AnsiString(), snapshot, excluded,
                         nullptr);
}

bool TCopyTable::RestoreRecord(TKernelTable* table, const TNetRecord& record, const TFldVal* values,
                               const AnsiString& key, bool snapshot, const AnsiString& excluded, TFieldSlots* slots) {
    if (!table || !table->DataSet() || !values) return false;
    if (record.Kind == 4 && record.NetType != Netrec::ntTable && record.NetType != Netrec::ntLesson) {
        Error("NR-300", "Wrong update type");
        return false;
    }
    if (key.empty()) {
        Error("NR-301", "Invalid record SID");
        return false;
    }
    TDataSet* dataSet = table->DataSet();
    if (record.Command == 'D') {
        for (int attempt = 0; attempt < 10; ++attempt) {
            dataSet->Refresh();
            const int found = snapshot ? 0 : FindRow(table, record, values, key);
            if (found == 0) return true;
            if (found < 0) return false;
            try {
                dataSet->Delete();
                return true;
            } catch (const std::exception& e) {
                Error("NR-302", e.what());
                Pause(100);
            }
        }
        return false;
    }
    const int found = snapshot ? 0 : FindRow(table, record, values, key);
    if (found < 0) return false;
    // The keeper stands on a new blank record already.
    if (found == 0 && !fKeeper) {
        try {
            dataSet->Append();
        } catch (const std::exception& e) {
            Error("NR-200", e.what());
            return false;
        }
    }
    return FillRow(table, key, values, excluded, slots);
}

bool TCopyTable::PutInEdit(TKernelTable* table, const AnsiString& key) {
    if (InEditState(table->DataSet())) return true;
    bool success = false;
    if (OnNetEdit)
        OnNetEdit(table, key, success);
    else
        success = table->Edit(true);
    if (!success) Error("NR-211", LastJixError);
    return success;
}

bool TCopyTable::FillRow(TKernelTable* table, const AnsiString& key, const TFldVal* values,
                         const AnsiString& excluded, TFieldSlots* slots) {
    TDataSet* dataSet = table->DataSet();
    TStringList skip;
    for (std::size_t start = 0; start <= excluded.size();) {
        const std::size_t at = std::min(excluded.find(';', start), excluded.size());
        if (at > start) skip.Add(excluded.substr(start, at - start));
        start = at + 1;
    }
    auto badValue = [&](const AnsiString& name, const AnsiString& value) {
        Error("NR-210", Format("Rec SID: %s - Field Name: %s - Value: %s", {key, name, value}));
    };
    // The field of a value's name: the one remembered for this place in the list when the name is the
    // same, else searched and remembered.
    TFieldSlot found;
    auto slotOf = [&](int index, const AnsiString& name) -> const TFieldSlot& {
        if (slots && std::size_t(index) < slots->size() && (*slots)[std::size_t(index)].Name == name)
            return (*slots)[std::size_t(index)];
        found = TFieldSlot{name, dataSet->FindField(name)};
        if (found.Field) {
            found.Whole = dynamic_cast<TIntegerField*>(found.Field);
            found.Fraction = dynamic_cast<TFloatField*>(found.Field);
            found.FlagBits = SameText(name, "Flags");
        }
        if (!slots) return found;
        if (slots->size() <= std::size_t(index)) slots->resize(std::size_t(index) + 1);
        return (*slots)[std::size_t(index)] = found;
    };
    for (int i = 0; i < values->Count(); ++i) {
        // "name=value": the name up to the first "=", the value after it.
        const AnsiString line = values->Strings(i);
        const std::size_t equals = line.find(values->NameValueSeparator());
        if (equals == AnsiString::npos || equals == 0) continue;
        const AnsiString name = line.substr(0, equals);
        bool listed = false;
        for (int s = 0; s < skip.Count() && !listed; ++s) listed = skip[s] == name;
        if (listed) continue;
        const TFieldSlot& slot = slotOf(i, name);
        TField* field = slot.Field;
        if (!field) continue;
        const AnsiString value = line.substr(equals + 1);
        try {
            // An empty value clears the field; a value that does not convert is reported and the field
            // skipped; a changed value is written. False only when the row cannot be put in edit state.
            auto apply = [&](auto parsed, auto same, auto set) {
                if (value.empty()) {
                    if (field->IsNull()) return true;
                    if (!PutInEdit(table, key)) return false;
                    field->Clear();
                    return true;
                }
                if (!parsed) {
                    badValue(name, value);
                    return true;
                }
                if (!field->IsNull() && same(*parsed)) return true;
                if (!PutInEdit(table, key)) return false;
                set(*parsed);
                return true;
            };
            bool ok = true;
            switch (field->DataType()) {
            case ftString:
            case ftFixedChar:
            case ftWideString:
            case ftMemo:
            case ftFmtMemo: {
                if (value == field->AsString()) break;
                if (!PutInEdit(table, key)) return false;
                if (value.empty())
                    field->Clear();
                else
                    field->SetAsString(value);
                const bool isString = field->DataType() != ftMemo && field->DataType() != ftFmtMemo;
                if (isString && field->Size() > 0 && int(value.size()) > field->Size())
                    Warning("NR-261", Format("String data of field '%s' is truncated. Field size: %d - needed %d",
                                             {name, field->Size(), int(value.size())}));
                break;
            }
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftLargeint: {
                if (slot.FlagBits) break;
                std::optional<Int64> number = ReadWhole(value);
                if (TIntegerField* numeric = slot.Whole;
                    number && numeric && numeric->MinValue() < numeric->MaxValue())
                    number = std::clamp(*number, numeric->MinValue(), numeric->MaxValue());
                ok = apply(number, [&](Int64 n) { return field->AsLargeInt() == n; },
                           [&](Int64 n) { field->SetAsLargeInt(n); });
                break;
            }
            case ftBoolean:
                ok = apply(ReadWhole(value), [&](Int64 n) { return field->AsBoolean() == (n != 0); },
                           [&](Int64 n) { field->SetAsBoolean(n != 0); });
                break;
            case ftFloat:
            case ftTime:
            case ftCurrency: {
                std::optional<double> number = ReadNumber(value);
                TFloatField* numeric = slot.Fraction;
                if (number && numeric && numeric->MinValue() < numeric->MaxValue())
                    number = std::clamp(*number, numeric->MinValue(), numeric->MaxValue());
                else if (number && field->DataType() == ftCurrency)
                    number = std::clamp(*number, -922337203685477.0, 922337203685477.0);
                if (field->DataType() == ftCurrency)
                    ok = apply(number, [&](double n) { return field->AsCurrency() == Currency::FromDouble(n); },
                               [&](double n) { field->SetAsCurrency(Currency::FromDouble(n)); });
                else
                    ok = apply(number, [&](double n) { return field->AsFloat() == n; },
                               [&](double n) { field->SetAsFloat(n); });
                break;
            }
            case ftDate:
            case ftDateTime:
            case ftTimeStamp:
                ok = apply(ReadDate(value), [&](TDateTime d) { return field->AsDateTime() == d; },
                           [&](TDateTime d) { field->SetAsDateTime(d); });
                break;
            default:
                break;
            }
            if (!ok) return false;
        } catch (const std::exception& e) {
            Error("NR-267", e.what());
        }
    }
    if (fKeeper) return KeepRow();
    bool success = true;
    if (InEditState(dataSet)) {
        if (OnNetPost)
            OnNetPost(table, key, success);
        else
            success = table->Post(true);
    }
    if (!success) Error("NR-268", LastJixError);
    return success;
}

bool TCopyTable::KeepRow() {
    try {
        fKeeper->KeepAppendRow();
        return true;
    } catch (const std::exception& e) {
        Error("NR-268", e.what());
    }
    // The refused row is dropped (with any kept rows the failed write did not store) and the rows go on
    // from a new blank record.
    try {
        fKeeper->EndAppendRows();
    } catch (const std::exception& e) {
        Error("NR-268", e.what());
    }
    fKeeper->BeginAppendRows();
    return false;
}

// ---------------------------------------------------------------------------------------------- batch runs

namespace {

const char* const kLockedRows = "Unable to complete operation. Some records are locked by another user.\rClick OK to "
                                "try again.\rIf you click Cancel then the operation will not be complete.";

// The session's lock retries lowered for a batch run, so that rows another computer holds fail fast and
// are retried pass by pass; put back afterwards.
class TBatchLockTimes {
public:
    explicit TBatchLockTimes(TDataSet* dataSet) {
        auto* engine = dynamic_cast<TVANTORDBDataSet*>(dataSet);
        fSession = engine ? engine->GetDBSession() : nullptr;
        if (!fSession) return;
        fSession->SetLockRetryCount(Byte(SesnConfig.RetryCountSys));
        fSession->SetLockWaitTime(SesnConfig.WaitTimeSys);
    }
    ~TBatchLockTimes() {
        if (!fSession) return;
        fSession->SetLockRetryCount(Byte(SesnConfig.RetryCountUser));
        fSession->SetLockWaitTime(SesnConfig.WaitTimeUser);
    }

private:
    TVANTORSession* fSession = nullptr;
};

// The start cursor and the progress window of a run, closed after a short wait.
class TBatchProgress {
public:
    TBatchProgress(const AnsiString& caption, TDataSet* dataSet)
        : fCursor(Screen->Cursor()) {
        Screen->SetCursor(crAppStart);
        MakeProgress(caption, Dat::GetTableName(dataSet), dataSet->RecordCount() + 1);
    }
    ~TBatchProgress() {
        Pause(200);
        StepIt();
        EndProgress();
        Screen->SetCursor(fCursor);
    }

private:
    TCursor fCursor;
};

enum TRunStart { rsFailed, rsEmpty, rsRows };

// Opens the dataset of a run: failed after the error box, empty, or with rows to work on.
TRunStart OpenForRun(TDataSet* dataSet) {
    if (!dataSet) return rsFailed;
    if (!Dat::Open(dataSet)) {
        ErrorMsg(LastJixError);
        return rsFailed;
    }
    return dataSet->IsEmpty() ? rsEmpty : rsRows;
}

// A refresh after a failed step; a refresh that fails too leaves the dataset as it is.
void RefreshQuietly(TDataSet* dataSet) {
    try {
        dataSet->Refresh();
    } catch (const std::exception&) {
    }
}

} // namespace

bool TBatchTable::DeleteRecords(TDataSet* dataSet) {
    fDataSet = dataSet;
    if (const TRunStart start = OpenForRun(dataSet); start != rsRows) return start == rsEmpty;
    TBatchProgress progress("Deleting Records...", dataSet);
    TBatchLockTimes lockTimes(dataSet);
    for (;;) {
        dataSet->First();
        while (!dataSet->Eof()) {
            try {
                dataSet->Delete();
                StepIt();
            } catch (const std::exception& e) {
                WnStat_Error(e.what());
                RefreshQuietly(dataSet);
                dataSet->Next();
            }
        }
        if (dataSet->IsEmpty()) return true;
        if (!WarningYN(kLockedRows)) return false;
    }
}

bool TBatchTable::ProcessRecords(TDataSet* dataSet) {
    fDataSet = dataSet;
    if (!OnConditions || !OnProcess) {
        Inform("Please debug");
        return false;
    }
    if (const TRunStart start = OpenForRun(dataSet); start != rsRows) return start == rsEmpty;
    TBatchProgress progress("Processing Records...", dataSet);
    TBatchLockTimes lockTimes(dataSet);
    const int rows = dataSet->RecordCount();
    int done = 0;
    for (bool firstPass = true;; firstPass = false) {
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            bool accept = false;
            OnConditions(dataSet, accept);
            if (!accept) {
                if (firstPass) {
                    ++done;
                    StepIt();
                }
                continue;
            }
            bool editing = InEditState(dataSet);
            if (!editing) {
                try {
                    dataSet->Edit();
                    editing = true;
                } catch (const std::exception& e) {
                    LastJixError = e.what();
                }
            }
            if (!editing) {
                WnStat_Error(Format("Failed to lock record in the table '%s'", {Dat::GetTableName(dataSet)}));
                continue;
            }
            OnProcess(dataSet);
            try {
                dataSet->Post();
                ++done;
                StepIt();
            } catch (const std::exception& e) {
                LastJixError = e.what();
                WnStat_Error(LastJixError);
                try {
                    dataSet->Cancel();
                } catch (const std::exception&) {
                }
            }
        }
        RefreshQuietly(dataSet);
        if (done >= rows) return true;
        if (!WarningYN(kLockedRows)) return false;
    }
}
