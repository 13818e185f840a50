#pragma once
// Every row of the nine tables of the connected diary as text, to compare a diary with its copy.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "engine/access/vantor_table.h"
#include "platform/rtl/sysutils.h"

namespace data_test {

// One text a row ("table|field=value|..."), in sorted order.
// With recordForm, as the change records carry a row: every line break as CR LF, an empty flag as
// False, and the local "Flags" of a lesson left out (they are not carried).
inline std::vector<std::string> DiaryRows(bool recordForm = false) {
    std::vector<std::string> rows;
    for (int i = 0; i < 9; ++i) {
        const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
        std::unique_ptr<TVANTORTable> t(Dat::TableCreate(nullptr, dtVANTOR));
        t->SetSessionName(SESN->GetSessionName());
        t->SetDatabaseName(SESN->GetDatabaseName());
        t->SetTableName(entry->Name);
        t->Open();
        for (t->First(); !t->Eof(); t->Next()) {
            std::string row = std::string(entry->Name);
            for (int f = 0; f < t->FieldCount(); ++f) {
                TField* field = t->Fields(f);
                const std::string name = std::string(field->FieldName());
                std::string value = std::string(field->AsString());
                if (recordForm) {
                    if (name == "Flags") continue;
                    if (field->DataType() == ftBoolean && field->IsNull()) value = "False";
                    value = std::string(
                        StringReplace(StringReplace(value, "\r\n", "\n", rfReplaceAll), "\n", "\r\n", rfReplaceAll));
                }
                row += "|" + name + "=" + value;
            }
            rows.push_back(row);
        }
        t->Close();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace data_test
