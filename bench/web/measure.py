"""Serves the decoding page (bench/web/run) on 127.0.0.1, loads it in headless Chromium and
prints what both builds took, side by side."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(top, "tests", "web"))
from devtools import Browser, find_chromium  # noqa: E402


def times(lines):
    """The kernels' name and the milliseconds of each decode, from one instance's lines."""
    kernels = next((m.group(1) for m in map(re.compile(r"(\S+) kernels").search, lines) if m), "?")
    found = [float(m.group(1)) for m in map(re.compile(r"run \d+: ([\d.]+) ms").search, lines) if m]
    return kernels, found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--native")
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("bench/web/run: no chromium on PATH (set CHROMIUM to its path)", file=sys.stderr)
        return 1

    with tempfile.TemporaryDirectory() as scratch:
        ready = os.path.join(scratch, "address")
        server = subprocess.Popen([sys.executable, os.path.join(top, "web", "serve.py"),
                                   "--ready-file", ready, args.site], stdout=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while not (os.path.exists(ready) and open(ready).read()):
                if time.monotonic() > deadline or server.poll() is not None:
                    print("bench/web/run: the server did not start", file=sys.stderr)
                    return 1
                time.sleep(0.05)
            address = open(ready).read().strip().rstrip("/")
            with Browser(chromium) as browser:
                page = browser.open(f"{address}/decode.html?rounds={args.rounds}&runs={args.runs}")
                try:
                    page.wait_for("window.done !== undefined", 900, poll=0.2)
                except Exception:
                    print("bench/web/run: the page did not finish; it said:",
                          page.evaluate("document.getElementById('log').textContent"),
                          page.console, page.exceptions, file=sys.stderr)
                    return 1
                results = page.evaluate("window.done")
                version = page.evaluate("navigator.userAgent")
        finally:
            server.terminate()
            server.wait()

    rows = {}
    for build in ("plain", "simd"):
        kernels, firsts, laters = "?", [], []
        for lines in results[build]:
            kernels, found = times(lines)
            if not found:
                print(f"bench/web/run: {build}: {' | '.join(lines)}", file=sys.stderr)
                return 1
            firsts.append(found[0])
            laters += found[1:]
        rows[build] = (kernels, statistics.median(firsts), min(firsts), min(laters or firsts))
    if args.native:
        out = subprocess.run([args.native, str(args.rounds * args.runs), "kv.mp3"], cwd=args.data,
                             capture_output=True, text=True, check=True).stdout.splitlines()
        kernels, found = times(out)
        rows["native"] = (kernels, found[0], found[0], min(found[1:] or found))

    print(f"The show's music (kv.mp3) decoded as at start-up; {args.rounds} fresh instances per "
          f"build, {args.runs} decodes each, taking turns in one page.")
    print(f"Chromium: {version.split('Chrome/')[-1].split()[0] if 'Chrome/' in version else version}")
    print(f"{'build':<8} {'kernels':<8} {'first decode ms':>16} {'(best first)':>13} "
          f"{'best later ms':>14}")
    for build, (kernels, first, best_first, later) in rows.items():
        print(f"{build:<8} {kernels:<8} {first:16.1f} {best_first:13.1f} {later:14.1f}")
    plain, simd = rows["plain"], rows["simd"]
    print(f"SIMD128 / plain: first decode {simd[1] / plain[1]:.2f}, best later "
          f"{simd[3] / plain[3]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
