#pragma once
// A sample table for the maintenance tests: lessons with a unique ID, a pupil's name (case-insensitive
// index), a fee, an auto-increment number and a memo kept in small BLOB blocks, so that values span
// several blocks. Plus a snapshot of its rows and the byte images of its files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cursor_support.h"

namespace cursor_test {

enum : Integer { sID = 1, sPupil, sFee, sNumber, sMemo };

struct TSampleRow {
    std::string Pupil;
    double Fee = 0;
    Integer Number = 0;
    std::string Memo;
    bool operator==(const TSampleRow& o) const {
        return Pupil == o.Pupil && Fee == o.Fee && Number == o.Number && Memo == o.Memo;
    }
};
using TSampleRows = std::map<Integer, TSampleRow>;

inline std::ostream& operator<<(std::ostream& out, const TSampleRow& row) {
    return out << "{" << row.Pupil << ", " << row.Fee << ", " << row.Number << ", memo of " << row.Memo.size() << "}";
}

inline TTableStructure SampleStructure() {
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(sID, "ID", ntInteger), MakeFieldDefinition(sPupil, "Pupil", ntString, 0, 30),
                MakeFieldDefinition(sFee, "Fee", ntFloat), MakeFieldDefinition(sNumber, "Number", ntInteger, sbAutoInc),
                MakeFieldDefinition(sMemo, "Memo", ntBlob, sbMemo)};
    s.Indexes.resize(2);
    s.Indexes[0].KeyFields[0] = sID;
    s.Indexes[1].SetName("ByPupil");
    s.Indexes[1].KeyFields[0] = sPupil;
    s.Indexes[1].CaseInsensitive = 1;
    s.FullTextIndex.KeyFields[0] = sPupil;
    s.BlobBlockSize = 64;   // 46 bytes of a value a block
    s.IndexPageSize = 1024; // a few dozen keys a leaf
    return s;
}

// A memo of a size that varies with the ID: none, one block, several blocks.
inline std::string SampleMemo(Integer id) {
    if (id % 5 == 0)
        return std::string();
    std::string memo;
    for (Integer i = 0; i < (id * 37) % 300 + 1; ++i)
        memo.push_back(char('a' + (id + i) % 26));
    return memo;
}

inline std::string SamplePupil(Integer id) {
    static const char* names[] = {"Ann Lee", "bo Park", "Cy Moor", "dee Fox", "Eli Hart", "fay Lin", "Gus Roy"};
    return std::string(names[id % 7]) + " " + std::to_string(id);
}

// The record's values into a buffer of the cursor; the memo through an open value.
inline void FillSample(TDataCursor& cursor, Byte* record, Integer id, const TSampleRow& row) {
    cursor.InitRecord(record);
    cursor.PutField(sID, record, &id);
    cursor.PutField(sPupil, record, row.Pupil.c_str());
    cursor.PutField(sFee, record, &row.Fee);
    if (!row.Memo.empty()) {
        cursor.OpenBlob(sMemo, record, BlobOpenReadWrite, false, true);
        cursor.PutBlob(sMemo, record, 0, row.Memo.data(), Integer(row.Memo.size()));
    }
}

// Creates the table with rows 1..count and deletes every seventh; answers the rows that stay.
inline TSampleRows MakeSampleTable(TDatabaseUse& use, const AnsiString& name, Integer count) {
    TDataCursor& creator = use.NewCursor(name, true);
    TTableStructure structure = SampleStructure();
    creator.CreateTable(structure, true, false);
    delete &creator;
    TDataCursor& cursor = use.NewCursor(name, true);
    cursor.OpenCursor();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
    TSampleRows rows;
    for (Integer id = 1; id <= count; ++id) {
        TSampleRow row{SamplePupil(id), id * 2.5, id, SampleMemo(id)};
        FillSample(cursor, record.data(), id, row);
        cursor.AppendRecord(record.data());
        cursor.FreeAllBlobs(true);
        rows[id] = row;
    }
    for (Integer id = 7; id <= count; id += 7) {
        cursor.ClearRecord(record.data());
        cursor.PutField(sID, record.data(), &id);
        EXPECT_TRUE(cursor.Find(false, record.data(), 0, false, 0, record.data()));
        cursor.DeleteRecord(record.data());
        rows.erase(id);
    }
    delete &cursor;
    return rows;
}

// The rows as the cursor reads them through its current index, keyed by their ID field.
inline TSampleRows ReadSampleRows(TDataCursor& cursor) {
    TSampleRows rows;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == ResultOK) {
        Integer id = 0;
        TSampleRow row;
        cursor.GetField(sID, record.data(), &id);
        char pupil[64] = {};
        cursor.GetField(sPupil, record.data(), pupil);
        row.Pupil = pupil;
        cursor.GetField(sFee, record.data(), &row.Fee);
        cursor.GetField(sNumber, record.data(), &row.Number);
        const Integer size = cursor.OpenBlob(sMemo, record.data(), BlobOpenRead);
        row.Memo.assign(std::size_t(size), '\0');
        cursor.GetBlob(sMemo, record.data(), 0, row.Memo.data(), size);
        cursor.FreeBlob(sMemo, record.data());
        rows[id] = row;
    }
    return rows;
}

inline TSampleRows ReadSampleTable(TDatabaseUse& use, const AnsiString& name) {
    TDataCursor& cursor = use.NewCursor(name, true);
    cursor.OpenCursor();
    TSampleRows rows = ReadSampleRows(cursor);
    delete &cursor;
    return rows;
}

// The bytes of the table's files by extension.
inline std::map<std::string, std::string> TableImages(const std::string& folder, const std::string& table) {
    std::map<std::string, std::string> files;
    for (const char* extension : {".dat", ".idx", ".blb"})
        if (std::filesystem::exists(folder + table + extension))
            files[extension] = FileBytes(folder + table + extension);
    return files;
}

inline void PutTableImages(const std::string& folder, const std::string& table,
                           const std::map<std::string, std::string>& files) {
    for (const char* extension : {".dat", ".idx", ".blb"})
        std::filesystem::remove(folder + table + extension);
    for (const auto& [extension, bytes] : files)
        std::ofstream(folder + table + extension, std::ios::binary | std::ios::trunc) << bytes;
}

// Verifies or repairs the table with a fresh cursor and collects the log between the start and end lines.
inline bool CheckTable(TDatabaseUse& use, const AnsiString& name, bool verifyOnly, std::vector<AnsiString>* lines = nullptr,
                       bool forceRebuild = false) {
    TDataCursor& cursor = use.NewCursor(name, true);
    std::vector<AnsiString> log;
    cursor.SetLogCallback([&](void*, const AnsiString& text) { log.push_back(text); }, nullptr);
    const bool sound = cursor.RepairTable(verifyOnly, false, false, false, forceRebuild, false);
    delete &cursor;
    EXPECT_GE(log.size(), 2u);
    if (lines && log.size() >= 2)
        lines->assign(log.begin() + 1, log.end() - 1);
    return sound;
}

} // namespace cursor_test
