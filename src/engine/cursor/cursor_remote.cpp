/*
 * Carries out a data cursor's work by requests to a server. The client keeps the last reported
 * position, records read ahead, the locks it took, and handles of filters and BLOB values. An
 * operation that needs the server runs under the session's request lock, packs the cursor's server
 * handle and its own parameters, then reads the reply in the order it was written. Many replies
 * contain a cursor information block, which replaces the client's position. Because buffered
 * records can leave the server ahead of the client, many requests send the client's position
 * along. Callbacks that arrive during a request are answered from the cursor's own functions.
 */
#include "engine/cursor/cursor_remote.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/remote_result.h"
#include "engine/cursor/remote_table.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

namespace {

// Requests after which the cursor stands where it stood: they leave the buffered next or prior records
// usable.
bool MovesCursor(Word code) {
    // Whatever IsBlobRequest accepts is treated like the codes listed below: buffered records stay
    // usable across it.
    if (IsBlobRequest(code))
        return false;
    switch (code) {
    case REQUEST_FLUSHBUFFERS:
    case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_UNLOCKTABLE:
    case REQUEST_UNLOCKRECORD:
    case REQUEST_LOCKSEMAPHORE:
    case REQUEST_UNLOCKSEMAPHORE:
    case REQUEST_GETDATAHEADER:
    case REQUEST_TABLESIZE:
    case REQUEST_TEXTINDEXPARAMS:
    case REQUEST_ADDEXPRFILTER:
    case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_CALLBACKRESPONSE:
        return false;
    // A code not listed above counts as moving the cursor, so a new request drops the buffered
    // records by default. List a code only when the server's position is the same after it,
    // because Step would otherwise hand out records that no longer follow the current one.
    default:
        return true;
    }
}

} // namespace

// One exchange of a cursor request: the handle first, then what pack adds; the server's callbacks of
// progress, log and data loss go to the cursor's callbacks. Returns the reply to read.
class TCursorExchange {
public:
    TCursorExchange(TDataCursor& cursor, TRemoteLink& link) : fCursor(cursor), fLink(link) {}

    // Runs the whole exchange in a fixed order: connection check, request code, cursor handle, the
    // caller's parameters, sending, error check. The reader returned belongs to the link and not
    // to this object, so callers read it inside the same locked block. Step copies the reply out
    // because it goes on reading after the lock is gone.
    template <class F>
    TFieldReader& Run(Word code, F&& pack, TResend resend = TResend::ByCode) {
        TDataCursor::TRemoteState& state = *fCursor.fRemote;
        fLink.CheckForConnection(true);
        fLink.BeginPack(code);
        fLink.PackCardinal(state.Handle);
        pack();
        // The flags fall before the request is sent, so an exchange that fails also leaves no
        // buffered records behind. Step raises HasBuffered again once its new reply has been
        // copied.
        if (MovesCursor(code)) {
            state.LastRequestCode = code;
            state.HasBuffered = false;
            state.AtResultStart = false;
            state.ServerAhead = false;
        }
        // Callbacks are served while SendReceive waits for the final reply. Callback's false
        // result tells the link that the kind was not one it knows.
        fLink.SendReceive([this](Word kind) { return Callback(kind); }, resend);
        // A server error is raised here, before a caller touches the reply, so the unpacking code
        // can rely on the layout of a successful answer.
        fLink.CheckForException();
        return fLink.Reply();
    }

    // The client position: the bookmark the server reported last and the begin and end flags.
    void PackPosition() {
        // The bookmark goes with its own length, which may be zero, as it is after Close cleared
        // it. These three values are the position of the record last handed to the caller, even
        // when more records wait in the buffer.
        const auto& bookmark = fCursor.fRemote->Bookmark;
        fLink.Pack(bookmark.data(), Integer(bookmark.size()));
        fLink.PackBool(fCursor.fBof);
        fLink.PackBool(fCursor.fEof);
    }

    // Reads the block in wire order: logical and physical record number, record count, five values
    // of the table, the bookmark, then the begin and end flags. It clears AtResultStart as well,
    // so a caller that wants that flag set has to do so after this call, as ResetResult does.
    static void UnpackCursorInfo(TDataCursor& cursor, TFieldReader& reply) {
        TDataCursor::TRemoteState& state = *cursor.fRemote;
        state.AtResultStart = false;
        state.RecordNumber = Integer(reply.UnpackCardinal());
        state.PhysicalRecordNumber = Integer(reply.UnpackCardinal());
        state.RecordCount = Integer(reply.UnpackCardinal());
        Integer physical = Integer(reply.UnpackCardinal());
        Integer lastAutoInc = Integer(reply.UnpackCardinal());
        double lastUpdated = reply.UnpackDouble();
        Integer total = Integer(reply.UnpackCardinal());
        // Without an attached table the values are dropped, but they were still read above, which
        // keeps the reader in step for the bookmark that follows.
        if (cursor.fTable)
            cursor.fTable->DataFile().SetVariableTableInfo(physical, lastAutoInc, lastUpdated, total);
        Integer length = 0;
        const Byte* bookmark = reply.UnpackView(length);
        // A bookmark longer than the largest key cannot be genuine. The check stands before the
        // assignment, so the old bookmark survives a bad reply, although the record numbers above
        // have already changed.
        if (length > MaxKeySize)
            RaiseBadMessage();
        state.Bookmark.assign(bookmark, bookmark + length);
        cursor.fBof = reply.UnpackBool();
        cursor.fEof = reply.UnpackBool();
    }

    // A record of the cursor's record size into the caller's buffer (when there is one).
    void UnpackRecord(TFieldReader& reply, Byte* record) {
        // The field is taken from the reply even when the caller passes no buffer. Leaving it
        // unread would make the next value start in the middle of the record.
        Integer length = 0;
        const Byte* bytes = reply.UnpackView(length);
        if (length > fCursor.fRecordSize)
            RaiseBadMessage();
        if (!record)
            return;
        if (length > 0)
            std::memcpy(record, bytes, std::size_t(length));
        // A record sent shorter than the record size is filled up with zeros: with a size of 20
        // and 12 bytes received, the last 8 bytes are cleared, so nothing of the buffer's former
        // content shows through.
        std::memset(record + length, 0, std::size_t(fCursor.fRecordSize - length));
    }

    // The reply of a lookup: whether it found, the cursor, and the record when one was asked for.
    bool UnpackLookup(TFieldReader& reply, Byte* result) {
        // Find and Locate tell the server whether result is null, so the record is present in the
        // reply exactly when it is unpacked here. The request's flag and this test have to stay in
        // agreement.
        bool found = reply.UnpackBool();
        UnpackCursorInfo(fCursor, reply);
        if (result)
            UnpackRecord(reply, result);
        return found;
    }

private:
    bool Callback(Word kind) {
        TFieldReader& reply = fLink.Reply();
        switch (kind) {
        case CallbackProgress:
            fCursor.DoProgress(reply.UnpackWord());
            return true;
        case CallbackSteppedProgress: {
            // The text is read in a statement of its own because C++ does not fix the order in
            // which a call's arguments are evaluated. With both reads in one call the number could
            // be taken before the text.
            AnsiString step = reply.UnpackText();
            fCursor.DoSteppedProgress(step, reply.UnpackWord());
            return true;
        }
        case CallbackLog:
            fCursor.DoLog(reply.UnpackText());
            return true;
        case CallbackFilter: {
            // The record to test, with its number in its header, and the server's handle of the filter.
            std::vector<Byte> record(std::size_t(std::max(fCursor.fRecordSize, 5)), 0);
            // The buffer has at least 5 bytes, since the record number is copied from bytes 1 to 4
            // below whatever the record size is.
            reply.Unpack(record.data(), fCursor.fRecordSize);
            Cardinal serverHandle = reply.UnpackCardinal();
            TFilter* chosen = nullptr;
            for (const auto& filter : fCursor.fFilters) {
                if (!filter->IsCallback)
                    continue;
                // The first callback filter is the fallback and an exact handle match replaces it.
                // With callback filters 7 and 9 and server handle 9, 7 is chosen first, then 9
                // takes over and ends the loop. With server handle 4, filter 7 stays chosen.
                if (!chosen || filter->RemoteHandle == serverHandle)
                    chosen = filter.get();
                if (filter->RemoteHandle == serverHandle)
                    break;
            }
            Integer number = 0;
            std::memcpy(&number, record.data() + 1, 4);
            // Without a callback filter, or with one that has no function, the record is rejected.
            // The answer goes back as a single byte of 0 or 1, and it must be sent, because the
            // server is waiting for it in the middle of the request.
            bool accepted = chosen && chosen->Callback &&
                            chosen->Callback(chosen->CallbackData, fCursor.fRecordSize, record.data(), number);
            fLink.SendCallbackResponse({AnsiString(1, char(accepted))});
            return true;
        }
        case CallbackCacheError: {
            // The two records, the record's number and kind of change, then the failure's error fields.
            std::size_t size = std::size_t(std::max(fCursor.fRecordSize, 1));
            // The size is at least 1, so both vectors have storage to point at even for an empty
            // record. The callback gets these copies and not the link's own reply.
            std::vector<Byte> newValues(size, 0), oldValues(size, 0);
            reply.Unpack(newValues.data(), fCursor.fRecordSize);
            reply.Unpack(oldValues.data(), fCursor.fRecordSize);
            Integer number = Integer(reply.UnpackCardinal());
            Byte updateType = reply.UnpackByte();
            // The version test comes first so that the flag is read only when the server sends it.
            // For an engine before 41900 the short circuit leaves the reader where it is and retry
            // is false.
            bool retry = fCursor.Session().RemoteEngineVersion >= 41900 && reply.UnpackBool();
            TErrorContexts contexts;
            // The order of the array is the order of the texts on the wire, so rearranging it
            // would put messages into the wrong fields without raising an error.
            AnsiString* texts[] = {&contexts.User,  &contexts.Database, &contexts.Table,     &contexts.Field,
                                   &contexts.Index, &contexts.Message,  &contexts.Procedure, &contexts.Event};
            for (AnsiString* text : texts)
                *text = reply.UnpackText();
            // Servers before 40900 send no line and column. The reply then ends with the texts,
            // and the two fields keep their defaults.
            if (fCursor.Session().RemoteEngineVersion >= 40900) {
                contexts.Line = Integer(reply.UnpackCardinal());
                contexts.Column = Integer(reply.UnpackCardinal());
            }
            // The failure's own code stays on the server; the client knows it as a server error.
            contexts.Code = VANTOR_REMOTEUNKNOWN;
            contexts.Server = fCursor.Session().GetRemoteLocation();
            EVANTOREngineError failure(contexts);
            // An action of 0 is what the server receives when the cursor has no function for cache
            // errors, or when the function leaves the value alone.
            Byte action = 0;
            if (fCursor.fCacheError.Function)
                fCursor.fCacheError.Function(fCursor.fCacheError.UserData, number, Word(fCursor.fRecordSize),
                                             newValues.data(), oldValues.data(), failure, updateType, retry, action);
            fLink.SendCallbackResponse({AnsiString(1, char(action))});
            return true;
        }
        case CallbackDataLost:
            fLink.AnswerDataLost([&](Byte cause, const AnsiString& context, bool& continueWork, bool& stopAsking) {
                // The two flags change places here: the link hands over continueWork first and
                // stopAsking second, while DoDataLost takes them the other way round. Both are
                // bool references, so the compiler would not notice a mix-up.
                fCursor.DoDataLost(cause, context, stopAsking, continueWork);
            });
            return true;
        default:
            return false;
        }
    }

