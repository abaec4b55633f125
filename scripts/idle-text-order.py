#!/usr/bin/env python3
"""Writes a GNU ld script that places the given functions' sections first in the program's text,
and the writable data that those functions name first in the program's data and zeroed data.

usage: idle-text-order.py <callgrind output, recorded with --demangle=no> <program> <ticks recorded>

Every function of <program> that ran in the recording is listed by its section (.text.<symbol>, as
-ffunction-sections names it; a split-off cold part, <symbol>.cold, is in .text.unlikely.<symbol>).
Functions called at least once a tick come first, then the rest (the interface's polls); within
each group, callers precede their callees (the most called first), so that a tick's code is both
on few pages and in roughly the order it runs. The variables in .data and .bss that their machine
code addresses (read from the program's disassembly) are listed the same way, by their sections
(.data.<symbol>, .data.rel.local.<symbol>, .data.rel.<symbol>, .bss.<symbol>, as -fdata-sections
names them). The script is written to standard output.
"""

import bisect
import collections
import os
import re
import subprocess
import sys

NAMED = re.compile(r"^(ob|fl|fi|fe|fn|cob|cfi|cfl|cfn)=(?:\((\d+)\))?\s*(.*)$")


def read_profile(path):
    """Returns (exclusive cost, calls into, edges) per (object, function) from a callgrind file."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    kind_of = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
               "fn": "fn", "cfn": "fn"}
    cost = collections.Counter()
    calls_into = collections.Counter()
    edges = collections.defaultdict(collections.Counter)
    ob = fn = cob = cfn = None
    after_calls = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = NAMED.match(line)
            if m:
                key, ident, name = m.groups()
                table = names[kind_of[key]]
                if ident is not None:
                    if name:
                        table[ident] = name
                    name = table.get(ident, "")
                if kind_of[key] == "fn":  # a recursive call's depth is marked <symbol>'<depth>
                    name = name.split("'")[0]
                if key == "ob":
                    ob = name
                    cob = None
                elif key == "fn":
                    fn = (ob, name)
                    cob = None
                elif key == "cob":
                    cob = name
                elif key == "cfn":
                    cfn = name
                continue
            if line.startswith("calls="):
                count = int(line[6:].split()[0])
                callee = (cob if cob is not None else ob, cfn)
                calls_into[callee] += count
                edges[fn][callee] += count
                after_calls = True
                continue
            if not line or not (line[0].isdigit() or line[0] in "+-*"):
                continue
            if after_calls:  # the inclusive cost of the call above, not the caller's own
                after_calls = False
                cob = None
                continue
            parts = line.split()
            if fn is not None and len(parts) > 1:
                cost[fn] += int(parts[1])
    return cost, calls_into, edges


THUNK = re.compile(r"^_ZT(?:h|v)(?:n?\d+_)+")
COMPLETE = re.compile(r"([CD])1E")


def sections_of(symbol):
    """The sections that may hold <symbol>'s code, most likely first."""
    if symbol.endswith(".cold"):
        return [".text.unlikely." + symbol[: -len(".cold")]]
    # A this-adjusting thunk has a section of its own or sits in its target's.
    if THUNK.match(symbol):
        return [".text." + symbol, ".text._Z" + THUNK.sub("", symbol)]
    # A complete constructor or destructor is often an alias of the base one, in its section.
    base = COMPLETE.sub(r"\g<1>2E", symbol, count=1)
    return [".text." + symbol] + ([".text." + base] if base != symbol else [])


DATA_SECTIONS = {".data": (".data.", ".data.rel.local.", ".data.rel."), ".bss": (".bss.",)}
TARGET = re.compile(r"^\s*([0-9a-f]+):.*# ([0-9a-f]+) <([^>+]+)(?:\+0x[0-9a-f]+)?>$")


