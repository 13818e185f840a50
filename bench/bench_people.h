#pragma once
// The table of the benchmarks: the same pseudo-random people on every side, and the engine table they
// fill. Table: 15 fields (integers, strings, a date, a float, a boolean), records of about 200 bytes, a
// primary integer index, a case-insensitive string index and a composite (date, integer) index.

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_engine.h"

namespace {

// Field positions of the engine table (1-based).
// clang-format off
enum : Integer {
    fID = 1, fCode, fQty, fName, fCity, fStreet, fPostcode, fBorn, fAmount, fActive, fCategory, fRank, fNotes,
    fPhone, fRef
};
// clang-format on

struct TPerson {
    Integer ID, Code;
    SmallInt Qty;
    std::string Name, City, Street, Postcode;
    Integer Born; // day number
    double Amount;
    bool Active;
    Integer Category, Rank;
    std::string Notes, Phone;
    Int64 Ref;
};

std::string RandomWord(std::mt19937& random, int length) {
    std::string s(std::size_t(length), 'a');
    for (char& c : s)
        c = char('a' + random() % 26);
    s[0] = char(std::toupper(s[0]));
    return s;
}

// The same pseudo-random people on both sides.
std::vector<TPerson> MakePeople(int count) {
    std::mt19937 random(2024);
    std::vector<TPerson> people(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TPerson& p = people[std::size_t(i)];
        p.ID = i + 1;
        p.Code = Integer(random() % 100000);
        p.Qty = SmallInt(random() % 1000);
        p.Name = RandomWord(random, 6 + int(random() % 18));
        p.City = RandomWord(random, 8);
        p.Street = RandomWord(random, 20);
        p.Postcode = RandomWord(random, 7);
        p.Born = 710000 + Integer(random() % 20000);
        p.Amount = double(random() % 1000000) / 100;
        p.Active = random() % 2;
        p.Category = Integer(random() % 50);
        p.Rank = Integer(random() % 1000);
        p.Notes = RandomWord(random, 15);
        p.Phone = RandomWord(random, 11);
        p.Ref = Int64(random()) * 1000;
    }
    // Appended in a shuffled order so that neither side gets keys in order.
    std::shuffle(people.begin(), people.end(), random);
    return people;
}

void PutString(TDataCursor& c, Integer field, Byte* record, const std::string& s) {
    c.PutField(field, record, s.c_str());
}

void FillRecord(TDataCursor& c, Byte* record, const TPerson& p) {
    c.ClearRecord(record);
    c.PutField(fID, record, &p.ID);
    c.PutField(fCode, record, &p.Code);
    c.PutField(fQty, record, &p.Qty);
    PutString(c, fName, record, p.Name);
    PutString(c, fCity, record, p.City);
    PutString(c, fStreet, record, p.Street);
    PutString(c, fPostcode, record, p.Postcode);
    c.PutField(fBorn, record, &p.Born);
    c.PutField(fAmount, record, &p.Amount);
    ::Word active = p.Active;
    c.PutField(fActive, record, &active);
    c.PutField(fCategory, record, &p.Category);
    c.PutField(fRank, record, &p.Rank);
    PutString(c, fNotes, record, p.Notes);
    PutString(c, fPhone, record, p.Phone);
    c.PutField(fRef, record, &p.Ref);
}

// Gives the engine the cache of a side, split evenly over the data and index files of a table.
void SetEngineCaches(TDataEngine& engine, Integer bytes) {
    engine.MaxTableDataBufferSize = bytes / 2;
    engine.MaxTableIndexBufferSize = bytes / 2;
    engine.MaxTableBlobBufferSize = bytes / 2;
    engine.MaxTableBlobBufferCount = 1 << 20;
    engine.MaxTableDataBufferCount = 1 << 20;
    engine.MaxTableIndexBufferCount = 1 << 20;
}

// Creates the table of people through the cursor, which is then open on it (shared).
void CreateEngineTable(TDataCursor& cursor) {
    TTableStructure structure;
    std::vector<TFieldDefinition>& fields = structure.Fields;
    // clang-format off
    fields = {
        MakeFieldDefinition(1, "ID", ntInteger),         MakeFieldDefinition(2, "Code", ntInteger),
        MakeFieldDefinition(3, "Qty", ntSmallInt),       MakeFieldDefinition(4, "Name", ntString, 0, 30),
        MakeFieldDefinition(5, "City", ntString, 0, 20), MakeFieldDefinition(6, "Street", ntString, 0, 30),
        MakeFieldDefinition(7, "Postcode", ntString, 0, 10), MakeFieldDefinition(8, "Born", ntDate),
        MakeFieldDefinition(9, "Amount", ntFloat),       MakeFieldDefinition(10, "Active", ntBoolean),
        MakeFieldDefinition(11, "Category", ntInteger),  MakeFieldDefinition(12, "Rank", ntInteger),
        MakeFieldDefinition(13, "Notes", ntString, 0, 20), MakeFieldDefinition(14, "Phone", ntString, 0, 15),
        MakeFieldDefinition(15, "Ref", ntLargeInt)};
    // clang-format on
    std::vector<TIndexDefinition>& indexes = structure.Indexes;
    indexes.resize(3);
    indexes[0].KeyFields[0] = fID;
    indexes[1].SetName("ByName");
    indexes[1].KeyFields[0] = fName;
    indexes[1].CaseInsensitive = 1;
    indexes[2].SetName("ByBorn");
    indexes[2].KeyFields[0] = fBorn;
    indexes[2].KeyFields[1] = fCategory;
    cursor.Exclusive = true;
    cursor.CreateTable(structure, false, false);
    cursor.Exclusive = false;
    cursor.OpenCursor();
}

} // namespace
