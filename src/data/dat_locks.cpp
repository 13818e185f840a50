// The dataset services that keep other computers out, or show what went wrong at once: opening, the
// maintenance transaction, semaphores, whole-table locks and the record lock.

#include "data/dat.h"

#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/format.h"

namespace Dat {

namespace {
// Wraps the engine's locks so that refusals come back as a bool, in several places with a message,
// and the reason is often left in LastJixError. Semaphores and table locks need the engine's own
// table class; for another dataset the cast gives null, which the lock calls treat as failure and
// UnlockTable as nothing to do. TRecordLock works differently: it holds a record by keeping a
// private clone of the table in edit state until Post, Unlock or destruction.
TVANTORTable* AsTable(TDataSet* dataSet) {
    return dynamic_cast<TVANTORTable*>(dataSet);
}
} // namespace

bool Open(TDataSet* dataSet) {
    if (!dataSet) return false;
    if (dataSet->Active()) return true;
    try {
        dataSet->Open();
    } catch (const Exception& e) {
        // Reporting the error can itself raise an exception; the outer handler then closes the
        // dataset and reports again with the table's name.
        try {
            LastJixError = FmtECode("DAT-2850", e.Message());
            ErrorMsg(LastJixError);
        } catch (const Exception& again) {
            try {
                // A failing Close is swallowed so that the second message still appears.
                dataSet->Close();
            } catch (const Exception&) {
            }
            LastJixError = FmtECode(
                "DAT-2851", again.Message() + "\r\r" +
                                Format("Unable to open table '%s'. The table could be locked or damaged.",
                                       {GetTableName(dataSet)}));
            ErrorMsg(LastJixError);
        }
    }
    return dataSet->Active();
}

bool TryTransaction(TCustomConnection* database) {
    // First waits out a transaction already open on this connection, then tries to start one. Each
    // refusal asks the user, and declining gives up. On true the transaction is running and the
    // caller has to end it.
    while (InTransaction(database))
        if (!Warning(_SLockedMaintenance)) return false;
    while (!StartTransaction(database, nullptr))
        if (!Warning(LastJixError + "\r\r" + _SLockedMaintenance)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------- semaphores

namespace {
// The engine table's semaphore; a refusal by exception counts as not granted.
bool TakeSemaphore(TVANTORTable* table, Integer number) {
    try {
        return table->LockSemaphore(number);
    } catch (const Exception&) {
        return false;
    }
}
} // namespace

bool LockSemaphore(TDataSet* dataSet, Integer number) {
    // Tries once and then reports, where TrySemaphore repeats for as long as the user agrees.
    TVANTORTable* table = AsTable(dataSet);
    if (table && TakeSemaphore(table, number)) return true;
    Exclaim(Format(_FailedSemaphore, {GetTableName(dataSet)}));
    return false;
}

bool TrySemaphore(TDataSet* dataSet, Integer number) {
    TVANTORTable* table = AsTable(dataSet);
    // A dataset of another class can never grant the semaphore, so this case ends without offering
    // a retry.
    if (!table) {
        Exclaim(Format(_FailedTbLock, {GetTableName(dataSet)}));
        return false;
    }
    for (;;) {
        if (TakeSemaphore(table, number)) return true;
        if (!ErrorOC(Format(_FailedSemaphore, {GetTableName(dataSet)}))) return false;
    }
}

bool UnlockSemaphore(TDataSet* dataSet, Integer number) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return false;
    try {
        return table->UnlockSemaphore(number);
    } catch (const Exception&) {
        return false;
    }
}

// ------------------------------------------------------------------------------------------- table locks

bool LockTable(TDataSet* dataSet, bool show) {
    // Keeps the reason in LastJixError even when show is false, so a silent caller can still read
    // it.
    auto fail = [show](const AnsiString& text) {
        LastJixError = text;
        if (show) Exclaim(text);
        return false;
    };
    // The '\x01' must stay a separate character: inside the literal, the escape would also swallow
    // the "Da" of "DataSet", both being hex digits.
    if (!dataSet) return fail(AnsiString("DAT-2241") + '\x01' + "DataSet is null");
    if (!dataSet->Active())
        return fail(AnsiString("DAT-2242") + '\x01' + "Cannot lock table, " + GetTableName(dataSet) + " is not active");
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return false;
    try {
        table->LockTable();
        return true;
    } catch (const Exception& e) {
        return fail(AnsiString("DAT-2243") + '\x01' + e.Message() + "\r\rPlease try again");
    }
}

bool UnlockTable(TDataSet* dataSet, bool show) {
    // With no open table there is no lock to release, which counts as success.
    if (!dataSet || !dataSet->Active()) return true;
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return true;
    try {
        table->UnlockTable();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2290", e.Message());
        if (show) ErrorMsg(LastJixError);
        return false;
    }
}

} // namespace Dat

// -------------------------------------------------------------------------------------------- record lock

TRecordLock::TRecordLock(TField* field) {
    if (!field || !field->DataSet()) return;
    // The lock is taken on a clone, so the caller's dataset is neither moved nor put into edit
    // state. Each early return leaves fClone null, which rIsLocked reports as not locked.
    TDataSet* clone = Dat::CloneTable(field->DataSet());
    if (!clone) return;
    // Read now because the clone is already deleted when the message is formatted.
    const AnsiString tableName = Dat::GetTableName(clone);
    try {
        clone->Open();
        // A record that cannot be found is not locked: editing whatever record the clone stands on would let
        // the holder post into the wrong record.
        if (!clone->Locate(field->FieldName(), field->AsVariant(), {})) {
            delete clone;
            LastJixError = Format(_FailedRecLock, {tableName});
            return;
        }
    } catch (const Exception& e) {
        delete clone;
        LastJixError = FmtECode("DAT-2850", e.Message());
        return;
    }
    if (!Dat::Edit(clone)) {
        delete clone;
        return;
    }
    // Stored only once the edit has succeeded, so a clone that is kept has held the lock.
    fClone = clone;
}

TRecordLock::~TRecordLock() {
    if (!fClone) return;
    // An exception leaving a destructor would end the program; caught here, it also cannot prevent
    // the delete below.
    try {
        Dat::Cancel(fClone);
        fClone->Close();
    } catch (const Exception&) {
    }
    delete fClone;
}

bool TRecordLock::Post() {
    return fClone && Dat::Post(fClone);
}

void TRecordLock::Unlock() {
    if (!fClone) return;
    Dat::Cancel(fClone);
    // Cancels a second time if the clone is still in edit state after the first. The clone itself
    // stays until the destructor.
    if (Dat::IsEdit(fClone)) Dat::Cancel(fClone);
}

bool TRecordLock::rIsLocked() const {
    // The clone outlives Post and Unlock, so its edit state, not the pointer alone, tells whether
    // the record is held.
    return fClone && Dat::IsEdit(fClone);
}