    TDataCursor& fCursor;
    TRemoteLink& fLink;
};

namespace {

// Runs one exchange of the cursor under the session's request lock.
template <class F>
decltype(auto) Remote(TDataCursor& cursor, F&& body) {
    // The exchange object lives for this one call. The inner lambda returns by value, so a body
    // should take what it needs from the reply and return plain results, not a reference to the
    // reader.
    return cursor.Session().RunRemote([&](TRemoteLink& link) {
        TCursorExchange exchange(cursor, link);
        return body(exchange, link);
    });
}

// The cursor information block that ends most replies.
template <class F>
void MoveRequest(TDataCursor& cursor, Word code, F&& pack, TResend resend = TResend::ByCode) {
    // This fits requests whose reply starts with the cursor information. Where a result code or a
    // found flag comes first, as in GetCurrentRecord or SetToBookmark, the method calls Remote and
    // unpacks the reply itself.
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) {
        TFieldReader& reply = exchange.Run(code, [&] { pack(exchange); }, resend);
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

} // namespace

// --- Life of the cursor --------------------------------------------------------------------------------------

namespace {
// The handle of a statement's result cursor on the server, taken by the next cursor made on this thread
// instead of asking the server for a new one.
thread_local Cardinal AdoptedHandle = 0;
} // namespace

// The state owns the expression trees that OpenResult unpacked. The field definitions of the
// cursor just point to them, so the trees have to live as long as the mapping is in use.
TDataCursor::TRemoteState::~TRemoteState() {
    for (TExpToken*& expression : Expressions)
        FreeExpressionTokens(expression);
}

namespace {
// Zero is refused because it already has a meaning here: Create takes it as nothing to adopt, and
// Free as nothing left to release.
std::unique_ptr<TDataCursor> NewRemoteResultCursor(TDataDirectory& database, Cardinal handle) {
    if (handle == 0)
        RaiseBadMessage();
    AdoptedHandle = handle;
    // The guard also runs when the constructor throws. Otherwise an unused handle would stay in
    // the thread's variable and the next unrelated cursor would take it for its own.
    struct TClear {
        ~TClear() { AdoptedHandle = 0; }
    } clear;
    return std::make_unique<TDataCursor>(database);
}
} // namespace

// Gives the cursor its server handle, either the one left in AdoptedHandle or a new one requested
// for the database. The state is moved into the cursor last, so a failed request leaves fRemote
// unset.
void TRemoteCursor::Create(TDataCursor& cursor) {
    auto state = std::make_unique<TDataCursor::TRemoteState>();
    if (AdoptedHandle != 0) {
        state->Handle = AdoptedHandle;
        // This mark makes Close and Free skip their requests, so neither of them closes or frees
        // the statement's result cursor on the server.
        state->StatementResult = true;
        AdoptedHandle = 0;
        cursor.fRemote = std::move(state);
        return;
    }
    TDataDirectory& database = cursor.Database();
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        link.Call(REQUEST_CREATECURSOR, [&] { link.PackCardinal(database.ServerHandle()); });
        state->Handle = link.Reply().UnpackCardinal();
    });
    cursor.fRemote = std::move(state);
}

// Releases the server's cursor once: the handle becomes zero afterwards, and a second call returns
// at the first test. Failures are swallowed, so freeing a cursor whose connection is gone does not
// throw.
void TRemoteCursor::Free(TDataCursor& cursor) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    if (state.Handle == 0)
        return;
    if (!cursor.LiveResult && !state.StatementResult) {
        try {
            Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) { exchange.Run(REQUEST_FREECURSOR, [] {}); });
        } catch (...) {
            // The server frees what its session holds when the session goes.
        }
    }
    state.Handle = 0;
}

// Joins the cursor to its client table from a reply. The order follows the wire and the data:
// first the static information, since the fields are built from it, then the attachment, and last
// the cursor information, whose table values need the attached table.
void TRemoteCursor::AttachTable(TDataCursor& cursor, TRemoteTable& table, TFieldReader& reply, bool withStatic,
                                bool markHidden) {
    std::vector<bool> hidden;
    if (withStatic) {
        table.Storage()->UnpackStaticTableInfo(
            [&](void* dest, Integer room) {
                // Hidden marks are collected by size: a block counts as a field definition when it
                // asks for exactly FieldDefinitionSize bytes and gets them all. A later block of
                // the same size would add a mark too, which the bounds of the copying loop below
                // take care of.
                Integer length = reply.Unpack(dest, room);
                // Field definitions come first; their hidden marks are the sender's.
                if (markHidden && room == FieldDefinitionSize && length == room)
                    hidden.push_back(field_mapping::Hidden(*static_cast<const TFieldDefinition*>(dest)));
                return length;
            },
            cursor.Session().RemoteEngineVersion >= 41600);
        // The flag belongs to the table object that cursors share, so a later cursor can attach
        // without the information being sent again. If it is neither sent nor loaded, the reply
        // cannot be used and is refused.
        table.StaticInfoLoaded = true;
    } else if (!table.StaticInfoLoaded) {
        RaiseBadMessage();
    }
    cursor.AttachTable();
    // Marks match fields by position. With 3 fields and 4 collected marks the last mark is
    // ignored, and with markHidden off the list is empty and no field is touched.
    for (std::size_t i = 0; i < cursor.fFields.size() && i < hidden.size(); ++i)
        field_mapping::SetHidden(cursor.fFields[i], hidden[i]);
    // ReadOnly is only ever raised here, so a cursor that asked for read-only access keeps it on a
    // writable table.
    if (cursor.fTable->ReadOnly() || cursor.fNoLock)
        cursor.ReadOnly = true;
    // The block comes after the static information on the wire, so it can be read only now,
    // whether or not that information was present.
    TCursorExchange::UnpackCursorInfo(cursor, reply);
}

void TRemoteCursor::Open(TDataCursor& cursor) {
    TDataDirectory& database = cursor.Database();
    // No index is chosen until the server names one near the end of the reply.
    cursor.fIndexSlot = NoIndexYet;
    cursor.fShared = database.OpenDataTable(cursor.fTableName, cursor.fDisplayName, cursor.Exclusive, cursor.Temporary,
                                            cursor.LiveResult, cursor.SourceCursor, cursor.Internal, false);
    // The flag is set before the try block because the handler below closes the cursor, and from
    // here on there is an opened table to give back.
    cursor.fOpen = true;
    try {
        auto* table = dynamic_cast<TRemoteTable*>(cursor.fShared);
        if (!table)
            cursor.RaiseError(VANTOR_OSENOENT);
        // Nothing in the reply says whether static information is included, so the client has to
        // work it out just as the server does. With both flags false, the first cursor on the
        // table sees a count of 1 and reads it. A second sees 2 and uses what is already loaded.
        bool withStatic = cursor.LiveResult != cursor.SourceCursor || table->ClientUseCount() == 1;
        Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) {
            TFieldReader& reply = exchange.Run(REQUEST_OPENCURSOR, [&] {
                TRemoteLink& link = cursor.Session().RemoteLink();
                link.PackText(cursor.fTableName);
                link.PackBool(cursor.Exclusive);
                link.PackBool(cursor.ReadOnly);
            });
            AttachTable(cursor, *table, reply, withStatic, false);
            Byte slot = reply.UnpackByte();
            // Besides the two special slots, 0 up to and including GetIndexCount() is valid: a
            // count of 2 allows 0, 1 and 2. The check has to wait until the table is attached,
            // since the count comes from its definitions.
            if (slot != PhysicalOrder && slot != FullTextSlot && slot > cursor.GetIndexCount())
                RaiseBadMessage();
            cursor.InternalSetIndexPos(slot);
        });
    } catch (...) {
        // Whatever failed, the half-opened cursor is closed before the error goes on, so callers
        // see either an open cursor or a closed one.
        cursor.CloseCursor(true);
        throw;
    }
}

