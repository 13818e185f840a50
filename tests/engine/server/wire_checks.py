"""Checks of a running tarvelix-dbserver made with the independent codec of wire_codec.py.

    wire_checks.py CASE PORT [ARGUMENTS]

Each case exits 0 when every check holds and 1 with the failed check's text otherwise. The server is
prepared by the calling test: users full/full-pw and reader/reader-pw, a database Main holding the
table People with at least 100 records and the table Notes with notes 1 to 3 (ID, a memo, a compressed
BLOB, a title)."""

import socket
import struct
import sys
import threading
import time
import zlib

import wire_codec as wc


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def logged_in(port, user="full", password="full-pw", encrypted=False, level=0, version=wc.VERSION, timeout=10):
    client = wc.Client(port, timeout=timeout)
    client.level = level
    reply = client.handshake(version=version, encrypted=encrypted)
    check(reply.code == 0, "handshake refused with %d" % reply.code)
    reply = client.login(user, password)
    check(reply.code == 0, "log-in refused with %d" % reply.code)
    return client


def open_people(client, table=b"People"):
    reply = client.request(60, [b"Main", b"\0"])
    check(reply.code == 0, "opening Main failed with %d" % reply.code)
    database = reply.fields[0]
    reply = client.request(140, [database])
    check(reply.code == 0, "making a cursor failed with %d" % reply.code)
    cursor = reply.fields[0]
    reply = client.request(150, [cursor, table, b"\0", b"\0"])
    check(reply.code == 0, "opening %s failed with %d" % (table, reply.code))
    return database, cursor


def u16(value):
    return struct.pack("<H", value)


def u32(value):
    return struct.pack("<I", value)


def u8(value):
    return struct.pack("<B", value)


# The values of the notes table that the calling test makes (the same rule as its MakeNotes).
def note_memo(key):
    return ("note %d;" % key).encode() * (key * 37 % 200)


def note_packed(key):
    return bytes((i * 7 + key) % 256 for i in range(key * 113 % 3000))


def closed(sock, seconds=5):
    """True when the server closes the connection without a reply within the time."""
    sock.settimeout(seconds)
    try:
        data = sock.recv(64)
    except socket.timeout:
        return False
    except ConnectionResetError:
        return True
    return data == b""


# --- Cases ------------------------------------------------------------------------------------------------

def case_compression(port):
    # Requested level 6 from a 4.29 client: tiny payloads travel uncompressed (60), small ones at level 1
    # (61), large ones at the level asked for (6).
    client = logged_in(port, level=6)
    reply = client.request(1090)
    check(reply.compression == 60 and reply.actual == 0, "a small reply has code %d" % reply.compression)
    check(reply.raw_payload == reply.payload, "a small reply travels as it is")
    database, cursor = open_people(client)
    reply = client.request(1290, [cursor, struct.pack("<I", 5)])
    check(17 <= len(reply.payload) <= 1024, "the five-record block has %d bytes" % len(reply.payload))
    check(reply.compression == 61, "a middle-sized reply has code %d" % reply.compression)
    check(zlib.decompress(reply.raw_payload) == reply.payload, "level-1 payload inflates")
    reply = client.request(1290, [cursor, struct.pack("<I", 100)])
    check(len(reply.payload) > 1024 and reply.compression == 6, "a large reply has code %d" % reply.compression)
    client.close()
    # A client before 4.11 gets the level it asked for on every reply.
    old = logged_in(port, level=6, version=41000)
    reply = old.request(1090)
    check(reply.compression == 6 and reply.actual == 6, "a 4.10 client's small reply has code %d" % reply.compression)
    old.close()


def case_encryption(port):
    client = logged_in(port, encrypted=True)
    client.send(1090, [])
    raw_start = b""
    while len(raw_start) < 20:
        raw_start += client.sock.recv(20 - len(raw_start))
    (total,) = struct.unpack("<I", raw_start[16:20])
    rest = b""
    while 20 + len(rest) < total:
        rest += client.sock.recv(total - 20 - len(rest))
    raw = raw_start + rest
    check(raw[:16] == wc.SIGNATURE and total % 8 == 0, "signature and total length travel in clear")
    message = wc.Message(raw, client.password)
    check(message.code == 0 and message.fields[0] == b"DBSRVR", "the enciphered reply reads back")
    check(raw[-4:] == wc.blowfish(raw[20:], client.password, decrypt=True)[-4:],
          "the last four bytes of an enciphered message are in clear")
    # A ping gets no reply, also on an enciphered connection: the next reply is the next request's.
    client.send(1, [])
    reply = client.request(1100)
    check(reply.code == 0 and reply.fields[0] == b"VANTOR Database Server", "the reply after a ping")
    client.close()


def case_errors(port):
    for version, fields in ((40800, 8), (40900, 10)):
        client = logged_in(port, version=version)
        reply = client.request(60, [b"Nowhere", b"\0"] if version >= 41700 else [b"Nowhere"])
        check(reply.code == 11294, "an unknown database gives %d" % reply.code)
        texts, numbers, complete = wc.error_block(reply, version)
        check(len(reply.fields) == fields, "a %d client's error block has %d fields" % (version, len(reply.fields)))
        check(texts[0] == "full" and texts[1] == "Nowhere", "the error's contexts: %r" % (texts,))
        client.close()


