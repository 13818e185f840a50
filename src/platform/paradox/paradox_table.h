#pragma once
// Read-only access to Paradox tables (".DB" with their ".MB" memo and graphic file), as old diaries keep
// them. The header and field list are read with pxlib; rows are taken from the data blocks in their
// chained order and decoded here, and memo and graphic values are read from the ".MB" file here, every
// offset and length checked against the file, so a damaged file gives an error and never a crash.
//
// Text is handed back as it is stored (Windows-1252 bytes). File names are found in any letter case.
// The header's record count and the rows really found in the data blocks are kept apart: a reader that
// meets more rows than the header announces can tell the table is damaged.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

TARVELIX_DECLARE_EXCEPTION(EParadoxError, Exception)

enum class TPxFieldType {
    Alpha,
    Date,
    Short,
    Long,
    Currency,
    Number,
    Logical,
    Memo,       // memo, formatted memo
    Blob,       // binary and OLE
    Graphic,
    Time,
    Timestamp,
    AutoInc,
    Other,
};

struct TPxFieldDef {
    AnsiString Name;
    TPxFieldType Type = TPxFieldType::Other;
    int Size = 0;    // bytes in the record
    int Offset = 0;  // from the start of the record
};

class TParadoxTable {
public:
    TParadoxTable();
    ~TParadoxTable();
    TParadoxTable(const TParadoxTable&) = delete;
    TParadoxTable& operator=(const TParadoxTable&) = delete;

    // Opens the table file (name found in any letter case) and, when it has memo or graphic fields, the
    // ".MB" file of the same name beside it. False with LastError() when the file is missing or is not a
    // readable Paradox table.
    bool Open(const AnsiString& fileName);
    void Close();
    bool Active() const { return fActive; }
    const AnsiString& LastError() const { return fLastError; }

    // The number of rows the header announces.
    int RecordCount() const { return fHeaderCount; }
    // The rows found in the data blocks.
    int RowCount() const { return static_cast<int>(fRows.size()); }

    const std::vector<TPxFieldDef>& Fields() const { return fFields; }
    // Index of the field of that name in any letter case, -1 when the table has none.
    int FieldIndex(const AnsiString& name) const;

    // Makes row (counted from 0) the current one; false outside 0 .. RowCount() - 1.
    bool Go(int row);
    int Row() const { return fCurrent; }

    // Values of the current row. A field the table does not have reads as empty (null). Numbers read
    // as text in decimal; a memo reads from the ".MB" file. A damaged memo pointer raises EParadoxError.
    bool IsNull(const AnsiString& field) const;
    AnsiString AsString(const AnsiString& field) const;
    Int64 AsInteger(const AnsiString& field) const;
    double AsFloat(const AnsiString& field) const;
    ::Currency AsCurrency(const AnsiString& field) const;
    // Dates as whole days; times as the fraction; timestamps both.
    TDateTime AsDateTime(const AnsiString& field) const;
    bool AsBoolean(const AnsiString& field) const;
    // The bytes of a memo, binary or graphic field (empty when null).
    std::string AsBytes(const AnsiString& field) const;

private:
    struct TValue;
    TValue Decode(const AnsiString& field) const;
    std::string ReadBlob(const TPxFieldDef& def, const unsigned char* data) const;

    bool fActive = false;
    AnsiString fLastError;
    int fHeaderCount = 0;
    int fRecordSize = 0;
    std::vector<TPxFieldDef> fFields;
    std::vector<std::size_t> fRows;  // offsets of each row's record in fData
    std::string fData;               // the whole ".DB" file
    std::string fBlobs;              // the whole ".MB" file, empty when none
    bool fHasBlobFile = false;
    int fCurrent = -1;
};
