/*
 * Turns table rows into text records divided by marks, stores them as outbox files or audit lines,
 * and parses such text back into fields. A row becomes a list of names and values, which a
 * snapshot record wraps with a command letter; an audit header goes in front of that, and for
 * sending a net header in front of both. TNetRecord takes the layers off from the outside in.
 * ReadNetHeader must come first: it clears the previous result and finds where the body starts,
 * and ReadBody relies on that position and on the net type. Writer and reader must agree on mark
 * and field order.
 */
#include "data/netrec.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <cmath>

#include "data/dat.h"
#include "data/dm_seam.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "shell/cc_users.h"
#include "shell/dlg_options.h"

namespace Netrec {

// Called after a record has reached the disk, with the file's path and the record text: by
// SaveNetRecord for an outbox file and by SaveAuditRec for an appended line. It may be left empty,
// and both callers test for that.
std::function<void(const AnsiString& fileName, const AnsiString& record)> OnStored;

namespace {

// Records are read on other computers whatever their regional settings: numbers always carry ".".
const TFormatSettings& RecordNumbers() {
    static const TFormatSettings settings = [] {
        TFormatSettings s = TFormatSettings::EnglishGB();
        s.DecimalSeparator = '.';
        s.ThousandSeparator = ',';
        return s;
    }();
    return settings;
}

AnsiString NumberText(double value) {
    return FloatToStr(value, RecordNumbers());
}

// Characters with a role in records that a value must not carry; written as blanks.
bool IsReservedInValue(unsigned char c) {
    // CR and LF are missing from this set because AppendEncodedValue handles them first, as line
    // breaks that the reader can restore. A character listed here is lost for good: it comes back
    // as a blank.
    return c == 0x02 || c == 0x03 || c == 0x0C || (c >= 0x10 && c <= 0x14) || c == 0x1A || (c >= 0x1C && c <= 0x1E);
}

// The date as "yyyy-mm-dd", written straight into the record (formatting by pattern was a large part of
// the time a snapshot of a big table took).
void AppendDateText(AnsiString& out, TDateTime value) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char text[16];
    // The longest possible text, a five-digit year with month and day, is 11 characters and fits
    // the buffer. A negative result from snprintf adds nothing to the record.
    const int n = std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(year), unsigned(month), unsigned(day));
    out.append(text, std::size_t(n > 0 ? n : 0));
}

void AppendInteger(AnsiString& out, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its result needs no check. to_chars writes no terminating zero, hence the
    // append up to result.ptr.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// This computer's name as records carry it.
AnsiString HostName() {
    return ThisHost.empty() ? ComputerName() : ThisHost;
}

bool IsTextType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftGuid:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {
void AppendEncodedValue(AnsiString& out, const AnsiString& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // A pair, a lone CR and a lone LF all become one line break: a raw one would split the line
            // of a snapshot or audit file.
            out += RecLineBreak;
            // Skips the LF of a pair so that it is not counted again. "a\r\n\nb" gives two breaks:
            // the CR takes the first LF with it, and the second LF stands alone.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (IsReservedInValue(c)) {
            out += ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
}

// A field's value as records carry it, appended to the record being written.
void AppendFieldValueText(AnsiString& out, TField* field) {
    // Null becomes empty text for numbers and dates, but a Boolean has no such test and always
    // yields a digit. Types not listed add nothing, so their name still appears in the record with
    // an empty value.
    const TFieldType type = field->DataType();
    if (IsTextType(type)) return AppendEncodedValue(out, field->AsString());
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        if (!field->IsNull()) AppendInteger(out, field->AsLargeInt());
        return;
    case ftBoolean:
        out += field->AsBoolean() ? '1' : '0';
        return;
    case ftFloat:
    case ftTime:
        if (!field->IsNull()) out += NumberText(field->AsFloat());
        return;
    case ftCurrency: {
        if (field->IsNull()) return;
        const Currency value = field->AsCurrency();
        // A zero amount is written as empty text, just like null, so a reader cannot tell the two
        // apart.
        if (value != Currency()) out += CurrToStr(value, RecordNumbers());
        return;
    }
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        if (!field->IsNull()) AppendDateText(out, field->AsDateTime());
        return;
    default:
        return;
    }
}
} // namespace