// Opens a cursor on a statement's result without a request of its own: everything comes from the
// statement's reply. The handle was read before by CreateRemoteResultTable. Next come the table
// name and four flags, the table information, the cursor information, the index slot and, if
// withFields is set, the field mapping.
void TRemoteCursor::OpenResult(TDataCursor& cursor, TFieldReader& reply, bool live, bool withFields) {
    TDataDirectory& database = cursor.Database();
    cursor.SetTableName(reply.UnpackText());
    cursor.Exclusive = reply.UnpackBool();
    cursor.Temporary = reply.UnpackBool();
    cursor.LiveResult = reply.UnpackBool();
    cursor.SourceCursor = reply.UnpackBool();
    cursor.fIndexSlot = NoIndexYet;
    cursor.fShared = database.OpenDataTable(cursor.fTableName, cursor.fDisplayName, cursor.Exclusive, cursor.Temporary,
                                            cursor.LiveResult, cursor.SourceCursor, cursor.Internal, false);
    cursor.fOpen = true;
    try {
        auto* table = dynamic_cast<TRemoteTable*>(cursor.fShared);
        if (!table)
            cursor.RaiseError(VANTOR_OSENOENT);
        // The server sends the information of a live result's table when no other cursor of the session
        // holds the table, which the client's own count of the table's cursors mirrors; a result built on
        // the server is a table of its own.
        bool withStatic = !live || cursor.LiveResult != cursor.SourceCursor || table->ClientUseCount() == 1;
        // The working columns of a result built on the server come with their hidden mark in the
        // definitions (the first definitions of the table's information).
        AttachTable(cursor, *table, reply, withStatic, !live);
        // The slot is read here because of its place in the reply, but checked and applied at the
        // end, after the field mapping has been set.
        Byte slot = reply.UnpackByte();
        if (withFields) {
            Word count = reply.UnpackWord();
            // The count is compared with the bytes left before the vector is sized. If three whole
            // definitions remain, a count of 4 is refused without allocating for it.
            if (count == 0 || count > Cardinal(reply.Remaining() / FieldDefinitionSize))
                RaiseBadMessage();
            bool older = cursor.Session().RemoteEngineVersion <= 40500;
            std::vector<TFieldDefinition> fields(count);
            for (TFieldDefinition& field : fields) {
                reply.UnpackExact(&field, FieldDefinitionSize);
                // The definition is a raw copy of the sender's bytes, and an address from another
                // process means nothing here. It is cleared before the test for calculated fields,
                // so plain fields do not keep a stray pointer.
                field_mapping::SetExpression(field, nullptr);
                if (!field.Calculated)
                    continue;
                // The length is sent twice, once as a number and once with the field itself. A
                // difference means the reader is out of step with the reply.
                Cardinal size = reply.UnpackCardinal();
                Integer length = 0;
                const Byte* packed = reply.UnpackView(length);
                if (Cardinal(length) != size)
                    RaiseBadMessage();
                TExpToken* tree = nullptr;
                UnpackExpressionTokens(packed, length, tree, older);
                if (tree) {
                    // The state takes the tree over before the translation step, so if that or a
                    // later field throws, the tree is still freed with the state.
                    cursor.fRemote->Expressions.push_back(tree);
                    if (older)
                        UntranslateExpressionTokens(tree);
                }
                // Tree may be null here, and the field then has no expression. Otherwise it
                // borrows the tree that the state owns.
                field_mapping::SetExpression(field, tree);
            }
            cursor.SetFieldMapping(std::move(fields));
        }
        if (slot != PhysicalOrder && slot != FullTextSlot && slot > cursor.GetIndexCount())
            RaiseBadMessage();
        cursor.InternalSetIndexPos(slot);
    } catch (...) {
        cursor.CloseCursor(true);
        throw;
    }
}

// Prepares an open result cursor for the next execution of its statement. What hung on the old
// rows goes first: BLOB values, filters and buffered records. Then the new position is read from
// the execution's reply.
void TRemoteCursor::ResetResult(TDataCursor& cursor, TFieldReader& reply) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    cursor.FreeAllBlobs(true, true);
    cursor.DropAllFilters();
    state.HasBuffered = false;
    state.Reply.clear();
    state.LastRequestCode = 0;
    // The result keeps the index the prepare's reply named: an execution ends with its result on the
    // index it had before (the primary one of a result built on the server, whose distinct rows and groups
    // it also orders), so bookmarks and their size stay the server's.
    TCursorExchange::UnpackCursorInfo(cursor, reply);
    // This has to follow the cursor information, which clears the flag. When the result stands
    // before its first record, SetToBegin can skip its request.
    state.AtResultStart = cursor.fBof;
    // WantsReadAhead answers for the execution just past: this line makes it say no until Step or
    // ReadRecordBlock reads from the new result. It therefore has to be asked before the reset.
    state.ResultRead = false;
    state.ServerAhead = false;
}

// Reading ahead pays when the last result of this statement was actually read. A local cursor, a
// closed one, one that is not a statement's result, or one with a filter in its list gets false.
bool TRemoteCursor::WantsReadAhead(const TDataCursor& cursor) {
    const TDataCursor::TRemoteState* state = cursor.fRemote.get();
    return state && state->StatementResult && state->ResultRead && cursor.Active() && cursor.fFilters.empty();
}

void TRemoteCursor::PackReadAhead(TDataCursor& cursor, TRemoteLink& link) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    // This is the same layout as the request in Step: handle, bookmark, begin flag, end flag,
    // count. It does not go through Run, so the state flags stay as they are until AcceptReadAhead
    // decides about the reply.
    link.BeginPack(REQUEST_GETNEXTRECORD);
    link.PackCardinal(state.Handle);
    // From before the first record: the server steps from the beginning whatever the bookmark.
    link.Pack(state.Bookmark.data(), Integer(state.Bookmark.size()));
    link.PackBool(true);
    link.PackBool(false);
    // At least two: a server that reads more than one record ahead takes the client's position again
    // with its next request, so that the client may leave these records unread.
    link.PackCardinal(Cardinal(std::max(state.ReadSize, 2)));
}

void TRemoteCursor::AcceptReadAhead(TDataCursor& cursor, TRemoteLink& link, bool received) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    // In these cases nothing is buffered and Step will ask again. ServerAhead records that the
    // server may already have stepped, so that ReadRecordBlock first sends the client's position.
    // AtResultStart is set by ResetResult, which must have run before.
    if (!received || link.GetResultCode() != 0 || !state.AtResultStart) {
        state.ServerAhead = true;
        return;
    }
    Integer position = 0;
    link.CopyReply(state.Reply, position);
    // The reader points into state.Reply, so that vector must not change while HasBuffered is set.
    // The copy therefore comes first and the reader second.
    state.Buffered = TFieldReader(state.Reply.data(), Integer(state.Reply.size()), position);
    state.HasBuffered = true;
    // With this code recorded, the next forward Step finds a matching buffer and sends no request.
    // A SetToBegin in between keeps the buffer, because AtResultStart makes it return early.
    state.LastRequestCode = REQUEST_GETNEXTRECORD;
}

// Tells the server to close the cursor unless it is a live or statement result, then empties the
// local state even if the request failed. The handle stays, since it is Free that gives it up.
void TRemoteCursor::Close(TDataCursor& cursor) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    if (!cursor.LiveResult && !state.StatementResult && state.Handle != 0) {
        try {
            Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) { exchange.Run(REQUEST_CLOSECURSOR, [] {}); });
        } catch (...) {
            // The local state goes in any case.
        }
    }
    // The flag falls together with the reply, because the buffered reader would otherwise point
    // into cleared memory.
    state.HasBuffered = false;
    state.Reply.clear();
    state.LockedRecords.clear();
    state.TableLocked = false;
    state.Bookmark.clear();
    state.RecordNumber = state.PhysicalRecordNumber = state.RecordCount = 0;
}

void TRemoteCursor::Refresh(TDataCursor& cursor) {
    // Sending the client's position makes the server stand where the client stands.
    // ReadRecordBlock uses this to undo the lead that reading ahead gave the server.
    MoveRequest(cursor, REQUEST_REFRESH, [](TCursorExchange& exchange) { exchange.PackPosition(); });
}

// --- Position ---------------------------------------------------------------------------------------------

void TRemoteCursor::SetIndexName(TDataCursor& cursor, const AnsiString& name) {
    // Slot 0 is a valid index, so -1 stands for not found. Names are compared without regard to
    // case or surrounding blanks, and if two definitions match, the later one wins.
    Integer slot = -1;
    for (Integer i = 0; i <= cursor.GetIndexCount(); ++i)
        if (SameText(Trim(cursor.fTable->IndexFile().GetIndexDefinition(i).Name()), Trim(name)))
            slot = i;
    MoveRequest(cursor, REQUEST_SETINDEXNAME, [&](TCursorExchange& exchange) {
        exchange.PackPosition();
        cursor.Session().RemoteLink().PackText(name);
    });
    // An unknown name is raised after the server has answered, so the server's own error comes
    // first if it refuses the name. The local slot and range flag change only when both sides
    // agree.
    if (slot < 0)
        cursor.RaiseError(VANTOR_INVALIDINDEXNAME, "", name);
    // Range keys belong to the index they were built for, so the range counts as gone once the
    // index changes.
    cursor.fRangeActive = false;
    cursor.InternalSetIndexPos(Byte(slot));
}

// The request carries a name, so the slot is checked against the table's definitions and
// translated. Physical order has no index name and is refused like a number past the last slot.
void TRemoteCursor::SetIndexPos(TDataCursor& cursor, Byte slot) {
    if (slot == PhysicalOrder || slot > cursor.GetIndexCount())
        cursor.RaiseError(VANTOR_INVALIDINDEXNAME, "", IntToStr(Integer(slot)));
    SetIndexName(cursor, cursor.fTable->IndexFile().GetIndexDefinition(slot).Name());
}

