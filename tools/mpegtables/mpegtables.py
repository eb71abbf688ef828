#!/usr/bin/env python3
"""Writes audio/mpeg_tables.cpp from the plain-text MPEG audio tables.

usage: mpegtables.py TABLES_DIR OUTPUT

TABLES_DIR holds bitrates.txt, sfb-bands.txt, huffman.txt and layer2-alloc.txt (one record per
line, '#' comments); the synthesis window comes from synthesis-window.txt beside this script.
The Layer III power table i^(4/3) is computed here, so that no decoder spends its start-up on it.
OUTPUT is the C++ source to write, normally audio/mpeg_tables.cpp; its declarations are in
audio/mpeg_tables.h. The build never runs this script: its output is
committed, so rerun it only when the tables or their layout change.

The tables are not in the repository: they are the project's shared mpeg-tables folder, laid
beside the clone as ../shared/mpeg-tables (next to ../shared/vectors, which the conformance
tests read). The script does not look for them; name the folder. From the top of the clone:

    tools/mpegtables/mpegtables.py ../shared/mpeg-tables audio/mpeg_tables.cpp
"""

import os
import struct
import sys

USAGE = "usage: mpegtables.py TABLES_DIR OUTPUT"


class TableError(Exception):
    pass


def records(path):
    """The records of a table file: lists of fields, comments and blank lines dropped."""
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if line and not line.startswith("#"):
                yield number, line.split()


def read_bitrates(folder):
    layers = {"1": [0], "2": [1], "3": [2], "2+3": [1, 2]}
    bitrates = [[None] * 3 for _ in range(2)]
    rates = {}
    for number, f in records(os.path.join(folder, "bitrates.txt")):
        if f[0] == "bitrate":
            version = {"mpeg1": 0, "mpeg2": 1}[f[1]]
            values = [0 if v in ("free", "forbidden") else int(v) for v in f[3:]]
            if len(values) != 16:
                raise TableError(f"bitrates.txt:{number}: 16 bitrates expected")
            for layer in layers[f[2]]:
                bitrates[version][layer] = values
        elif f[0] == "samplerate":
            rates[f[1]] = [0 if v == "reserved" else int(v) for v in f[2:]]
    if any(row is None for version in bitrates for row in version):
        raise TableError("bitrates.txt: a version or layer is missing")
    base = rates["mpeg1"]
    for name, shift in (("mpeg2", 1), ("mpeg2.5", 2)):
        if rates[name] != [r >> shift for r in base]:
            raise TableError(f"bitrates.txt: {name} rates are not the MPEG-1 rates >> {shift}")
    return bitrates, base


def read_bands(folder, base_rates):
    versions = {"mpeg1": 0, "mpeg2": 1, "mpeg2.5": 2}
    long_bands = [None] * 9
    short_bands = [None] * 9
    for number, f in records(os.path.join(folder, "sfb-bands.txt")):
        version = versions[f[0]]
        index = [r >> version for r in base_rates].index(int(f[1]))
        values = [int(v) for v in f[3:]]
        if f[2] == "long":
            if len(values) != 23 or values[-1] != 576:
                raise TableError(f"sfb-bands.txt:{number}: 23 long boundaries up to 576 expected")
            long_bands[3 * version + index] = values
        else:
            if len(values) != 14 or values[-1] != 192:
                raise TableError(f"sfb-bands.txt:{number}: 14 short boundaries up to 192 expected")
            short_bands[3 * version + index] = [3 * v for v in values]
    if None in long_bands or None in short_bands:
        raise TableError("sfb-bands.txt: a rate is missing")
    return long_bands, short_bands


def build_tree(codes):
    """The decoding tree of a complete prefix code, in preorder with the 0-branch first and each
    branch written as minus the size of its 0-subtree, plus one spare entry."""

    def subtree(prefix):
        if prefix in codes:
            return [codes[prefix]]
        if len(prefix) > 32:
            raise TableError("the code is not complete")
        zero = subtree(prefix + "0")
        one = subtree(prefix + "1")
        return [-len(zero)] + zero + one

    tree = subtree("")
    return tree + [0]


def decode_with(tree, bits):
    i = 0
    used = 0
    while tree[i] < 0:
        i = i + 1 if bits[used] == "0" else i + 1 - tree[i]
        used += 1
    return tree[i], used


