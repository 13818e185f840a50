// A database's part of the switch of a table's files and of a repair: the table objects of the tables
// concerned let go of their files first, and the switch itself runs in the storage layer.

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/sysutils.h"

void TDataDirectory::RecoverDataTable(const AnsiString& name) {
    if (GetIsRemote() || GetInMemory())
        return;
    RecoverTableSwitch(fPath, TableFileRoot(name, fSession->Engine().TableDataExtension),
                       GetProperDataDirectoryName(), false);
}

// A closed table object of the database no longer stands for files that are about to change.
void TDataDirectory::ForgetDataTable(const AnsiString& name) {
    Integer index = 0;
    if (!FindDataTable(name, index))
        return;
    TDirectoryTable* table = fTables[index].get();
    if (table->UseCount() > 0 || table->InTransaction())
        RaiseTableError(VANTOR_OSEACCES, table->ProperTableName());
    CloseKeptTable(table);
    FreeTableAt(index);
}

void TDataDirectory::SwitchDataTable(const AnsiString& name, TDataDirectory& workDatabase,
                                     const AnsiString& workName, const AnsiString (&keepExtensions)[3]) {
    TDataEngine& engine = fSession->Engine();
    const AnsiString root = TableFileRoot(name, engine.TableDataExtension);
    const AnsiString workRoot = TableFileRoot(workName, engine.TableDataExtension);
    CheckNotReadOnly(root);
    ForgetDataTable(root);
    workDatabase.ForgetDataTable(workRoot);
    TTableSwitch request;
    request.Folder = fPath;
    request.TableName = root;
    request.DatabaseName = GetProperDataDirectoryName();
    request.InMemory = GetInMemory();
    const AnsiString extensions[3] = {engine.TableDataExtension, engine.TableIndexExtension,
                                      engine.TableBlobExtension};
    for (Integer role = 0; role < TableFileRoles; ++role) {
        request.Extensions[role] = extensions[role];
        request.KeepExtensions[role] = keepExtensions[role];
        const AnsiString file = workDatabase.Path() + workRoot + extensions[role];
        if (engine.FileExists(file, workDatabase.GetInMemory()))
            request.NewFiles[role] = file;
    }
    if (request.NewFiles[tfData].empty())
        RaiseTableError(VANTOR_OSENOENT, workRoot);
    SwitchTableFiles(request);
}

TDirectoryTable* TDataDirectory::OpenDataTableForRepair(const AnsiString& name, const AnsiString& displayName,
                                                       bool readOnly) {
    ForgetDataTable(name);
    std::unique_ptr<TDirectoryTable> table = NewTable(name, displayName, true, false);
    table->SetRepairMode(true, readOnly);
    table->OpenTable(false, false);
    TDirectoryTable* result = table.get();
    InsertSorted(std::move(table));
    return result;
}