def case_handshake(port, mode):
    def attempt(version=wc.VERSION, encrypted=False):
        client = wc.Client(port)
        reply = client.handshake(version=version, encrypted=encrypted)
        return client, reply

    if mode == "blocked":
        # The version is checked before anything else, also for a blocked address.
        for version in (39900, 50000):
            client, reply = attempt(version)
            check(reply.code == 11286, "version %d gives %d" % (version, reply.code))
            check(closed(client.sock), "a refused handshake ends the connection")
        client, reply = attempt()
        check(reply.code == 11283, "a blocked address gives %d" % reply.code)
        check(len(reply.fields) == 0, "a refusal carries no fields")
    elif mode == "encrypted-only":
        client, reply = attempt(encrypted=False)
        check(reply.code == 11277, "a clear connection gives %d" % reply.code)
        check(closed(client.sock), "the connection ends after the refusal")
        client, reply = attempt(encrypted=True)
        check(reply.code == 0, "an enciphered connection is taken")
        check(client.login("full", "full-pw").code == 0, "the enciphered log-in")
    elif mode == "one-connection":
        first, reply = attempt()
        check(reply.code == 0, "the first connection is taken")
        second, reply = attempt()
        check(reply.code == 11282, "the second connection gives %d" % reply.code)
        first.close()
        time.sleep(0.5)
        third, reply = attempt()
        check(reply.code == 0, "a connection is taken again once the first ended")
    else:
        client, reply = attempt(42200)
        check(reply.code == 0 and len(reply.fields) == 3, "a 4.22 client gets three fields")
        check(struct.unpack("<q", reply.fields[1])[0] == 42900, "the server's version")
        check(reply.fields[2] == b"VANTORVCLCS", "the server's tag")
        client, reply = attempt(42300)
        check(len(reply.fields) == 4 and reply.cardinal(2) == 4, "a 4.23 client gets the build number 4")


def reconnect(port, session, identity="PYCLIENT4242", thread=7):
    """A new connection that asks to resume the session; the client and its reply."""
    client = wc.Client(port)
    client.send(10, [struct.pack("<q", wc.VERSION), u32(session), b"\0", wc.text(identity), u32(thread)],
                clear=True)
    return client, client.receive(clear=True)


def dropped_session(port, identity):
    """The session of a client that logged in and then lost its connection."""
    client = wc.Client(port)
    check(client.handshake(identity=identity).code == 0, "the handshake of %s" % identity)
    check(client.login("full", "full-pw").code == 0, "the log-in of %s" % identity)
    client.close()
    return client.session


def case_sessions(port, mode):
    """Sessions that outlive their connections: what counts towards the server's connection limit, a
    resumption while the old connection is still open, and the sweep of disconnected sessions."""
    if mode == "one-connection":
        # A logged-in session whose connection ended waits for its client without taking the one place.
        waiting = dropped_session(port, "FIRST1")
        time.sleep(0.5)
        other = wc.Client(port)
        check(other.handshake(identity="OTHER2").code == 0, "a disconnected session does not count")
        client, reply = reconnect(port, waiting, "FIRST1")
        check(reply.code == 11282, "resuming while the place is taken gives %d" % reply.code)
        check(closed(client.sock), "the refused resumption ends its connection")
        other.close()
        time.sleep(0.5)
        client, reply = reconnect(port, waiting, "FIRST1")
        check(reply.code == 0, "resuming once the place is free gives %d" % reply.code)
        check(client.request(1090).code == 0, "the resumed session is served")
    elif mode == "open-connection":
        first = logged_in(port)
        client, reply = reconnect(port, first.session)
        check(reply.code == 0, "resuming a session whose connection is open gives %d" % reply.code)
        check(closed(first.sock), "the old connection is closed")
        check(client.request(1090).code == 0, "the new connection serves the session")
        client, reply = reconnect(port, first.session, "PYCLIENT4243")
        check(reply.code == 11280, "another process number gives %d" % reply.code)
    else:
        # At most one disconnected session is kept: the first in the server's list stays, the later go at
        # the next sweep (every second here).
        sessions = [dropped_session(port, "DROP%d" % n) for n in range(3)]
        time.sleep(3)
        for n, session in enumerate(sessions):
            client, reply = reconnect(port, session, "DROP%d" % n)
            expected = 0 if n == 0 else 11280
            check(reply.code == expected, "disconnected session %d gives %d" % (n, reply.code))
            client.close()


def case_before_login(port):
    client = wc.Client(port)
    # Before the handshake only the handshake group is served.
    reply = client.request(1090)
    check(reply.code == 11308, "a request before the handshake gives %d" % reply.code)
    check(client.handshake().code == 0, "the handshake")
    for code, fields in ((50, [struct.pack("<I", 1)]), (60, [b"Main", b"\0"]), (780, [b"\1"]), (0, [])):
        reply = client.request(code, fields)
        check(reply.code == 11308, "request %d before the log-in gives %d" % (code, reply.code))
    client.send(1, [])
    check(client.login("full", "full-pw").code == 0, "the log-in after all that")
    check(client.request(1090).code == 0, "served after the log-in")