AnsiString EncodeValueText(const AnsiString& text) {
    AnsiString out;
    // The result is never longer than the input: each character becomes at most one character, and
    // a CR LF pair shrinks to one. This single reservation is therefore enough.
    out.reserve(text.size());
    AppendEncodedValue(out, text);
    return out;
}

AnsiString FieldValueText(TField* field) {
    AnsiString out;
    AppendFieldValueText(out, field);
    return out;
}

// Writes values without names, so a value is known only by its position. That is why a null or
// unsupported field still gets its separator: 5, null and true give "5", an empty value and "1",
// each closed by RecFieldSep. The forms differ from AppendFieldValueText: dates are written as
// plain numbers and a zero currency amount is written out. The two texts must not be compared with
// each other.
AnsiString GetRecordValues(TDataSet* dataSet) {
    AnsiString text;
    if (!dataSet) return text;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (field->FieldKind() != fkData) continue;
        const TFieldType type = field->DataType();
        if (IsTextType(type)) {
            text += EncodeValueText(field->AsString());
        } else if (field->IsNull()) {
        } else {
            switch (type) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftLargeint:
                text += IntToStr(field->AsLargeInt());
                break;
            case ftBoolean:
                text += field->AsBoolean() ? "1" : "0";
                break;
            case ftFloat:
            case ftTime:
            case ftDate:
            case ftDateTime:
            case ftTimeStamp:
                text += NumberText(field->AsFloat());
                break;
            case ftCurrency:
                text += CurrToStr(field->AsCurrency(), RecordNumbers());
                break;
            default:
                break;
            }
        }
        text += RecFieldSep;
    }
    return text;
}

// Returns the text between the name's mark and the next field separator, or an empty string when
// the name or the closing separator is absent. The value stays encoded: line break marks are not
// turned back into CR LF as TFldVal does.
AnsiString ExtractFieldValue(const AnsiString& record, const AnsiString& fieldName) {
    const AnsiString key = fieldName + RecNameSep;
    const std::size_t at = record.find(key);
    if (at == AnsiString::npos) return AnsiString();
    const std::size_t from = at + key.size();
    const std::size_t end = record.find(RecFieldSep, from);
    if (end == AnsiString::npos) return AnsiString();
    return record.substr(from, end - from);
}

// The position is that of the mark just before the wanted field, and the result is that of the
// mark closing it, ready to be passed in again. With '#' and "#ab#c#", position 0 gives "ab" and
// 3, position 3 gives "c" and 5, and position 5 gives npos. On npos the output is left untouched,
// so callers must test the result first.
std::size_t WalkerField(const AnsiString& text, std::size_t position, char separator, AnsiString& out) {
    if (position >= text.size()) return AnsiString::npos;
    const std::size_t next = text.find(separator, position + 1);
    if (next == AnsiString::npos) return AnsiString::npos;
    out = text.substr(position + 1, next - position - 1);
    return next;
}

// The command letter stands exactly two characters after RecSnapStart, and ReadNetHeader fetches
// it by that distance. Adding anything between them would make it read the wrong character.
AnsiString FmtSnapRecord(char command, const AnsiString& fieldList) {
    AnsiString text;
    text += RecSnapStart;
    text += RecCommandSep;
    text += command;
    text += RecCommandSep;
    text += RecBodyOpen;
    text += fieldList;
    text += RecBodyClose;
    return text;
}

namespace {
AnsiString RecordKey(const AnsiString& caption, const AnsiString& key, const AnsiString& timeID) {
    // The time ID stands in for a missing key, so the name still begins with something that
    // identifies the record. Key "15" stays "15", but becomes "z15" when the caption is "Deleted".
    const AnsiString base = key.empty() ? timeID : key;
    return caption == "Deleted" ? "z" + base : base;
}
} // namespace

// Key "15", caption "Memo", owner "7" and host "PC1" give "15 Memo to Instructor No. 7
// [PC1].tvnu".
AnsiString FmtOutgoingNetFname(const AnsiString& caption, const AnsiString& ownerNumber, const AnsiString& key,
                               const AnsiString& timeID) {
    return Format("%s %s to Instructor No. %s [%s]%s",
                  {RecordKey(caption, key, timeID), caption, ownerNumber, HostName(), ".tvnu"});
}