// The early return has a second effect: no request is sent, so records read ahead with the
// execution stay buffered and the next forward Step uses them.
void TRemoteCursor::SetToBegin(TDataCursor& cursor) {
    // Where the execution left its result: the server's answer would be the one the execution gave.
    if (cursor.fRemote->AtResultStart)
        return;
    MoveRequest(cursor, REQUEST_SETTOBEGIN, [](TCursorExchange&) {});
}

// The target does not depend on where the client stands, so no position goes along. The same holds
// for SetToBegin.
void TRemoteCursor::SetToEnd(TDataCursor& cursor) {
    MoveRequest(cursor, REQUEST_SETTOEND, [](TCursorExchange&) {});
}

bool TRemoteCursor::SetToRecordNumber(TDataCursor& cursor, Integer n) {
    MoveRequest(cursor, REQUEST_SETTORECNO,
                [&](TCursorExchange&) { cursor.Session().RemoteLink().PackCardinal(Cardinal(n)); });
    // The server may stop at another record when the number does not exist. Comparing the number
    // it reports with the one asked for is what decides success.
    return cursor.fRemote->RecordNumber == n;
}

bool TRemoteCursor::SetToBookmark(TDataCursor& cursor, const Byte* bookmark, bool acceptNearest) {
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        // The found flag stands before the cursor information, so the reply is read here and not
        // by MoveRequest. The position is taken over even when the bookmark was not found.
        TFieldReader& reply = exchange.Run(REQUEST_SETTOBOOKMARK, [&] {
            link.Pack(bookmark, cursor.GetBookmarkSize());
            link.PackBool(acceptNearest);
            link.PackBool(false);
        });
        bool found = reply.UnpackBool();
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        return found;
    });
}

// Copies the bookmark kept from the last reply, without a request. The caller's buffer must hold
// GetBookmarkSize() bytes. With a size of 24 and 16 bytes kept, the last 8 are zero, so two copies
// of one bookmark compare equal.
void TRemoteCursor::GetBookmark(const TDataCursor& cursor, Byte* bookmark) {
    const auto& own = cursor.fRemote->Bookmark;
    std::size_t size = std::size_t(cursor.GetBookmarkSize());
    std::memset(bookmark, 0, size);
    std::memcpy(bookmark, own.data(), std::min(size, own.size()));
}

void TRemoteCursor::SetRange(TDataCursor& cursor, bool isKey, const Byte* start, Integer startFieldCount,
                             const Byte* end, Integer endFieldCount) {
    Integer keySize = cursor.KeySize();
    // Both keys start as zeros, and a null start leaves the first one that way. The minimum of 1
    // byte gives the vectors storage when the key size is 0.
    std::vector<Byte> startKey(std::size_t(std::max(keySize, 1)), 0);
    std::vector<Byte> endKey(startKey.size(), 0);
    // With isKey set the caller passes finished key bytes. Otherwise it passes a record, and the
    // key is built from that record's fields.
    if (start && isKey)
        std::memcpy(startKey.data(), start, std::size_t(keySize));
    else if (start)
        cursor.GetKeyValues(start, startKey.data());
    if (end && isKey) {
        std::memcpy(endKey.data(), end, std::size_t(keySize));
    } else if (end) {
        cursor.GetKeyValues(end, endKey.data());
    } else {
        // No end: every key from the start on.
        cursor.SetHighBytes(endKey.data(), 0);
        endFieldCount = 0;
    }
    MoveRequest(cursor, REQUEST_SETRANGE, [&](TCursorExchange& exchange) {
        TRemoteLink& link = cursor.Session().RemoteLink();
        exchange.PackPosition();
        link.Pack(startKey.data(), keySize);
        link.PackCardinal(Cardinal(startFieldCount));
        link.Pack(endKey.data(), keySize);
        link.PackCardinal(Cardinal(endFieldCount));
    });
    // The flag is set after the exchange, so a range the server refused does not count as active
    // on the client. ResetRange clears it in the same way.
    cursor.fRangeActive = true;
}

void TRemoteCursor::ResetRange(TDataCursor& cursor) {
    MoveRequest(cursor, REQUEST_RESETRANGE, [](TCursorExchange& exchange) { exchange.PackPosition(); });
    cursor.fRangeActive = false;
}

void TRemoteCursor::SetToDataCursor(TDataCursor& cursor, TDataCursor& other) {
    // The other cursor's handle is meaningful just within the server session that gave it out, so
    // a local cursor or one of another session is refused before anything is sent.
    if (!other.fRemote || &other.Session() != &cursor.Session())
        cursor.RaiseError(VANTOR_REMOTEINVREQUEST);
    MoveRequest(cursor, REQUEST_SETTOCURSOR, [&](TCursorExchange& exchange) {
        TRemoteLink& link = cursor.Session().RemoteLink();
        exchange.PackPosition();
        link.PackCardinal(other.fRemote->Handle);
        // A second exchange object serves to pack the other cursor's position. It is needed
        // because that cursor may also have records buffered, with the server standing further on
        // than its client.
        TCursorExchange(other, link).PackPosition();
    });
}

// --- Reading ------------------------------------------------------------------------------------------------

Word TRemoteCursor::GetCurrentRecord(TDataCursor& cursor, Byte* record, bool lock) {
    Word result = Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(
            REQUEST_GETCURRECORD,
            [&] {
                exchange.PackPosition();
                link.Pack(record, cursor.fRecordSize);
                link.PackBool(lock);
            },
            lock ? TResend::Never : TResend::Always);
        // The record is read for a nonzero code too, since it is part of the reply in either case.
        Word code = reply.UnpackWord();
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        exchange.UnpackRecord(reply, record);
        return code;
    });
    // UnpackCursorInfo has just stored the physical number of the record that was locked, so that
    // is the number to remember. Under other lock protocols nothing is remembered here.
    if (result == 0 && lock && cursor.Session().LockProtocol() == lpPessimistic)
        cursor.fRemote->LockedRecords.insert(cursor.fRemote->PhysicalRecordNumber);
    return result;
}

// The copy's BLOB values are open on the server; the reply holds each one whole, in field order, and the
// cursor opens its own from there. Without a buffer to fill they are let go again.
Word TRemoteCursor::CloneCurrentRecord(TDataCursor& cursor, Byte* record) {
    // The work is done in a private copy, so the caller's buffer stays as it was if the server
    // refuses or a BLOB value cannot be opened.
    std::vector<Byte> clone(std::size_t(std::max(cursor.fRecordSize, 1)), 0);
    std::vector<Integer> opened;
    Word result = Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) {
        TFieldReader& reply = exchange.Run(REQUEST_CLONECURRECORD, [&] { exchange.PackPosition(); });
        Word code = reply.UnpackWord();
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        exchange.UnpackRecord(reply, clone.data());
        if (code != 0)
            return code;
        try {
            for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
                const TFieldDefinition& field = cursor.fFields[std::size_t(position - 1)];
                Integer reference = 0;
                // The reference sits one byte into the field. A negative one names an open value,
                // while zero or more means there is nothing for this loop to open. The loop keeps
                // field order and stays inside the exchange, because the values lie in that order
                // in the reply still being read.
                std::memcpy(&reference, clone.data() + field.Offset + 1, 4);
                if (field.DataType != ntBlob || reference >= 0)
                    continue;
                cursor.OpenBlob(position, clone.data(), BlobOpenReadWrite, false, false, true);
                // Recorded after the open has succeeded, so the handler below undoes just those
                // values that really opened.
                opened.push_back(position);
            }
        } catch (...) {
            // The cursor's own opens go; the server's go when its cursor closes.
            for (Integer position : opened) {
                Integer reference = 0;
                Integer index = 0;
                // OpenBlob has put the cursor's own handle into the record, negated. A stored -3
                // is therefore looked up as handle 3, and one that is no longer valid is skipped.
                std::memcpy(&reference, clone.data() + cursor.fFields[std::size_t(position - 1)].Offset + 1, 4);
                if (reference < 0 && cursor.ValidBlobBufferHandle(-reference, index))
                    cursor.ReleaseBlob(index, nullptr);
            }
            throw;
        }
        return code;
    });
    if (result != 0)
        return result;
    if (record)
        std::memcpy(record, clone.data(), std::size_t(cursor.fRecordSize));
    else
        for (Integer position : opened)
            cursor.FreeBlob(position, clone.data());
    return result;
}

// Next and prior records come up to the read size at a time; the entries of the reply not handed out yet
// stay in memory while no other request moves the cursor.
Word TRemoteCursor::Step(TDataCursor& cursor, Byte* record, bool forward) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    // Set even when the record comes from memory, as it later tells WantsReadAhead that this
    // result is being read.
    state.ResultRead = true;
    Word code = forward ? REQUEST_GETNEXTRECORD : REQUEST_GETPRIORRECORD;
    // The buffer serves only a step in the direction it was read for. With a read size of 3, the
    // first forward step fetches three entries, the next two steps use memory, and the fourth asks
    // again. A step back after the second sends the second record's position, so the third entry
    // is simply dropped.
    if (!(state.HasBuffered && state.LastRequestCode == code && state.Buffered.Remaining() > 0)) {
        Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
            exchange.Run(code, [&] {
                exchange.PackPosition();
                link.PackCardinal(Cardinal(std::max(state.ReadSize, 1)));
            });
            Integer position = 0;
            // The link's reply serves the next request as well, so the entries have to be copied
            // to outlive this exchange. Run cleared HasBuffered on the way out, and it is raised
            // again once the reader points at the new copy.
            link.CopyReply(state.Reply, position);
            state.Buffered = TFieldReader(state.Reply.data(), Integer(state.Reply.size()), position);
            state.HasBuffered = true;
        });
    }
    TCursorExchange exchange(cursor, cursor.Session().RemoteLink());
    Word result = state.Buffered.UnpackWord();
    // Each entry brings its own cursor information, so the client's position moves one record at a
    // time, however far the server has already read.
    TCursorExchange::UnpackCursorInfo(cursor, state.Buffered);
    // On a nonzero result the record field is skipped, not copied, and the caller's buffer is
    // cleared below. Dropping the buffer then makes the next step ask the server again.
    exchange.UnpackRecord(state.Buffered, result == 0 ? record : nullptr);
    if (result != 0) {
        state.HasBuffered = false;
        if (record)
            cursor.ClearRecord(record);
    }
    return result;
}