def case_blobs(port):
    client = logged_in(port)
    database, cursor = open_people(client, b"Notes")
    memo_field = u16(2)
    # Stand on note 1 and read it with its lock; the cursor information block gives the client position.
    reply = client.request(1290, [cursor, u32(1)])
    check(reply.code == 0 and reply.cardinal(11) == 1, "reading note 1 gives %d" % reply.code)
    record = reply.fields[12]
    position = [reply.fields[8], reply.fields[9], reply.fields[10]]
    reply = client.request(230, [cursor] + position + [record, b"\1"])
    check(reply.code == 0, "locking note 1 gives %d" % reply.code)
    position = [reply.fields[8], reply.fields[9], reply.fields[10]]
    record = reply.fields[11]
    memo = note_memo(1)

    # An open answers the record, the size and the whole value; the field names the server's value.
    reply = client.request(640, [cursor, memo_field, record, b"\2", b"\0", b"\0"])
    check(reply.code == 0 and len(reply.fields) == 3, "opening the memo gives %d" % reply.code)
    opened = reply.fields[0]
    check(reply.cardinal(1) == len(memo) and reply.fields[2] == memo, "the opened memo's size and bytes")
    at = next(i for i in range(len(record)) if record[i] != opened[i])
    (reference,) = struct.unpack("<i", opened[at:at + 4])
    check(reference < 0, "the opened record's field holds %d" % reference)
    handle = -reference

    # Reads, puts, cuts and sizes on the server's value.
    for offset, count, expected in ((5, 12, memo[5:17]), (len(memo) - 3, 0xFFFFFFFF, memo[-3:]),
                                    (len(memo) + 10, 4, b"")):
        reply = client.request(670, [cursor, memo_field, opened, u32(offset), u32(count), b"\0"])
        check(reply.code == 0 and reply.cardinal(0) == len(expected) and reply.fields[1] == expected,
              "reading %d bytes from %d gives %r" % (count, offset, reply.fields[1:]))
    reply = client.request(680, [cursor, memo_field, opened, u32(2), u32(3), b"XYZ", b"\0"])
    check(reply.code == 0 and reply.fields[0] == opened, "a put answers the record (%d)" % reply.code)
    reply = client.request(690, [cursor, memo_field, opened, u32(10), b"\0"])
    check(reply.code == 0 and reply.fields[0] == opened, "a cut answers the record (%d)" % reply.code)
    reply = client.request(700, [cursor, memo_field, opened, b"\0"])
    check(reply.code == 0 and reply.cardinal(0) == 10, "the size after the cut is %d" % reply.cardinal(0))
    reply = client.request(670, [cursor, memo_field, opened, u32(0), u32(10), b"\0"])
    check(reply.fields[1] == memo[:2] + b"XYZ" + memo[5:10], "the value after put and cut")
    # A value grows only as far as a message carries it.
    for code, fields in ((690, [u32(0x80000000)]), (680, [u32(0x7FFFFF00), u32(1), b"A"])):
        reply = client.request(code, [cursor, memo_field, opened] + fields + [b"\0"])
        check(reply.code == 10029, "growing a value past a message with %d gives %d" % (code, reply.code))

    # The record's write carries the values; a value that names no open value, or more values than are
    # open, are refused.
    new = b"written over the wire"
    for values, code in (([u32(1), u32(77), u32(0), u32(len(new)), new], 11308),
                         ([u32(5), u32(handle), u32(0), u32(len(new)), new], 11308),
                         ([u32(1), u32(handle), u32(0), u32(len(new)), new], 0)):
        reply = client.request(280, [cursor] + position + [record, b"\0", b"\0"] + values)
        check(reply.code == code, "a change with values %r gives %d" % (values[:2], reply.code))
    # A copy of the current record brings its values, in field order.
    reply = client.request(240, [cursor] + position)
    check(reply.code == 0 and reply.fields[0] == u16(0), "copying note 1 gives %d" % reply.code)
    values = reply.fields[12:]
    packed = note_packed(1)
    check(values == [u32(len(new)), new, u32(len(packed)), packed], "the copy's values %r" % values[:1])
    # The value opened first is still open: let go once, then no more.
    reply = client.request(650, [cursor, memo_field, opened, b"\0"])
    check(reply.code == 0, "letting the memo go gives %d" % reply.code)
    reply = client.request(650, [cursor, memo_field, opened, b"\0"])
    check(reply.code == 10030, "letting it go again gives %d" % reply.code)
    check(client.request(660, [cursor, b"\1"]).code == 0, "letting every value go")
    # What another client reads.
    other = logged_in(port)
    database, reader = open_people(other, b"Notes")
    reply = other.request(1290, [reader, u32(1)])
    reply = other.request(640, [reader, memo_field, reply.fields[12], b"\1", b"\0", b"\0"])
    check(reply.code == 0 and reply.fields[2] == new, "another client reads %r" % reply.fields[2:])
    other.close()
    client.close()


