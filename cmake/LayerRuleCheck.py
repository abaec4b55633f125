#!/usr/bin/env python3
"""Compiles small sources with the compile line of each library of the system (from the build's
compile_commands.json) and checks that none of them reaches a header of the platform layer's own
(OrvoPlatform/), however the include is spelled, while the macOS-named interfaces compile.

usage: LayerRuleCheck.py <build folder>/compile_commands.json
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# The libraries whose sources may include the macOS-named interfaces only.
LIBRARIES = ["orvo_vosk", "orvo_dax2", "orvo_mirra_cropper", "orvo_mirra", "orvo_vela", "orvo_controlpanel"]

# (what the source does, the source, the header it must not find or None when it must compile)
CASES = [
    ("a layer header through a macro", "#define LAYER_HEADER <OrvoPlatform/RegularFile.h>\n#include LAYER_HEADER\n",
     "OrvoPlatform/RegularFile.h"),
    ("a layer header of a folder of interfaces, through a macro",
     "#define LAYER_HEADER <OrvoPlatform/PreferencesFolders.h>\n#include LAYER_HEADER\n",
     "OrvoPlatform/PreferencesFolders.h"),
    ("a layer header by its name", "#include <OrvoPlatform/Clock.h>\n", "OrvoPlatform/Clock.h"),
    ("a layer header by its name in quotes", '#include "OrvoPlatform/DisplayBackend.h"\n',
     "OrvoPlatform/DisplayBackend.h"),
    # What the library may include: the compile line is a working one.
    ("a macOS-named interface through a macro",
     "#define INTERFACE_HEADER <CoreFoundation/CFRunLoop.h>\n#include INTERFACE_HEADER\n", None),
]

# Options that write files beside the library's own objects, or name its source and object.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def compile_line(entry, source):
    """The entry's command for `source`, checking syntax only."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    line = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in DROPPED_WITH_VALUE:
            skip = True
        elif arg in DROPPED or arg == entry["file"]:
            pass
        else:
            line.append(arg)
    return line + ["-fsyntax-only", source]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        entries = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for library in LIBRARIES:
            marker = "/CMakeFiles/%s.dir/" % library
            entry = next((e for e in entries if marker in e.get("output", "") or marker in e["command"]), None)
            if entry is None:
                failures.append("%s: no source of it in %s" % (library, sys.argv[1]))
                continue
            for number, (what, text, header) in enumerate(CASES):
                source = os.path.join(folder, "probe%d.cpp" % number)
                with open(source, "w") as f:
                    f.write(text)
                result = subprocess.run(compile_line(entry, source), cwd=entry["directory"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if header is None:
                    if result.returncode != 0:
                        failures.append("%s: %s does not compile:\n%s" % (library, what, result.stdout))
                elif result.returncode == 0:
                    failures.append("%s: %s compiles: its compile line reaches %s" % (library, what, header))
                elif header + ": No such file or directory" not in result.stdout:
                    failures.append("%s: %s fails otherwise than by %s missing:\n%s" %
                                    (library, what, header, result.stdout))
    for failure in failures:
        print(failure)
    print("%d libraries, %d cases each: %d failed" % (len(LIBRARIES), len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
