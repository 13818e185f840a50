#pragma once
// The client's cursor on the result of a statement run on a database server. The server's cursor belongs
// to the statement there: the client's cursor takes its handle from the prepare reply instead of asking
// for one, reads its rows like any remote cursor, and sends neither a close nor a free for it.

#include <memory>

#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TFieldReader;

// Reads the result-set information, the table's information, the cursor information, the index and (with
// fields) the result's field list from a prepare reply, and gives the open cursor.
std::unique_ptr<TDataCursor> OpenRemoteResult(TDataDirectory& database, TFieldReader& reply, bool live,
                                              bool withFields);
// After an execution: the result's cursor information from the reply; buffered rows, BLOB values and the
// cursor's own filters go.
void ResetRemoteResult(TDataCursor& cursor, TFieldReader& reply);