def case_statements(port):
    """Fields of the statement requests that depend on the client's version, framed as older clients."""

    def prepared(version, text, live=True):
        client = logged_in(port, version=version)
        reply = client.request(60, [b"Main", b"\0"] if version >= 41700 else [b"Main"])
        check(reply.code == 0, "opening Main failed with %d" % reply.code)
        database = reply.fields[0]
        reply = client.request(790, [database])
        check(reply.code == 0, "making a statement failed with %d" % reply.code)
        statement = reply.fields[0]
        fields = [statement, u32(len(text)), text, b"\1" if live else b"\0", u32(0xFFFFFFFF)]
        if version >= 40900:
            fields += [u32(1), u32(1)]
        reply = client.request(800, fields)
        check(reply.code == 0, "a %d client's prepare failed with %d" % (version, reply.code))
        client.database = database
        return client, statement, reply

    # The parameter count travels from 4.04 on; the result database handle of a live result from 4.24 on.
    counts = {}
    for version in (40300, 40400, 42300, 42400):
        client, statement, reply = prepared(version, b"SELECT * FROM People")
        check(reply.fields[0] == b"\1", "a SELECT is kind 1")
        check(reply.fields[1] == b"\1", "the result is live")
        counts[version] = len(reply.fields)
        name_at = 5 if version > 40300 else 4
        check(reply.fields[name_at] == b"Main", "a %d client gets the result database's name" % version)
        client.close()
    check(counts[40400] == counts[40300] + 1, "the parameter count from 4.04 on")
    check(counts[42400] == counts[42300] + 1, "the result database handle from 4.24 on")

    # The plan flag is read from 4.11 clients on; older clients send none and get no plan.
    for version, plan in ((41000, False), (41100, True)):
        client, statement, reply = prepared(version, b"SELECT * FROM People WHERE ID < 5", live=False)
        fields = [statement, u16(0)] + ([b"\1"] if version >= 41100 else []) + [b"\0", b"\0", b"\0"]
        reply = client.request(810, fields)
        check(reply.code == 0, "a %d client's execution failed with %d" % (version, reply.code))
        check(struct.unpack("<I", reply.fields[1])[0] == 4, "four rows selected")
        if plan:
            length = struct.unpack("<I", reply.fields[2])[0]
            check(length == len(reply.fields[3]) and b"canned" in reply.fields[3], "the plan text follows")
        client.close()

    # START TRANSACTION reports its tables (none here) from 4.06 on. Each transaction is rolled back: the
    # session outlives its connection and would keep the database's transaction lock.
    for version, listed in ((40500, False), (40600, True)):
        client, statement, reply = prepared(version, b"START TRANSACTION")
        reply = client.request(810, [statement, u16(0), b"\0", b"\0", b"\0"])
        check(reply.code == 0, "a %d client's START TRANSACTION failed with %d" % (version, reply.code))
        if listed:
            check(len(reply.fields) == 3 and struct.unpack("<I", reply.fields[2])[0] == 0,
                  "a %d client gets a table count of 0" % version)
        else:
            check(len(reply.fields) == 2, "a %d client gets time and rows only" % version)
        reply = client.request(130, [client.database])
        check(reply.code == 0, "the rollback failed with %d" % reply.code)
        client.close()


def case_memory_files(port, folder):
    """The in-memory database of a client that gives a folder of the server as its computer's name takes
    no file names: an export, a backup and an import there are refused and write nothing."""
    client = wc.Client(port)
    reply = client.handshake(identity=folder)
    check(reply.code == 0, "handshake refused with %d" % reply.code)
    reply = client.login("nobody", "nobody-pw")
    check(reply.code == 0, "log-in refused with %d" % reply.code)
    reply = client.request(60, [b"Memory", b"\0"])
    check(reply.code == 0, "opening Memory failed with %d" % reply.code)
    database = reply.fields[0]

    def run(text):
        reply = client.request(790, [database])
        check(reply.code == 0, "making a statement failed with %d" % reply.code)
        statement = reply.fields[0]
        reply = client.request(800, [statement, u32(len(text)), text, b"\0", u32(0xFFFFFFFF), u32(1), u32(1)])
        if reply.code != 0:
            return reply.code
        return client.request(810, [statement, u16(0), b"\0", b"\0", b"\0", b"\0"]).code

    check(run(b"CREATE TABLE Kept (ID INTEGER, Name VARCHAR(10))") == 0, "the memory table is made")
    check(run(b"INSERT INTO Kept VALUES (1, 'one')") == 0, "a row goes in")
    for text in (b'EXPORT TABLE Kept TO "planted.txt"', b'IMPORT TABLE Kept FROM "planted.txt"'):
        check(run(text) != 0, "%s is refused" % text.decode())
    reply = client.request(131, [database, b"planted.bkp", b"", u8(0), u32(1), b"Kept", b"\0", b"\0"])
    check(reply.code != 0, "the backup is refused")
    client.close()


