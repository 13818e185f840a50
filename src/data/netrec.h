#pragma once
// Change records: every change of a diary row that leaves its table travels as text in one of three
// nested forms built from control-character separators.
//
//   snapshot record  0x05 0x0E command 0x0E 0x02 field list 0x03
//   audit record     0x06, seven header fields each closed by 0x0B, then a snapshot record
//   net record       0x01 0x09, eight header fields each closed by 0x09, then an audit record, optionally
//                    followed by 0x0C return address 0x0C
//
// A field list is, for every data field in field order, its name, 0x1C, its value and 0x1D. One writer
// (TSnapshot, TAudit) makes them, one reader (TNetRecord) takes them apart. Net records are stored as
// ".tvnu" update files in the diary's Outbox; audit records as lines of a daily ".audit" file per table.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TDataSet;
class TField;

// The kind of a change record. Its names sit in the unit's own scope: the engine's type numbers use some
// of the same names.
namespace Netrec {
enum TNetType : Byte { ntUnknown, ntTable, ntLesson, ntMessage, ntPropagation, ntDelete };
}
using Netrec::TNetType;

// The separators of record texts.
constexpr char RecNetStart = 0x01;    // first character of a net record
constexpr char RecBodyOpen = 0x02;    // opens the body of a record
constexpr char RecBodyClose = 0x03;   // closes it
constexpr char RecSnapStart = 0x05;   // opens the head of a snapshot record
constexpr char RecAuditStart = 0x06;  // first character of an audit record
constexpr char RecNetSep = 0x09;      // closes each field of the net header
constexpr char RecAuditSep = 0x0B;    // closes each field of the audit header
constexpr char RecFooterSep = 0x0C;   // encloses the return address
constexpr char RecCommandSep = 0x0E;  // around the command letter of a snapshot record
constexpr char RecInstructorSec = 0x10; // the sections of a lesson package
constexpr char RecLessonSec = 0x11;
constexpr char RecGroupsSec = 0x12;
constexpr char RecPupilsSec = 0x13;
constexpr char RecInvoicesSec = 0x14;
constexpr char RecLineBreak = 0x1A;   // a CR LF pair inside a value
constexpr char RecNameSep = 0x1C;     // between a field's name and its value
constexpr char RecFieldSep = 0x1D;    // after each value
constexpr char RecRowSep = 0x1E;      // after each row of a list section

namespace Netrec {

// The value text of one field in a field list: texts with line breaks as 0x1A and separators as blanks,
// whole numbers decimal (empty when null), booleans "1"/"0", floats and times in the shortest general form
// with ".", money as float but empty when zero, dates and date-times "YYYY-MM-DD", other types empty.
AnsiString FieldValueText(TField* field);
// A text value made safe for a field list: every CR LF pair, and every lone CR or LF, becomes 0x1A; the
// separator characters that would not read back become blanks.
AnsiString EncodeValueText(const AnsiString& text);
// The value of every data field of the current row, each followed by 0x1D; dates, times and money as
// numbers. Compared before and after a post to see whether the row changed; never stored.
AnsiString GetRecordValues(TDataSet* dataSet);
// The text between the first "name" 0x1C and the next 0x1D; empty when either is missing.
AnsiString ExtractFieldValue(const AnsiString& record, const AnsiString& fieldName);
// From a position (0-based) that stands on a separator, copies the text up to the next separator into out
// and answers that separator's position; npos (out unchanged) when there is none.
std::size_t WalkerField(const AnsiString& text, std::size_t position, char separator, AnsiString& out);
// The snapshot record of a field list.
AnsiString FmtSnapRecord(char command, const AnsiString& fieldList);
// The names of update files written into the Outbox and received into the Inbox.
AnsiString FmtOutgoingNetFname(const AnsiString& caption, const AnsiString& ownerNumber, const AnsiString& key,
                               const AnsiString& timeID);
AnsiString FmtIncomingNetFname(const AnsiString& caption, const AnsiString& key, const AnsiString& timeID,
                               const AnsiString& origin);
// A part of a received file name made harmless: no folder separators, "..", drive colons or control
// characters, at most maxLength characters; "Unknown" when nothing is left.
AnsiString SafeNamePart(const AnsiString& text, std::size_t maxLength);
// Whether a Switchboard account text holds both "@" and "+".
bool IsImail(const AnsiString& text);
// 0x0C, the address, 0x0C.
AnsiString FormatFooter(const AnsiString& address);
// The record's caption for a diary table letter ("Lesson" for L and G); empty for others.
AnsiString CaptionOfTable(char tableLetter);

// Called after a writer stored a record: the audit file a line went to, the update file written or the
// change stamp kept (below), and the record. Empty in the program; tests follow the order of writes
// through it.
extern std::function<void(const AnsiString& fileName, const AnsiString& record)> OnStored;

} // namespace Netrec

