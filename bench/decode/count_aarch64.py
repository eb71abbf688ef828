"""The counting half of bench/decode/count-aarch64: runs the static decode_bench under qemu-aarch64
with its one-instruction-per-block trace going through a FIFO, puts each executed address to
its function, and prints per kernel the calls, the instructions per call on both kernel sets,
and the kernel's static size and NEON share."""
import bisect
import collections
import os
import re
import subprocess
import sys

work, seconds, show = sys.argv[1], float(sys.argv[2]), sys.argv[3]

# address size type name...
symbols = []
for line in open(os.path.join(work, "symbols")):
    parts = line.rstrip("\n").split(" ", 3)
    if len(parts) == 4 and parts[1]:
        start, size = int(parts[0], 16), int(parts[1], 16)
        if size:
            symbols.append((start, start + size, parts[3]))
symbols.sort()
starts = [s[0] for s in symbols]

# Per function: instructions in it, and how many are NEON (a vector register operand, v0.4s
# and the like, or a q register).
sizes = collections.Counter()
vector = collections.Counter()
listing = collections.defaultdict(list)
current = None
for line in open(os.path.join(work, "disassembly")):
    header = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
    if header:
        at = int(header.group(1), 16)
        i = bisect.bisect_right(starts, at) - 1
        current = symbols[i][2] if i >= 0 and symbols[i][0] == at else None
        continue
    m = re.match(r"^\s+[0-9a-f]+:\t(\S+)\t?(.*)$", line)
    if m and current:
        sizes[current] += 1
        operands = m.group(2)
        if re.search(r"\bv\d+\.\d*[bhsd]\b|\bq\d+\b", operands):
            vector[current] += 1
        listing[current].append(line.rstrip())


def trace(kernel_set):
    fifo = os.path.join(work, f"trace.{kernel_set}")
    os.mkfifo(fifo)
    env = dict(os.environ)
    env.pop("VARNELLE_SIMD", None)
    if kernel_set == "baseline":
        env["VARNELLE_SIMD"] = "baseline"
    qemu = subprocess.Popen(["qemu-aarch64", "-singlestep", "-d", "nochain,exec", "-D", fifo,
                             os.path.join(work, "decode_bench"), "1",
                             os.path.join(work, "music.mp3")],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    executed = collections.Counter()
    calls = collections.Counter()
    total = 0
    pattern = re.compile(r"\[[0-9a-f]+/([0-9a-f]+)/")
    last = (0, -1, None)  # the function of the last address, as a cache
    with open(fifo) as log:
        for line in log:
            m = pattern.search(line)
            if not m:
                continue
            pc = int(m.group(1), 16)
            total += 1
            if not (last[0] <= pc < last[1]):
                i = bisect.bisect_right(starts, pc) - 1
                last = symbols[i] if i >= 0 and pc < symbols[i][1] else (pc, pc + 1, None)
            name = last[2]
            if name is None:
                continue
            executed[name] += 1
            if pc == last[0]:
                calls[name] += 1
    if qemu.wait() != 0:
        sys.exit(f"bench/decode/count-aarch64: decode_bench failed under qemu ({kernel_set})")
    return executed, calls, total


runs = {s: trace(s) for s in ("neon", "baseline")}


def short(name):
    """The function's qualified name without its return type and parameters."""
    name = name.split(" const& ")[-1]
    name = re.sub(r"^void ", "", name)
    if name.endswith(")"):  # the parameters: back to the parenthesis that opens them
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                return name[:i]
    return name


def kernel_rows(kernel_set):
    executed, calls, _ = runs[kernel_set]
    prefix = "mpeg_neon::" if kernel_set == "neon" else "mpeg_base::"
    rows = {}
    for name, count in executed.items():
        if short(name).startswith(prefix) and calls[name]:
            rows[short(name)[len(prefix):]] = (calls[name], count / calls[name], name)
    return rows


neon, base = kernel_rows("neon"), kernel_rows("baseline")
print(f"{seconds:g} s of 128 kbit/s joint stereo Layer III, 16-bit output; instructions counted"
      " as executed under qemu-aarch64 (no time is measured).")
print(f"{'kernel':<22} {'calls':>7} {'neon/call':>10} {'base/call':>10} {'ratio':>6} "
      f"{'size':>6} {'NEON %':>7}")
for kernel in sorted(neon, key=lambda k: -neon[k][0] * neon[k][1]):
    calls, per, name = neon[kernel]
    b = base.get(kernel)
    per_base = b[1] if b else float("nan")
    print(f"{kernel:<22} {calls:7d} {per:10.0f} {per_base:10.0f} {per / per_base:6.2f} "
          f"{sizes[name]:6d} {100 * vector[name] / max(sizes[name], 1):6.0f}%")
for kernel_set in ("neon", "baseline"):
    executed, calls, total = runs[kernel_set]
    print(f"{kernel_set}: {total / seconds / 1e6:.2f} M instructions per second of audio in all "
          "(start-up included); the most:")
    for name, count in executed.most_common(8):
        print(f"  {count / total * 100:5.1f} %  {short(name)}")
if show:
    for name in listing:
        if show in name and name.startswith(("void mpeg_neon::", "mpeg_neon::")):
            print(f"\n{name}: {sizes[name]} instructions, {vector[name]} of them NEON")
            print("\n".join(listing[name]))
            break