def case_pipelined(port):
    """Requests sent one behind the other without waiting for replies, as a client that reads a result
    ahead sends them: each gets its own reply, in order, from the newest and from older clients, across a
    question the server asks in between, and before a frame that ends the connection."""
    client = logged_in(port)
    name = client.request(1090).fields[0]
    description = client.request(1100).fields[0]
    # Four requests in one piece; the ping among them gets no reply.
    client.sock.sendall(b"".join(wc.build(code, []) for code in (1090, 1, 1100, 1090)))
    replies = [client.receive() for _ in range(3)]
    check([r.code for r in replies] == [0, 0, 0], "three replies %r" % [r.code for r in replies])
    check([r.fields[0] for r in replies] == [name, description, name], "the replies in their requests' order")
    client.close()

    # An execution with the read of its result's first records right behind it: the same replies as the
    # two requests sent one at a time.
    for version in (wc.VERSION, 40500):
        client = logged_in(port, version=version)
        reply = client.request(60, [b"Main", b"\0"] if version >= 41700 else [b"Main"])
        check(reply.code == 0, "opening Main failed with %d" % reply.code)
        statement = client.request(790, [reply.fields[0]]).fields[0]
        text = b"SELECT * FROM People WHERE ID < 4"
        reply = client.request(800, [statement, u32(len(text)), text, b"\1", u32(0xFFFFFFFF)] +
                               ([u32(1), u32(1)] if version >= 40900 else []))
        check(reply.code == 0 and reply.fields[1] == b"\1", "a %d client's prepare gives %d" % (version, reply.code))
        cursor = reply.fields[7 if version >= 42400 else 6]
        execute = [statement, u16(0)] + ([b"\0"] if version >= 41100 else []) + [b"\0", b"\0", b"\0"]
        read = [cursor, b"\0" * 5, b"\1", b"\0", u32(5)]
        one_by_one = [client.request(810, execute), client.request(250, read)]
        client.sock.sendall(wc.build(810, execute) + wc.build(250, read))
        together = [client.receive(), client.receive()]
        for first, second in zip(one_by_one, together):
            check(second.code == first.code == 0, "codes %d and %d" % (first.code, second.code))
        check(together[0].cardinal(1) == 3, "three rows selected")
        # Per record read: result, ten fields of cursor information, the record; then the end.
        entries = [together[1].fields[i:i + 12] for i in range(0, len(together[1].fields), 12)]
        check([e[0] for e in entries] == [u16(0)] * 3 + [entries[3][0]] and entries[3][0] != u16(0),
              "three records and the end: %r" % [e[0] for e in entries])
        check([e[11] for e in entries] == [e[11] for e in (one_by_one[1].fields[i:i + 12]
                                                           for i in range(0, len(one_by_one[1].fields), 12))],
              "the same records as one at a time")
        # A failing request with another behind it: the error block of the client's version, then the
        # other's reply.
        client.sock.sendall(wc.build(810, [u32(0xDEAD)] + execute[1:]) + wc.build(1090, []))
        failed, named = client.receive(), client.receive()
        texts, numbers, whole = wc.error_block(failed, version)
        check(failed.code == 11308 and whole, "a %d client's error block (%d fields)" % (version, len(failed.fields)))
        check(named.code == 0 and named.fields[0] == name, "the reply behind the error")
        client.close()

    # A question during the first request: the server serves the request behind it while it waits for
    # the answer, so that reply comes right after the question.
    client = logged_in(port)
    reply = client.request(60, [b"Main", b"\0"])
    statement = client.request(790, [reply.fields[0]]).fields[0]
    check(client.request(40, [b"\0", b"\0", u8(5), u16(100), b"\0", u16(100)]).code == 0, "session parameters")
    text = b"UPDATE People SET Amount = Amount + 1"
    reply = client.request(800, [statement, u32(len(text)), text, b"\1", u32(0xFFFFFFFF), u32(1), u32(1)])
    check(reply.code == 0, "preparing the UPDATE gives %d" % reply.code)
    client.sock.sendall(wc.build(810, [statement, u16(0), b"\0", b"\1", b"\0", b"\0"]) + wc.build(1090, []))
    question = client.receive()
    check(question.code == 11284 and question.fields[0] == u16(3), "the first message asks (%d)" % question.code)
    served = client.receive()
    check(served.code == 0 and served.fields[0] == name, "the request behind is served in the wait")
    asked = 1
    client.send(780, [b"\0"])
    while True:
        message = client.receive()
        if message.code != 11284:
            break
        asked += 1
        client.send(780, [b"\0"])
    check(message.code == 0 and message.cardinal(1) == 120, "the UPDATE ends after %d questions" % asked)
    client.close()

    # A request followed by a frame the server cannot take, or by a log-out: its reply still comes, then
    # the connection ends.
    bad = b"\x55" * 16 + u32(32) + b"\0" * 12
    for what, behind in (("a bad frame", bad), ("a log-out", wc.build(30, []))):
        client = logged_in(port)
        client.sock.sendall(wc.build(1090, []) + behind)
        reply = client.receive()
        check(reply is not None and reply.code == 0 and reply.fields[0] == name, "the reply before %s" % what)
        check(closed(client.sock), "the connection ends after %s" % what)
        client.close()


def send_raw(port, data):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.sendall(data)
    return sock