// A list of a dataset's fields, made at construction, through which rows are formatted as records.
class TKernelSnap {
public:
    explicit TKernelSnap(TDataSet* dataSet);
    virtual ~TKernelSnap() = default;
    TKernelSnap(const TKernelSnap&) = delete;
    TKernelSnap& operator=(const TKernelSnap&) = delete;
    TDataSet* DataSet() const { return fDataSet; }
    virtual AnsiString FmtSnapRecord(char command) = 0;
    virtual AnsiString FmtAudiRecord(char command) = 0;

protected:
    TDataSet* fDataSet;
    std::vector<TField*> fFields;
};

// The writer of snapshot, audit and net records of one table.
class TSnapshot : public TKernelSnap {
public:
    TSnapshot(TDataSet* dataSet, char tableLetter);
    char TableLetter() const { return fTableLetter; }
    const AnsiString& TableName() const { return fTableName; }
    // The folder of the table's database and its last name.
    const AnsiString& DbFolder() const { return fDbFolder; }
    const AnsiString& DbFold() const { return fDbFold; }

    // The field list of the current row (callers pass false; true adds calculated and lookup fields).
    AnsiString GetRecord(bool includeNonData);
    // The same field list appended to a text.
    void AppendRecord(AnsiString& text, bool includeNonData);
    AnsiString FmtSnapRecord(char command) override;
    AnsiString FmtAudiRecord(char command) override;
    // With an identity text (computer, Windows user and database user, each closed by 0x0B; empty means
    // this computer's), and with a given body in place of the current row's field list.
    AnsiString FmtAudiRecord(char command, const AnsiString& identity);
    AnsiString FmtAudiRecord(char command, const AnsiString& identity, const AnsiString& body);
    // The net record of an audit record and the time id it used.
    AnsiString MakeNetRecord(const AnsiString& caption, const AnsiString& version, const AnsiString& account,
                             const AnsiString& ownerNumber, const AnsiString& targetNumber,
                             const AnsiString& auditRecord, TNetType netType, AnsiString& timeID);
    // Writes the update file into the Outbox; true on success with its path in LastJixError. Nothing is
    // written while the diary is on a database server (true). NR-999 shown on failure.
    bool SaveNetRecord(const AnsiString& caption, const AnsiString& version, const AnsiString& account,
                       const AnsiString& key, const AnsiString& ownerNumber, const AnsiString& targetNumber,
                       const AnsiString& auditRecord, TNetType netType);

protected:
    char fTableLetter;
    AnsiString fTableName;
    AnsiString fDbFolder;
    AnsiString fDbFold;
    // The length of the last field list written, to make room for the next at once.
    std::size_t fLastRecordSize = 0;
};

// The audit writer of one table: a snapshot writer with the table's audit folder.
class TAudit : public TSnapshot {
public:
    // Makes the audit folder and, when missing, the diary's audit status file.
    TAudit(TDataSet* dataSet, char tableLetter);
    const AnsiString& AuditFolder() const { return fAuditFolder; }
    // Appends the record as a line of today's audit file, while the audit trail option is set and the
    // diary is not on a server; a locked file is settled through the locked-audit-file dialog.
    void SaveAuditRec(const AnsiString& record);

private:
    AnsiString fAuditFolder;
};

class TNetRecord;

// The values of one field list: lines "name=value" (line breaks restored), looked up with Values(name).
class TFldVal : public TStringList {
public:
    TFldVal(TNetRecord* owner, char section, const AnsiString& fieldList);
    TNetRecord* Owner() const { return fOwner; }
    char Section() const { return fSection; }
    const AnsiString& Raw() const { return fRaw; }

private:
    TNetRecord* fOwner;
    char fSection;
    AnsiString fRaw;
};

// The rows of a list section of a lesson package, one TFldVal per row as the objects (owned).
class TFldValList : public TStringList {
public:
    TFldValList(TNetRecord* owner, char section, const AnsiString& rows);
    ~TFldValList() override;
    TFldVal* GetFldVal(int index) const;
};

// A change record taken apart. Reading never throws: a bad text leaves its error number.
class TNetRecord {
public:
    TNetRecord() = default;
    ~TNetRecord() { Clear(); }
    TNetRecord(const TNetRecord&) = delete;
    TNetRecord& operator=(const TNetRecord&) = delete;

