#!/usr/bin/env python3
"""Independent reader of a table's data, index and BLOB files, written from the file format tables.

Usage: table_reader.py FOLDER TABLE. Checks the golden table that the storage tests create and exits 1
with a message on the first difference.

table_reader.py blobs FOLDER TABLE FIELD EXPECTED [FIELD EXPECTED ...]: walks the BLOB chain of field
number FIELD of every record in use and compares its bytes with the file EXPECTED, one line per record
"ID HEX" (the record's first field as its ID; an empty HEX for a NULL value), in any order.
"""
import hashlib
import struct
import sys
import zlib


def fail(message):
    print("table_reader: " + message)
    sys.exit(1)


def expect(what, actual, expected):
    if actual != expected:
        fail("%s: %r, expected %r" % (what, actual, expected))


def short_text(buf, offset, capacity):
    length = buf[offset]
    if length > capacity:
        fail("text at %d longer than %d" % (offset, capacity))
    return buf[offset + 1:offset + 1 + length].decode("cp1252")


def main():
    folder, table = sys.argv[1], sys.argv[2]
    signature = hashlib.md5(b"VANTOR_SIG").digest()
    dat = open(folder + "/" + table + ".dat", "rb").read()
    idx = open(folder + "/" + table + ".idx", "rb").read()
    blb = open(folder + "/" + table + ".blb", "rb").read()

    # Data header.
    stamp, reserved, version = struct.unpack_from("<IIB", dat, 0)
    expect("data version", version, 6)
    expect("data signature", dat[9:25], signature)
    free, physical, last_id, last_auto, count = struct.unpack_from("<iiiii", dat, 25)
    record_size, field_count, blob_fields = struct.unpack_from("<HHH", dat, 45)
    block_size, last_blob_sig, page_size = struct.unpack_from("<iii", dat, 51)
    (last_updated,) = struct.unpack_from("<d", dat, 63)
    expect("free record", free, 0)
    expect("physical records + 1", physical, 3)
    expect("last record id", last_id, 2)
    expect("record count", count, 2)
    expect("record size", record_size, 104)
    expect("field count", field_count, 5)
    expect("blob field count", blob_fields, 1)
    expect("blob block size", block_size, 512)
    expect("last blob signature", last_blob_sig, 1)
    expect("index page size", page_size, 4096)
    if not -693594 < last_updated < -600000:
        fail("last updated %r" % last_updated)
    expect("description", short_text(dat, 71, 100), "Golden table")
    expect("encrypted", dat[172], 0)
    expect("password check", dat[173:189], bytes(16))
    locale, major, minor = struct.unpack_from("<IHH", dat, 189)
    expect("locale and versions", (locale, major, minor), (0, 2, 3))
    expect("reserved tail", dat[198:512], bytes(314))
    if stamp < 1:
        fail("update stamp %d" % stamp)
    expect("data file size", len(dat), 512 + 5 * 768 + 2 * 104)

    # Field definitions: number, name, type, subtype, declared size, decimals, physical size, offset.
    expected_fields = [
        (1, "ID", 6, 29, 0, 0, 4, 25),
        (2, "Name", 1, 0, 20, 0, 21, 30),
        (3, "Notes", 3, 22, 0, 0, 8, 52),
        (4, "Amount", 8, 0, 0, 2, 34, 61),
        (5, "Born", 2, 0, 0, 0, 4, 96),
    ]
    for i, (number, name, dtype, sub, size, dec, phys, offset) in enumerate(expected_fields):
        base = 512 + 768 * i
        (fnum,) = struct.unpack_from("<H", dat, base)
        dtype_, sub_, size_, dec_, phys_, pdec_, offset_ = struct.unpack_from("<BBHBHBH", dat, base + 164)
        got = (fnum, short_text(dat, base + 2, 60), dtype_, sub_, size_, dec_, phys_, offset_)
        expect("field %d" % (i + 1), got, (number, name, dtype, sub, size, dec, phys, offset))
        expect("field %d decimals copy" % (i + 1), pdec_, dec)
        expect("field %d calculated flag" % (i + 1), dat[base + 480], 0)
    expect("required flag of Name", dat[512 + 768 + 174], 1)
    expect("default of Born", short_text(dat, 512 + 4 * 768 + 378, 100), "CURRENT_DATE")

    # Records.
    records = 512 + 5 * 768
    for n, name in ((1, "Alice"), (2, "Bob")):
        r = records + (n - 1) * 104
        status, original, rid = struct.unpack_from("<Bii", dat, r)
        expect("record %d status" % n, status, 0)
        expect("record %d id" % n, rid, n)
        null, value = struct.unpack_from("<Bi", dat, r + 25)
        expect("record %d ID field" % n, (null, value), (1, n))
        expect("record %d Name" % n, dat[r + 31:r + 31 + len(name) + 1], name.encode() + b"\0")
    first_block, blob_sig = struct.unpack_from("<ii", dat, records + 53)
    expect("record 1 BLOB reference", (dat[records + 52], first_block, blob_sig), (1, 1, 1))
    expect("record 2 BLOB is NULL", dat[records + 104 + 52:records + 104 + 61], bytes(9))

    # Index header and definitions.
    istamp, _, iversion = struct.unpack_from("<iiB", idx, 0)
    expect("index version", iversion, 6)
    expect("index signature", idx[9:25], signature)
    ifree, inext, icount = struct.unpack_from("<iiB", idx, 25)
    expect("index pages", (ifree, inext, icount), (0, 1, 1))
    expect("roots", struct.unpack_from("<64i", idx, 34), (0,) * 64)
    expect("index file size", len(idx), 25088)

    def definition(slot):
        base = 512 + 768 * slot
        name = short_text(idx, base, 60)
        (key_size,) = struct.unpack_from("<H", idx, base + 61)
        desc, case, unique, compression, nfields = struct.unpack_from("<BBBBB", idx, base + 126)
        descending = idx[base + 131:base + 131 + nfields]
        fields = struct.unpack_from("<%dH" % nfields, idx, base + 259)
        (terminator,) = struct.unpack_from("<H", idx, base + 259 + 2 * nfields) if nfields < 128 else (0,)
        return (name, key_size, case, unique, compression, nfields, bytes(descending), fields, terminator,
                idx[base + 515])

    expect("primary index", definition(0), ("", 5, 0, 1, 0, 1, b"\0", (1,), 0, 0))
    expect("secondary index", definition(1), ("ByName", 26, 1, 0, 3, 1, b"\1", (2,), 0, 0))
    expect("full-text index", definition(31), ("Sys Text", 68, 0, 0, 3, 1, b"\0", (2,), 0, 1))
    expect("unused slots", idx[512 + 768 * 2:512 + 768 * 31], bytes(768 * 29))

    # BLOB header and the chain of the 600-byte value.
    bstamp, _, bversion = struct.unpack_from("<IIB", blb, 0)
    expect("blob version", bversion, 6)
    expect("blob signature", blb[9:25], signature)
    bfree, bphysical = struct.unpack_from("<ii", blb, 25)
    expect("blob blocks", (bfree, bphysical), (0, 3))
    expect("blob file size", len(blb), 512 + 2 * 512)
    prev1, next1, len1, sig1, total1 = struct.unpack_from("<iiHii", blb, 512)
    expect("block 1 header", (prev1, next1, len1, sig1, total1), (0, 2, 494, 1, 600))
    prev2, next2, len2, sig2, total2 = struct.unpack_from("<iiHii", blb, 1024)
    expect("block 2 header", (prev2, next2, len2, sig2, total2), (1, 0, 106, 0, 0))
    value = blb[512 + 18:512 + 18 + 494] + blb[1024 + 18:1024 + 18 + 106]
    expect("blob value", value, bytes((i * 7) % 251 for i in range(600)))
    print("table_reader: ok")


