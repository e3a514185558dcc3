#!/usr/bin/env python3
"""Remakes engine/CapitalsTable.h, the upper-case mapping of every script that
has capitals, from the Unicode character data of the Python that runs it (its
str.upper: the full mapping, so that a letter whose capital is two letters,
as German sharp s, gets both). The build never runs this: it compiles the
committed table.

    python3 scripts/make-capitals.py

One exception to the data: the Georgian everyday letters (Mkhedruli) keep
their form. Their capitals (Mtavruli) came into Unicode in 2018 and few fonts
draw them, so upper-casing them would put boxes where a name was readable.
"""

import pathlib
import sys
import unicodedata

KEEP = range(0x10D0, 0x1100)  # Georgian Mkhedruli (see above)


def mappings():
    single, wide = {}, {}
    for cp in range(0x110000):
        if 0xD800 <= cp < 0xE000 or cp in KEEP:
            continue
        upper = chr(cp).upper()
        if upper == chr(cp):
            continue
        if len(upper) == 1:
            single[cp] = ord(upper)
        else:
            wide[cp] = [ord(u) for u in upper]
    return single, wide


def runs(single):
    """Runs of code points that map by one offset: every one (stride 1) or
    every other one (stride 2, the alternating small and capital pairs)."""
    items = sorted(single.items())
    out, i = [], 0
    while i < len(items):
        first, up = items[i]
        delta = up - first
        ends = {}
        for stride in (1, 2):
            j = i
            while (j + 1 < len(items) and items[j + 1][0] == items[j][0] + stride
                   and items[j + 1][1] - items[j + 1][0] == delta):
                j += 1
            ends[stride] = j
        stride = 2 if ends[2] > ends[1] else 1
        j = ends[stride]
        out.append((first, items[j][0], delta, stride))
        i = j + 1
    return out


def main():
    single, wide = mappings()
    lines = [
        "#pragma once",
        "",
        "// Made by scripts/make-capitals.py from Unicode " + unicodedata.unidata_version
        + "; remake it there, not by hand.",
        "",
        "namespace zelvo::capitals::table",
        "{",
        "struct Run",
        "{",
        "    char32_t first, last; // small letters first..last, every stride-th one",
        "    int delta;            // capital = small + delta",
        "    int stride;",
        "};",
        "",
        "struct Wide",
        "{",
        "    char32_t small;",
        "    char32_t capitals[3]; // unused places 0",
        "};",
        "",
        "inline constexpr Run runs[] = {",
    ]
    for first, last, delta, stride in runs(single):
        lines.append("    { 0x%04x, 0x%04x, %d, %d }," % (first, last, delta, stride))
    lines += ["};", "", "inline constexpr Wide wide[] = {"]
    for cp in sorted(wide):
        caps = wide[cp] + [0] * (3 - len(wide[cp]))
        lines.append("    { 0x%04x, { 0x%04x, 0x%04x, 0x%04x } }," % (cp, *caps))
    lines += ["};", "} // namespace zelvo::capitals::table", ""]

    target = pathlib.Path(__file__).resolve().parent.parent / "engine" / "CapitalsTable.h"
    target.write_text("\n".join(lines))
    print("%s: %d runs, %d wide" % (target, len(runs(single)), len(wide)), file=sys.stderr)


if __name__ == "__main__":
    main()
