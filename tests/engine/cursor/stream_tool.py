#!/usr/bin/env python3
"""Independent writer and reader of table streams, kept apart from the engine's code so that tests compare
two readings of the stream format.

Usage:
  stream_tool.py write CONTENTS OUT   writes the stream that the JSON file CONTENTS describes:
      {"version": 42900, "mode": 1,
       "fields": [[type, size, decimals, name], ...],
       "records": [{"number": n, "id": i, "hash": "32 hex digits", "status": s,
                    "values": [null | int | float | "text" | {"bytes": "hex"}, ...]}, ...]}
    a value is written as the field's stored data: integers by size (2, 4 or 8 bytes), floats as 8-byte
    doubles, texts zero-filled to the size, BLOB values (type 3) with their 32-bit length; a record header
    (modes 1 and 2) carries the hash only from version 41800; a field size takes 1 byte below 40200.
  stream_tool.py read STREAM MODE  prints the version, the fields and each record as JSON lines.
"""
import hashlib
import json
import struct
import sys

SIGNATURE = hashlib.md5(b"VANTOR_SIG").digest()


def stored(ftype, size, value):
    if isinstance(value, dict):
        data = bytes.fromhex(value["bytes"])
        return struct.pack("<I", len(data)) + data if ftype == 3 else data.ljust(size, b"\0")[:size]
    if ftype == 3:
        data = value.encode("cp1252")
        return struct.pack("<I", len(data)) + data
    if isinstance(value, str):
        return value.encode("cp1252").ljust(size, b"\0")[:size]
    if isinstance(value, float) or ftype == 7:
        return struct.pack("<d", float(value))
    return int(value).to_bytes(size, "little", signed=True)


def write(contents_path, out_path):
    contents = json.load(open(contents_path))
    version, mode = contents["version"], contents["mode"]
    out = bytearray(SIGNATURE)
    out += struct.pack("<qH", version, len(contents["fields"]))
    for ftype, size, decimals, name in contents["fields"]:
        out += struct.pack("<B", ftype)
        out += struct.pack("<B" if version < 40200 else "<H", size)
        out += struct.pack("<BB", decimals, len(name)) + name.encode("cp1252")
    for record in contents["records"]:
        if mode != 0:
            out += struct.pack("<ii", record["number"], record["id"])
            if version >= 41800:
                out += bytes.fromhex(record.get("hash", "00" * 16))
            out += struct.pack("<B", record["status"])
        for (ftype, size, _decimals, _name), value in zip(contents["fields"], record["values"]):
            if value is None:
                out += b"\0"
            else:
                out += b"\1" + stored(ftype, size, value)
    open(out_path, "wb").write(bytes(out))


def read(stream_path, mode):
    data = open(stream_path, "rb").read()
    if data[:16] != SIGNATURE:
        sys.exit("stream_tool: signature")
    version, count = struct.unpack_from("<qH", data, 16)
    at = 26
    fields = []
    for _ in range(count):
        ftype = data[at]
        if version < 40200:
            size = data[at + 1]
            at += 2
        else:
            size = struct.unpack_from("<H", data, at + 1)[0]
            at += 3
        decimals, length = data[at], data[at + 1]
        name = data[at + 2:at + 2 + length].decode("cp1252")
        at += 2 + length
        fields.append((ftype, size, decimals, name))
    print(json.dumps({"version": version, "fields": fields}))
    while at < len(data):
        record = {}
        if mode != 0:
            record["number"], record["id"] = struct.unpack_from("<ii", data, at)
            at += 8
            if version >= 41800:
                record["hash"] = data[at:at + 16].hex()
                at += 16
            record["status"] = data[at]
            at += 1
        values = []
        for ftype, size, _decimals, _name in fields:
            present = data[at]
            at += 1
            if present != 1:
                values.append(None)
            elif ftype == 3:
                (length,) = struct.unpack_from("<I", data, at)
                values.append(data[at + 4:at + 4 + length].hex())
                at += 4 + length
            else:
                values.append(data[at:at + size].hex())
                at += size
        if at > len(data):
            sys.exit("stream_tool: a record runs past the end")
        record["values"] = values
        print(json.dumps(record))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    else:
        read(sys.argv[2], int(sys.argv[3]))