def read_huffman(folder):
    trees = {}  # selector -> (tree, linbits)
    own = {}
    lines = list(records(os.path.join(folder, "huffman.txt")))
    position = 0
    while position < len(lines):
        number, f = lines[position]
        position += 1
        if f[0] != "table":
            raise TableError(f"huffman.txt:{number}: table header expected")
        if f[2] == "unused":
            trees[int(f[1])] = ([0], 0)
            continue
        if f[2] == "quad":
            selector = {"A": 32, "B": 33}[f[1]]
            count = int(f[4])
            codes = {}
            for number, e in lines[position:position + count]:
                v, w, x, y, length, bits = int(e[0]), int(e[1]), int(e[2]), int(e[3]), int(e[4]), e[5]
                if len(bits) != length:
                    raise TableError(f"huffman.txt:{number}: length does not match the code")
                codes[bits] = v * 8 + w * 4 + x * 2 + y
            position += count
            trees[selector] = (build_tree(codes), 0)
            own[selector] = codes
            continue
        selector = int(f[1])
        fields = dict(zip(f[2::2], f[3::2]))
        linbits = int(fields["linbits"])
        if "codes-of" in fields:
            source = int(fields["codes-of"])
            trees[selector] = (trees[source][0], linbits)
            continue
        count = int(fields["entries"])
        if count == 0:
            trees[selector] = ([0], linbits)
            continue
        codes = {}
        for number, e in lines[position:position + count]:
            x, y, length, bits = int(e[0]), int(e[1]), int(e[2]), e[3]
            if len(bits) != length:
                raise TableError(f"huffman.txt:{number}: length does not match the code")
            codes[bits] = x * 16 + y
        position += count
        if len(codes) != count:
            raise TableError(f"huffman.txt: table {selector} repeats a code word")
        trees[selector] = (build_tree(codes), linbits)
        own[selector] = codes
    if sorted(trees) != list(range(34)):
        raise TableError("huffman.txt: tables 0..31, A and B expected")
    # Every code word must come back out of its tree whole.
    for selector, codes in own.items():
        tree = trees[selector][0]
        if len(tree) != 2 * len(codes):
            raise TableError(f"huffman.txt: table {selector} gives a tree of the wrong size")
        for bits, value in codes.items():
            if decode_with(tree, bits) != (value, len(bits)):
                raise TableError(f"huffman.txt: table {selector} does not decode {bits}")
    return [trees[s] for s in range(34)]


def quant_class(levels):
    """The decoder's class number of a quantisation with this many levels: 0, 1, 2 for the
    grouped 3, 5 and 9 levels, else the bits per sample (levels = 2^bits - 1)."""
    grouped = {3: 0, 5: 1, 9: 2}
    if levels in grouped:
        return grouped[levels]
    bits = (levels + 1).bit_length() - 1
    if (1 << bits) - 1 != levels or not 3 <= bits <= 16:
        raise TableError(f"layer2-alloc.txt: no class has {levels} levels")
    return bits


def read_layer2(folder):
    tables = {}
    name = None
    classes_seen = {}
    in_classes = False
    for number, f in records(os.path.join(folder, "layer2-alloc.txt")):
        if f[0] == "alloc":
            name, in_classes = f[1], False
            tables[name] = {"sblimit": int(f[3]), "rows": []}
        elif f[0] == "quantclasses":
            in_classes = True
        elif in_classes:
            classes_seen[int(f[1])] = (int(f[2]), int(f[3]))
        else:
            nbal = int(f[1])
            levels = [int(v) for v in f[2:]]
            if int(f[0]) != len(tables[name]["rows"]) or len(levels) != (1 << nbal) - 1:
                raise TableError(f"layer2-alloc.txt:{number}: 2^nbal - 1 levels expected")
            tables[name]["rows"].append((nbal, [quant_class(l) for l in levels]))
    for levels, (grouping, bits) in classes_seen.items():
        expected = {3: 5, 5: 7, 9: 10}.get(levels, quant_class(levels))
        if bits != expected or (grouping == 3) != (levels in (3, 5, 9)):
            raise TableError(f"layer2-alloc.txt: class of {levels} levels is not as expected")
    result = []
    for key in ("a", "b", "c", "d", "lsf"):
        table = tables[key]
        if len(table["rows"]) != table["sblimit"]:
            raise TableError(f"layer2-alloc.txt: table {key} has the wrong number of subbands")
        result.append((key, table))
    return result


def read_window():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "synthesis-window.txt")
    values = []
    for number, f in records(path):
        if int(f[0]) != len(values):
            raise TableError(f"synthesis-window.txt:{number}: taps 0..256 in order expected")
        values.append(int(f[1]))
    if len(values) != 257 or values[0] != 0 or max(values) != values[256]:
        raise TableError("synthesis-window.txt: 257 taps rising to the centre tap expected")
    return values