def case_hostile(port):
    header = wc.SIGNATURE
    # Totals that no sound message has end the connection without a reply.
    for total in (0, 26, 33, 0xFFFFFFFF):
        sock = send_raw(port, header + struct.pack("<I", total) + b"\0" * 7)
        check(closed(sock), "a total of %d ends the connection" % total)
    sock = send_raw(port, b"\x55" * 16 + struct.pack("<I", 32) + b"\0" * 12)
    check(closed(sock), "a wrong signature ends the connection")
    # A payload length that passes the message ends the connection.
    message = bytearray(wc.build(1090, []))
    message[23:27] = struct.pack("<I", 1000)
    sock = send_raw(port, bytes(message))
    check(closed(sock), "a payload length past the message ends the connection")
    # A field that runs past its message is refused with 15002; the connection goes on.
    client = logged_in(port)
    payload = struct.pack("<I", 1000) + b"secret"
    total = (wc.HEADER + len(payload) + 7) // 8 * 8
    raw = wc.SIGNATURE + struct.pack("<IBHI", total, 0, 80, len(payload)) + payload
    client.sock.sendall(raw + b"\0" * (total - len(raw)))
    reply = client.receive()
    check(reply.code == 15002, "an overrunning field gives %d" % reply.code)
    check(client.request(1090).code == 0, "the connection goes on after the refusal")
    # A block read of 10^9 records is refused before anything is made for it.
    database, cursor = open_people(client)
    reply = client.request(1270, [cursor, struct.pack("<I", 10 ** 9)])
    check(reply.code == 15002, "a block of 10^9 records gives %d" % reply.code)
    check(client.request(1090).code == 0, "the connection goes on after the huge block")
    # A compressed payload that inflates past the largest message ends the connection.
    bomb = zlib.compress(b"\0" * (64 << 20), 9)
    total = (wc.HEADER + len(bomb) + 7) // 8 * 8
    raw = wc.SIGNATURE + struct.pack("<IBHI", total, 9, 1090, len(bomb)) + bomb
    client.sock.sendall(raw + b"\0" * (total - len(raw)))
    started = time.time()
    check(closed(client.sock), "a payload that inflates past the cap ends the connection")
    check(time.time() - started < 5, "the inflating stops at the cap")
    # A handle of the wrong kind is an invalid request.
    other = logged_in(port)
    database, cursor = open_people(other)
    reply = other.request(190, [database])
    check(reply.code == 11308, "a database handle named as a cursor gives %d" % reply.code)
    other.close()


def peak_megabytes(pid):
    """The most memory the process has held resident so far, in MB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    raise AssertionError("no VmHWM for process %d" % pid)


def inflating_frame(size, code=1090):
    """One message whose payload, a single field of zeros, inflates to size bytes (made in pieces)."""
    packer = zlib.compressobj(6)
    parts = [packer.compress(struct.pack("<I", size - 4))]
    zeros = b"\0" * (1 << 20)
    left = size - 4
    while left:
        parts.append(packer.compress(zeros[:min(left, len(zeros))]))
        left -= min(left, len(zeros))
    parts.append(packer.flush())
    payload = b"".join(parts)
    total = (wc.HEADER + len(payload) + 7) // 8 * 8
    raw = wc.SIGNATURE + struct.pack("<IBHI", total, 1, code, len(payload)) + payload
    return raw + b"\0" * (total - len(raw))


def in_threads(work, count):
    failures = []

    def run(n):
        try:
            work(n)
        except Exception as failure:  # noqa: BLE001 - reported below
            failures.append("%s" % failure)

    threads = [threading.Thread(target=run, args=(n,)) for n in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    check(not failures, "; ".join(failures))


def case_memory(port, pid, sanitizer_megabytes="0"):
    """What clients make the server hold stays within its bounds: claimed lengths take memory only as
    their bytes arrive, connections before log-in share a small bound, and messages inflating past what
    all connections may hold together are refused with 11016 on connections that go on. A server built
    with a sanitizer holds the given megabytes more for the sanitizer's own bookkeeping."""
    pid = int(pid)
    extra = int(sanitizer_megabytes)
    mb = 1 << 20
    # Inflating four large messages at once takes long on a loaded machine: the clients wait for it.
    patience = 120
    # Four connections before log-in each claim a message of 256 MB and send 40 MB of it.
    claims = [socket.create_connection(("127.0.0.1", port), timeout=patience) for _ in range(4)]

    def claim(n):
        claims[n].sendall(wc.SIGNATURE + struct.pack("<I", 256 * mb) + b"\0" * (40 * mb))

    in_threads(claim, 4)
    served = logged_in(port, timeout=patience)
    check(served.request(1090).code == 0, "a client is served beside the claims")
    check(peak_megabytes(pid) < 200 + extra, "four claims of 256 MB took the server to %d MB" % peak_megabytes(pid))
    # A whole message past the bound before log-in is refused; the connection goes on to its handshake.
    sock = socket.create_connection(("127.0.0.1", port), timeout=patience)
    big = wc.build(1090, [b"\0" * (24 * mb)])
    sock.sendall(big)
    reply = wc.receive_message(sock)
    check(reply is not None and reply.code == 11016, "a 24 MB message before log-in gives %r"
          % (reply and reply.code))
    early = wc.Client.__new__(wc.Client)
    early.sock, early.password, early.encrypted, early.version, early.level = sock, "plumwickery", False, \
        wc.VERSION, 0
    check(early.handshake().code == 0, "the refused connection goes on to its handshake")
    # Four logged-in connections send at once a message that inflates to 200 MB each.
    frame = inflating_frame(200 * mb)
    clients = [logged_in(port, timeout=patience) for _ in range(4)]
    codes = [None] * 4

    def inflate(n):
        clients[n].sock.sendall(frame)
        reply = clients[n].receive()
        codes[n] = reply.code if reply else None
        check(clients[n].request(1090).code == 0, "connection %d goes on after its large message" % n)

    in_threads(inflate, 4)
    check(all(code in (0, 11016) for code in codes), "large messages answered with %r" % codes)
    check(served.request(1090).code == 0, "a client is served beside the large messages")
    # Alone, the same message is served.
    clients[0].sock.sendall(frame)
    reply = clients[0].receive()
    check(reply is not None and reply.code == 0, "a large message alone gives %r" % (reply and reply.code))
    check(peak_megabytes(pid) < 600 + extra, "the large messages took the server to %d MB" % peak_megabytes(pid))
    for sock in claims:
        sock.close()