def blobs(folder, table, field_number, expected_name):
    dat = open(folder + "/" + table + ".dat", "rb").read()
    blb = open(folder + "/" + table + ".blb", "rb").read()
    physical, = struct.unpack_from("<i", dat, 29)
    record_size, field_count = struct.unpack_from("<HH", dat, 45)
    block_size, = struct.unpack_from("<i", dat, 51)
    fields = {}
    for i in range(field_count):
        base = 512 + 768 * i
        (number,) = struct.unpack_from("<H", dat, base)
        dtype, sub = dat[base + 164], dat[base + 165]
        (size,) = struct.unpack_from("<H", dat, base + 169)
        (offset,) = struct.unpack_from("<H", dat, base + 172)
        fields[number] = (dtype, sub, size, offset, dat[base + 479])
        if i == 0:
            id_offset = offset
    blob_type, _, _, offset, compression = fields[field_number]
    expect("field %d type" % field_number, blob_type, 3)
    blocks = (len(blb) - 512) // block_size
    expect("blob file size", 512 + blocks * block_size, len(blb))
    (physical_blocks,) = struct.unpack_from("<i", blb, 29)
    expect("blocks in use", physical_blocks - 1, blocks)
    expected = {}
    for line in open(expected_name):
        parts = line.split()
        if parts:
            expected[int(parts[0])] = bytes.fromhex(parts[1] if len(parts) > 1 else "")
    found = {}
    records = 512 + 768 * field_count
    for n in range(physical - 1):
        r = records + n * record_size
        if dat[r] == 1:  # free slot
            continue
        (ident,) = struct.unpack_from("<i", dat, r + id_offset + 1)
        null = dat[r + offset]
        first, signature = struct.unpack_from("<ii", dat, r + offset + 1)
        if not null:
            found[ident] = b""
            continue
        if not 1 <= first <= blocks:
            fail("record %d: first block %d" % (ident, first))
        value = bytearray()
        current, previous, total, seen = first, 0, None, set()
        while current != 0:
            if current in seen or not 1 <= current <= blocks:
                fail("record %d: chain runs into block %d" % (ident, current))
            seen.add(current)
            base = 512 + (current - 1) * block_size
            prev, nxt, length, sig, tot = struct.unpack_from("<iiHii", blb, base)
            if previous == 0:
                expect("record %d signature" % ident, sig, signature)
                total = tot
            if length > block_size - 18:
                fail("record %d: block %d length %d" % (ident, current, length))
            take = min(length, total - len(value))
            value += blb[base + 18:base + 18 + take]
            if len(value) >= total:
                break
            previous, current = current, nxt
        expect("record %d stored length" % ident, len(value), total)
        value = bytes(value)
        if compression:
            value = zlib.decompress(value)
        found[ident] = value
    for ident in sorted(set(found) | set(expected)):
        if found.get(ident) != expected.get(ident):
            fail("record %d: %d bytes, expected %s" % (ident, len(found.get(ident, b"")),
                                                       len(expected[ident]) if ident in expected else "none"))
    print("table_reader: blobs ok")


if len(sys.argv) > 1 and sys.argv[1] == "blobs":
    for at in range(4, len(sys.argv) - 1, 2):
        blobs(sys.argv[2], sys.argv[3], int(sys.argv[at]), sys.argv[at + 1])
else:
    main()
