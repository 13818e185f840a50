#pragma once
// Small reference lists kept outside the diaries: an in-memory table saved whole to an XML data-packet
// file, read and written through a file stream that waits for the file's lock.

#include "foundation/fn_files.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/streams.h"

// How long the XML table's file stream waits for a locked file, in milliseconds (10000).
extern DWord XmlFileTimeout;
// The last error of the XML table's file stream.
extern AnsiString XmlLastError;

// A file stream whose open is retried until XmlFileTimeout has passed. After a time-out the stream has
// no file (Handle() is -1, reads and writes move nothing) and XmlLastError holds
// "<errno text>\r\rTimeout, cannot lock file: <name>".
class TXmlFileStream : public TOptionalHandleStream {
public:
    enum TMode { xmRead, xmWrite };
    TXmlFileStream(const AnsiString& fileName, TMode mode);
};

class TXMLTable : public TClientDataSet {
public:
    explicit TXMLTable(TComponent* owner = nullptr);

    // The file's folder (empty: the program home) and name (empty: "noname.xml").
    const AnsiString& XmlPath() const { return fXmlPath; }
    void SetXmlPath(const AnsiString& path) { fXmlPath = path; }
    const AnsiString& XmlFname() const { return fXmlFname; }
    void SetXmlFname(const AnsiString& name) { fXmlFname = name; }

    // The folder (created when missing; the program home when it cannot be), a backslash, the name.
    AnsiString GetXmlFileName();
    // false for a missing file or a time-out (after an error box); otherwise the table is loaded and
    // open.
    virtual bool LoadTable();
    // Posts a pending edit, merges the change log and writes the whole table; false when the folder
    // cannot be made or the file stays locked (after an error box). A closed table writes nothing.
    virtual bool SaveTable();

    // Edits of the current record; false when locked (never) or when the edit raised.
    bool AppendCkl();
    bool EditCkl();
    bool DeleteCkl();

    // The lock is an in-memory flag: taking it always succeeds, no lock file is written.
    AnsiString GetLockFileName();
    bool PlaceLock();
    void FreeLock();
    bool IsLocked() const { return false; }

protected:
    void DoBeforeInsert() override;
    void DoBeforeEdit() override;
    void DoBeforeDelete() override;
    void DoAfterClose() override;

private:
    AnsiString fXmlPath;
    AnsiString fXmlFname;
    bool fLocked = false;
};