Word TRemoteCursor::ReadRecordBlock(TDataCursor& cursor, Word code, Integer recordNumber, Integer offset,
                                    const Byte* bookmark, bool stay, Integer& count, Byte* records, Byte* bookmarks) {
    TDataCursor::TRemoteState& state = *cursor.fRemote;
    state.ResultRead = true;
    // Records served ahead from memory leave the server's cursor further on than the client's: a block
    // read that goes on from the current record first brings it back.
    if (((state.HasBuffered && state.Buffered.Remaining() > 0) || state.ServerAhead) &&
        (code == REQUEST_READNEXTRECORDBLOCK || code == REQUEST_READPRIORRECORDBLOCK))
        Refresh(cursor);
    // The room in the caller's arrays is remembered, because count is also the output. A negative
    // count asks for nothing.
    Integer wanted = std::max(count, 0);
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        // A block request carries no client position, which is why the refresh above is needed for
        // reads relative to the current record. Absolute reads name a record number and bookmark
        // reads name a bookmark, so those do not need it.
        TFieldReader& reply = exchange.Run(code, [&] {
            if (code == REQUEST_READABSOLUTERECORDBLOCK)
                link.PackCardinal(Cardinal(recordNumber));
            if (code == REQUEST_READBOOKMARKRECORDBLOCK) {
                link.PackCardinal(Cardinal(offset));
                link.Pack(bookmark, cursor.GetBookmarkSize());
                link.PackBool(stay);
            }
            link.PackCardinal(Cardinal(wanted));
        });
        Word result = reply.UnpackWord();
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        Integer read = Integer(reply.UnpackCardinal());
        Integer recordSize = cursor.fRecordSize;
        Integer bookmarkSize = cursor.GetBookmarkSize();
        // Records and bookmarks are sized by the caller for wanted entries. With room for 10, an
        // answer of 12 is refused before a byte is copied. A huge unsigned count turns negative in
        // the conversion and fails the first test.
        if (read < 0 || read > wanted)
            RaiseBadMessage();
        if (reply.Unpack(records, read * recordSize) != read * recordSize ||
            reply.Unpack(bookmarks, read * bookmarkSize) != read * bookmarkSize)
            RaiseBadMessage();
        // Fewer records than asked for is a normal outcome, for example near the end of the table.
        // The count changes once both arrays are complete.
        count = read;
        return result;
    });
}

void TRemoteCursor::RefreshRecordBlock(TDataCursor& cursor, Integer count, Byte* records, Byte* bookmarks) {
    // The same two sizes apply to sending and receiving: the caller's arrays go out and are
    // overwritten in place, so the reply must fill both exactly.
    Integer recordsSize = count * cursor.fRecordSize;
    Integer bookmarksSize = count * cursor.GetBookmarkSize();
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(REQUEST_REFRESHRECORDBLOCK, [&] {
            link.PackCardinal(Cardinal(count));
            link.Pack(records, recordsSize);
            link.Pack(bookmarks, bookmarksSize);
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        if (reply.Unpack(records, recordsSize) != recordsSize || reply.Unpack(bookmarks, bookmarksSize) != bookmarksSize)
            RaiseBadMessage();
    });
}

// --- Writing ------------------------------------------------------------------------------------------------

void TRemoteCursor::ChangeRecordBlock(TDataCursor& cursor, Word code, Integer& count, const Byte* stream,
                                      Byte* bookmark, Byte* record) {
    // The stream holds the new values one after another in the order of the cursor's fields. A
    // plain field takes one flag byte plus its data size, so 5 bytes for a size of 4. A BLOB field
    // takes BlobStreamEntrySize bytes with flag, length and a pointer to the value.
    Integer bookmarkSize = cursor.GetBookmarkSize();
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(code, [&] {
            link.Pack(record, cursor.fRecordSize);
            link.Pack(bookmark, bookmarkSize);
            Integer at = 0;
            for (const TFieldDefinition& field : cursor.fFields) {
                if (field.DataType == ntBlob) {
                    // On the wire: the flag, the length and 4 empty bytes, then the value's bytes as one
                    // more field.
                    const Byte* entry = stream + at;
                    Integer length = 0;
                    const Byte* bytes = nullptr;
                    std::memcpy(&length, entry + 1, 4);
                    std::memcpy(&bytes, entry + 5, sizeof bytes);
                    // Flag, length and pointer must all be present for bytes to be sent. With
                    // length 10 and a valid pointer, the head says 10 and ten bytes follow. With a
                    // null pointer it says 0 and an empty field follows, so the server still finds
                    // two fields.
                    const bool value = entry[0] != 0 && length > 0 && bytes;
                    Byte head[9] = {entry[0]};
                    const Integer sent = value ? length : 0;
                    std::memcpy(head + 1, &sent, 4);
                    link.Pack(head, 9);
                    link.Pack(value ? bytes : nullptr, sent);
                    // The step is the size of the entry in memory, not the 9 bytes sent, because
                    // the stream holds a pointer where the wire has four empty bytes.
                    at += BlobStreamEntrySize;
                    continue;
                }
                link.Pack(stream + at, field.DataSize + 1);
                at += field.DataSize + 1;
            }
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        count = Integer(reply.UnpackCardinal());
        exchange.UnpackRecord(reply, record);
        std::vector<Byte> returned(MaxKeySize, 0);
        // The returned bookmark may differ in length from the one sent. It is read into a buffer
        // of the largest key size, and at most bookmarkSize bytes go to the caller.
        Integer length = reply.Unpack(returned.data(), MaxKeySize);
        std::memcpy(bookmark, returned.data(), std::size_t(std::min(length, bookmarkSize)));
    });
}

void TRemoteCursor::DeleteRecordBlock(TDataCursor& cursor, Integer& count, Byte* bookmarks, Byte* records) {
    // The requested number fixes the size of both transfers. The whole record array comes back
    // whatever number of deletions the server reports in count, while the bookmarks are just sent.
    Integer wanted = std::max(count, 0);
    Integer recordsSize = wanted * cursor.fRecordSize;
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(REQUEST_DELETERECORDBLOCK, [&] {
            link.PackCardinal(Cardinal(wanted));
            link.Pack(records, recordsSize);
            link.Pack(bookmarks, wanted * cursor.GetBookmarkSize());
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
        count = Integer(reply.UnpackCardinal());
        if (reply.Unpack(records, recordsSize) != recordsSize)
            RaiseBadMessage();
    });
}

// The changed BLOB values go inside the write; afterwards the cursor lets its own temporary values go,
// as the server does with its.
void TRemoteCursor::AppendRecord(TDataCursor& cursor, Byte* record, bool reposition) {
    // The server knows BLOB values by its own handles, so a translated copy is sent and the
    // caller's record keeps the client's references.
    std::vector<Byte> sent = ServerRecord(cursor, record);
    MoveRequest(cursor, REQUEST_APPENDRECORD, [&](TCursorExchange& exchange) {
        TRemoteLink& link = cursor.Session().RemoteLink();
        exchange.PackPosition();
        link.Pack(sent.data(), cursor.fRecordSize);
        link.PackBool(reposition);
        // This adds the changed BLOB values to the request being packed, so it has to come last,
        // after the fixed parameters. The handles are taken from record and not from sent, where
        // the client's handles have already been replaced.
        cursor.FlushBlobBuffers(cursor.BlobHandlesOf(record));
    });
    cursor.FreeAllBlobs(false, true);
}

void TRemoteCursor::ModifyRecord(TDataCursor& cursor, Byte* record, bool unlock, bool reposition) {
    // The number is taken before the exchange, because the reply overwrites it and repositioning
    // may leave the cursor on another record. The lock to forget is the one on the record that was
    // modified.
    Integer locked = cursor.fRemote->PhysicalRecordNumber;
    std::vector<Byte> sent = ServerRecord(cursor, record);
    MoveRequest(cursor, REQUEST_MODIFYRECORD, [&](TCursorExchange& exchange) {
        TRemoteLink& link = cursor.Session().RemoteLink();
        exchange.PackPosition();
        link.Pack(sent.data(), cursor.fRecordSize);
        link.PackBool(unlock);
        link.PackBool(reposition);
        cursor.FlushBlobBuffers(cursor.BlobHandlesOf(record));
    });
    cursor.FreeAllBlobs(false, true);
    if (unlock && cursor.Session().LockProtocol() == lpPessimistic)
        cursor.fRemote->LockedRecords.erase(locked);
}

void TRemoteCursor::DeleteRecord(TDataCursor& cursor, Byte* record, bool reposition) {
    // Saved beforehand for the same reason as in ModifyRecord: after the deletion the cursor
    // stands elsewhere. Forgetting a number that was not locked does nothing, so no check of the
    // protocol is needed.
    Integer locked = cursor.fRemote->PhysicalRecordNumber;
    std::vector<Byte> sent = ServerRecord(cursor, record);
    MoveRequest(cursor, REQUEST_DELETERECORD, [&](TCursorExchange& exchange) {
        TRemoteLink& link = cursor.Session().RemoteLink();
        exchange.PackPosition();
        link.Pack(sent.data(), cursor.fRecordSize);
        link.PackBool(reposition);
    });
    cursor.fRemote->LockedRecords.erase(locked);
}