def c_rows(rows, indent="  ", width=100):
    """Brace-enclosed rows of numbers, wrapped."""
    out = []
    for row in rows:
        text = indent + "{"
        line = text
        pieces = []
        for i, v in enumerate(row):
            item = str(v) + ("," if i + 1 < len(row) else "")
            if len(line) + len(item) + 1 > width:
                pieces.append(line.rstrip())
                line = indent + "  "
            line += item + " " if i + 1 < len(row) else item
        pieces.append(line + "},")
        out.extend(pieces)
    return "\n".join(out)


def c_list(values, indent="  ", width=100):
    out = []
    line = indent
    for i, v in enumerate(values):
        item = str(v) + ","
        if len(line) + len(item) + 1 > width:
            out.append(line.rstrip())
            line = indent
        line += item + " "
    out.append(line.rstrip())
    return "\n".join(out)


def power_table(count=8207):
    """i^(4/3) in single precision for the Layer III requantiser: the double precision power
    rounded to the nearest float, written with the nine digits that give that float back."""
    values = []
    for i in range(count):
        single = struct.unpack("f", struct.pack("f", float(i) ** (4.0 / 3.0)))[0]
        text = "%.9g" % single
        values.append(text + ("f" if any(c in text for c in ".e") else ".0f"))
    return values


def generate(folder):
    bitrates, base_rates = read_bitrates(folder)
    long_bands, short_bands = read_bands(folder, base_rates)
    trees = read_huffman(folder)
    layer2 = read_layer2(folder)
    window = read_window()

    parts = [
        "// Generated by tools/mpegtables/mpegtables.py from the MPEG audio standard tables.",
        "// Do not edit: change the generator or its input and run it again.",
        "// clang-format off",
        '#include "audio/mpeg_tables.h"',
        "",
        "const int16_t kMpegBitrates[2][3][16] = {",
    ]
    for version in bitrates:
        parts.append("  {")
        parts.append(c_rows(version, indent="    "))
        parts.append("  },")
    parts.append("};")
    parts.append("")
    parts.append("const int32_t kMpegBaseRates[4] = {" + ", ".join(map(str, base_rates)) + "};")
    parts.append("")
    parts.append("const int16_t kMpegLongBands[9][23] = {")
    parts.append(c_rows(long_bands))
    parts.append("};")
    parts.append("")
    parts.append("const int16_t kMpegShortBands[9][14] = {")
    parts.append(c_rows(short_bands))
    parts.append("};")
    parts.append("")

    # Tables with the same codes share one tree.
    names = {}
    for selector, (tree, linbits) in enumerate(trees):
        key = tuple(tree)
        if key in names:
            continue
        label = {32: "A", 33: "B"}.get(selector, str(selector))
        name = f"kTree{label}"
        names[key] = name
        parts.append(f"static const int32_t {name}[{len(tree)}] = {{")
        parts.append(c_list(tree))
        parts.append("};")
        parts.append("")
    parts.append(f"const sMpegHuffmanTree kMpegHuffmanTrees[kMpegHuffmanSelectors] = {{")
    for selector, (tree, linbits) in enumerate(trees):
        name = names[tuple(tree)]
        parts.append(f"  {{{name}, {len(tree)}, {linbits}}},")
    parts.append("};")
    parts.append("")

    parts.append("const int32_t kMpegSynthesisWindow[257] = {")
    parts.append(c_list(window))
    parts.append("};")
    parts.append("")

    parts.append("const float kMpegPowerTable[8207] = {")
    parts.append(c_list(power_table()))
    parts.append("};")
    parts.append("")

    parts.append("const sLayer2Allocation kLayer2Allocations[5] = {")
    for key, table in layer2:
        rows = table["rows"]
        nbal = [r[0] for r in rows] + [0] * (32 - len(rows))
        classes = []
        for nb, cls in rows:
            classes.append([-1] + cls + [-1] * (15 - len(cls)))
        parts.append(f"  {{  // table {key}")
        parts.append(f"    {table['sblimit']},")
        parts.append("    {" + ", ".join(map(str, nbal)) + "},")
        parts.append("    {")
        parts.append(c_rows(classes, indent="      "))
        parts.append("    },")
        parts.append("  },")
    parts.append("};")
    return "\n".join(parts) + "\n"


def main(argv):
    if any(a in ("-h", "--help") for a in argv):
        print(__doc__.strip())
        return 0
    options = [a for a in argv if a.startswith("-")]
    if options:
        print(f"mpegtables.py: unknown option {options[0]}", file=sys.stderr)
        return 2
    if len(argv) != 2:
        print(USAGE, file=sys.stderr)
        return 2
    try:
        text = generate(argv[0])
    except (OSError, TableError, KeyError, ValueError, IndexError) as error:
        print(f"mpegtables.py: {error}", file=sys.stderr)
        return 1
    with open(argv[1], "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
