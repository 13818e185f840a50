#!/usr/bin/env python3
"""Embeds the HTML template sets the program ships in one C++ source that registers every file of every
set in the program's resource registry as "TEMPLSET:<set>/<path>" (paths with "/").

    make_templates.py <output folder>

Each folder beside this script is one template set ("Pages Set1" ...), with its style sheets in "css". "TEMPLSET-INDEX" lists the names, one a line, in
their own letter case (the registry keeps names in capitals). "DEF_EMAIL" is the default e-mail template.
The files are cp1252 text and are embedded byte for byte.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from embed import registry_source, write_if_changed  # noqa: E402


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    blobs = []
    for set_name in sorted(os.listdir(HERE)):
        root = os.path.join(HERE, set_name)
        if not os.path.isdir(root) or set_name.startswith(('.', '_')):
            continue
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                with open(path, 'rb') as f:
                    blobs.append(('TEMPLSET:%s/%s' % (set_name, rel), f.read()))
    # Resource names are kept in capitals: the index keeps the files' own names.
    blobs.append(('TEMPLSET-INDEX', '\n'.join(name for name, _ in blobs).encode('cp1252')))
    # The default e-mail template the editor re-creates a missing template from.
    with open(os.path.join(HERE, 'DEF_EMAIL.htm'), 'rb') as f:
        blobs.append(('DEF_EMAIL', f.read()))
    write_if_changed(os.path.join(out, 'templsets_assets.cpp'),
                     registry_source('make_templates.py', 'mail/templsets.h', 'RegisterTemplateSets', blobs))


if __name__ == '__main__':
    main()
