#pragma once
// Postcode table files as the postcode merge takes them, made by the engine: folder/name.dat and .idx
// with the four text fields and their unique key.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/access/vantor_table.h"

namespace admin_test {

struct TZipRow {
    std::string PostCode, County, Town, Street;
    bool operator==(const TZipRow&) const = default;
};

inline void MakeZipFile(const std::string& folder, const std::string& name, const std::vector<TZipRow>& rows) {
    std::filesystem::create_directories(folder);
    TVANTORTable t;
    t.SetDatabaseName(folder.c_str());
    t.SetTableName(name.c_str());
    const char* const fields[] = {"PostCode", "County", "Town", "Street"};
    const int sizes[] = {10, 30, 30, 37};
    for (int i = 0; i < 4; ++i) t.FieldDefs().Add(fields[i], ftString, sizes[i]);
    t.IndexDefs().Add("", "PostCode;County;Town;Street", {ixPrimary, ixUnique});
    t.CreateTable(0, 4, 2);
    t.Open();
    for (const TZipRow& r : rows) {
        t.Append();
        const std::string* values[] = {&r.PostCode, &r.County, &r.Town, &r.Street};
        for (int i = 0; i < 4; ++i) t.FieldByName(fields[i])->SetAsString(values[i]->c_str());
        t.Post();
    }
    t.Close();
}

} // namespace admin_test
