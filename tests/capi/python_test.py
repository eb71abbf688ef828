"""The Python binding against mp3dec, and audio/README.md's Python lines run as written.

    python_test.py --mp3dec MP3DEC --readme README --fixtures FOLDER
Exits 77 (skipped) when numpy is missing."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

try:
    import numpy
except ImportError:
    print("numpy is not installed: skipped")
    sys.exit(77)

import varnelle_audio

parser = argparse.ArgumentParser()
parser.add_argument("--mp3dec", required=True)
parser.add_argument("--readme", required=True)
parser.add_argument("--fixtures", required=True)
args = parser.parse_args()
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


with tempfile.TemporaryDirectory() as work:
    for name in ("tone44-stereo.mp3", "tone22-mono.mp3", "sweep44-vbr-crc.mp3"):
        path = os.path.join(args.fixtures, name)
        raw = os.path.join(work, "ref.raw")
        subprocess.run([args.mp3dec, "--raw", path, raw], check=True)
        reference = numpy.fromfile(raw, dtype="<i2")
        about = varnelle_audio.info(path)
        channels = about["output_channels"]
        samples, rate = varnelle_audio.decode(path)
        check(samples.dtype == numpy.int16 and samples.ndim == 2, name + ": int16 frames")
        check(samples.shape[1] == channels, name + ": channels")
        check(rate == about["rate"], name + ": rate")
        check(numpy.array_equal(samples.reshape(-1), reference), name + ": mp3dec --raw's samples")
        with open(path, "rb") as f:
            from_bytes, _ = varnelle_audio.decode(f.read())
        check(numpy.array_equal(from_bytes, samples), name + ": from bytes the same")
        pieces = [block for block, _ in varnelle_audio.blocks(path, frames=1000)]
        check(all(len(p) <= 1000 for p in pieces), name + ": blocks of at most 1000 frames")
        check(numpy.array_equal(numpy.concatenate(pieces), samples), name + ": blocks join up")
        floats, _ = varnelle_audio.decode(path, float32=True)
        check(floats.dtype == numpy.float32 and numpy.abs(floats).max() <= 1.0,
              name + ": floats in +-1.0")
        check(about["length"] in (None, len(samples)), name + ": the length, when known")
    try:
        varnelle_audio.decode(os.path.join(work, "missing.mp3"))
        check(False, "a missing file raises")
    except varnelle_audio.Error as e:
        check("cannot open" in str(e), "the error tells why: " + str(e))

    # The README's lines, as they stand, with song.mp3 a real file.
    with open(args.readme) as f:
        blocks = re.findall(r"```python\n(.*?)\n```", f.read(), re.S)
    check(len(blocks) == 1, "the README shows one Python example")
    if blocks:
        song = os.path.join(work, "song.mp3")
        with open(os.path.join(args.fixtures, "sweep44-vbr-crc.mp3"), "rb") as src, \
                open(song, "wb") as dst:
            dst.write(src.read())
        result = subprocess.run([sys.executable, "-c", blocks[0]], cwd=work,
                                capture_output=True, text=True)
        check(result.returncode == 0, "the README's Python lines run: " + result.stderr)
        print(result.stdout, end="")

if failures:
    sys.exit(1)
print("the binding decodes as mp3dec does")