// Cleans one part of a file name, not a whole path: separators become blanks. The result is never
// empty, as "Unknown" replaces a part of which nothing is left. The length limit is applied last
// and counts bytes.
AnsiString SafeNamePart(const AnsiString& text, std::size_t maxLength) {
    AnsiString clean;
    clean.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Folder separators, drive colons and control characters would reach outside the folder or spoil
        // the name.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            clean += ' ';
        else
            clean += ch;
    }
    // No ".." survives: a run of points becomes one.
    AnsiString out;
    // Works on the cleaned copy and compares with the last character kept, so a run of any length
    // shrinks to one point: "a...b" becomes "a.b".
    for (const char ch : clean) {
        if (ch == '.' && !out.empty() && out.back() == '.') continue;
        out += ch;
    }
    out = MakeValidFilename(out);
    // The name "Noname" counts as no name at all, so it ends up as "Unknown" like an empty part.
    if (out == "Noname") out.clear();
    out = Trim(out);
    while (!out.empty() && out.front() == '.') out.erase(0, 1);
    // The cut can fall just after a blank, so the shortened text is trimmed once more.
    if (out.size() > maxLength) out = Trim(out.substr(0, maxLength));
    return out.empty() ? AnsiString("Unknown") : out;
}

// The "z" for a deletion is added before cleaning, so it counts towards the limit of 60. The four
// limited parts come to at most 200 characters together; the fixed words, TimeName() and the
// extension are added to that.
AnsiString FmtIncomingNetFname(const AnsiString& caption, const AnsiString& key, const AnsiString& timeID,
                               const AnsiString& origin) {
    // Every part comes from another computer: each is made a harmless piece of one file name.
    const AnsiString name = Format(
        "%s %s from %s [%s]%s%s",
        {SafeNamePart(RecordKey(caption, key, timeID), 60), SafeNamePart(caption, 40), SafeNamePart(origin, 60),
         SafeNamePart(HostName(), 40), TimeName(), ".tvnu"});
    return name;
}

bool IsImail(const AnsiString& text) {
    // Both characters must be present, in any order and place: "a+b@c" passes, "a@c" does not.
    return text.find('@') != AnsiString::npos && text.find('+') != AnsiString::npos;
}

// ReadNetHeadFoot takes the address from between these two marks. An empty address still produces
// both marks, which the reader refuses with error 70.
AnsiString FormatFooter(const AnsiString& address) {
    return AnsiString(1, RecFooterSep) + address + AnsiString(1, RecFooterSep);
}

// Both 'L' and 'G' give "Lesson", so the letter cannot be recovered from the caption. An unknown
// letter gives an empty string.
AnsiString CaptionOfTable(char tableLetter) {
    switch (tableLetter) {
    case 'T':
        return "Instructor Profile";
    case 'P':
        return "Pupil Profile";
    case 'L':
    case 'G':
        return "Lesson";
    case 'I':
        return "Invoice";
    case 'M':
        return "Memo";
    case 'F':
        return "Franchise";
    case 'E':
        return "Expenses";
    case 'S':
        return "Schedule";
    default:
        return AnsiString();
    }
}

} // namespace Netrec

// ---------------------------------------------------------------------------------------------- writers

TKernelSnap::TKernelSnap(TDataSet* dataSet) : fDataSet(dataSet) {
    if (!dataSet) return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) fFields.push_back(dataSet->Fields(i));
}

TSnapshot::TSnapshot(TDataSet* dataSet, char tableLetter) : TKernelSnap(dataSet), fTableLetter(tableLetter) {
    // Without a dataset the table name and database folder stay empty. TAudit sees the empty
    // folder and sets up no audit trail.
    if (!dataSet) return;
    fTableName = RemoveFileExt(ExtractFile(Dat::GetTableName(dataSet)));
    fDbFolder = Dat::GetDatabaseDirectory(dataSet);
    fDbFold = GetDbFold(fDbFolder);
}

AnsiString TSnapshot::GetRecord(bool includeNonData) {
    AnsiString text;
    AppendRecord(text, includeNonData);
    return text;
}

