#pragma once
// Writes small Paradox tables for tests with pxlib's own writer: a ".DB" file and, when a column holds
// memos or pictures, its ".MB" file. Text goes in as the bytes given (Windows-1252).

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

struct TPxColumn {
    std::string Name;
    int Type;      // pxfAlpha, pxfLong ...
    int Size = 0;  // text length; memo and graphic: bytes kept in the row (10 + start of the value)
};

struct TPxCell {
    enum Kind { Null, Text, Int, Float, Date, Bool, Bytes } kind = Null;
    std::string text;
    long number = 0;
    double real = 0;
};

inline TPxCell PxNull() { return {}; }
inline TPxCell PxText(std::string s) { TPxCell c; c.kind = TPxCell::Text; c.text = std::move(s); return c; }
inline TPxCell PxInt(long n) { TPxCell c; c.kind = TPxCell::Int; c.number = n; return c; }
inline TPxCell PxMoney(double d) { TPxCell c; c.kind = TPxCell::Float; c.real = d; return c; }
inline TPxCell PxBool(bool b) { TPxCell c; c.kind = TPxCell::Bool; c.number = b ? 1 : 0; return c; }
inline TPxCell PxBytes(std::string s) { TPxCell c; c.kind = TPxCell::Bytes; c.text = std::move(s); return c; }
inline TPxCell PxDate(int y, int m, int d) {
    TPxCell c;
    c.kind = TPxCell::Date;
    c.number = PX_GregorianToSdn(y, m, d) - 1721425;
    return c;
}

inline int PxDefaultSize(int type) {
    switch (type) {
    case pxfShort: return 2;
    case pxfLogical: return 1;
    case pxfCurrency:
    case pxfNumber: return 8;
    case pxfMemoBLOb:
    case pxfGraphic:
    case pxfBLOb: return 20;
    default: return 4;
    }
}

// Writes the table; false when pxlib refuses.
inline bool WriteParadoxTable(const std::string& fileName, const std::vector<TPxColumn>& columns,
                              const std::vector<std::vector<TPxCell>>& rows) {
    pxdoc_t* px = PX_new();
    if (!px) return false;
    // pxlib takes the column array over and frees it with the document.
    auto* fields = static_cast<pxfield_t*>(std::calloc(columns.size(), sizeof(pxfield_t)));
    bool blobs = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        fields[i].px_fname = strdup(columns[i].Name.c_str());
        // pxlib writes no graphic values: the column is written as a memo and marked graphic afterwards.
        fields[i].px_ftype = static_cast<char>(columns[i].Type == pxfGraphic ? pxfMemoBLOb : columns[i].Type);
        fields[i].px_flen = columns[i].Size > 0 ? columns[i].Size : PxDefaultSize(columns[i].Type);
        blobs = blobs || columns[i].Type == pxfMemoBLOb || columns[i].Type == pxfGraphic || columns[i].Type == pxfBLOb;
    }
    if (PX_create_file(px, fields, static_cast<int>(columns.size()), fileName.c_str(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(px);
        return false;
    }
    if (blobs) {
        std::string mb = fileName.substr(0, fileName.rfind('.')) + ".MB";
        if (PX_set_blob_file(px, mb.c_str()) < 0) {
            PX_close(px);
            PX_delete(px);
            return false;
        }
    }
    bool ok = true;
    for (const auto& row : rows) {
        std::vector<pxval_t*> values(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            MAKE_PXVAL(px, values[i]);
            pxval_t* v = values[i];
            v->type = columns[i].Type == pxfGraphic ? pxfMemoBLOb : columns[i].Type;
            const TPxCell cell = i < row.size() ? row[i] : TPxCell();
            switch (cell.kind) {
            case TPxCell::Null: v->isnull = 1; break;
            case TPxCell::Text:
            case TPxCell::Bytes:
                v->value.str.val = const_cast<char*>(row[i].text.data());
                v->value.str.len = static_cast<int>(row[i].text.size());
                break;
            case TPxCell::Float: v->value.dval = cell.real; break;
            default: v->value.lval = cell.number; break;
            }
        }
        ok = PX_insert_record(px, values.data()) >= 0 && ok;
        for (pxval_t* v : values) FREE_PXVAL(px, v);
    }
    PX_close(px);
    PX_delete(px);
    // The field types follow the header's first 120 bytes, a type and a size byte per field.
    if (FILE* f = std::fopen(fileName.c_str(), "r+b")) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Type == pxfGraphic) {
                std::fseek(f, long(0x78 + 2 * i), SEEK_SET);
                std::fputc(pxfGraphic, f);
            }
        std::fclose(f);
    }
    return ok;
}

// Overwrites the row count in a table's header (bytes 6 to 9), as a damaged table might carry.
inline void PatchParadoxRowCount(const std::string& fileName, int count) {
    FILE* f = std::fopen(fileName.c_str(), "r+b");
    if (!f) return;
    unsigned char b[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                          static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    std::fseek(f, 6, SEEK_SET);
    std::fwrite(b, 1, 4, f);
    std::fclose(f);
}

} // namespace test_support
