#!/usr/bin/env python3
"""Names the includes that reach a header of the platform layer's own (OrvoPlatform/).

usage: layer_includes.py [ROOT] < names
Reads NUL-separated file names, relative to ROOT (default: the current folder), and prints
"<file>:<line>: <include>" for each include that reaches a layer header: one whose path, normalised,
goes through an OrvoPlatform/ folder (found through an include folder, from the including file's
folder or any other), or a quoted one that, resolved from the including file's folder as the
compiler first tries it (links followed), is a file below an OrvoPlatform/ folder of ROOT/platform.
scripts/lint.sh runs it over the libraries' files.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]*)[>"]')


def reaches_layer(root, name, quote, path):
    if "OrvoPlatform" in os.path.normpath(path).split(os.sep)[:-1]:
        return True
    if quote != '"':
        return False
    target = os.path.realpath(os.path.join(root, os.path.dirname(name), path))
    below = os.path.relpath(target, os.path.realpath(os.path.join(root, "platform"))).split(os.sep)
    return os.path.isfile(target) and below[0] != ".." and "OrvoPlatform" in below[:-1]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    for name in sys.stdin.read().split("\0"):
        if not os.path.isfile(os.path.join(root, name)):  # deleted and not yet staged, or a link to a folder
            continue
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            found = INCLUDE.match(line)
            if found and reaches_layer(root, name, found.group(1), found.group(2)):
                print("%s:%d: %s" % (name, number, line.strip()))


if __name__ == "__main__":
    main()