// Adds to the caller's text instead of returning its own, so a record can be written straight
// between the marks of a snapshot. Without a dataset the text is left as it was.
void TSnapshot::AppendRecord(AnsiString& text, bool includeNonData) {
    if (!fDataSet) return;
    // Records of one table are alike in length: room for one like the last saves growing the text.
    text.reserve(text.size() + fLastRecordSize + 64);
    // The text may already hold the opening marks, so only what is added from here on counts as
    // the record's length.
    const std::size_t start = text.size();
    // The fields as they are now: a table object may add fields after its writer was made.
    for (int i = 0; i < fDataSet->FieldCount(); ++i) {
        TField* field = fDataSet->Fields(i);
        if (!includeNonData && field->FieldKind() != fkData) continue;
        text += field->FieldName();
        text += RecNameSep;
        // Fields that are not stored data are written by their display text, whatever their type,
        // and only when the caller asked for them.
        if (field->FieldKind() == fkData)
            Netrec::AppendFieldValueText(text, field);
        else
            Netrec::AppendEncodedValue(text, field->AsString());
        text += RecFieldSep;
    }
    fLastRecordSize = text.size() - start;
}

AnsiString TSnapshot::FmtSnapRecord(char command) {
    // The same text as Netrec::FmtSnapRecord over GetRecord, with the record written in place.
    AnsiString text;
    // The sequence of marks must be kept equal to Netrec::FmtSnapRecord: FmtAudiRecord uses that
    // function, and one reader parses the output of both.
    text += RecSnapStart;
    text += RecCommandSep;
    text += command;
    text += RecCommandSep;
    text += RecBodyOpen;
    AppendRecord(text, false);
    text += RecBodyClose;
    return text;
}

// The empty identity makes the header name the current computer and users.
AnsiString TSnapshot::FmtAudiRecord(char command) {
    return FmtAudiRecord(command, AnsiString(), GetRecord(false));
}

AnsiString TSnapshot::FmtAudiRecord(char command, const AnsiString& identity) {
    return FmtAudiRecord(command, identity, GetRecord(false));
}

// Writes seven header fields, then the snapshot. A given identity takes the place of the last
// three, computer, Windows user and database user, so it must carry the separators between them;
// otherwise the reader counts too few fields.
AnsiString TSnapshot::FmtAudiRecord(char command, const AnsiString& identity, const AnsiString& body) {
    // The clock is read once, so date and time belong together even when midnight passes during
    // the call.
    const TDateTime now = Now();
    // The first field follows the start mark directly, with no separator between. The reader
    // relies on this: it treats the start mark as the mark before the first field.
    AnsiString text(1, RecAuditStart);
    auto field = [&text](const AnsiString& value) {
        text += value;
        text += RecAuditSep;
    };
    // The format version. ReadNetHeader accepts no other value here and fails with error 50.
    field("6");
    field(AnsiString(1, fTableLetter));
    field(FormatDateTime("yyyy-mm-dd", now, Netrec::RecordNumbers()));
    // A fixed time form: the record is read under any regional setting.
    field(FormatDateTime("hh:nn:ss", now, Netrec::RecordNumbers()));
    if (!identity.empty()) {
        field(identity);
    } else {
        field(Netrec::HostName());
        field(UserName());
        // The database user is the one field of these three that may be empty: the reader turns it
        // into "Unknown", but refuses an empty computer or Windows user.
        field(DbUsers ? DbUsers->rCurrentUser() : AnsiString());
    }
    return text + Netrec::FmtSnapRecord(command, body);
}

AnsiString TSnapshot::MakeNetRecord(const AnsiString& caption, const AnsiString& version, const AnsiString& account,
                                    const AnsiString& ownerNumber, const AnsiString& targetNumber,
                                    const AnsiString& auditRecord, TNetType netType, AnsiString& timeID) {
    // Handed back to the caller because the same ID goes into the file name and the kept stamp.
    timeID = ::TimeID();
    AnsiString text;
    text += RecNetStart;
    text += RecNetSep;
    // The order is the one ReadNetHeader expects. An empty target or version is written as "0"
    // because the reader refuses empty fields there, with errors 24 and 26. The account comes last
    // and may be empty. An empty caption or owner number is not replaced, and makes the record
    // unreadable.
    const AnsiString fields[] = {timeID,
                                 caption,
                                 IntToStr(DataDmNeighbour().InstructorNumber()),
                                 ownerNumber,
                                 targetNumber.empty() ? AnsiString("0") : targetNumber,
                                 IntToStr(int(netType)),
                                 version.empty() ? AnsiString("0") : version,
                                 account};
    for (const AnsiString& f : fields) {
        text += f;
        text += RecNetSep;
    }
    return text + auditRecord;
}

