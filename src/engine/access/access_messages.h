/*
 * Keeps the wording of the engine components' errors in one place, as named character arrays that
 * any source file can include. A helper macro turns each name and text into a constant, and it is
 * undefined again at the end so that it does not leak into the including files. Code that raises
 * an error passes the constant on; where the text contains %s, exactly one name has to go with it,
 * since no text here has more than one place to fill.
 */
#pragma once
// The fixed English texts with which the engine components report misuse (as the dataset framework's
// database error). Texts with %s take a name (DatabaseErrorFmt).

#define TARVELIX_ACCESS_MESSAGE(name, text) inline constexpr const char name[] = text;

// This line becomes an inline constexpr character array named SEngineActive. The inline lets all
// source files that include the header share one definition instead of each holding its own copy.
// The macro supplies the closing semicolon, so the entries have none, and a new entry must stand
// before the #undef.
TARVELIX_ACCESS_MESSAGE(SEngineActive, "Cannot perform this operation when the engine is active")
TARVELIX_ACCESS_MESSAGE(SEngineNotActive, "Cannot perform this operation when the engine is not active")
TARVELIX_ACCESS_MESSAGE(SEngineExists, "An engine component already exists")
TARVELIX_ACCESS_MESSAGE(SInvalidSessionName, "Session name '%s' is not valid")
TARVELIX_ACCESS_MESSAGE(SSessionActive, "Cannot perform this operation on an active session")
TARVELIX_ACCESS_MESSAGE(SSessionNotActive, "Cannot perform this operation on an inactive session")
TARVELIX_ACCESS_MESSAGE(SRemoteWithServerEngine, "Cannot activate a remote session with the server engine")
TARVELIX_ACCESS_MESSAGE(SSessionNameMissing, "Session name is missing")
TARVELIX_ACCESS_MESSAGE(SDuplicateSessionName, "Session name '%s' already exists")
TARVELIX_ACCESS_MESSAGE(SAutoSessionActive, "Cannot perform this operation on the active auto-session")
TARVELIX_ACCESS_MESSAGE(SAutoSessionExclusive, "The active auto-session can be the only active session")
TARVELIX_ACCESS_MESSAGE(SAutoSessionExists, "This auto-session already exists")
TARVELIX_ACCESS_MESSAGE(SDatabaseClosed, "Cannot perform this operation on a closed database")
TARVELIX_ACCESS_MESSAGE(SDatabaseOpen, "Cannot perform this operation on an open database")
TARVELIX_ACCESS_MESSAGE(SDatabaseNameMissing, "Database name is missing")
TARVELIX_ACCESS_MESSAGE(SInvalidDatabaseName, "Database name '%s' is not valid")
TARVELIX_ACCESS_MESSAGE(SDuplicateDatabaseName, "Database name '%s' already exists")
TARVELIX_ACCESS_MESSAGE(STransactionActive, "Database '%s' already has an active transaction")
TARVELIX_ACCESS_MESSAGE(SNoTransaction, "Database '%s' has no active transaction")
TARVELIX_ACCESS_MESSAGE(SHandleError, "Error creating table handle")
TARVELIX_ACCESS_MESSAGE(SNoTableName, "Missing table name")
TARVELIX_ACCESS_MESSAGE(SNoFieldIndexFields, "No fields defined for the current index")
TARVELIX_ACCESS_MESSAGE(SNotInCurrentIndex, "Field '%s' is not in the current index")
TARVELIX_ACCESS_MESSAGE(STooManyLocateFields, "Too many fields for locate")
TARVELIX_ACCESS_MESSAGE(STableMismatch, "Source and destination tables are incompatible")
TARVELIX_ACCESS_MESSAGE(SCachedUpdatesUnavailable, "Cached updates are not available for this dataset")
TARVELIX_ACCESS_MESSAGE(SNoSQLStatement, "No SQL statement available")
TARVELIX_ACCESS_MESSAGE(SMemoryTableNoFields,
                        "You must define at least one field before you can open an in-memory table at design-time")

#undef TARVELIX_ACCESS_MESSAGE
