#pragma once
// The client's cursor on the result of a statement run on a database server. The server's cursor belongs
// to the statement there: the client's cursor takes its handle from the prepare reply instead of asking
// for one, reads its rows like any remote cursor, and sends neither a close nor a free for it.

#include <memory>

#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TFieldReader;
class TRemoteLink;

// Reads the result-set information, the table's information, the cursor information, the index and (with
// fields) the result's field list from a prepare reply, and gives the open cursor.
std::unique_ptr<TDataCursor> CreateRemoteResultTable(TDataDirectory& database, TFieldReader& reply, bool live,
                                                     bool withFields);
// After an execution: the result's cursor information from the reply; buffered rows, BLOB values and the
// cursor's own filters go.
void ResetRemoteResultTable(TDataCursor& cursor, TFieldReader& reply);

// Reading ahead behind an execution. An execution leaves its result before the first record, and the
// client reads from there, so the read of the first records (as many as the cursor reads at a time, at
// least two) can go out right behind the execution and share its round trip. Worth it when the last result of the
// cursor was read and the cursor has no filters of its own (whose callbacks would hold the execution).
bool WantsRemoteResultReadAhead(const TDataCursor& cursor);
// Packs the read (from its BeginPack on): next records from before the first one.
void PackRemoteResultReadAhead(TDataCursor& cursor, TRemoteLink& link);
// After ResetRemoteResultTable, with the read's reply in the link when received: its records become the
// cursor's next ones. Without them (no reply, an error) the records are read when asked for.
void AcceptRemoteResultReadAhead(TDataCursor& cursor, TRemoteLink& link, bool received);