void TRemoteCursor::CancelRecord(TDataCursor& cursor) {
    // No cursor information is read from this reply, so the physical number used below is still
    // that of the record being cancelled.
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) { exchange.Run(REQUEST_CANCELRECORD, [] {}); });
    if (cursor.Session().LockProtocol() == lpPessimistic)
        cursor.fRemote->LockedRecords.erase(cursor.fRemote->PhysicalRecordNumber);
}

void TRemoteCursor::FlushBuffers(TDataCursor& cursor, bool evenIfExclusive, bool adjust, bool dataChanged,
                                 bool indexChanged, bool blobChanged) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        exchange.Run(REQUEST_FLUSHBUFFERS, [&] {
            // The server reads the flags by position, so their order in this list is part of the
            // request's format.
            for (bool flag : {evenIfExclusive, adjust, dataChanged, indexChanged, blobChanged})
                link.PackBool(flag);
        });
    });
}

void TRemoteCursor::FlushOSBuffers(TDataCursor& cursor) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) { exchange.Run(REQUEST_FLUSHOSBUFFERS, [] {}); });
}

void TRemoteCursor::LockTable(TDataCursor& cursor) {
    // The client's flag follows the server's answer: if locking fails, the exception leaves
    // TableLocked unchanged. UnlockTable clears it in the same order.
    MoveRequest(cursor, REQUEST_LOCKTABLE, [](TCursorExchange&) {});
    cursor.fRemote->TableLocked = true;
}

void TRemoteCursor::UnlockTable(TDataCursor& cursor) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) { exchange.Run(REQUEST_UNLOCKTABLE, [] {}); });
    cursor.fRemote->TableLocked = false;
}

void TRemoteCursor::UnlockRecord(TDataCursor& cursor, Integer number) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        exchange.Run(REQUEST_UNLOCKRECORD, [&] {
            exchange.PackPosition();
            link.PackCardinal(Cardinal(number));
        });
    });
    // A number of 0 stands for the current record. The server gets the 0 as it is, while the
    // client looks up the physical number to take it off its own list.
    cursor.fRemote->LockedRecords.erase(number != 0 ? number : cursor.fRemote->PhysicalRecordNumber);
}

bool TRemoteCursor::LockSemaphore(TDataCursor& cursor, Integer number, bool lock) {
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        return exchange
            .Run(lock ? REQUEST_LOCKSEMAPHORE : REQUEST_UNLOCKSEMAPHORE, [&] { link.PackCardinal(Cardinal(number)); })
            .UnpackBool();
    });
}

Int64 TRemoteCursor::GetTableSize(const TDataCursor& constCursor) {
    // Running an exchange needs a cursor that can be changed. The const is cast away for that, and
    // MovesCursor lists this request among those that leave the position alone.
    auto& cursor = const_cast<TDataCursor&>(constCursor);
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) {
        return exchange.Run(REQUEST_TABLESIZE, [] {}).UnpackInt64();
    });
}

// --- Lookups ------------------------------------------------------------------------------------------------

bool TRemoteCursor::Find(TDataCursor& cursor, bool isKey, const Byte* keyOrRecord, Integer fieldCount, bool nearest,
                         Integer partialLength, Byte* result) {
    Integer keySize = cursor.KeySize();
    // The server expects a key of the full key size. A record passed in place of a key is
    // converted first, and fieldCount tells how many of the key's fields take part.
    std::vector<Byte> key(std::size_t(std::max(keySize, 1)), 0);
    if (isKey)
        std::memcpy(key.data(), keyOrRecord, std::size_t(keySize));
    else
        cursor.GetKeyValues(keyOrRecord, key.data());
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(REQUEST_FIND, [&] {
            exchange.PackPosition();
            link.Pack(key.data(), keySize);
            link.PackCardinal(Cardinal(fieldCount));
            link.PackBool(nearest);
            link.PackWord(Word(partialLength));
            link.PackBool(result != nullptr);
        });
        return exchange.UnpackLookup(reply, result);
    });
}

bool TRemoteCursor::Locate(TDataCursor& cursor, Integer fieldCount, const Word* fieldNumbers, Byte* result,
                           bool caseInsensitive, Integer partialLength, const Byte* search) {
    // The check protects the fixed array below and has to come before the copy.
    if (fieldCount < 0 || fieldCount > MaxIndexFields)
        cursor.RaiseError(VANTOR_INVALIDFIELDNAME);
    Word numbers[MaxIndexFields] = {};
    std::copy(fieldNumbers, fieldNumbers + fieldCount, numbers);
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(REQUEST_LOCATE, [&] {
            exchange.PackPosition();
            link.PackWord(Word(fieldCount));
            // The whole array is sent whatever the count is: with two fields the first two entries
            // are filled and the rest are zero. This gives the request a fixed width.
            link.Pack(numbers, Integer(sizeof numbers));
            link.Pack(search, cursor.fRecordSize);
            link.PackBool(caseInsensitive);
            link.PackWord(Word(partialLength));
            link.PackBool(result != nullptr);
        });
        return exchange.UnpackLookup(reply, result);
    });
}

void TRemoteCursor::GetTextIndexParams(TDataCursor& cursor) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink&) {
        TFieldReader& reply = exchange.Run(REQUEST_TEXTINDEXPARAMS, [] {});
        Cardinal count = reply.UnpackCardinal();
        std::vector<AnsiString> words;
        // The largest value is a marker for no list, not a number of words. It must be ruled out
        // before the size check, which would otherwise refuse it.
        if (count != 0xFFFFFFFFu) {
            // The test allows at least 4 bytes for a word, so with 40 bytes left a count above 10
            // is refused before the loop starts.
            if (count > Cardinal(reply.Remaining() / 4))
                RaiseBadMessage();
            for (Cardinal i = 0; i < count; ++i)
                words.push_back(reply.UnpackText());
        }
        TCharSet spaces = StringToCharSet(reply.UnpackText(256));
        TCharSet includes = StringToCharSet(reply.UnpackText(256));
        // Everything was read into local variables first, so a bad reply leaves the cursor's
        // previous parameters complete.
        cursor.fStopWords = std::move(words);
        cursor.fSpaceChars = spaces;
        cursor.fIncludeChars = includes;
    });
    cursor.fTextParamsLoaded = true;
    cursor.fTextParamsModified = false;
}

// --- BLOB values ---------------------------------------------------------------------------------------

std::vector<Byte> TRemoteCursor::ServerRecord(const TDataCursor& cursor, const Byte* record) {
    // Returns a copy of the record in which references to open BLOB values carry the server's
    // handles. With client handle 3 and server handle 17, a field holding -3 becomes -17. Fields
    // that do not refer to a value this cursor has open stay as they are.
    std::vector<Byte> copy(record, record + cursor.fRecordSize);
    for (const auto& open : cursor.fBlobs) {
        const Integer at = open.Buffer->Field.Offset + 1;
        Integer reference = 0;
        std::memcpy(&reference, copy.data() + at, 4);
        if (reference == -open.Handle) {
            // The negation is done in unsigned arithmetic, which is defined for every handle, and
            // then converted: 17 gives -17.
            const Integer server = Integer(Cardinal(0) - open.Buffer->RemoteHandle);
            std::memcpy(copy.data() + at, &server, 4);
        }
    }
    return copy;
}

Integer TRemoteCursor::OpenBlob(TDataCursor& cursor, Integer field, Byte* record, Byte mode, bool physical,
                                bool temporary, const std::function<Integer()>& add) {
    return Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(REQUEST_OPENBLOB, [&] {
            link.PackWord(Word(field));
            link.Pack(record, cursor.fRecordSize);
            link.PackByte(mode);
            link.PackBool(physical);
            link.PackBool(temporary);
        });
        // The record comes back with the server's changes and has to be read before add runs. Add
        // is called inside the exchange so that it can go on reading the same reply, as ReadBlob
        // does, and its result becomes the result of this method.
        exchange.UnpackRecord(reply, record);
        return add();
    });
}

// A value of the reply being read: its size, then its bytes when there are any.
void TRemoteCursor::ReadBlob(TDataCursor& cursor, TBlobBuffer& buffer) {
    TFieldReader& reply = cursor.Session().RemoteLink().Reply();
    const Cardinal size = reply.UnpackCardinal();
    // An empty value has no second field in the reply. Trying to read one would take bytes that
    // belong to whatever comes next. The buffer's value is left as it was.
    if (size == 0)
        return;
    Integer length = 0;
    const Byte* bytes = reply.UnpackView(length);
    if (Cardinal(length) != size)
        RaiseBadMessage();
    buffer.Value.assign(bytes, bytes + length);
}

void TRemoteCursor::FreeBlob(TDataCursor& cursor, Integer field, const Byte* record, bool physical, bool temporary) {
    // The server has to recognise its own handle in the field, so the translated copy is sent, as
    // with the record writes.
    std::vector<Byte> sent = ServerRecord(cursor, record);
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        exchange.Run(REQUEST_FREEBLOB, [&] {
            link.PackWord(Word(field));
            link.Pack(sent.data(), cursor.fRecordSize);
            link.PackBool(physical);
            link.PackBool(temporary);
        });
    });
}

void TRemoteCursor::FreeAllBlobs(TDataCursor& cursor, bool all) {
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        exchange.Run(REQUEST_FREEALLBLOBS, [&] { link.PackBool(all); });
    });
}

