#pragma once
// Small helpers shared by the table framework's source files.

#include <exception>

#include "platform/dataset/db.h"
#include "platform/rtl/types.h"
#include "shell/cc_users.h"

class TKernelTable;

namespace dm_tables_detail {

// Whether the current database user may change data (everybody while no users are loaded).
bool UserCanEdit();
// "<code>; Table: <name>", the code form of errors that name their table.
AnsiString TableCode(const AnsiString& code, const AnsiString& tableName);
AnsiString MessageOf(const std::exception& e);
// The dataset is editing or inserting.
bool IsEditing(const TDataSet* dataSet);
// The class name of a table object, without namespaces: the base of its dataset's component name.
AnsiString ClassNameOf(const TKernelTable& table);

} // namespace dm_tables_detail
