/*
 * Registers a statement with its database for its whole lifetime, so the database must outlive it.
 */
#include "engine/cursor/query_statement.h"

#include "engine/cursor/data_directory.h"

TQueryStatement::TQueryStatement(TDataDirectory& database) : fDatabase(&database) {
    database.AddQueryStatement(this);
}

TQueryStatement::~TQueryStatement() { fDatabase->RemoveQueryStatement(this); }