def case_slow(port, receive_timeout):
    """A message trickling in one byte a second ends once the receive time-out passed from its first
    byte; a working client is served meanwhile, and so are clients beside hundreds of idle ones."""
    receive_timeout = float(receive_timeout)
    worker = logged_in(port)
    idle = []
    refused = 0
    for _ in range(300):
        try:
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            refused += 1
    message = wc.build(1090, [])
    slow = socket.create_connection(("127.0.0.1", port), timeout=30)
    ended = []

    def trickle():
        started = time.time()
        try:
            for byte in message:
                slow.send(bytes([byte]))
                time.sleep(1)
                if closed_nowait(slow):
                    break
        except OSError:
            pass
        ended.append(time.time() - started)

    def closed_nowait(sock):
        sock.setblocking(False)
        try:
            return sock.recv(1) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True
        finally:
            sock.setblocking(True)

    thread = threading.Thread(target=trickle)
    thread.start()
    served = 0
    deadline = time.time() + receive_timeout + 1
    while time.time() < deadline:
        reply = worker.request(1090)
        check(reply.code == 0, "the working client is served")
        served += 1
        time.sleep(0.1)
    thread.join(timeout=receive_timeout + 10)
    check(ended and ended[0] <= receive_timeout + 3, "the trickling message ends after the time-out (%r)" % ended)
    check(served >= 5, "the working client was served %d times" % served)
    # The idle connections are closed once the time-out passed; a new client is served.
    for sock in idle:
        check(closed(sock, receive_timeout + 5), "an idle connection is closed after the time-out")
    fresh = logged_in(port)
    check(fresh.request(1090).code == 0, "a new client is served after the idle ones")


def admin_client(port, version=wc.VERSION, user="Admin", password="KQWelto"):
    client = wc.Client(port)
    reply = client.handshake(version=version, encrypted=True)
    check(reply.code == 0, "the enciphered admin handshake gives %d" % reply.code)
    reply = client.login(user, password)
    check(reply.code == 0, "the admin log-in gives %d" % reply.code)
    return client


def case_admin(port):
    # Administration travels enciphered only, and only clients of major version 4 are taken.
    client = wc.Client(port)
    reply = client.handshake(encrypted=False)
    check(reply.code == 11277, "a clear admin connection gives %d" % reply.code)
    check(closed(client.sock), "the clear admin connection ends")
    for version in (39900, 50000):
        client = wc.Client(port)
        reply = client.handshake(version=version, encrypted=True)
        check(reply.code == 11286, "an admin client of version %d gives %d" % (version, reply.code))
    client = wc.Client(port)
    check(client.handshake(encrypted=True).code == 0, "the enciphered admin handshake")
    check(client.request(850).code == 11308, "a request before the admin log-in is refused")
    check(client.login("full", "full-pw").code == 11289, "a user who is no administrator is refused")
    admin = admin_client(port)
    check(admin.request(1171).code == 11308, "1171 has no handler on the admin port")
    check(admin.request(840, [b"Admin", b"x"]).code == 11308, "840 belongs to the data port")
    # A reserved database name is refused before the other fields are read: none are sent here.
    for name in (b"memory", b"REMOTE_QUERY", b""):
        reply = admin.request(910, [name])
        check(reply.code == 11293, "adding the database %r gives %d" % (name, reply.code))
    admin.send(1, [])
    reply = admin.request(1090)
    check(reply.code == 0 and reply.fields[0] == b"DBSRVR", "the reply after a ping is the next request's")

    # Fields by client version: the user's connection limit travels from 4.09 on, in both directions.
    for version, limit_sent in ((40300, False), (40800, False), (40900, True), (42500, True)):
        old = admin_client(port, version)
        name = b"v%d" % version
        fields = [name, b"secret", b"desc", b"\0"] + ([u16(7)] if limit_sent else [])
        check(old.request(860, fields).code == 0, "a %d client adds a user" % version)
        reply = old.request(890, [name])
        check(reply.code == 0 and len(reply.fields) == (4 if limit_sent else 3),
              "a %d client reads %d user fields" % (version, len(reply.fields)))
        check(reply.fields[0] == b"", "the password field of 890 is empty")
        reply = admin.request(890, [name])
        expected = 7 if limit_sent else 100
        check(struct.unpack("<H", reply.fields[3])[0] == expected, "the limit of a user a %d client added" % version)
        reply = old.request(880, [b"ghost"])
        check(reply.code == 11291 and len(reply.fields) == (10 if version >= 40900 else 8),
              "the error block of a %d client" % version)
        old.close()

    # The log as the server's host keeps it, record by record.
    count = admin.request(1070).cardinal(0)
    check(count > 0, "the log holds records")
    records = []
    for number in range(1, count + 1):
        reply = admin.request(1080, [u32(number)])
        check(reply.code == 0 and len(reply.fields[0]) == 416, "log record %d has 416 bytes" % number)
        records.append(wc.read_log_record(reply.fields[0]))
    logins = [r for r in records if r["Text"] == "Admin login"]
    check(logins, "an admin log-in was logged")
    login = logins[-1]
    check(login["UserName"] == "Admin" and login["RequestName"] == "REQUEST_LOGIN" and login["RequestCode"] == 20,
          "the log-in record names the user and the request: %r" % login)
    check(login["Encrypted"] == 1 and login["ServerVersion"] == 42900 and login["Category"] == 0 and
          login["EventType"] == 6 and login["UserAddress"] == "127.0.0.1", "the log-in record: %r" % login)
    refused = [r for r in records if r["Text"] == "Admin connection rejected, encrypted connection required"]
    check(refused and refused[0]["Category"] == 1 and refused[0]["EventType"] == 16,
          "the refused clear connection was logged as a warning")
    invalid = [r for r in records if r["Text"] == "Invalid admin login" and r["UserName"] == "full"]
    check(invalid and invalid[0]["EventType"] == 12, "the refused non-administrator was logged")


