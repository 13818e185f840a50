#!/usr/bin/env python3
"""Writes a table in one of the engine's older file formats (versions 0 to 5), byte by byte with struct.

    old_tables.py FOLDER NAME VERSION [DAMAGE]

The table "NAME" gets the fields ID (integer), Name (string 20), RecordID (integer, a name the current
format reserves), Amount (BCD, 2 decimals), Counter (auto-increment), Notes (memo BLOB) and Born (date,
default "DATE", "CURRENT_DATE" from version 5 on, no values), the indexes of slot 0 (ID) and "ByName", and ROWS records of which the third is
deleted. Amount is left empty in version 5, which stores the current packed decimal. DAMAGE makes one header lie: "blocksize0", "offset", "encrypted", "short", "namelength".
Prints nothing; the values it wrote are those of row(), which the test knows as well.
"""
import os
import struct
import sys

ROWS = 10
STRING, DATE, BLOB, INTEGER, BCD = 1, 2, 3, 6, 8
MEMO, AUTOINC = 22, 29


def short_text(text, capacity):
    data = text.encode("latin-1")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def row(n):
    """The values of record n (1-based): name, amount in cents, counter, notes."""
    notes = "" if n % 4 == 0 else ("Note %d " % n) * (n * 7)
    return "Pupil %02d" % n, n * 1250 + 5, 100 + n, notes


# (name, type, subtype, declared size, decimals, offset in the old record, slot width)
def fields():
    layout = [("ID", INTEGER, 0, 0, 0, 5), ("Name", STRING, 0, 20, 0, 22), ("RecordID", INTEGER, 0, 0, 0, 5),
              ("Amount", BCD, 0, 0, 2, 35), ("Counter", INTEGER, AUTOINC, 0, 0, 4), ("Notes", BLOB, MEMO, 0, 0, 9),
              ("Born", DATE, 0, 0, 0, 5)]
    offset = 9
    result = []
    for name, kind, sub, size, decimals, width in layout:
        result.append((name, kind, sub, size, decimals, offset))
        offset += width
    return result, offset


def field_definition(version, number, name, kind, sub, size, decimals, offset, default=""):
    if version < 3:
        d = bytearray(265)
        struct.pack_into("<H", d, 0, number)
        d[2:33] = short_text(name, 30)
        d[33:84] = short_text("", 50)
        d[84], d[85], d[86], d[87] = kind, sub, size, decimals
        struct.pack_into("<H", d, 88, offset)
        d[194:245] = short_text(default, 50)
    else:
        d = bytearray(768)
        struct.pack_into("<H", d, 0, number)
        d[2:33] = short_text(name, 30)
        d[84], d[85], d[86], d[87], d[89] = kind, sub, size, decimals, decimals
        struct.pack_into("<H", d, 90, offset)
        d[196:247] = short_text(default, 50)
    return bytes(d)


