/*
 * Registers a statement with its database when made and takes it out when destroyed.
 */
#include "engine/cursor/directory_statement.h"

#include "engine/cursor/data_directory.h"

TDirectoryStatement::TDirectoryStatement(TDataDirectory& database) : fDatabase(&database) {
    database.AddQueryStatement(this);
}

TDirectoryStatement::~TDirectoryStatement() { fDatabase->RemoveQueryStatement(this); }
