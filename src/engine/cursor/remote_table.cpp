/*
 * Tracks how often a remote table is in use without opening a file: opening and closing only move
 * a count, while creating, deleting and renaming end in an engine error that names the server
 * location, the database and the table.
 */
#include "engine/cursor/remote_table.h"

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"

// The table object gets no lock object and an empty path.
TRemoteTable::TRemoteTable(TDataDirectory& database, const AnsiString& name, const AnsiString& displayName,
                           bool exclusive, bool temporary)
    : fDatabase(database), fName(name), fDisplayName(displayName), fExclusive(exclusive),
      fTable(std::make_unique<TDataTable>(nullptr, "", database.GetProperDataDirectoryName(), name, exclusive, false,
                                          temporary, false)) {
    fTable->SetProperTableName(displayName);
}

void TRemoteTable::OpenTable(bool keepUseCount, bool) {
    if (!keepUseCount)
        ++fUseCount;
}

void TRemoteTable::CloseTable(bool, bool keepUseCount) {
    // The count stops at zero, so an extra close cannot make it negative.
    if (!keepUseCount && fUseCount > 0)
        --fUseCount;
}

void TRemoteTable::RaiseNotRemote() const {
    TDataSession& session = fDatabase.Session();
    session.Engine().RaiseError(VANTOR_REMOTEINVREQUEST, session.GetRemoteLocation(), "",
                                fDatabase.GetProperDataDirectoryName(), ProperTableName());
}

void TRemoteTable::CreateTable(const TTableCreateParams&) { RaiseNotRemote(); }

void TRemoteTable::DeleteTable() { RaiseNotRemote(); }

void TRemoteTable::RenameTable(TDataDirectory&, const AnsiString&, bool) { RaiseNotRemote(); }
