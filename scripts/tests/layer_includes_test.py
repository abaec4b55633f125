#!/usr/bin/env python3
"""Which includes scripts/layer_includes.py names, in a small tree of the layer and a library."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layer_includes.py")

# (the include line in vosk/src/Common/Probe.cpp, whether it reaches a layer header)
CASES = [
    ('#include "../../../platform/base/include/OrvoPlatform/RegularFile.h"', True),
    ('#include "layer/Clock.h"', True),  # through a link to the layer's folder
    ("#  include   <OrvoPlatform/MainThread.h>", True),
    ("#include <../platform/base/include/OrvoPlatform/Clock.h>", True),
    ('#include "../../../platform/base/include/OrvoPlatform/../OrvoPlatform/Clock.h"', True),
    ("#include <CoreFoundation/CFRunLoop.h>", False),
    ('#include "../../../platform/corefoundation/include/CoreFoundation/CFRunLoop.h"', False),
    ('#include "../OrvoPlatform/../Strings.h"', False),  # no layer folder once normalised
    ('#include "Strings.h"', False),
    ("// #include <OrvoPlatform/Clock.h>", False),
]


class LayerIncludes(unittest.TestCase):
    def test_names_each_include_that_reaches_a_layer_header(self):
        with tempfile.TemporaryDirectory() as root:
            layer = os.path.join(root, "platform", "base", "include", "OrvoPlatform")
            interfaces = os.path.join(root, "platform", "corefoundation", "include", "CoreFoundation")
            library = os.path.join(root, "vosk", "src", "Common")
            for folder in (layer, interfaces, library):
                os.makedirs(folder)
            for header in (os.path.join(layer, "RegularFile.h"), os.path.join(layer, "Clock.h"),
                           os.path.join(interfaces, "CFRunLoop.h"), os.path.join(library, "Strings.h")):
                open(header, "w").close()
            os.symlink(os.path.relpath(layer, library), os.path.join(library, "layer"))
            probe = "vosk/src/Common/Probe.cpp"
            with open(os.path.join(root, probe), "w") as f:
                f.write("".join(line + "\n" for line, _ in CASES))
            # A link to a folder among the names, as git lists one, is no file to read.
            names = "\0".join([probe, "vosk/src/Common/layer", "vosk/src/Gone.cpp"])
            result = subprocess.run([sys.executable, SCRIPT, root], input=names, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            named = result.stdout.splitlines()
            expected = ["%s:%d: %s" % (probe, number, line.strip())
                        for number, (line, reaches) in enumerate(CASES, 1) if reaches]
            self.assertEqual(expected, named)


if __name__ == "__main__":
    unittest.main()