// The changed values of the record being written, packed into its request: their count, then per value
// the server's handle, the temporary mark, the size and the bytes (none for an empty value).
bool TRemoteCursor::PackBlobValues(TDataCursor& cursor, const std::vector<Integer>& handles) {
    TRemoteLink& link = cursor.Session().RemoteLink();
    std::vector<const TDataCursor::TOpenBlob*> changed;
    // Zero stands for no value seen yet, so the first changed value sets the record number that
    // the later ones must match.
    Integer previous = 0;
    for (const auto& open : cursor.fBlobs) {
        const TBlobBuffer& buffer = *open.Buffer;
        // Left out are values that were not changed, values opened as copies, and values that
        // belong to another record than the one being written.
        if (!buffer.Modified || buffer.OpenMode == BlobOpenCopy ||
            std::find(handles.begin(), handles.end(), open.Handle) == handles.end())
            continue;
        // The changed values of one write belong to one record.
        if (previous != 0 && buffer.RecordNumber != previous)
            cursor.RaiseError(VANTOR_MEMOCORRUPT);
        previous = buffer.RecordNumber;
        changed.push_back(&open);
    }
    // The count comes before the values, which is why they are collected first and packed in a
    // second loop. It is sent even when it is 0, because the server reads it in any case.
    link.PackCardinal(Cardinal(changed.size()));
    for (const TDataCursor::TOpenBlob* open : changed) {
        const TBlobBuffer& buffer = *open->Buffer;
        link.PackCardinal(buffer.RemoteHandle);
        link.PackBool(open->Temporary);
        link.PackCardinal(Cardinal(buffer.Size()));
        if (buffer.Size() > 0)
            link.Pack(buffer.Value.data(), buffer.Size());
    }
    // Tells the caller whether a value went along. False still means that a count of 0 was packed.
    return !changed.empty();
}

// --- Filters -------------------------------------------------------------------------------------------

void TRemoteCursor::AddFilter(TDataCursor& cursor, TFilter& filter, bool estimateCosts) {
    // The server's version decides the layout: before 41100 both kinds of filter need an extra
    // zero byte ahead of the cost flag, and up to 40500 expressions are packed in the older token
    // form.
    Int64 serverVersion = cursor.Session().RemoteEngineVersion;
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        if (filter.IsCallback) {
            TFieldReader& reply = exchange.Run(REQUEST_ADDCALLBACKFILTER, [&] {
                link.PackBool(filter.Chained);
                if (serverVersion < 41100)
                    link.PackByte(0);
                link.PackBool(estimateCosts);
            });
            // Callback compares this handle with the one the server sends along with a record to
            // test. Until it is set, a filter can be reached there just as the fallback.
            filter.RemoteHandle = reply.UnpackCardinal();
            filter.OptimizeLevel = olNone;
            return;
        }
        std::vector<Byte> packed;
        PackExpressionTokens(filter.Expression, packed, serverVersion <= 40500);
        TFieldReader& reply = exchange.Run(REQUEST_ADDEXPRFILTER, [&] {
            link.PackCardinal(Cardinal(packed.size()));
            link.Pack(packed.data(), Integer(packed.size()));
            link.PackBool(filter.OwnsExpression);
            link.PackBool(filter.Chained);
            if (serverVersion < 41100)
                link.PackByte(0);
            link.PackBool(estimateCosts);
        });
        filter.RemoteHandle = reply.UnpackCardinal();
        Byte level = reply.UnpackByte();
        // A level above the highest known one is treated as no optimization, so a value outside
        // the enumeration is not stored.
        filter.OptimizeLevel = level <= olFull ? TOptimizeLevel(level) : olNone;
    });
}

void TRemoteCursor::DropFilter(TDataCursor& cursor, Cardinal handle, bool localOnly) {
    // A handle of 0 is passed on as 0 and is not tied to one filter. For other handles the code
    // relies on FiltersOf returning at least one entry, since front() is called without a check.
    std::vector<TFilter*> dropped = cursor.FiltersOf(handle);
    if (!localOnly) {
        Cardinal serverHandle = handle == 0 ? 0 : dropped.front()->RemoteHandle;
        MoveRequest(cursor, REQUEST_DROPFILTER, [&](TCursorExchange& exchange) {
            exchange.PackPosition();
            cursor.Session().RemoteLink().PackCardinal(serverHandle);
        });
    }
    auto& filters = cursor.fFilters;
    // Runs after the server has agreed, so a failed request leaves the local list whole. The
    // pointers in dropped were taken from this list and should not be followed after the erase.
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                                 [&](const auto& f) {
                                     return std::find(dropped.begin(), dropped.end(), f.get()) != dropped.end();
                                 }),
                  filters.end());
    cursor.CheckForActiveFilters();
}

void TRemoteCursor::SwitchFilter(TDataCursor& cursor, Cardinal handle, bool activate) {
    std::vector<TFilter*> filters = cursor.FiltersOf(handle);
    Cardinal serverHandle = handle == 0 ? 0 : filters.front()->RemoteHandle;
    Remote(cursor, [&](TCursorExchange& exchange, TRemoteLink& link) {
        TFieldReader& reply = exchange.Run(activate ? REQUEST_ACTIVATEFILTER : REQUEST_DEACTIVATEFILTER, [&] {
            exchange.PackPosition();
            link.PackCardinal(serverHandle);
        });
        // The time stands before the cursor information and is sent just for an activation by
        // engines from 40600 on. Reading it in any other case would shift the whole block after
        // it.
        if (activate && cursor.Session().RemoteEngineVersion >= 40600)
            cursor.fFilterTime = reply.UnpackDouble();
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
    // The local marks change after the exchange, so they show what the server last confirmed.
    for (TFilter* filter : filters)
        filter->Active = activate;
    cursor.CheckForActiveFilters();
}

// --- Public accessors -------------------------------------------------------------------------------------

Cardinal TDataCursor::ServerHandle() const { return fRemote ? fRemote->Handle : 0; }

Integer TDataCursor::RemoteReadSize() const { return fRemote ? fRemote->ReadSize : 1; }

// Values below 1 become 1, and a local cursor ignores the call. The new size counts from the next
// request, while records already buffered are still handed out.
void TDataCursor::SetRemoteReadSize(Integer count) {
    if (fRemote)
        fRemote->ReadSize = std::max(count, 1);
}

// --- Table operations -----------------------------------------------------------------------------------
// Creating, restructuring, repairing, upgrading, emptying, deleting, renaming, optimizing and copying
// tables, delimited text files, table streams and index changes: each one request that the server carries
// out on its own files, its progress, log and data-lost callbacks reaching the cursor's own.

namespace {

// CreateTable and AlterTable share this part of their requests, so a change in its order affects
// both.
void PackTableOptions(TRemoteLink& link, const TTableStructure& structure) {
    link.PackCardinal(structure.LocaleID);
    link.PackWord(structure.UserMajorVersion);
    link.PackWord(structure.UserMinorVersion);
    link.PackBool(structure.Encrypted);
    link.PackText(structure.Password);
    link.PackText(structure.Description);
    link.PackCardinal(Cardinal(structure.IndexPageSize));
    link.PackCardinal(Cardinal(structure.BlobBlockSize));
    link.PackCardinal(Cardinal(structure.LastAutoIncValue));
}

// No parameters: the engine's default stop words and character sets.
void PackTextParams(TRemoteLink& link, const TTextIndexParams* text) {
    // The marker and a count of 0 differ: the marker leaves the stop words to the server's
    // default, while 0 sends an empty list. A parameter object without stop words still sends its
    // two character sets, and a null one sends two empty fields.
    if (!text || !text->HasStopWords) {
        link.PackCardinal(0xFFFFFFFFu);
    } else {
        link.PackCardinal(Cardinal(text->StopWords.size()));
        for (const AnsiString& word : text->StopWords)
            link.PackText(word);
    }
    AnsiString spaces = text ? CharSetToString(text->SpaceChars) : AnsiString();
    AnsiString includes = text ? CharSetToString(text->IncludeChars) : AnsiString();
    link.Pack(spaces.data(), Integer(spaces.size()));
    link.Pack(includes.data(), Integer(includes.size()));
}

// The field definitions, then the primary and secondary indexes (an empty primary slot asks for the
// automatic one) and the full-text index.
void PackStructure(TRemoteLink& link, const TTableStructure& structure) {
    link.PackWord(Word(structure.Fields.size()));
    for (const TFieldDefinition& field : structure.Fields)
        link.Pack(&field, FieldDefinitionSize);
    std::vector<TIndexDefinition> indexes = structure.Indexes;
    // The list is copied so that a blank primary definition can be added without changing the
    // caller's structure.
    if (indexes.empty())
        indexes.push_back(TIndexDefinition{});
    // The number sent leaves out the primary index: three definitions are announced as 2, and all
    // three follow. With none given, 0 is sent, followed by the blank one. The subtraction cannot
    // go below zero, because the list has at least one entry by now.
    link.PackByte(Byte(indexes.size() - 1));
    for (const TIndexDefinition& index : indexes)
        link.Pack(&index, IndexDefinitionSize);
    link.Pack(&structure.FullTextIndex, IndexDefinitionSize);
}

} // namespace

namespace {

// One table request of the cursor; the server's callbacks reach the cursor. It is never sent again after
// a reconnection: the server may have done the work already.
template <class F>
TFieldReader& TableRequest(TDataCursor& cursor, TRemoteLink& link, Word code, F&& pack) {
    TCursorExchange exchange(cursor, link);
    // The exchange object ends with this function, but the reader belongs to the link, so the
    // reference stays usable in the caller's locked block.
    return exchange.Run(code, [&] { pack(exchange); }, TResend::Never);
}

} // namespace

// The table need not exist yet, so it is named by text and not by the cursor's open table. No
// cursor information is read back, and the cursor's state stays as it is.
void TRemoteCursor::CreateTable(TDataCursor& cursor, const TTableStructure& structure, bool overwrite,
                                const TTextIndexParams* text) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_CREATETABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            link.PackBool(cursor.Temporary);
            PackTableOptions(link, structure);
            PackTextParams(link, text);
            link.PackBool(overwrite);
            PackStructure(link, structure);
        });
    });
}

