/*
 * Ties a dataset to its database through reasons kept as bits in fDBFlags: the first bit set opens
 * the database and registers the dataset as its client, and clearing the last one undoes both. An
 * open cursor and a provider transaction each hold their own bit, so one can end without taking
 * the database from the other. Code that needs fDatabase sets its bit first, as PSStartTransaction
 * does.
 */
#include "engine/access/access_messages.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_session.h"
#include "engine/storage/engine_text.h"

TVANTORDBDataSet::TVANTORDBDataSet(TComponent* owner) : TVANTORDataSet(owner) {}

TVANTORDBDataSet::~TVANTORDBDataSet() {
    Destroying();
    try {
        // A destructor must not let an exception out, since C++ would end the program, so a
        // failing close is dropped.
        Close();
    } catch (...) {
    }
    // A reason that outlived the dataset (an operation interrupted by the freeing) lets the database go.
    if (fDatabase) {
        // Member and flags are cleared before the calls, so a call back into SetDBFlag with false
        // finds nothing left to release.
        TVANTORDatabase* database = fDatabase;
        fDatabase = nullptr;
        fDBFlags = 0;
        database->UnRegisterClient(this);
        try {
            CloseDatabase(database);
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Names

void TVANTORDBDataSet::SetDatabaseName(const AnsiString& name) {
    if (ComponentState().Contains(csLoading)) {
        fDatabaseName = name;
        return;
    }
    AnsiString converted = ConvertSlashes(name);
    if (converted == fDatabaseName) return;
    CheckInactive();
    UnPrepareStatement();
    // An inactive dataset can still hold the database for a provider transaction, which
    // CheckInactive alone does not catch.
    if (fDatabase) DatabaseError(SDatabaseOpen, this);
    fDatabaseName = converted;
    DataEvent(dePropertyChange, 0);
}

void TVANTORDBDataSet::SetSessionName(const AnsiString& name) {
    if (name == fSessionName) return;
    CheckInactive();
    UnPrepareStatement();
    fSessionName = name;
    DataEvent(dePropertyChange, 0);
}

// ---------------------------------------------------------------------------------------------------
// Holding the database

bool TVANTORDBDataSet::SetDBFlag(int flag, bool value) {
    // Returns the former state. With flags 0 and 1, setting 0 opens the database (fDBFlags 1),
    // setting 1 gives 3 without a second open, clearing 0 leaves 2, and clearing 1 closes it.
    const Word bit = Word(1u << flag);
    const bool was = (fDBFlags & bit) != 0;
    if (value == was) return was;
    if (value) {
        if (fDBFlags == 0) {
            CheckDBSessionName();
            TVANTORDatabase* database = OpenDatabase();
            fDatabase = database;
            database->RegisterClient(this);
        }
        // Reached only after a successful open: if OpenDatabase raises, no bit is set and the next
        // call tries again.
        fDBFlags |= bit;
    } else {
        fDBFlags &= Word(~bit);
        if (fDBFlags == 0 && fDatabase) {
            TVANTORDatabase* database = fDatabase;
            fDatabase = nullptr;
            database->UnRegisterClient(this);
            CloseDatabase(database);
        }
    }
    return was;
}

void TVANTORDBDataSet::CheckDBSessionName() {
    if (fSessionName.empty() || fDatabaseName.empty()) return;
    TVANTORSession* session = Engine()->FindSession(fSessionName);
    if (!session || session->FindDatabase(fDatabaseName)) return;
    if (TVANTORDatabase* database = ::Session()->FindDatabase(fDatabaseName)) database->CheckSessionName(false);
}

TVANTORDatabase* TVANTORDBDataSet::OpenDatabase() {
    // Raises for an unknown session name, whereas GetDBSession falls back to the default session.
    return Engine()->GetSessionByName(fSessionName)->OpenDatabase(fDatabaseName);
}

void TVANTORDBDataSet::CloseDatabase(TVANTORDatabase* database) {
    if (database && database->Session()) database->Session()->CloseDatabase(database);
}

TDataDirectory* TVANTORDBDataSet::GetDBHandle() const {
    return fDatabase ? fDatabase->Handle() : nullptr;
}

TVANTORSession* TVANTORDBDataSet::GetDBSession() const {
    if (fDatabase) return fDatabase->Session();
    TVANTORSession* session = Engine()->FindSession(fSessionName);
    return session ? session : ::Session();
}

AnsiString TVANTORDBDataSet::DestinationDirectory(const AnsiString& databaseName) const {
    if (databaseName.empty() || ContainsDirectory(databaseName)) return databaseName;
    TVANTORDatabase* target = GetDBSession()->FindDatabase(databaseName);
    return target && !target->Directory().empty() ? target->Directory() : databaseName;
}

void TVANTORDBDataSet::Disconnect() {
    Close();
}

void TVANTORDBDataSet::OpenCursor(bool infoQuery) {
    SetDBFlag(dbfOpened, true);
    TVANTORDataSet::OpenCursor(infoQuery);
}

void TVANTORDBDataSet::CloseCursor() {
    // The cursor goes first, while the database is still held.
    TVANTORDataSet::CloseCursor();
    SetDBFlag(dbfOpened, false);
}

// ---------------------------------------------------------------------------------------------------
// Provider transactions

bool TVANTORDBDataSet::PSInTransaction() const {
    // Only looks up: a session or database not found gives false, and no database gets opened.
    TVANTORSession* session = Engine()->FindSession(fSessionName);
    if (!session) return false;
    TVANTORDatabase* database = session->FindDatabase(fDatabaseName);
    return database && database->GetInTransaction();
}

void TVANTORDBDataSet::PSStartTransaction() {
    SetDBFlag(dbfProvider, true);
    try {
        fDatabase->StartTransaction();
    } catch (...) {
        SetDBFlag(dbfProvider, false);
        throw;
    }
}

void TVANTORDBDataSet::PSEndTransaction(bool commit) {
    try {
        if (fDatabase) {
            if (commit)
                fDatabase->Commit(true);
            else
                fDatabase->Rollback();
        }
    } catch (...) {
        // The bit is given back after a failed commit or rollback too, so the transaction no
        // longer holds the database.
        SetDBFlag(dbfProvider, false);
        throw;
    }
    SetDBFlag(dbfProvider, false);
}
