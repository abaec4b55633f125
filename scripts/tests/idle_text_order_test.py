#!/usr/bin/env python3
"""scripts/idle-text-order.py against a small program: the profile's functions are found whatever
object callgrind filed them under, and the script it writes makes the linker place exactly them
first in the program's text, and the variables that they name first in its data and zeroed data.

usage: idle_text_order_test.py <C++ compiler>
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "idle-text-order.py")
COMPILER = "c++"

SOURCE = r"""
struct Item {
  explicit Item(int v);
  int v;
};
__attribute__((noinline)) Item::Item(int v) : v(v * 3) {}
struct A { virtual int f(); int a = 1; };
struct B { virtual int g(); int b = 2; };
struct C : A, B { int f() override; int g() override; };
__attribute__((noinline)) int A::f() { return a; }
__attribute__((noinline)) int B::g() { return b; }
__attribute__((noinline)) int C::f() { return a + 1; }
__attribute__((noinline)) int C::g() { return b + 1; }
__attribute__((noinline)) int helper(int n) { return n > 0 ? helper(n - 1) + 1 : 0; }
int g_ticks;     // zeroed, named by tick()
int g_scale = 3; // named by tick()
int g_started;   // named only by startup()
__attribute__((noinline)) int tick(B* b) { ++g_ticks; return helper(3) + b->g() + Item(2).v * g_scale; }
__attribute__((noinline)) int poll() { return Item(5).v; }
__attribute__((noinline)) int startup(int n) { int s = 0; for (int i = 0; i < n; ++i) s += i * i; g_started = s; return s; }
__attribute__((noinline)) int loop(int n) {
  C c;
  int s = 0;
  for (int i = 0; i < n; ++i) s += tick(&c) + poll();
  return s;
}
int main(int argc, char**) { return (startup(argc) + loop(argc)) & 1; }
"""

# 100 ticks of loop(), already running when the recording began: tick() and its callees every tick, poll() 5 times; helper's recursion marked as
# callgrind marks it, the program's own functions partly filed under "???", a call into libc.
PROFILE = """# callgrind format
version: 1
positions: line
events: Ir

ob=(1) {program}
fl=(1) ???
fn=(1) _Z4loopi
0 50
cfn=(2) _Z4tickP1B
calls=100 0
0 5000
cfn=(3) _Z4pollv
calls=5 0
0 100

ob=(2) ???
fl=(1)
fn=(2)
0 400
cob=(1)
cfn=(4) _Z6helperi
calls=100 0
0 800
cob=(1)
cfn=(5) _ZThn16_N1C1gEv
calls=100 0
0 300
cob=(1)
cfn=(6) _ZN4ItemC1Ei
calls=100 0
0 300
cob=(3) /usr/lib/x86_64-linux-gnu/libc.so.6
cfn=(7) memcpy
calls=100 0
0 500

fn=(4)
0 500
cfn=(8) _Z6helperi'2
calls=300 0
0 300

fn=(8)
0 300

fn=(5)
0 100
cfn=(9) _ZN1C1gEv
calls=100 0
0 200

fn=(9)
0 200

ob=(1)
fn=(6)
0 300

fn=(3)
0 50
cfn=(6)
calls=5 0
0 50

ob=(3)
fn=(7)
0 500
"""


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


class IdleTextOrderTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        d = self.dir.name
        self.source = os.path.join(d, "program.cpp")
        with open(self.source, "w") as f:
            f.write(SOURCE)
        self.program = os.path.join(d, "program")
        self.build()
        self.profile = os.path.join(d, "profile")
        with open(self.profile, "w") as f:
            f.write(PROFILE.format(program=self.program))
        self.script = os.path.join(d, "order.ld")
        with open(self.script, "w") as f:
            f.write(run(sys.executable, GENERATOR, self.profile, self.program, "100"))

    def build(self, *extra):
        run(COMPILER, "-O2", "-fPIE", "-pie", "-ffunction-sections", "-fdata-sections", "-fno-inline",
            self.source, "-o", self.program, *extra)

    def listed(self, output=".text.idle"):
        with open(self.script) as f:
            block = re.search(r"^\s+" + re.escape(output) + r" :\s*\{(.*?)\}", f.read(), re.M | re.S)
        return re.findall(r"^\s+\*\((\S+)\)$", block.group(1), re.M) if block else []

    def span(self, sections, output, kind):
        m = re.search(r"\]\s+" + re.escape(output) + r"\s+" + kind + r"\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                      sections)
        self.assertIsNotNone(m, sections)
        return int(m.group(1), 16), int(m.group(1), 16) + int(m.group(2), 16)

    def test_lists_the_functions_that_ran_every_tick_first_callers_before_callees(self):
        self.assertEqual(self.listed(), [
            ".text._Z4loopi",
            ".text._Z4tickP1B",
            ".text._Z6helperi",
            # Item's complete constructor may be an alias in the base constructor's section.
            ".text._ZN4ItemC1Ei",
            ".text._ZN4ItemC2Ei",
            # A thunk has a section of its own or lives in its target's.
            ".text._ZThn16_N1C1gEv",
            ".text._ZN1C1gEv",
            ".text._Z4pollv",
        ])

    def test_lists_the_variables_that_those_functions_name(self):
        self.assertEqual(self.listed(".data.idle"),
                         [".data.g_scale", ".data.rel.local.g_scale", ".data.rel.g_scale"])
        self.assertEqual(self.listed(".bss.idle"), [".bss.g_ticks"])

    def test_the_linker_places_the_listed_functions_and_variables_ahead_of_the_rest(self):
        self.build("-Wl,-T," + self.script)
        sections = run("readelf", "-SW", self.program)
        spans = {"tTwW": self.span(sections, ".text.idle", "PROGBITS"),
                 "dD": self.span(sections, ".data.idle", "PROGBITS"),
                 "bB": self.span(sections, ".bss.idle", "NOBITS")}
        inside = set()
        outside = set()
        for line in run("nm", "--defined-only", self.program).splitlines():
            address, kind, name = line.split()
            for kinds, (start, end) in spans.items():
                if kind in kinds:
                    (inside if start <= int(address, 16) < end else outside).add(name)
        for name in ("_Z4loopi", "_Z4tickP1B", "_Z6helperi", "_ZN4ItemC2Ei", "_ZN1C1gEv",
                     "_ZThn16_N1C1gEv", "_Z4pollv", "g_ticks", "g_scale"):
            self.assertIn(name, inside)
        for name in ("_Z7startupi", "_ZN1A1fEv", "_ZN1B1gEv", "_ZN1C1fEv", "g_started"):
            self.assertIn(name, outside)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        COMPILER = sys.argv.pop(1)
    unittest.main()
