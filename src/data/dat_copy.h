#pragma once
// The copy of a table of a session's database (a server's database reached over the session, or a
// folder) into a local folder, as a table of the engine of its own.

#include "platform/rtl/types.h"

namespace Dat {

// Makes the table as a new table of the same structure (fields, indexes, settings) in the local folder
// and copies every row into it, memos and pictures included. Answers the number of rows copied; raises
// on failure, also when fewer rows arrived than the source holds.
int CopyTableToFolder(const AnsiString& sessionName, const AnsiString& databaseName, const AnsiString& tableName,
                      const AnsiString& folder);

} // namespace Dat
