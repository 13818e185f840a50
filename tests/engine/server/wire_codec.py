"""An independent reader and writer of the client/server message format and of the server's
configuration file, used to check the engine's own both ways. Blowfish comes from `openssl enc`."""

import hashlib
import socket
import struct
import subprocess
import zlib

SIGNATURE = hashlib.md5(b"VANTOR_SIG").digest()
HEADER = 27
VERSION = 42900


# --- Cipher -----------------------------------------------------------------------------------------

def blowfish(data, password_or_key, decrypt=False):
    """Blowfish CBC with a zero vector over the whole 8-byte blocks; a shorter tail stays as it is."""
    key = password_or_key if isinstance(password_or_key, bytes) and len(password_or_key) == 16 \
        else hashlib.md5(password_or_key.encode("latin-1") if isinstance(password_or_key, str)
                         else password_or_key).digest()
    whole = len(data) // 8 * 8
    if whole == 0:
        return bytes(data)
    command = ["openssl", "enc", "-provider", "legacy", "-provider", "default", "-bf-cbc", "-nopad",
               "-K", key.hex(), "-iv", "00" * 8]
    if decrypt:
        command.append("-d")
    done = subprocess.run(command, input=bytes(data[:whole]), stdout=subprocess.PIPE, check=True)
    return done.stdout + bytes(data[whole:])


# --- Messages ---------------------------------------------------------------------------------------

def actual_level(requested, peer_version, payload_length):
    if requested == 0 or peer_version < 41100:
        return requested
    if payload_length <= 16:
        return 0
    if payload_length <= 1024:
        return 1
    return requested


def compression_code(actual, requested):
    return actual if actual == requested else actual + 10 * requested


def field(value):
    return struct.pack("<I", len(value)) + value


def text(value):
    return value.encode("latin-1") if isinstance(value, str) else value


def build(code, fields, requested=0, peer_version=VERSION, key=None, signature=SIGNATURE):
    """One message; with a key (the cipher's password) bytes 20 to the end are enciphered."""
    payload = b"".join(field(f) for f in fields)
    actual = actual_level(requested, peer_version, len(payload))
    if actual:
        payload = zlib.compress(payload, actual)
    total = (HEADER + len(payload) + 7) // 8 * 8
    header = signature + struct.pack("<IBHI", total, compression_code(actual, requested), code, len(payload))
    message = header + payload + b"\0" * (total - HEADER - len(payload))
    if key is not None:
        message = message[:20] + blowfish(message[20:], key)
    return message


class Message:
    def __init__(self, raw, key=None):
        if key is not None:
            raw = raw[:20] + blowfish(raw[20:], key, decrypt=True)
        self.signature = raw[:16]
        self.total, self.compression, self.code, self.payload_length = struct.unpack("<IBHI", raw[16:27])
        self.requested = self.compression if self.compression < 10 else self.compression // 10
        self.actual = self.compression if self.compression < 10 else self.compression % 10
        payload = raw[HEADER:HEADER + self.payload_length]
        self.raw_payload = payload
        if self.actual:
            payload = zlib.decompress(payload)
        self.payload = payload
        self.fields = []
        at = 0
        while at + 4 <= len(payload):
            (length,) = struct.unpack("<I", payload[at:at + 4])
            self.fields.append(payload[at + 4:at + 4 + length])
            at += 4 + length

    def cardinal(self, n):
        return struct.unpack("<I", self.fields[n])[0]


def receive_message(sock, key=None):
    start = b""
    while len(start) < 20:
        chunk = sock.recv(20 - len(start))
        if not chunk:
            return None
        start += chunk
    (total,) = struct.unpack("<I", start[16:20])
    rest = b""
    while len(start) + len(rest) < total:
        chunk = sock.recv(total - len(start) - len(rest))
        if not chunk:
            return None
        rest += chunk
    return Message(start + rest, key)


