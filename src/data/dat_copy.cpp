/*
 * Copies one table into a folder: the source is opened read-only, an empty twin is created from
 * its definitions, and the rows pass between the two through a memory stream. The source is closed
 * before the target is opened, and the two record counts are compared at the end.
 */
#include "data/dat_copy.h"

#include <memory>

#include "data/dat.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace Dat {

int CopyTableToFolder(const AnsiString& sessionName, const AnsiString& databaseName, const AnsiString& tableName,
                      const AnsiString& folder) {
    std::unique_ptr<TVANTORTable> source(Dat::TableCreate(nullptr, dtVANTOR));
    source->SetSessionName(sessionName);
    source->SetDatabaseName(databaseName);
    source->SetTableName(tableName);
    source->SetReadOnly(true);
    source->Open();
    // Refreshed from the open table, because the target takes its indexes from these definitions.
    source->UpdateIndexDefs();
    // The new table gets the source's fields, indexes and settings, so that it is the same table.
    std::unique_ptr<TVANTORTable> target(Dat::TableCreate(nullptr, dtVANTOR));
    target->SetTableName(AddSlash(folder) + tableName);
    target->SetFieldDefs(source->FieldDefs());
    target->SetIndexDefs(source->IndexDefs());
    target->CreateTable(source->GetLocaleID(), source->GetUserMajorVersion(), source->GetUserMinorVersion(),
                        source->GetEncrypted(), source->GetPassword(), source->GetDescription(),
                        source->GetIndexPageSize(), source->GetBlobBlockSize(), source->GetLastAutoIncValue(),
                        source->GetTextIndexFields(), &source->GetTextIndexStopWords(),
                        source->GetTextIndexSpaceChars(), source->GetTextIndexIncludeChars());
    // The rows travel as the engine's table stream: every field's value, memos and pictures included.
    TMemoryStream rows;
    source->SaveToStream(rows);
    // Counted while the source is still open; this is what the target is measured against after
    // loading.
    const int count = source->RecordCount();
    source->Close();
    // Exclusive use has to be asked for before Open, so that nobody else works in the table while
    // the rows load.
    target->SetExclusive(true);
    target->Open();
    target->LoadFromStream(rows);
    const int copied = target->RecordCount();
    target->Close();
    if (copied != count)
        throw Exception(Format("Table %s: %d of %d rows copied", {tableName, copied, count}));
    return copied;
}

} // namespace Dat
