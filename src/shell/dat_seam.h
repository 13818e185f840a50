#pragma once
// What the record windows ask of the data layer: its dataset helpers (post, cancel and delete with the
// data layer's messages, moving and sorting the records of manually ordered tables, the shared delete
// switch), the pick-list editor, the table objects whose records the payment lists add, and the current
// instructor's e-mail address. The data layer installs its own object at start-up; until then the
// stand-in does the plain dataset work (post, cancel, delete), moves and sorts nothing, allows no
// deletion, edits no list and knows no address.

#include "platform/rtl/types.h"

class TDataSet;
class TField;

class TDatNeighbour {
public:
    virtual ~TDatNeighbour() = default;
    // Posts a dataset in edit or insert state (true when there is nothing to post). A refused post
    // leaves its message, with "Click OK to try again", in LastJixError and answers false.
    virtual bool Post(TDataSet* dataSet);
    // Cancels the edit or insert state; true when there was something to cancel.
    virtual bool Cancel(TDataSet* dataSet);
    virtual bool IsEdit(TDataSet* dataSet);
    // Deletes the current record; a failure is shown as "DAT-2405" and kept in LastJixError.
    virtual void DeleteRecord(TDataSet* dataSet);
    // In a manually ordered table: exchanges the current record with the first (0), previous (1), next
    // (2) or last (3) one.
    virtual void RecordMove(TDataSet* /*dataSet*/, int /*direction*/) {}
    // Re-orders a manually ordered table by the fields (";" between names).
    virtual void SortRecords(TDataSet* /*dataSet*/, const AnsiString& /*fields*/) {}
    // Whether record windows may offer their Delete commands.
    virtual bool AllowDelete() { return false; }
    // Opens the list editor on the items of a pick-list field and saves them.
    virtual void EditItems(TField* /*pickField*/) {}
    // The e-mail address of the current instructor with the instructor's names, for a mail header;
    // empty when the instructor has none.
    virtual AnsiString GetEmailAddress() { return AnsiString(); }
};

TDatNeighbour& DatNeighbour();
void InstallDatNeighbour(TDatNeighbour* neighbour);

// A table object of the data layer whose records a payment list adds (a period table): its dataset and
// its append of a record with a new record key.
class TAppendTable {
public:
    virtual ~TAppendTable() = default;
    virtual TDataSet* DataSet() const = 0;
    // Appends a record with a new key; true on success.
    virtual bool AppendNew(bool flag) = 0;
};
