#pragma once
// The diary's rows copied into SQLite, so that SQLite's own queries give the figures the reports must
// show: dates as day numbers, money as integers of ten-thousandths, empty values as NULL.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/dm_session.h"
#include "engine/access/vantor_query.h"

namespace money_test {

inline void SqliteExec(sqlite3* lite, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << (error ? error : "");
    sqlite3_free(error);
}

// The engine's rows of a diary table, read by a query, into a new SQLite table of the same columns.
inline void CopyToSqlite(sqlite3* lite, const std::string& table, const std::vector<std::string>& columns,
                         const std::string& into) {
    std::string list, marks;
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ",") + c;
        marks += marks.empty() ? "?" : ",?";
    }
    SqliteExec(lite, "create table " + into + "(" + list + ")");
    std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(nullptr, dtVANTOR, AnsiString("select " + list + " from " + table)));
    Dat::SetSessionName(q.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
    q->Open();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(lite, ("insert into " + into + " values(" + marks + ")").c_str(), -1, &st, nullptr),
              SQLITE_OK);
    for (q->First(); !q->Eof(); q->Next()) {
        for (int i = 0; i < int(columns.size()); ++i) {
            TField* f = q->FieldByName(columns[std::size_t(i)].c_str());
            const TFieldType type = f->DataType();
            if (f->IsNull() || (type == ftString && f->AsString().empty()))
                sqlite3_bind_null(st, i + 1);
            else if (type == ftDate || type == ftDateTime)
                sqlite3_bind_int(st, i + 1, int(f->AsDateTime()));
            else if (type == ftCurrency || type == ftBCD || type == ftFloat)
                sqlite3_bind_int64(st, i + 1, f->AsCurrency().Raw());
            else if (type == ftString)
                sqlite3_bind_text(st, i + 1, f->AsString().c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int(st, i + 1, f->AsInteger());
        }
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// One whole number a query gives (0 when it gives no row or NULL).
inline std::int64_t SqliteNumber(sqlite3* lite, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(lite);
    std::int64_t n = 0;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace money_test
