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


def registry_source(script, header, function, blobs):
    """The text of a C++ source that registers each (name, bytes) of blobs in the program's resource
    registry when function runs; header is the include that declares function."""
    parts = ['// Made by %s; do not edit.' % script, '', '#include <string>', '',
             '#include "%s"' % header, '#include "platform/vcl/resources.h"', '', 'namespace {']
    for i, (name, data) in enumerate(blobs):
        parts.append(c_array('kAsset%d' % i, data))
    parts += ['} // namespace', '', 'void %s() {' % function]
    for i, (name, data) in enumerate(blobs):
        parts.append('    RegisterResource("%s", std::string(reinterpret_cast<const char*>(kAsset%d), sizeof kAsset%d));'
                     % (name, i, i))
    parts += ['}', '']
    return '\n'.join(parts)