// Returns true when the file was written or when there is nothing to do here, and false only when
// saving failed, after showing the error. The stamp and the OnStored call follow a successful save
// only.
bool TSnapshot::SaveNetRecord(const AnsiString& caption, const AnsiString& version, const AnsiString& account,
                              const AnsiString& key, const AnsiString& ownerNumber, const AnsiString& targetNumber,
                              const AnsiString& auditRecord, TNetType netType) {
    // A diary on a database server: the server's own computer keeps the records.
    if (RemoteSesn) return true;
    AnsiString timeID;
    const AnsiString record =
        MakeNetRecord(caption, version, account, ownerNumber, targetNumber, auditRecord, netType, timeID);
    // The record has to be made before the path, since MakeNetRecord fills in the time ID that the
    // name uses when the key is empty.
    const AnsiString path =
        NetPath_Outbox(fDbFolder) + Netrec::FmtOutgoingNetFname(caption, ownerNumber, key, timeID);
    if (SaveToFileEx(path, record)) {
        // The row now holds the change of this record: remember its stamp for records of equal version.
        // A deletion's file carries no key: its row's key is in the record.
        const AnsiString stampKey =
            key.empty() && netType == Netrec::ntDelete ? Netrec::ExtractFieldValue(auditRecord, "SID") : key;
        // A deletion is stamped with the version after its own: "4" is kept as 5, and a version
        // that is not a number as 1. Other net types store 0 here.
        Netrec::KeepRecordStamp(fDbFolder, stampKey,
                                {timeID, DataDmNeighbour().InstructorNumber(),
                                 Netrec::StampAccount(Installation.UserAccount),
                                 netType == Netrec::ntDelete ? StrToIntDef(version, 0) + 1 : 0});
        // On success this variable carries the path of the saved file rather than an error text.
        LastJixError = path;
        if (Netrec::OnStored) Netrec::OnStored(path, record);
        return true;
    }
    ErrorMsg(FmtECode("NR-999", LastJixError + "\r" + "Unable to save update file"));
    return false;
}

TAudit::TAudit(TDataSet* dataSet, char tableLetter) : TSnapshot(dataSet, tableLetter) {
    // Without a configured audit folder there is nowhere to keep the trail.
    if (PathAudit.empty() || fDbFolder.empty()) return;
    fAuditFolder = AuditTbPath(fDbFolder, fTableName);
    ForceDirectory(fAuditFolder);
    const AnsiString status = BackStatusFileName(AuditDbParent(fDbFolder));
    // The status file is written only when absent, so its "Started" line keeps the time of the
    // first run.
    if (!FileExists(status)) {
        TStringList lines;
        lines.Add(Global.ProductCaption + " audit status");
        lines.Add("Started: " + DateTimeToStr(Now()));
        SaveToFileEx(status, lines);
    }
}