def main():
    folder, name, version = sys.argv[1], sys.argv[2], int(sys.argv[3])
    damage = sys.argv[4] if len(sys.argv) > 4 else ""
    block = 64
    layout, record_size = fields()
    record_size = (record_size + 7) // 8 * 8

    # BLOB blocks: 18-byte header (prev, next, length, signature, total length) and the data.
    blocks = []  # (prev, next, length, signature, total, data)
    first_block = {}
    capacity = block - 18
    for n in range(1, ROWS + 1):
        notes = row(n)[3].encode("latin-1")
        if not notes or n == 3:
            continue
        pieces = [notes[i:i + capacity] for i in range(0, len(notes), capacity)]
        start = len(blocks) + 1
        first_block[n] = start
        for i, piece in enumerate(pieces):
            number = start + i
            blocks.append((number - 1 if i else 0, number + 1 if i + 1 < len(pieces) else 0, len(piece),
                           n, len(notes) if i == 0 else 0, piece))

    def link(number):
        """A block reference as the version stores it: a byte position before version 5."""
        if number == 0:
            return 0
        return number if version >= 5 else 512 + (number - 1) * block

    header = bytearray(127)
    struct.pack_into("<I", header, 0, 7)
    struct.pack_into("<i", header, 4, 0 if damage == "blocksize0" else block)
    header[8] = version
    struct.pack_into("<i", header, 9, 0)
    struct.pack_into("<i", header, 13, ROWS + 1)
    struct.pack_into("<i", header, 17, ROWS)
    struct.pack_into("<H", header, 21, record_size)
    struct.pack_into("<H", header, 23, len(layout))
    struct.pack_into("<H", header, 25, 1)
    struct.pack_into("<d", header, 27, 45000.5)
    header[35:86] = short_text("Old lessons", 50)
    if damage == "namelength":
        header[35] = 200
    header[86] = 1 if damage == "encrypted" else 0
    struct.pack_into("<H", header, 103, 9)  # English
    struct.pack_into("<H", header, 105, 2)  # United Kingdom
    struct.pack_into("<H", header, 107, 3)
    struct.pack_into("<H", header, 109, 4)
    struct.pack_into("<i", header, 112, ROWS)

    out = bytearray(header)
    for number, (fname, kind, sub, size, decimals, offset) in enumerate(layout, 1):
        if damage == "offset" and fname == "Born":
            offset = record_size - 2
        out += field_definition(version, number, fname, kind, sub, size, decimals, offset,
                                ("DATE" if version < 5 else "CURRENT_DATE") if fname == "Born" else "")
    for n in range(1, ROWS + 1):
        record = bytearray(record_size)
        pupil, cents, counter, notes = row(n)
        record[0] = 1 if n == 3 else 0
        struct.pack_into("<i", record, 1, 0 if n == 3 else n)
        struct.pack_into("<i", record, 5, n)
        for fname, kind, sub, size, decimals, offset in layout:
            if fname == "ID":
                record[offset] = 1
                struct.pack_into("<i", record, offset + 1, n)
            elif fname == "RecordID":
                record[offset] = 1
                struct.pack_into("<i", record, offset + 1, 1000 + n)
            elif fname == "Name":
                record[offset] = 1
                data = pupil.encode("latin-1")
                record[offset + 1:offset + 1 + len(data)] = data
            elif fname == "Amount" and version < 5:  # the old fixed-point form: digits, then the decimals
                record[offset] = 1
                struct.pack_into("<q", record, offset + 1, cents * 10 + 2)
            elif fname == "Counter":
                struct.pack_into("<i", record, offset, counter)
            elif fname == "Notes" and n in first_block:
                record[offset] = 1
                struct.pack_into("<i", record, offset + 1, link(first_block[n]))
                if version >= 4:
                    struct.pack_into("<i", record, offset + 5, n)
        out += record
    if damage == "short":
        out = out[:-record_size // 2]
    with open(os.path.join(folder, name + ".dat"), "wb") as f:
        f.write(out)

    # Index file: header with the definitions of slot 0 and "ByName"; no pages.
    if version < 3:
        index = bytearray(2560)
        width, key_size_at, flags_at, count_at, fields_at = 76, 31, 32, 35, 36
    else:
        index = bytearray(4096)
        width, key_size_at, flags_at, count_at, fields_at = 120, 31, 33, 37, 54
    struct.pack_into("<I", index, 0, 7)
    index[13] = 1
    for slot, (iname, field, unique, insensitive) in enumerate([("", 1, 1, 0), ("ByName", 2, 0, 1)]):
        at = 14 + slot * width
        index[at:at + 31] = short_text(iname, 30)
        if version < 3:
            index[at + key_size_at] = 5
        else:
            struct.pack_into("<H", index, at + key_size_at, 5)
        index[at + flags_at + 1] = insensitive
        index[at + flags_at + 2] = unique
        index[at + count_at] = 1
        struct.pack_into("<H", index, at + fields_at, field)
    if version == 5:
        index[3854 + 37] = 1
        struct.pack_into("<H", index, 3854 + 54, 2)
    with open(os.path.join(folder, name + ".idx"), "wb") as f:
        f.write(index)

    blob = bytearray(512)
    struct.pack_into("<I", blob, 0, 7)
    struct.pack_into("<i", blob, 9, 0)
    struct.pack_into("<i", blob, 13, link(len(blocks) + 1))
    for prev, nxt, length, signature, total, data in blocks:
        image = bytearray(block)
        struct.pack_into("<iiHii", image, 0, link(prev), link(nxt), length, signature, total)
        image[18:18 + len(data)] = data
        blob += image
    with open(os.path.join(folder, name + ".blb"), "wb") as f:
        f.write(blob)


if __name__ == "__main__":
    main()