void TRemoteCursor::AlterTable(TDataCursor& cursor, const TTableStructure& structure, const TTextIndexParams* text,
                               bool suppressBackups, bool progressWanted, bool dataLostWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_ALTERTABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            PackTableOptions(link, structure);
            // The three flags stand between the text parameters and the structure, where
            // CreateTable has its overwrite flag. The two requests look alike but are not
            // interchangeable.
            PackTextParams(link, text);
            link.PackBool(suppressBackups);
            link.PackBool(progressWanted);
            link.PackBool(dataLostWanted);
            PackStructure(link, structure);
        });
    });
}

bool TRemoteCursor::RepairTable(TDataCursor& cursor, bool verifyOnly, bool renewBlobSignatures,
                                bool steppedProgressWanted, bool logWanted, bool forceIndexRebuild) {
    return cursor.Session().RunRemote([&](TRemoteLink& link) {
        TFieldReader& reply = TableRequest(cursor, link, REQUEST_REPAIRTABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            link.PackBool(verifyOnly);
            link.PackBool(renewBlobSignatures);
            link.PackBool(steppedProgressWanted);
            link.PackBool(logWanted);
            link.PackBool(forceIndexRebuild);
        });
        // The server's verdict is returned as it comes. Details of what it found reach the caller
        // through the log callback while the request runs.
        return reply.UnpackBool();
    });
}

void TRemoteCursor::UpgradeTable(TDataCursor& cursor, bool steppedProgressWanted, bool logWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_UPGRADETABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            link.PackBool(steppedProgressWanted);
            link.PackBool(logWanted);
        });
    });
}

void TRemoteCursor::DeleteTable(TDataCursor& cursor) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_DELETETABLE, [&](TCursorExchange&) { link.PackText(cursor.fTableName); });
    });
}

void TRemoteCursor::RenameTable(TDataCursor& cursor, const AnsiString& newName) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_RENAMETABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            link.PackText(newName);
        });
    });
}

void TRemoteCursor::OptimizeTable(TDataCursor& cursor, const AnsiString& indexName, bool suppressBackups,
                                  bool progressWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, REQUEST_OPTIMIZETABLE, [&](TCursorExchange&) {
            link.PackText(cursor.fTableName);
            link.PackText(indexName);
            link.PackBool(suppressBackups);
            link.PackBool(progressWanted);
        });
    });
}

void TRemoteCursor::GetDataHeader(TDataCursor& cursor, TDataHeader& header, AnsiString& password) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TCursorExchange exchange(cursor, link);
        // This is a plain read, so it uses Run directly with the default resend rule and not
        // TableRequest. MovesCursor lists it too, so buffered records survive it.
        TFieldReader& reply = exchange.Run(REQUEST_GETDATAHEADER, [&] { link.PackText(cursor.fTableName); });
        reply.UnpackExact(&header, DataHeaderSize);
        password = reply.UnpackText();
    });
}

void TRemoteCursor::EmptyTable(TDataCursor& cursor) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        // No table name is sent: the handle that Run packs says which table is meant. The reply
        // then gives the position and counts after the emptying.
        TFieldReader& reply = TableRequest(cursor, link, REQUEST_EMPTYTABLE, [](TCursorExchange&) {});
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

void TRemoteCursor::CopyTable(TDataCursor& cursor, const AnsiString& destination, const AnsiString& tableName,
                              bool copyIndexes, bool progressWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        // The source is the table behind the cursor's handle, so the two names describe just the
        // copy.
        TFieldReader& reply = TableRequest(cursor, link, REQUEST_COPYTABLE, [&](TCursorExchange&) {
            link.PackText(destination);
            link.PackText(tableName);
            link.PackBool(copyIndexes);
            link.PackBool(progressWanted);
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

void TRemoteCursor::TextFile(TDataCursor& cursor, Word code, const AnsiString& fileName, char delimiter,
                             const std::vector<const TFieldDefinition*>& fields, const AnsiString& dateFormat,
                             const AnsiString& timeFormat, char decimalSeparator, bool names, bool progressWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TFieldReader& reply = TableRequest(cursor, link, code, [&](TCursorExchange& exchange) {
            // The position goes first because this request works through the cursor and not
            // through a table name. The caller's code selects the operation, and the parameters
            // are laid out the same way for each.
            exchange.PackPosition();
            link.PackText(fileName);
            link.Pack(&delimiter, 1);
            link.PackWord(Word(fields.size()));
            for (const TFieldDefinition* field : fields)
                link.Pack(field, FieldDefinitionSize);
            link.PackText(dateFormat);
            link.PackText(timeFormat);
            link.Pack(&decimalSeparator, 1);
            link.PackBool(names);
            link.PackBool(progressWanted);
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

void TRemoteCursor::SaveToStream(TDataCursor& cursor, std::vector<Byte>& stream, Byte mode, bool progressWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        // Engines before 41700 do not know the mode byte. It is left out of their request, since
        // they would read it as the flag that follows.
        bool withMode = cursor.Session().RemoteEngineVersion >= 41700;
        TFieldReader& reply = TableRequest(cursor, link, REQUEST_SAVETOSTREAM, [&](TCursorExchange& exchange) {
            exchange.PackPosition();
            if (withMode)
                link.PackByte(mode);
            link.PackBool(progressWanted);
        });
        Cardinal size = reply.UnpackCardinal();
        Integer length = 0;
        const Byte* bytes = reply.UnpackView(length);
        // The size is sent ahead of the bytes as well as with them, and the two must agree before
        // the caller's vector is replaced.
        if (Cardinal(length) != size)
            RaiseBadMessage();
        stream.assign(bytes, bytes + length);
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

void TRemoteCursor::LoadFromStream(TDataCursor& cursor, const Byte* buffer, Integer size, Byte mode,
                                   bool progressWanted, bool cacheErrorWanted) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        bool withMode = cursor.Session().RemoteEngineVersion >= 41700;
        TFieldReader& reply = TableRequest(cursor, link, REQUEST_LOADFROMSTREAM, [&](TCursorExchange& exchange) {
            exchange.PackPosition();
            link.PackCardinal(Cardinal(size));
            link.Pack(buffer, size);
            if (withMode)
                link.PackByte(mode);
            link.PackBool(progressWanted);
            // This flag came into the request together with the mode, so it depends on the same
            // version. An older server does not learn that cache errors are wanted.
            if (withMode)
                link.PackBool(cacheErrorWanted);
        });
        TCursorExchange::UnpackCursorInfo(cursor, reply);
    });
}

// Index changes: the table's definitions on the client are read again by opening the cursor anew.
void TRemoteCursor::ChangeIndexes(TDataCursor& cursor, Word code, const TIndexDefinition* definition,
                                  const AnsiString& name) {
    cursor.Session().RunRemote([&](TRemoteLink& link) {
        TableRequest(cursor, link, code, [&](TCursorExchange& exchange) {
            exchange.PackPosition();
            // The payload depends on the code: a definition and flags for adding, a name for
            // deleting, and nothing beyond the position for other codes. The definition must not
            // be null when an index is added.
            if (code == REQUEST_ADDPRIMARYINDEX || code == REQUEST_ADDSECONDARYINDEX) {
                link.Pack(definition, IndexDefinitionSize);
                link.PackBool(bool(cursor.fProgress.Function));
                // Engines from 42500 on read a second flag here, telling whether the cursor can
                // answer questions about lost data.
                if (cursor.Session().RemoteEngineVersion >= 42500)
                    link.PackBool(cursor.HasDataLostCallback());
            } else if (code == REQUEST_DELETEINDEX) {
                link.PackText(name);
            }
        });
    });
    // A fresh open reads the table's definitions from the server again.
    cursor.CloseCursor();
    cursor.OpenCursor();
}

std::unique_ptr<TDataCursor> CreateRemoteResultTable(TDataDirectory& database, TFieldReader& reply, bool live,
                                                     bool withFields) {
    // The handle is the first value of the reply and has to be read before OpenResult goes on with
    // the rest. If opening fails, the cursor is destroyed on the way out.
    std::unique_ptr<TDataCursor> cursor = NewRemoteResultCursor(database, reply.UnpackCardinal());
    TRemoteCursor::OpenResult(*cursor, reply, live, withFields);
    return cursor;
}

void ResetRemoteResultTable(TDataCursor& cursor, TFieldReader& reply) {
    // Resetting makes sense just for an open remote cursor, as ResetResult uses the remote state
    // without checking for it.
    if (!cursor.GetIsRemote() || !cursor.Active())
        RaiseBadMessage();
    TRemoteCursor::ResetResult(cursor, reply);
}

// The three read-ahead functions form a sequence around an execution: ask before the result is
// reset, pack the extra request, and accept its reply after the reset, which sets the
// AtResultStart flag that the last one tests.
bool WantsRemoteResultReadAhead(const TDataCursor& cursor) { return TRemoteCursor::WantsReadAhead(cursor); }

void PackRemoteResultReadAhead(TDataCursor& cursor, TRemoteLink& link) { TRemoteCursor::PackReadAhead(cursor, link); }

void AcceptRemoteResultReadAhead(TDataCursor& cursor, TRemoteLink& link, bool received) {
    TRemoteCursor::AcceptReadAhead(cursor, link, received);
}