    int ErrorNo = 0;
    Byte Kind = 0; // 0 none, 1 bare body, 2 snapshot, 3 audit, 4 net record
    AnsiString SID;
    AnsiString TimeID, Caption, InstallationID;
    int OwnerNo = 0, TargetNo = 0;
    bool OwnerInRange = false;
    Byte NetType = Netrec::ntUnknown;
    int Version = 0;
    AnsiString Account;
    AnsiString FormatVersion;
    char TableLetter = 0;
    AnsiString Date, Time, Computer, WinUser, DbUser;
    AnsiString Identity;
    char Command = 0;
    TFldVal* Values = nullptr;
    TFldVal* LessonValues = nullptr;
    TFldValList* Groups = nullptr;
    TFldValList* Pupils = nullptr;
    TFldValList* Invoices = nullptr;
    TStringList PupilNames;
    bool HasFooter = false;
    AnsiString ReturnAddress;

    // Kind, headers and command.
    bool ReadNetHeader(const AnsiString& text);
    // As ReadNetHeader, then the footer.
    bool ReadNetHeadFoot(const AnsiString& text);
    // Header and body (no footer).
    bool ReadAudiString(const AnsiString& text);
    // Header, footer and body.
    bool ReadNetString(const AnsiString& text);

    AnsiString GetCommandStr() const;
    AnsiString FormatNetError(const AnsiString& tableName) const;
    AnsiString GetNetErrorStr() const;
    // The name the record is stored under in the Inbox; the origin by the InboxStyle setting.
    AnsiString FmtIncomingNetFname(const AnsiString& returnAddress) const;
    // The row's value of a field ("" when missing): of the lesson for a lesson package.
    AnsiString Value(const AnsiString& fieldName) const;
    void Clear();

private:
    std::size_t fBodyFrom = 0; // where the snapshot record begins
    bool ReadBody(const AnsiString& text);
};

// ---- The version a diary holds of each record ----
//
// Two diaries that changed one row from the same version send each other records of equal version. Both
// must then keep the same one, so each diary remembers, per record key, the change stamp (the time id of
// the net header), the installation number and the Switchboard account of the change record whose values
// its row holds. Kept as one small file per key under the diary's "Net\Versions\" folder, written under
// the shared-file lock, so that computers sharing the diary see one another's stamps.
namespace Netrec {

struct TRecordStamp {
    AnsiString Stamp;   // "YYYY-MM-DD HH.NN.SS(counter)"
    int Installation = 0;
    AnsiString Account; // lower case, without a mail domain
    // A deletion's place among the row's versions: one after the version of the row it deleted, as if it
    // were the row's next change; 0 for a change, or where versions do not count.
    int Version = 0;
};

// Remembers the stamp for the key in the diary folder; nothing for an empty key or stamp. False when the
// file could not be written.
bool KeepRecordStamp(const AnsiString& dbFolder, const AnsiString& key, const TRecordStamp& stamp);
// The stamp remembered for the key; false when none is.
bool ReadRecordStamp(const AnsiString& dbFolder, const AnsiString& key, TRecordStamp& stamp);
// The account part of a stamp: the mail account without its domain, in lower case. The stamp a diary
// keeps for its own change and the one the other diaries read from its return address must agree.
AnsiString StampAccount(const AnsiString& address);
// The stamp of a received net record: its time id, installation number and the account of its return
// address.
TRecordStamp StampOf(const TNetRecord& record);
// Whether a received record of the same version as the row's wins over the change the row holds: the
// later stamp; on equal stamps the school office's change, then the higher installation number, then the
// higher account. A row without a remembered stamp always loses.
bool IncomingWins(const TRecordStamp& incoming, const TRecordStamp* held);
// Whether a lesson's change of the version, with its stamp (none when not known), outlives a deletion of
// the lesson. The deletion stands as the row's next change after the version it deleted, so one order
// ranks changes and deletions alike, the version first and the stamp on equal versions, and every diary
// ends with the greatest of what it has seen, in whatever order it came: a change of the version it
// deleted or an earlier one stays deleted whatever its stamp; one made from the deleted version (as the
// deletion was) outlives it with a later stamp; one of a later version outlives it. Without the
// deletion's place the stamps alone decide.
bool OutlivesDeletion(int version, const TRecordStamp* change, const TRecordStamp& deletion);
// Whether a received deletion of a lesson this diary does not hold stands after the one it remembers (or
// after whatever stamp it holds), in the same order.
bool DeletionWins(const TRecordStamp& incoming, const TRecordStamp* held);

} // namespace Netrec
