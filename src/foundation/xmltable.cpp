// The XML table and its waiting file stream.

#include "foundation/xmltable.h"

#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

// Keeps a client dataset in one XML file, going through a stream that retries a failed open until
// a time limit. LoadTable closes the table, opens the stream and reads; SaveTable posts and merges
// pending changes, then opens the stream and writes. A stream that gave up leaves its message in
// the shared XmlLastError, so both methods test the handle before using it.
DWord XmlFileTimeout = 10000;
AnsiString XmlLastError;

// ---------------------------------------------------------------------------------------------------
// The waiting stream

TXmlFileStream::TXmlFileStream(const AnsiString& fileName, TMode mode) {
    const DWord start = GetTickCount();
    for (;;) {
        fHandle = mode == xmWrite ? FileCreate(fileName, fmShareExclusive)
                                  : FileOpen(fileName, fmOpenRead | fmShareDenyWrite);
        if (fHandle != INVALID_HANDLE_VALUE) return;
        // Read straight after the failed open, before another call can change it.
        const DWord err = GetLastError();
        // The unsigned difference stays right when the tick counter wraps. The test follows an
        // attempt, so a limit of 0 still tries once.
        if (GetTickCount() - start >= XmlFileTimeout) {
            XmlLastError = FmtLastErrorStr(err) + "\r\rTimeout, cannot lock file: " + fileName;
            return;
        }
        Sleep(1);
    }
}

// ---------------------------------------------------------------------------------------------------
// The table

namespace {

void ShowError(const AnsiString& text) {
    ErrorMsg("Error\x01" + text);
}

} // namespace

TXMLTable::TXMLTable(TComponent* owner) : TClientDataSet(owner) {}

AnsiString TXMLTable::GetXmlFileName() {
    AnsiString folder = fXmlPath.empty() ? ProgramHome() : fXmlPath;
    if (!ForceDirectories(folder)) folder = ProgramHome();
    return AddSlash(DelSlash(folder)) + (fXmlFname.empty() ? AnsiString("noname.xml") : fXmlFname);
}

bool TXMLTable::LoadTable() {
    const AnsiString name = GetXmlFileName();
    if (!FileExists(name)) return false;
    // Closing precedes the open attempt, so a time-out leaves the table closed.
    Close();
    TXmlFileStream stream(name, TXmlFileStream::xmRead);
    if (stream.Handle() == INVALID_HANDLE_VALUE) {
        ShowError(XmlLastError);
        return false;
    }
    LoadFromStream(stream);
    return true;
}

bool TXMLTable::SaveTable() {
    // An unposted edit is not yet in the table's data and would be missing from the file.
    if (State() == dsEdit || State() == dsInsert) Post();
    if (Active()) MergeChangeLog();
    const AnsiString name = GetXmlFileName();
    if (!ForceDirectories(ExtractFilePath(StringReplace(name, "\\", "/", rfReplaceAll)))) {
        ShowError("Unable to create directory");
        return false;
    }
    // Leaves before the stream is made, because opening it for writing creates the file anew.
    if (!Active()) return true;
    TXmlFileStream stream(name, TXmlFileStream::xmWrite);
    if (stream.Handle() == INVALID_HANDLE_VALUE) {
        ShowError(XmlLastError);
        return false;
    }
    SaveToStream(stream);
    return true;
}

bool TXMLTable::AppendCkl() {
    if (IsLocked()) return false;
    Append();
    return true;
}

namespace {

// Runs an edit of the current record; false when it raised.
template <class Op> bool Guarded(Op op) {
    // An exception from a before-edit or before-delete handler, Abort included, ends up here as
    // false.
    try {
        op();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool TXMLTable::EditCkl() {
    return !IsLocked() && Guarded([this] { Edit(); });
}

bool TXMLTable::DeleteCkl() {
    return !IsLocked() && Guarded([this] { Delete(); });
}

AnsiString TXMLTable::GetLockFileName() {
    return ChangeFileExt(GetXmlFileName(), ".loc");
}

bool TXMLTable::PlaceLock() {
    fLocked = true;
    return true;
}

void TXMLTable::FreeLock() {
    fLocked = false;
}

void TXMLTable::DoBeforeInsert() {
    if (!PlaceLock()) Abort();
    TClientDataSet::DoBeforeInsert();
}

void TXMLTable::DoBeforeEdit() {
    if (!PlaceLock()) Abort();
    TClientDataSet::DoBeforeEdit();
}

void TXMLTable::DoBeforeDelete() {
    if (!PlaceLock()) Abort();
    TClientDataSet::DoBeforeDelete();
}

void TXMLTable::DoAfterClose() {
    // Posting or cancelling does not lower the flag; within this class closing the table does.
    FreeLock();
    TClientDataSet::DoAfterClose();
}
