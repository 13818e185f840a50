/*
 * Builds old-format diary folders on disk for tests that import them. A test hands WriteDiary14 a
 * map from file name to rows, often the one SampleDiary returns, perhaps with its names or rows
 * changed first. WriteDiary14 finds each table's columns in Old14Columns and passes path, columns
 * and rows to the Paradox writer. Cells carry no column names, so a row's meaning rests on its
 * order alone. Nothing here creates or clears the folder.
 */
#pragma once
// Version 1.4b diary folders written with pxlib's own writer: the twelve Paradox tables with the
// columns the old program kept, filled from rows the test gives.

#include <map>
#include <string>
#include <vector>

#include "support/paradox_writer.h"

namespace admin_test {

using test_support::PxBool;
using test_support::PxBytes;
using test_support::PxDate;
using test_support::PxInt;
using test_support::PxMoney;
using test_support::PxNull;
using test_support::PxText;
using test_support::TPxCell;
using test_support::TPxColumn;
using TPxRows = std::vector<std::vector<TPxCell>>;

// The column order is the contract for every row in this header: the first cell of an Ovus.DB row
// is FirstName, the third is ID. Moving or inserting a column means changing the rows of that
// table in SampleDiary too. The number after pxfAlpha is the width of the text.
inline const std::map<std::string, std::vector<TPxColumn>>& Old14Columns() {
    // Built once, on the first call, and shared by all later calls, so the lookups in WriteDiary14
    // do not rebuild the map for each table.
    static const std::map<std::string, std::vector<TPxColumn>> columns = {
        {"Ovus.DB",
         {{"FirstName", pxfAlpha, 20}, {"LastName", pxfAlpha, 20}, {"ID", pxfLong}, {"Tel", pxfAlpha, 13},
          {"Mob", pxfAlpha, 13}, {"Email", pxfAlpha, 40}, {"Address", pxfAlpha, 80}, {"Town", pxfAlpha, 20},
          {"PostCode", pxfAlpha, 9}, {"PassPlus", pxfLogical}, {"OvuActive", pxfLogical}, {"StartDate", pxfDate},
          {"FranchiseFee", pxfCurrency}, {"RequestedHours", pxfShort}, {"WorkDays", pxfShort},
          {"WorkHoursStart", pxfShort}, {"WorkHoursEnd", pxfShort}, {"OvuNo", pxfLong}, {"CarReg", pxfAlpha, 8},
          {"Memo", pxfMemoBLOb, 20}}},
        {"Pupils.DB",
         {{"FirstName", pxfAlpha, 20}, {"LastName", pxfAlpha, 20}, {"ID", pxfAutoInc}, {"Status", pxfShort},
          {"Rate", pxfCurrency}, {"AllocOVU", pxfLong}, {"Address", pxfAlpha, 80}, {"PostCode", pxfAlpha, 9},
          {"Memo", pxfMemoBLOb, 20}}},
        {"Lessons.DB",
         {{"OvuID", pxfLong}, {"LsnDate", pxfDate}, {"LsnTime", pxfShort}, {"ID", pxfAutoInc},
          {"Duration", pxfShort}, {"LsnKind", pxfShort}, {"Cancelled", pxfLogical}, {"Course", pxfAlpha, 30},
          {"Memo", pxfMemoBLOb, 20}}},
        {"Group.DB",
         {{"LsnID", pxfLong}, {"ID", pxfAutoInc}, {"PupID", pxfLong}, {"PupDebit", pxfCurrency},
          {"PrepaidSID", pxfAlpha, 10}}},
        {"DayMemo.DB", {{"MemDate", pxfDate}, {"Memo", pxfMemoBLOb, 20}}},
        {"AccountOvu.DB",
         {{"OvuID", pxfLong}, {"PayDate", pxfDate}, {"Amount", pxfCurrency}, {"PayType", pxfAlpha, 20},
          {"PayMethod", pxfShort}, {"Comment", pxfAlpha, 30}}},
        {"AccountPup.DB",
         {{"PupID", pxfLong}, {"PayDate", pxfDate}, {"Amount", pxfCurrency}, {"Hours", pxfShort},
          {"PayMethod", pxfShort}, {"Comment", pxfAlpha, 52}}},
        {"Expenses.DB", {{"ExpDate", pxfDate}, {"Expense", pxfAlpha, 72}, {"Amount", pxfCurrency}}},
        {"Prepaid.DB",
         {{"PupID", pxfLong}, {"PayDate", pxfDate}, {"PrepaidSID", pxfAlpha, 10}, {"Rate", pxfCurrency},
          {"Amount", pxfCurrency}, {"Hours", pxfShort}, {"OvuID", pxfLong}}},
        {"TestCntr.DB",
         {{"TestCentre", pxfAlpha, 30}, {"Address", pxfAlpha, 100}, {"Tel", pxfAlpha, 13}, {"TestTime", pxfAlpha, 196}}},
        {"Courses.DB",
         {{"ID", pxfLong}, {"Course", pxfAlpha, 30}, {"Abbreviation", pxfAlpha, 3}, {"ColorBk", pxfLong},
          {"ColorTx", pxfLong}, {"Icon", pxfGraphic, 10}}},
        {"Subjects.DB", {{"CourseID", pxfLong}, {"ID", pxfAutoInc}, {"Subject", pxfAlpha, 120}}},
    };
    // The reference stays good until the program ends, because the map is static.
    return columns;
}

// Writes the tables of the map into the folder (which must exist) under the file names given (any
// letter case of the known names).
inline bool WriteDiary14(const std::string& folder, const std::map<std::string, TPxRows>& tables) {
    // Goes through the files in the map's key order and writes only those given, so a test can
    // leave tables out to make an incomplete diary. An entry with an empty row list still goes to
    // the writer.
    for (const auto& [file, rows] : tables) {
        std::string known;
        // The map's own lookup minds letter case, so the names are compared one by one and the
        // listed spelling is kept: "OVUS.DB" gives "Ovus.DB".
        for (const auto& entry : Old14Columns())
            if (strcasecmp(entry.first.c_str(), file.c_str()) == 0) known = entry.first;
        // The empty check must come first, since at() throws for a name that is not listed. The
        // file keeps the caller's spelling, while the columns come from the listed one. Folder and
        // name are joined as they are, so the folder must end with a slash. A failure stops the
        // loop and leaves the tables already written in place.
        if (known.empty() || !test_support::WriteParadoxTable(folder + file, Old14Columns().at(known), rows))
            return false;
    }
    // Reached when every given table was written, and also for an empty map.
    return true;
}

// The literal is split after \xA3 because a hex escape takes in every hex digit that follows, and
// "20" would become part of it. The text is 339 bytes long (24 + 15 + 300), far beyond the 20
// given for the Memo columns, and has line breaks and a byte outside ASCII.
inline const std::string kLongMemo = "Nervous at roundabouts\r\nPaid \xA3" "20 cash\r\n" + std::string(300, '.');

// The tests' own 1.4b diary: two instructors, three pupils, lessons, prepaid and ordinary payments, lesson
// groups, a day memo, an expense and a payment to the school.
inline std::map<std::string, TPxRows> SampleDiary() {
    // Row order and count matter: the import test expects keys numbered on across tables, pupils
    // P3 to P5, then lessons L6 to L10, and a skipped row still uses its number. One row more in
    // Pupils.DB would shift every later key. Many values are edge cases: the rate 12000 arrives as
    // 9999, lesson 4 has no time, prepaid row PP2 names pupil 99, who does not exist, and "pp1"
    // must match "PP1". The 2099 lesson is there to lie in the future.
    return {
        {"Ovus.DB",
         {{PxText("Ann"), PxText("Able"), PxInt(3), PxText("0111"), PxNull(), PxText("ann@x.uk"),
           PxText("12 High Street"), PxText("Leeds"), PxText("LS1 1AA"), PxBool(false), PxBool(true),
           PxDate(2001, 2, 3), PxMoney(55), PxInt(20), PxInt(31), PxInt(480), PxInt(1020), PxInt(4411),
           PxText("AB12CDE"), PxText("Senior")},
          {PxText("Bob"), PxText("Baker"), PxInt(7), PxNull(), PxNull(), PxNull(), PxText("Mill House"), PxNull(),
           PxNull(), PxBool(true), PxBool(true), PxNull(), PxNull(), PxInt(200), PxInt(127), PxInt(420),
           PxInt(1500), PxNull(), PxNull(), PxNull()}}},
        {"Pupils.DB",
         {{PxText("Amy"), PxText("Pond"), PxInt(1), PxInt(4), PxMoney(25.5), PxInt(3), PxText("12 High Street"),
           PxText("LS1 1AA"), PxNull()},
          {PxText("Ben"), PxText("Bell"), PxInt(2), PxInt(1), PxMoney(12000), PxInt(0), PxText("Rose Cottage"),
           PxNull(), PxText(kLongMemo)},
          {PxText("Cy"), PxText("Cole"), PxInt(3), PxInt(0), PxNull(), PxInt(3), PxText("Flat 2\r\nThe Mews"),
           PxNull(), PxNull()}}},
        {"Lessons.DB",
         {{PxInt(3), PxDate(2003, 4, 7), PxInt(600), PxInt(1), PxInt(60), PxInt(600), PxBool(false), PxText("Manual"),
           PxNull()},
          {PxInt(3), PxDate(2003, 4, 8), PxInt(1430), PxInt(2), PxInt(5), PxInt(1450), PxBool(false), PxNull(),
           PxNull()},
          {PxInt(7), PxDate(2099, 1, 5), PxInt(540), PxInt(3), PxInt(90), PxInt(1440), PxBool(true), PxNull(),
           PxText("Bring glasses")},
          {PxInt(7), PxDate(2003, 4, 9), PxNull(), PxInt(4), PxInt(60), PxInt(0), PxBool(false), PxNull(), PxNull()},
          {PxInt(7), PxDate(2003, 4, 9), PxInt(720), PxInt(5), PxInt(60), PxInt(0), PxBool(false), PxNull(),
           PxNull()}}},
        {"Prepaid.DB",
         {{PxInt(1), PxDate(2003, 4, 1), PxText("PP1"), PxMoney(30), PxMoney(60), PxInt(120), PxInt(3)},
          {PxInt(99), PxDate(2003, 4, 1), PxText("PP2"), PxMoney(30), PxMoney(60), PxInt(120), PxInt(3)}}},
        {"Group.DB",
         {{PxInt(1), PxInt(1), PxInt(1), PxMoney(30), PxText("pp1")},
          {PxInt(3), PxInt(2), PxInt(1), PxMoney(30), PxText("PP1")},
          {PxInt(4), PxInt(3), PxInt(2), PxMoney(30), PxNull()},
          {PxInt(2), PxInt(4), PxInt(2), PxMoney(25), PxNull()}}},
        {"DayMemo.DB", {{PxDate(2003, 4, 7), PxText("Bank holiday\r\n\xA3" "5 parking")}}},
        {"AccountPup.DB",
         {{PxInt(1), PxDate(2003, 4, 2), PxMoney(30), PxInt(60), PxInt(4), PxText("Deposit")},
          {PxInt(2), PxDate(2003, 4, 3), PxMoney(20), PxInt(0), PxInt(0), PxNull()}}},
        {"Expenses.DB", {{PxDate(2003, 4, 4), PxText("Fuel"), PxMoney(40)}}},
        {"AccountOvu.DB", {{PxInt(3), PxDate(2003, 4, 5), PxMoney(100), PxText("Franchise"), PxInt(2), PxText("April")}}},
    };
}

} // namespace admin_test