def data_of(program, listing, functions):
    """The variables of <program>'s .data and .bss that <functions>' code addresses, as
    {output section: [input section, ...]}, in the order the functions first name them; <listing>
    is the program's symbols as `nm --defined-only -S` lists them."""
    # The output sections that hold them, also those this script made in the program's last link.
    headers = subprocess.run(["readelf", "-SW", program], check=True, capture_output=True,
                             text=True).stdout
    spans = []  # (start, end, output section)
    for m in re.finditer(r"\]\s+(\S+)\s+(?:PROGBITS|NOBITS)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                         headers):
        name, start, size = m.group(1), int(m.group(2), 16), int(m.group(3), 16)
        for section in DATA_SECTIONS:
            if name in (section, section + ".idle"):
                spans.append((start, start + size, section))
    extent = {}
    for parts in map(str.split, listing.splitlines()):
        if len(parts) == 4 and parts[2] in "tTwW":
            start = int(parts[0], 16)
            extent.setdefault(parts[3], (start, start + int(parts[1], 16)))
    rank = {}
    for index, name in enumerate(functions):
        if name in extent:
            rank[extent[name]] = index
    ranges = sorted(rank)
    starts = [r[0] for r in ranges]
    named = []  # (rank of the function, position in its code, output section, symbol)
    code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", program], check=True,
                          capture_output=True, text=True).stdout
    for line in code.splitlines():
        m = TARGET.match(line)
        if not m:
            continue
        at, target, symbol = int(m.group(1), 16), int(m.group(2), 16), m.group(3)
        i = bisect.bisect_right(starts, at) - 1
        if i < 0 or at >= ranges[i][1]:
            continue
        for start, end, section in spans:
            if start <= target < end:
                named.append((rank[ranges[i]], at, section, symbol))
    result = {section: [] for section in DATA_SECTIONS}
    seen = set()
    for _, _, section, symbol in sorted(named):
        if symbol not in seen:
            seen.add(symbol)
            result[section].extend(prefix + symbol for prefix in DATA_SECTIONS[section])
    return result


def main():
    profile, program, ticks = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3])
    cost, calls_into, edges = read_profile(profile)

    # callgrind files code outside a program's .text section (such as the section this list makes)
    # under the unknown object "???", so a function counts as the program's by its name among the
    # program's own code symbols.
    listing = subprocess.run(["nm", "--defined-only", "-S", program], check=True,
                             capture_output=True, text=True).stdout
    # A symbol without a size is listed with three fields.
    symbols = {parts[-1] for parts in map(str.split, listing.splitlines())
               if len(parts) in (3, 4) and parts[-2] in "tTwWiI"}

    def ours(key):
        return key[1] in symbols and (key[0] in ("", "???") or os.path.realpath(key[0]) == program)

    # From here on a function is its symbol, whichever object callgrind filed it under.
    own_cost = collections.Counter()
    own_calls = collections.Counter()
    calls = collections.defaultdict(collections.Counter)
    for key, c in cost.items():
        if ours(key):
            own_cost[key[1]] += c
    for key, count in calls_into.items():
        if ours(key):
            own_calls[key[1]] += count
    for caller, callees in edges.items():
        for callee, count in callees.items():
            if ours(caller) and ours(callee):
                calls[caller[1]][callee[1]] += count
    cost, calls_into, edges = own_cost, own_calls, calls

    ran = {name for name, c in cost.items() if c > 0}
    # A function whose calls were not recorded (it was running when recording began) counts as one
    # of every tick.
    every_tick = {name for name in ran if calls_into[name] >= ticks // 2 or name not in calls_into}

    order = []
    placed = set()

    def visit(root, group):
        stack = [root]
        while stack:
            key = stack.pop()
            if key in placed or key not in group:
                continue
            placed.add(key)
            order.append(key)
            callees = sorted(edges[key].items(), key=lambda kv: (-kv[1], kv[0]))
            stack.extend(callee for callee, _ in reversed(callees))

    for group in (every_tick, ran - every_tick):
        # Roots first (nothing in the group calls them), the costliest first; then whatever a
        # cycle left out.
        called = {callee for key in group for callee in edges[key] if callee != key}
        by_cost = sorted(group, key=lambda key: (-cost[key], key))
        for key in by_cost:
            if key not in called:
                visit(key, group)
        for key in by_cost:
            visit(key, group)

    sections = []
    seen = set()
    for symbol in order:
        for section in sections_of(symbol):
            if section not in seen:
                seen.add(section)
                sections.append(section)

    data = data_of(program, listing, order)

    print("/* The functions an idle tick runs, placed together at the start of the program's text, and")
    print("   the variables they name, at the start of its data and zeroed data, so that a tick touches")
    print("   few pages. Generated by scripts/idle-text-order.sh: do not edit. A function or variable no")
    print("   longer there matches nothing; one not listed is placed as usual. */")
    for output, input_sections, where in ((".text.idle", sections, "INSERT BEFORE .text;"),
                                          (".data.idle", data[".data"], "INSERT BEFORE .data;"),
                                          (".bss.idle", data[".bss"], "INSERT BEFORE .bss;")):
        if not input_sections:
            continue
        print("SECTIONS")
        print("{")
        print(f"  {output} :")
        print("  {")
        for section in input_sections:
            print(f"    *({section})")
        print("  }")
        print("}")
        print(where)


if __name__ == "__main__":
    main()
