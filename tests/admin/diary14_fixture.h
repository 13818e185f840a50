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

inline const std::map<std::string, std::vector<TPxColumn>>& Old14Columns() {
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
    return columns;
}

// Writes the tables of the map into the folder (which must exist) under the file names given (any
// letter case of the known names).
inline bool WriteDiary14(const std::string& folder, const std::map<std::string, TPxRows>& tables) {
    for (const auto& [file, rows] : tables) {
        std::string known;
        for (const auto& entry : Old14Columns())
            if (strcasecmp(entry.first.c_str(), file.c_str()) == 0) known = entry.first;
        if (known.empty() || !test_support::WriteParadoxTable(folder + file, Old14Columns().at(known), rows))
            return false;
    }
    return true;
}

} // namespace admin_test
