"""Helpers of the scripts that draw the program's pictures: writing bytes as a C++ array, and writing a
generated source only when its text changed (so that an unchanged one is not compiled again)."""

import os


def c_array(name, data):
    lines = ['const unsigned char %s[] = {' % name]
    for i in range(0, len(data), 24):
        lines.append('    ' + ','.join(str(b) for b in data[i:i + 24]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def write_if_changed(path, text):
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, 'w') as f:
            f.write(text)