def case_log_record(path):
    record = wc.read_log_record(open(path, "rb").read())
    for key in sorted(record):
        print("%s=%s" % (key, record[key]))


def case_config_dump(path, password):
    store = wc.read_config(open(path, "rb").read(), password)
    print(dump_store(store))


def dump_store(store):
    lines = ["version=%d" % store["version"], "authorized=%s" % "|".join(store["authorized"]),
             "blocked=%s" % "|".join(store["blocked"]), "deny=%d" % store["deny"],
             "settings=%s" % ",".join(str(v) for v in store["settings"]), "temp=%s" % store["temp"]]
    for user in store["users"]:
        lines.append("user=%s|%s|%s|%s|%d|%d" % user)
    for name, description, directory, entries in store["databases"]:
        lines.append("database=%s|%s|%s|%s" % (name, description, directory,
                                                ",".join("%s:%d" % e for e in entries)))
    for name, description, entries in store["procedures"]:
        lines.append("procedure=%s|%s|%s" % (name, description, ",".join("%s:%d" % e for e in entries)))
    for event in store["events"]:
        name, description, run_type, dates, interval, days, dom, dow, months, last = event
        lines.append("event=%s|%s|%d|%s|%s|%s|%d|%d|%s|%r" % (
            name, description, run_type, ",".join(repr(d) for d in dates), interval.hex(),
            "".join(str(d) for d in days), dom, dow, "".join(str(m) for m in months), last))
    lines.append("tail=%d" % (store["compressed_length"] % 8))
    return "\n".join(lines)


def case_config_write(path, password, version):
    """Writes a configuration of the given version holding one of each item."""
    version = int(version)
    store = {"authorized": ["127.0.0.1", "10.*"], "blocked": ["10.0.0.9"], "deny": 0,
             "settings": [7, 120, 15, 600, 3], "temp": "/tmp",
             "users": [("Anna", "Anna Example", "Secret1", "First user", 0, 2),
                       ("Boss", "", "Secret2", "", 1, 100)],
             "databases": [("Main", "Main data", "/srv/main", [("A*", 1), ("Anna", 15)])],
             "procedures": [("Tidy", "Tidies up", [("*", 1)])],
             "events": [("Nightly", "Every night", 2, [45000.0, 46000.0, 0.5, 0.75],
                         struct.pack("<H", 2) + bytes([1, 0]), [1, 0, 0, 0, 0, 0, 1], 3, 2,
                         [1] * 12, 45100.25)]}
    open(path, "wb").write(wc.write_config(store, password, version))


def main():
    case = sys.argv[1]
    arguments = sys.argv[2:]
    functions = {"compression": case_compression, "encryption": case_encryption, "errors": case_errors,
                 "handshake": case_handshake, "sessions": case_sessions, "before-login": case_before_login, "hostile": case_hostile,
                 "slow": case_slow, "memory": case_memory, "blobs": case_blobs, "statements": case_statements, "pipelined": case_pipelined, "memory-files": case_memory_files, "admin": case_admin, "log-record": case_log_record, "config-dump": case_config_dump,
                 "config-write": case_config_write}
    function = functions[case]
    if case in ("log-record", "config-dump", "config-write"):
        function(*arguments)
    else:
        function(int(arguments[0]), *arguments[1:])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("check failed: %s" % failure)
        sys.exit(1)
