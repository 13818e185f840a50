#!/usr/bin/env python3
"""Independent reader of the engine forms the data-access components write, from the format tables.

engine_forms.py table FOLDER TABLE
    The field definitions of TABLE.dat and the used index slots of TABLE.idx, one line each:
    F number|name|type|subtype|size|decimals|required|case|default|min|max|description|compression
    I slot|name|descending|caseins|unique|compression|nokeystats|fields   (fields: number with "d" when
    the key field is descending, joined by ",")
engine_forms.py params DEFINITIONS RECORD BLOBS
    A packed parameter list: 768-byte definitions, the record of slots, and the BLOB copies (each a
    32-bit length and the bytes). One line per parameter:
    number|name|type|subtype|size|scale|offset|flag|value   (value: hex of the slot's data; a BLOB slot
    gives "blob:" and the hex of the copy its handle names)
engine_forms.py functions FILE
    Packed function declarations of 260 bytes: name|resulttype|resultsub|count|args (type.sub joined by ",")
engine_forms.py csv FILE DELIMITER
    A delimited text file read by Python's csv module: one line per row, the values joined by "|".
"""
import csv
import struct
import sys


def fail(message):
    print("engine_forms: " + message)
    sys.exit(1)


def short_text(buf, offset, capacity):
    length = buf[offset]
    if length > capacity:
        fail("text at %d longer than %d" % (offset, capacity))
    return buf[offset + 1:offset + 1 + length].decode("cp1252")


def field_line(d):
    number, = struct.unpack_from("<H", d, 0)
    size, = struct.unpack_from("<H", d, 166)
    return "F %d|%s|%d|%d|%d|%d|%d|%d|%s|%s|%s|%s|%d" % (
        number, short_text(d, 2, 60), d[164], d[165], size, d[168], d[174], d[175],
        short_text(d, 378, 100), short_text(d, 176, 100), short_text(d, 277, 100), short_text(d, 63, 100),
        d[479])


def table(folder, name):
    dat = open(folder + "/" + name + ".dat", "rb").read()
    idx = open(folder + "/" + name + ".idx", "rb").read()
    field_count, = struct.unpack_from("<H", dat, 47)
    for i in range(field_count):
        print(field_line(dat[512 + 768 * i:512 + 768 * (i + 1)]))
    secondary = idx[33]
    for slot in list(range(0, secondary + 1)) + [31]:
        d = idx[512 + 768 * slot:512 + 768 * (slot + 1)]
        count = d[130]
        if slot == 31 and count == 0:
            continue
        fields = []
        for k in range(count):
            number, = struct.unpack_from("<H", d, 259 + 2 * k)
            fields.append(str(number) + ("d" if d[131 + k] else ""))
        print("I %d|%s|%d|%d|%d|%d|%d|%s" % (slot, short_text(d, 0, 60), d[126], d[127], d[128], d[129], d[515],
                                              ",".join(fields)))


def params(definitions_file, record_file, blobs_file):
    definitions = open(definitions_file, "rb").read()
    record = open(record_file, "rb").read()
    raw = open(blobs_file, "rb").read()
    blobs = []
    at = 0
    while at < len(raw):
        length, = struct.unpack_from("<I", raw, at)
        blobs.append(raw[at + 4:at + 4 + length])
        at += 4 + length
    if len(definitions) % 768:
        fail("definitions are not whole records")
    expected_offset = 0
    for i in range(len(definitions) // 768):
        d = definitions[768 * i:768 * (i + 1)]
        number, = struct.unpack_from("<H", d, 0)
        size, = struct.unpack_from("<H", d, 169)
        offset, = struct.unpack_from("<H", d, 172)
        if offset != expected_offset:
            fail("slot %d at %d, expected %d" % (i + 1, offset, expected_offset))
        expected_offset = offset + 1 + size
        flag = record[offset]
        data = record[offset + 1:offset + 1 + size]
        if d[164] == 3:
            length, handle = struct.unpack_from("<II", data, 0)
            if handle < 1 or handle > len(blobs) or len(blobs[handle - 1]) != length:
                fail("BLOB handle %d of slot %d" % (handle, i + 1))
            value = "blob:" + blobs[handle - 1].hex()
        else:
            value = data.hex()
        print("%d|%s|%d|%d|%d|%d|%d|%d|%s" % (number, short_text(d, 2, 60), d[164], d[165], size, d[171], offset,
                                             flag, value))
    if expected_offset != len(record):
        fail("record of %d bytes, slots end at %d" % (len(record), expected_offset))


def functions(path):
    data = open(path, "rb").read()
    if len(data) % 260:
        fail("declarations are not whole records")
    for i in range(len(data) // 260):
        d = data[260 * i:260 * (i + 1)]
        count = d[131]
        args = ",".join("%d.%d" % (d[132 + 2 * a], d[133 + 2 * a]) for a in range(count))
        if any(d[132 + 2 * count:]):
            fail("bytes after the arguments of %d" % (i + 1))
        print("%s|%d|%d|%d|%s" % (short_text(d, 0, 128), d[129], d[130], count, args))


def rows(path, delimiter):
    with open(path, newline="", encoding="cp1252") as f:
        for row in csv.reader(f, delimiter=delimiter, quotechar='"', doublequote=True):
            print("|".join(row))


def main():
    mode = sys.argv[1]
    if mode == "table":
        table(sys.argv[2], sys.argv[3])
    elif mode == "params":
        params(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "functions":
        functions(sys.argv[2])
    elif mode == "csv":
        rows(sys.argv[2], sys.argv[3])
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