// Appends the record to a file named after the current day. It leaves quietly when auditing is
// off, the session is remote, the record is empty, or the constructor set no audit folder.
void TAudit::SaveAuditRec(const AnsiString& record) {
    if (!GetAPLO(Audit) || RemoteSesn || record.empty() || fAuditFolder.empty()) return;
    AnsiString fileName = fAuditFolder + FormatDateTime("yyyy-mm-dd", Now()) + ".audit";
    // Repeats until the line is stored or the user gives up. The breaks below leave only the
    // switch, so they lead to another attempt.
    for (;;) {
        if (AppendLineToFileEx(fileName, record)) {
            if (Netrec::OnStored) Netrec::OnStored(fileName, record);
            return;
        }
        AnsiString base, ext;
        SplitFileExt(fileName, base, ext);
        // Built from the name tried last, not from the first one. If the alternative is locked as
        // well, the next suggestion carries the ERR part twice.
        const AnsiString alternative = Format("%s(ERR %s).%s", {base, ComputerName(), ext});
        switch (ShowLockedAudiFile(fileName, LastJixError, alternative)) {
        case 4: // try the same file again
            break;
        case 6: // write to the alternative file
            fileName = alternative;
            break;
        default:
            // The record is dropped here, and the caller gets no sign of it.
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------- reader

TFldVal::TFldVal(TNetRecord* owner, char section, const AnsiString& fieldList)
    : fOwner(owner), fSection(section), fRaw(fieldList) {
    // One line per field; the runs between marks are copied whole rather than a character at a time.
    SetCapacity(int(std::count(fieldList.begin(), fieldList.end(), RecFieldSep)) + 1);
    // Rebuilds "Name=Value" lines, the form in which Values() looks up a name. SID with 15 and
    // Note with a, line break, b become "SID=15" and "Note=a\r\nb". Since every kind of break was
    // written as one mark, a lone LF in the original value comes back as CR LF.
    const char* const text = fieldList.data();
    const std::size_t size = fieldList.size();
    AnsiString line;
    std::size_t from = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const char c = text[at];
        if (c != RecFieldSep && c != RecNameSep && c != RecLineBreak) continue;
        line.append(text + from, at - from);
        from = at + 1;
        if (c == RecFieldSep) {
            // An empty line is added too, so line numbers keep matching field positions.
            Add(line);
            line.clear();
        } else if (c == RecNameSep) {
            line += '=';
        } else {
            line += "\r\n";
        }
    }
    // Keeps a last field that has no closing separator. When the list ends with a separator,
    // nothing is left here and no extra line appears.
    line.append(text + from, size - from);
    if (!line.empty()) Add(line);
}

TFldValList::TFldValList(TNetRecord* owner, char section, const AnsiString& rows) {
    // Rows are divided, not closed, by the mark: "A" and "B" give two rows with or without a mark
    // after "B". Empty text gives no rows, while two marks in succession give an empty one.
    std::size_t start = 0;
    for (std::size_t at; (at = rows.find(RecRowSep, start)) != AnsiString::npos; start = at + 1)
        AddObject(AnsiString(), new TFldVal(owner, section, rows.substr(start, at - start)));
    if (start < rows.size()) AddObject(AnsiString(), new TFldVal(owner, section, rows.substr(start)));
}

// The list owns its rows, so pointers obtained from GetFldVal end with it.
TFldValList::~TFldValList() {
    for (int i = 0; i < Count(); ++i) delete Objects(i);
}

TFldVal* TFldValList::GetFldVal(int index) const {
    return dynamic_cast<TFldVal*>(Objects(index));
}

// Makes the object ready for another record. Lists handed out from the previous one are deleted
// here and must not be used afterwards.
void TNetRecord::Clear() {
    ErrorNo = 0;
    Kind = 0;
    SID.clear();
    TimeID.clear();
    Caption.clear();
    InstallationID.clear();
    OwnerNo = TargetNo = 0;
    OwnerInRange = false;
    NetType = Netrec::ntUnknown;
    Version = 0;
    Account.clear();
    FormatVersion.clear();
    TableLetter = 0;
    Date.clear();
    Time.clear();
    Computer.clear();
    WinUser.clear();
    DbUser.clear();
    Identity.clear();
    Command = 0;
    delete Values;
    delete LessonValues;
    delete Groups;
    delete Pupils;
    delete Invoices;
    // The pointers must be null again: Value() tests them, and the next Clear would otherwise
    // delete the same lists twice.
    Values = LessonValues = nullptr;
    Groups = Pupils = Invoices = nullptr;
    PupilNames.Clear();
    HasFooter = false;
    ReturnAddress.clear();
    fBodyFrom = 0;
}

namespace {
// A whole number, or the default when the text is none.
int NumberOr(const AnsiString& text, int fallback) {
    return StrToIntDef(Trim(text), fallback);
}
} // namespace

bool TNetRecord::ReadNetHeader(const AnsiString& text) {
    Clear();
    // Failures throughout the reader use this form: the comma stores the error number, then false
    // is returned. Members filled in before the failure keep their values until the next Clear.
    if (text.size() <= 1) return ErrorNo = 1, false;
    switch (text[0]) {
    case RecNetStart:
        Kind = 4;
        break;
    case RecBodyOpen:
        Kind = 1;
        break;
    case RecSnapStart:
        Kind = 2;
        break;
    case RecAuditStart:
        Kind = 3;
        break;
    default:
        return ErrorNo = 2, false;
    }
    std::size_t at = 0;
    if (Kind == 4) {
        at = text.find(RecNetSep);
        if (at == AnsiString::npos) return ErrorNo = 10, false;
        AnsiString f[8];
        for (int i = 0; i < 8; ++i) {
            const std::size_t next = Netrec::WalkerField(text, at, RecNetSep, f[i]);
            // The number tells which field was not closed: 11 for the first, 18 for the eighth.
            if (next == AnsiString::npos) return ErrorNo = 11 + i, false;
            at = next;
        }
        TimeID = f[0];
        Caption = f[1];
        InstallationID = f[2];
        OwnerNo = NumberOr(f[3], 0);
        // The default of -1 separates text that is no number, refused below with error 31, from a
        // proper "0", which the writer uses for no target. The version is treated in the same way.
        TargetNo = NumberOr(f[4], -1);
        const int type = NumberOr(f[5], 0);
        NetType = type >= 1 && type <= 5 ? Byte(type) : Byte(Netrec::ntUnknown);
        Version = NumberOr(f[6], -1);
        Account = f[7];
        // Only noted for the caller. An owner number above 2000 does not make the reading fail.
        OwnerInRange = OwnerNo >= 1 && OwnerNo <= 2000;
        // In field order: a field's emptiness first, then its value.
        for (int i = 0; i < 7; ++i) {
            // An empty target gives error 24, while a target of "x" passes this test and gives 31
            // below. The account, the eighth field, is not checked.
            if (f[i].empty()) return ErrorNo = 20 + i, false;
            if (i == 3 && OwnerNo <= 0) return ErrorNo = 30, false;
            if (i == 4 && TargetNo < 0) return ErrorNo = 31, false;
            if (i == 5 && NetType == Netrec::ntUnknown) return ErrorNo = 39, false;
            if (i == 6 && Version < 0) return ErrorNo = 32, false;
        }
        // The audit record follows the net header.
        at = text.find(RecAuditStart, at + 1);
        if (at == AnsiString::npos) return ErrorNo = 40, false;
    }
    if (Kind >= 3) {
        if (text.find(RecAuditSep, at) == AnsiString::npos) return ErrorNo = 40, false;
        AnsiString f[7];
        for (int i = 0; i < 7; ++i) {
            const std::size_t next = Netrec::WalkerField(text, at, RecAuditSep, f[i]);
            if (next == AnsiString::npos) return ErrorNo = 41 + i, false;
            at = next;
        }
        if (f[0] != "6") return ErrorNo = 50, false;
        // Stops before the seventh field, as the database user may be empty. The test also ensures
        // that the table letter read below exists.
        for (int i = 1; i <= 5; ++i)
            if (f[i].empty()) return ErrorNo = 50 + i, false;
        FormatVersion = f[0];
        TableLetter = f[1][0];
        Date = f[2];
        Time = f[3];
        Computer = f[4];
        WinUser = f[5];
        DbUser = f[6].empty() ? AnsiString("Unknown") : f[6];
        // Built from the fields as read, so an empty database user stays empty here although
        // DbUser says "Unknown".
        Identity = f[4] + RecAuditSep + f[5] + RecAuditSep + f[6] + RecAuditSep;
    }
    if (Kind == 1) {
        // A bare body has no command or table letter; both stay 0 from Clear.
        fBodyFrom = 0;
        return true;
    }
    const std::size_t snap = text.find(RecSnapStart, at);
    if (snap == AnsiString::npos) return ErrorNo = 5, false;
    // Skips the start mark and one separator. Text that ends too early gives 0, which the next
    // test refuses with error 6.
    const char command = snap + 2 < text.size() ? text[snap + 2] : 0;
    if (command != 'R' && command != 'N' && command != 'A' && command != 'D') return ErrorNo = 6, false;
    Command = command;
    // Body searches begin here, so marks in the headers before it are not considered.
    fBodyFrom = snap;
    return true;
}

bool TNetRecord::ReadNetHeadFoot(const AnsiString& text) {
    if (!ReadNetHeader(text)) return false;
    const std::size_t open = text.find(RecFooterSep);
    // The footer is optional: without one the record is still valid, and HasFooter stays false. An
    // opened footer must be closed, or error 61 results.
    if (open == AnsiString::npos) return true;
    HasFooter = true;
    const std::size_t close = text.find(RecFooterSep, open + 1);
    if (close == AnsiString::npos) return ErrorNo = 61, false;
    ReturnAddress = text.substr(open + 1, close - open - 1);
    if (ReturnAddress.empty()) return ErrorNo = 70, false;
    return true;
}

namespace {
// The text between the first two occurrences of the mark from a position; empty when it is not closed.
AnsiString Between(const AnsiString& text, char mark, std::size_t from) {
    const std::size_t open = text.find(mark, from);
    if (open == AnsiString::npos) return AnsiString();
    const std::size_t close = text.find(mark, open + 1);
    if (close == AnsiString::npos) return AnsiString();
    return text.substr(open + 1, close - open - 1);
}
} // namespace

// Call it once after a successful ReadNetHeader. It assigns new lists without deleting old ones;
// that is left to Clear. Audit records have no net type and so take the single-row path.
bool TNetRecord::ReadBody(const AnsiString& text) {
    if (NetType != Netrec::ntLesson) {
        const std::size_t open = text.find(RecBodyOpen, fBodyFrom);
        AnsiString list;
        if (open != AnsiString::npos) {
            const std::size_t close = text.find(RecBodyClose, open + 1);
            if (close != AnsiString::npos) list = text.substr(open + 1, close - open - 1);
        }
        // Created even when no closed body was found. The list is then empty, and the missing SID
        // reports the problem as error 83.
        Values = new TFldVal(this, TableLetter, list);
        SID = Values->Values("SID");
        if (SID.empty()) return ErrorNo = 83, false;
        return true;
    }
    // A lesson has five sections, each enclosed by its own mark. A missing section gives an empty
    // list rather than an error; only the lesson's SID is required.
    Values = new TFldVal(this, 'T', Between(text, RecInstructorSec, fBodyFrom));
    LessonValues = new TFldVal(this, 'L', Between(text, RecLessonSec, fBodyFrom));
    Groups = new TFldValList(this, 'G', Between(text, RecGroupsSec, fBodyFrom));
    Pupils = new TFldValList(this, 'P', Between(text, RecPupilsSec, fBodyFrom));
    Invoices = new TFldValList(this, 'I', Between(text, RecInvoicesSec, fBodyFrom));
    for (int i = 0; i < Pupils->Count(); ++i) {
        const TFldVal* pupil = Pupils->GetFldVal(i);
        // Stored as "SID=Name1 Name2", so a pupil's full name can be looked up by SID.
        PupilNames.Add(pupil->Values("SID") + "=" + pupil->Values("Name1") + " " + pupil->Values("Name2"));
    }
    SID = LessonValues->Values("SID");
    if (SID.empty()) return ErrorNo = 80, false;
    return true;
}

bool TNetRecord::ReadAudiString(const AnsiString& text) {
    // The body is read only when the header was accepted. Unlike ReadNetString, this path does not
    // look for a footer.
    return ReadNetHeader(text) && ReadBody(text);
}

bool TNetRecord::ReadNetString(const AnsiString& text) {
    return ReadNetHeadFoot(text) && ReadBody(text);
}

AnsiString TNetRecord::GetCommandStr() const {
    switch (Command) {
    case 'N':
        return "New";
    case 'A':
        return "Modified";
    case 'D':
        return "Deleted";
    case 'R':
        return "Replicated";
    // Reached when no header was read, or for a bare body, since ReadNetHeader lets no other
    // letters through.
    default:
        return "Unknown";
    }
}

AnsiString TNetRecord::FormatNetError(const AnsiString& tableName) const {
    // The zero is part of the text: error 83 shows as "NR-083" and error 5 as "NR-05".
    return Format("Bad Net-String format, NR-0%d", {ErrorNo}) + " - Table: " + tableName;
}

AnsiString TNetRecord::GetNetErrorStr() const {
    return FormatNetError(ErrorNo == 12 ? AnsiString("Unknown") : Caption);
}

// Needs ReadBody first, which sets SID; without it the time ID leads the name. An empty origin
// appears as "Unknown".
AnsiString TNetRecord::FmtIncomingNetFname(const AnsiString& returnAddress) const {
    AnsiString origin;
    switch (Switchboard.InboxStyle) {
    case InboxStyle_Computer:
        origin = Computer;
        break;
    case InboxStyle_User:
        origin = WinUser;
        break;
    case InboxStyle_DbUser:
        origin = DbUser;
        break;
    default:
        origin = returnAddress;
        break;
    }
    return Netrec::FmtIncomingNetFname(Caption, SID, TimeID, origin);
}

AnsiString TNetRecord::Value(const AnsiString& fieldName) const {
    // For a lesson only its own section is searched, not the instructor, groups, pupils or
    // invoices. Before ReadBody the pointer is null and the answer is an empty string, the same as
    // for an unknown field.
    const TFldVal* values = NetType == Netrec::ntLesson ? LessonValues : Values;
    return values ? values->Values(fieldName) : AnsiString();
}