def error_block(message, client_version):
    """The contexts of an error reply: eight texts, and from client version 4.09 on line and column."""
    texts = [f.decode("latin-1") for f in message.fields[:8]]
    numbers = [struct.unpack("<I", f)[0] for f in message.fields[8:10]]
    expected = 10 if client_version >= 40900 else 8
    return texts, numbers, len(message.fields) == expected


class Client:
    """A client of the data port that frames its requests with this module alone."""

    def __init__(self, port, password="plumwickery", timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.password = password
        self.encrypted = False
        self.version = VERSION
        self.level = 0
        self.session = None

    def close(self):
        self.sock.close()

    def send(self, code, fields, clear=False):
        key = self.password if self.encrypted and not clear else None
        self.sock.sendall(build(code, fields, self.level, VERSION, key))

    def receive(self, clear=False):
        return receive_message(self.sock, self.password if self.encrypted and not clear else None)

    def request(self, code, fields=()):
        self.send(code, list(fields))
        return self.receive()

    def handshake(self, version=VERSION, encrypted=False, identity="PYCLIENT4242", thread=7):
        self.version = version
        self.send(0, [struct.pack("<q", version), bytes([1 if encrypted else 0]), text(identity),
                      struct.pack("<I", thread)], clear=True)
        reply = self.receive(clear=True)
        self.encrypted = encrypted
        if reply is not None and reply.code == 0:
            self.session = reply.cardinal(0)
        return reply

    def login(self, user, password):
        block = bytes([len(user)]) + text(user) + bytes([len(password)]) + text(password)
        block += b"\0" * (-len(block) % 8)
        block = blowfish(block, self.password)
        return self.request(20, [struct.pack("<I", len(block)), block])


# --- Configuration file -------------------------------------------------------------------------------

class Body:
    def __init__(self, data=b""):
        self.data = bytearray(data)
        self.at = 0

    def put(self, fmt, *values):
        self.data += struct.pack("<" + fmt, *values)

    def put_text(self, value):
        value = text(value)
        self.put("I", len(value))
        self.data += value

    def get(self, fmt):
        size = struct.calcsize("<" + fmt)
        if self.at + size > len(self.data):
            raise ValueError("the body ends early")
        values = struct.unpack("<" + fmt, bytes(self.data[self.at:self.at + size]))
        self.at += size
        return values if len(values) > 1 else values[0]

    def get_text(self):
        length = self.get("I")
        if length > 255 or self.at + length > len(self.data):
            raise ValueError("a text that does not fit")
        value = bytes(self.data[self.at:self.at + length]).decode("latin-1")
        self.at += length
        return value


def read_config(data, password):
    """The store in a configuration file, as a dictionary."""
    (version,) = struct.unpack("<q", data[:8])
    plain = zlib.decompress(blowfish(data[8:], password, decrypt=True))
    body = Body(plain)
    store = {"version": version}
    store["authorized"] = [body.get_text() for _ in range(body.get("I"))]
    store["blocked"] = [body.get_text() for _ in range(body.get("I"))]
    store["deny"] = body.get("B")
    store["settings"] = [body.get("H") for _ in range(5)]
    store["temp"] = body.get_text()
    users = []
    for _ in range(body.get("I")):
        name, full, password_text, description = (body.get_text() for _ in range(4))
        administrator = body.get("B")
        maximum = body.get("H") if version >= 40900 else 100
        users.append((name, full, password_text, description, administrator, maximum))
    store["users"] = users
    databases = []
    for _ in range(body.get("I")):
        name = body.get_text()
        description = body.get_text() if version >= 42200 else ""
        directory = body.get_text()
        entries = [(body.get_text(), body.get("I")) for _ in range(body.get("I"))]
        databases.append((name, description, directory, entries))
    store["databases"] = databases
    procedures = []
    if version > 40400:
        for _ in range(body.get("I")):
            name = body.get_text()
            description = body.get_text() if version >= 42300 else ""
            entries = [(body.get_text(), body.get("I")) for _ in range(body.get("I"))]
            procedures.append((name, description, entries))
    store["procedures"] = procedures
    events = []
    for _ in range(body.get("I")):
        name = body.get_text()
        description = body.get_text()
        run_type = body.get("B")
        dates = [body.get("d") for _ in range(4)]
        interval_bytes = bytes(body.get("4B"))
        days = list(body.get("7B"))
        day_of_month, day_of_week = body.get("B"), body.get("B")
        months = list(body.get("12B"))
        last_run = body.get("d")
        events.append((name, description, run_type, dates, interval_bytes, days, day_of_month, day_of_week,
                       months, last_run))
    store["events"] = events
    if body.at != len(body.data):
        raise ValueError("bytes after the last item")
    store["compressed_length"] = len(data) - 8
    return store


def write_config(store, password, version=VERSION):
    """A configuration file of the given version from a dictionary shaped like read_config's."""
    body = Body()
    body.put("I", len(store["authorized"]))
    for address in store["authorized"]:
        body.put_text(address)
    body.put("I", len(store["blocked"]))
    for address in store["blocked"]:
        body.put_text(address)
    body.put("B", store["deny"])
    for value in store["settings"]:
        body.put("H", value)
    body.put_text(store["temp"])
    body.put("I", len(store["users"]))
    for name, full, password_text, description, administrator, maximum in store["users"]:
        for value in (name, full, password_text, description):
            body.put_text(value)
        body.put("B", administrator)
        if version >= 40900:
            body.put("H", maximum)
    body.put("I", len(store["databases"]))
    for name, description, directory, entries in store["databases"]:
        body.put_text(name)
        if version >= 42200:
            body.put_text(description)
        body.put_text(directory)
        body.put("I", len(entries))
        for entry, rights in entries:
            body.put_text(entry)
            body.put("I", rights)
    if version > 40400:
        body.put("I", len(store["procedures"]))
        for name, description, entries in store["procedures"]:
            body.put_text(name)
            if version >= 42300:
                body.put_text(description)
            body.put("I", len(entries))
            for entry, rights in entries:
                body.put_text(entry)
                body.put("I", rights)
    body.put("I", len(store["events"]))
    for event in store["events"]:
        name, description, run_type, dates, interval_bytes, days, day_of_month, day_of_week, months, last_run = event
        body.put_text(name)
        body.put_text(description)
        body.put("B", run_type)
        for value in dates:
            body.put("d", value)
        body.data += interval_bytes
        body.put("7B", *days)
        body.put("B", day_of_month)
        body.put("B", day_of_week)
        body.put("12B", *months)
        body.put("d", last_run)
    compressed = zlib.compress(bytes(body.data), 9)
    return struct.pack("<q", version) + blowfish(compressed, password)


# --- Server log record ----------------------------------------------------------------------------------

def short_text(raw):
    return raw[1:1 + min(raw[0], len(raw) - 1)].decode("latin-1")


def read_log_record(raw):
    """The 416-byte log record, field by field."""
    if len(raw) != 416:
        raise ValueError("a log record has 416 bytes")
    date_time, category, event = struct.unpack("<dBB", raw[0:10])
    server_version, client_version = struct.unpack("<qq", raw[266:282])
    request_code = struct.unpack("<H", raw[375:377])[0]
    thread_id, session_id = struct.unpack("<II", raw[408:416])
    return {"DateTime": date_time, "Category": category, "EventType": event, "Text": short_text(raw[10:266]),
            "ServerVersion": server_version, "ClientVersion": client_version,
            "UserAddress": short_text(raw[282:343]), "Encrypted": raw[343], "UserName": short_text(raw[344:375]),
            "RequestCode": request_code, "RequestName": short_text(raw[377:408]), "ThreadID": thread_id,
            "SessionID": session_id}
