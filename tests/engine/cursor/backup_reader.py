#!/usr/bin/env python3
"""Independent reader of a database backup file, written from the backup file's table.

Usage: backup_reader.py BACKUP FOLDER. Reads the head and every table part, unpacks each image (raw, or
zlib chunks behind the compression signature and level) and compares it byte for byte with the file of
the same name in FOLDER. Prints the head as lines "description=", "time=", "tables=" and exits 1 with a
message on the first difference.
"""
import hashlib
import struct
import sys
import zlib

COMPRESSION_SIGNATURE = hashlib.md5(b"VANTOR_COMP").digest()


def fail(message):
    print("backup_reader: " + message)
    sys.exit(1)


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.data):
            fail("file ends at %d, %d bytes wanted" % (len(self.data), count))
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def value(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))[0]

    def text(self):
        return self.take(self.value("B")).decode("cp1252")

    def image(self, size):
        """The unpacked bytes of one block-copy image of `size` bytes."""
        if self.data[self.at:self.at + 16] != COMPRESSION_SIGNATURE:
            return self.take(size)
        self.take(16)
        level = self.value("B")
        if not 1 <= level <= 9:
            fail("compression level %d" % level)
        out = bytearray()
        while len(out) < size:
            length = self.value("i")
            if length < 1:
                fail("chunk length %d" % length)
            piece = zlib.decompress(self.take(length))
            if len(piece) > 65536:
                fail("chunk of %d bytes" % len(piece))
            out += piece
        if len(out) != size:
            fail("image of %d bytes, %d stored" % (len(out), size))
        return bytes(out)


def main():
    backup, folder = sys.argv[1], sys.argv[2]
    r = Reader(open(backup, "rb").read())
    if r.take(16) != hashlib.md5(b"VANTOR_SIG").digest():
        fail("signature")
    version = r.value("q")
    if version != 42900:
        fail("version %d" % version)
    when = r.value("d")
    description = r.text()
    names = [r.text() for _ in range(r.value("i"))]
    print("description=" + description)
    print("time=%r" % when)
    print("tables=" + ",".join(names))
    for _ in names:
        data_name = r.text()
        blob_fields = r.value("i")
        files = [(data_name, r.value("q"))]
        files[0] = (data_name, files[0][1], r.image(files[0][1]))
        roles = 3 if blob_fields > 0 else 2
        for _role in range(1, roles):
            name = r.text()
            size = r.value("q")
            files.append((name, size, r.image(size)))
        for name, size, content in files:
            if "/" in name or "\\" in name:
                fail("file name with a folder: " + name)
            on_disk = open(folder + "/" + name, "rb").read()
            if len(on_disk) != size:
                fail("%s: %d bytes stored, %d on disk" % (name, size, len(on_disk)))
            if content != on_disk:
                fail("%s: image differs from the file" % name)
    if r.at != len(r.data):
        fail("%d bytes after the last table" % (len(r.data) - r.at))


if __name__ == "__main__":
    main()
