#!/usr/bin/env python3
"""The show in real browsers: serves the web build on 127.0.0.1, drives a headless Chromium
through its DevTools protocol (and Firefox through WebDriver BiDi, firefox_test.py) and checks
what a viewer would see and hear.

    browser_test.py --site build-web/run --capture build-web/native/run/varnelle-capture \\
                    --data build-web/native/run [--out DIR] [--browser chromium|firefox]...

In Chromium:
- the page loads without a console error and offers "click to start";
- after the click the show runs: pictures at about 1, 12 and 20 s of show time have the layout
  and the palette of the null host's frames at the same show times (varnelle-capture);
- the sound output runs and plays the ring the program fills, with the music in it;
- the page shows at least 95 % of the frames its refresh allows, over 10 s;
- 'm' shows the profiler bars and hides them again; 'r' restarts the show and its music (after
  the music has ended); Escape ends it and the page says so and offers to watch again: a click
  or 'r' starts the show from its beginning with its music; once the page has made a showing
  ready (it offers to start), the show's first picture is on the page at most 250 ms after
  the click (the median of five starts);
- on the frame clock (?fps=60) the page shows the very frames varnelle-capture records, pixel
  for pixel, at 0.5, 6, 12, 20 (but for the noise, which each build draws from its own C
  library's rand), 24.5 and 30 s;
- the show goes on while the page is in the background, and once it is back with the focus,
  both main mouse buttons end the show, and so does space;
- the picture fills the page with its aspect kept and sharp pixels; 'f' and a double click
  switch to full screen;
- a fatal error (a k19.dat that is no pack file) is told on the page and in the console;
- served without the isolation headers, the page says what the server must send.
In Firefox (under Xvfb, with a focused window and a sound device): cross-origin isolation, the
start on a click, frame pacing, the sound ring, Escape and 'r' (firefox_test.py).
Screenshots go to --out. Exit status 0 when every check passed, 1 otherwise.
"""
import argparse
import base64
import contextlib
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import devtools  # noqa: E402
except ImportError as missing:
    print(f"browser_test.py: {missing} (Debian's python3-websocket has it)", file=sys.stderr)
    sys.exit(1)
import png  # noqa: E402

WIDTH, HEIGHT = 640, 480  # the show's mode; the viewport is made this size, so 1:1
LOAD_TIMEOUT = 60
# Layout: mean difference of 16 x 16 block averages, per channel, out of 255. Palette: the share
# of pixels whose colour (3 bits a channel) both pictures have. Pictures of different parts of
# the show are far outside both (see --calibrate).
LAYOUT_LIMIT = 12.0
PALETTE_LIMIT = 0.80
PACING_SHARE = 0.95
STARTUP_LIMIT_MS = 250
END_TEXT = "The show has ended. Click, or press R, to watch it again."
# Show times of the frames compared pixel for pixel with varnelle-capture's.
EXACT_TIMES = (500, 6000, 12000, 20000, 24500, 30000)
# The noise actor's box (x0, y0, x1, y1; kNoiseBox of the show's script): its grey noise comes
# from rand(), which glibc and Emscripten's C library compute differently.
NOISE_BOX = (337, 113, 623, 366)
# The music's level (root mean square, full scale 1) is about 0.2 at 12 s and 0.27 at 2.5 s.
MUSIC_LEVEL = 0.05


class Checks:
    def __init__(self):
        self.failed = []

    def check(self, ok, what, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {what}{': ' + detail if detail else ''}", flush=True)
        if not ok:
            self.failed.append(what)
        return ok


def block_means(picture, size=16):
    means = []
    for by in range(0, picture.height, size):
        for bx in range(0, picture.width, size):
            total = [0, 0, 0]
            count = 0
            for y in range(by, min(by + size, picture.height)):
                first = y * picture.width
                row = picture.rgb[3 * (first + bx):3 * (first + min(bx + size, picture.width))]
                for c in range(3):
                    total[c] += sum(row[c::3])
                count += len(row) // 3
            means.append(tuple(t / count for t in total))
    return means


def layout_difference(a, b):
    ma, mb = block_means(a), block_means(b)
    return sum(abs(x - y) for pa, pb in zip(ma, mb) for x, y in zip(pa, pb)) / (3 * len(ma))


def palette_overlap(a, b):
    def histogram(picture):
        counts = {}
        rgb = picture.rgb
        for i in range(0, len(rgb), 3):
            key = (rgb[i] >> 5, rgb[i + 1] >> 5, rgb[i + 2] >> 5)
            counts[key] = counts.get(key, 0) + 1
        return counts

    ha, hb = histogram(a), histogram(b)
    return sum(min(n, hb.get(key, 0)) for key, n in ha.items()) / (a.width * a.height)


def region_difference(a, b, x0, y0, x1, y1):
    """Mean absolute channel difference over the rectangle."""
    total = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            total += sum(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y)))
    return total / (3 * (x1 - x0) * (y1 - y0))


class Show:
    """One page of the show in the browser, with the page's clock at hand."""

    def __init__(self, browser, address, out, checks, emulate_focus=True):
        self.page = browser.open(address)
        self.out = out
        self.checks = checks
        self.page.send("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                       deviceScaleFactor=1, mobile=False)
        # The page keeps the focus whatever else the browser does, unless a check wants it lost.
        if emulate_focus:
            self.page.send("Emulation.setFocusEmulationEnabled", enabled=True)

    def now(self):
        return self.page.evaluate("performance.now()")

    def show_time(self):
        """Milliseconds since the show's time 0 (its music began), on the page's clock."""
        return self.page.evaluate("performance.now() - varnelle.stats.showStartAt")

    def wait_show_time(self, ms):
        while True:
            left = ms - self.show_time()
            if left <= 0:
                return
            time.sleep(min(left / 1000, 0.05))

    def screenshot(self, name):
        """The canvas as it is on the screen now, and the show time it was taken at."""
        at = self.show_time()
        path = os.path.join(self.out, name)
        self.page.screenshot(path)
        return png.read(path), (at + self.show_time()) / 2

    def press(self, key, code, key_code, text=None):
        self.page.key(key, code, key_code, text=text)

    def start(self):
        page = self.page
        page.wait_for("window.varnelle && varnelle.state === 'ready'", LOAD_TIMEOUT)
        loaded_ms = page.evaluate("varnelle.stats.loadedAt")
        page.screenshot(os.path.join(self.out, "ready.png"))
        status = page.evaluate("document.getElementById('status').textContent")
        self.checks.check(status == "click to start", "the page offers to start", repr(status))
        page.click(WIDTH // 2, HEIGHT // 2)
        return loaded_ms, self.started(0)

    def started(self, before):
        """Waits for the show's time 0 after a click or a key, with `before` starts counted
        before it; returns how long after it the first picture and the time 0 came, in ms."""
        page = self.page
        page.wait_for(f"varnelle.stats.starts.length > {before} && "
                      "varnelle.stats.firstFrameAt !== null", 30)
        return tuple(page.evaluate("[varnelle.stats.firstFrameAt - varnelle.stats.clickedAt, "
                                   "varnelle.stats.starts[varnelle.stats.starts.length - 1]]"))


class Reference:
    """The null host's frames of the show, recorded by varnelle-capture on its virtual clock."""

    FRAME_BYTES = WIDTH * HEIGHT * 3
    # The page knows the show time exactly, but a screenshot shows a frame drawn a little
    # earlier (a busy machine makes it more): frames from BEFORE_MS before to AFTER_MS after.
    BEFORE_MS = 600
    AFTER_MS = 200

    def __init__(self, capture, data):
        self.capture = capture
        self.data = data

    def around(self, ms):
        """Every frame from BEFORE_MS before ms to AFTER_MS after it, with its show time."""
        start = max(0, round(ms) - self.BEFORE_MS)
        raw = subprocess.run([self.capture, "--from", str(start), "--to",
                              str(round(ms) + self.AFTER_MS), "--raw", "--data", self.data],
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        count = len(raw) // self.FRAME_BYTES
        size = self.FRAME_BYTES
        return [(start + 1000 * i / 60, png.Picture(WIDTH, HEIGHT, raw[i * size:(i + 1) * size]))
                for i in range(count)]

    def best(self, picture, ms):
        """The null host's frame near ms that looks most like picture, and its show time."""
        candidates = ((layout_difference(picture, frame), at, frame)
                      for at, frame in self.around(ms))
        return min(candidates, key=lambda entry: entry[0])


def compare(checks, reference, name, picture, at):
    layout, frame_at, frame = reference.best(picture, at)
    palette = palette_overlap(picture, frame)
    checks.check(layout <= LAYOUT_LIMIT and palette >= PALETTE_LIMIT,
                 f"the {name} at {at / 1000:.2f} s looks as on the null host",
                 f"layout difference {layout:.1f} (at most {LAYOUT_LIMIT}) from its frame at "
                 f"{frame_at / 1000:.2f} s, palette shared {palette:.2f} "
                 f"(at least {PALETTE_LIMIT})")
    return frame_at


def ring_level(page):
    """The root mean square of the sound in the ring: the last 186 ms the mixer wrote."""
    return page.evaluate("""(() => {
        const program = varnelle.program;
        const address = program._WebHostAudioRing();
        const capacity = new Int32Array(program.wasmMemory.buffer, address, 4)[2];
        const samples = new Float32Array(program.wasmMemory.buffer, address + 16, 2 * capacity);
        let sum = 0;
        for (const sample of samples) sum += sample * sample;
        return Math.sqrt(sum / samples.length);
    })()""")


def console_errors(page):
    return [text for level, text in page.console if level == "error"] + page.exceptions


@contextlib.contextmanager
def serving(web, folder, out):
    """The folder served on 127.0.0.1 by web/serve.py; yields its address."""
    ready_file = os.path.join(out, "address")
    if os.path.exists(ready_file):
        os.remove(ready_file)
    server = subprocess.Popen([sys.executable, os.path.join(web, "serve.py"), "--ready-file",
                               ready_file, folder], stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(ready_file) or not open(ready_file).read():
            if time.monotonic() > deadline or server.poll() is not None:
                raise devtools.DevToolsError("the server did not start")
            time.sleep(0.05)
        yield open(ready_file).read()
    finally:
        server.terminate()
        server.wait()


def broken_site(site, out):
    """A copy of the site whose k19.dat is not a pack file any more."""
    copy = os.path.join(out, "broken-site")
    shutil.rmtree(copy, ignore_errors=True)
    # Without the compressed copies, which still hold the good data.
    shutil.copytree(site, copy, ignore=shutil.ignore_patterns("*.gz", "*.br"))
    loader = open(os.path.join(copy, "varnelle.js")).read()
    found = re.search(r'"filename":\s*"/k19.dat",\s*"start":\s*(\d+)', loader)
    if not found:
        raise ValueError("varnelle.js does not say where k19.dat lies in varnelle.data")
    start = int(found.group(1))
    with open(os.path.join(copy, "varnelle.data"), "r+b") as data:
        data.seek(start)
        data.write(b"XXXX")
    return copy


def run_chromium(args, checks):
    chromium = devtools.find_chromium()
    if not chromium:
        checks.check(False, "Chromium is there", "no Chromium found (set CHROMIUM to its path)")
        return
    out = args.out or tempfile.mkdtemp(prefix="varnelle-web-test-")
    os.makedirs(out, exist_ok=True)
    print(f"Chromium: screenshots go to {out}")
    with devtools.Browser(chromium, width=WIDTH, height=HEIGHT) as browser:
        with serving(args.web, args.site, out) as address:
            run_show(browser, address, args, out, checks)
            run_exact_frames(browser, address, args, out, checks)
            run_focus_and_ends(browser, address, out, checks)
        with serving(args.web, broken_site(args.site, out), out) as address:
            run_fatal(browser, address, out, checks)
        run_not_isolated(browser, args.site, out, checks)


def run_show(browser, address, args, out, checks):
    show = Show(browser, address, out, checks)
    page = show.page
    loaded_ms, (startup_ms, begun_ms) = show.start()
    starts = [begun_ms]
    print(f"     page ready to start {loaded_ms:.0f} ms after navigation; "
          f"first picture {startup_ms:.0f} ms, show time 0 {begun_ms:.0f} ms after the click")
    checks.check(not console_errors(page), "the page loads without a console error",
                 "; ".join(console_errors(page)))

    pictures = {}
    show.wait_show_time(1000)
    pictures["start"] = show.screenshot("show-01s.png")
    show.wait_show_time(11500)
    pacing_from = page.evaluate("[varnelle.stats.ticks, varnelle.stats.frames, performance.now()]")
    show.wait_show_time(12000)
    pictures["first page"] = show.screenshot("show-12s.png")
    audio_from = (page.evaluate("varnelle.ringFramesRead()"), show.now())
    music_level = ring_level(page)
    show.wait_show_time(20000)
    pictures["cube page"] = show.screenshot("show-20s.png")
    show.wait_show_time(21500)
    pacing_to = page.evaluate("[varnelle.stats.ticks, varnelle.stats.frames, performance.now()]")
    audio_to = (page.evaluate("varnelle.ringFramesRead()"), show.now())

    # Frame pacing: every animation frame of the page may show one frame of the show.
    ticks = pacing_to[0] - pacing_from[0]
    frames = pacing_to[1] - pacing_from[1]
    seconds = (pacing_to[2] - pacing_from[2]) / 1000
    checks.check(frames >= PACING_SHARE * ticks and ticks >= 0.9 * 60 * seconds,
                 "frame pacing over 10 s of the show",
                 f"{frames} frames shown of {ticks} the refresh allowed in {seconds:.2f} s "
                 f"({100 * frames / max(ticks, 1):.1f} %, refresh {ticks / seconds:.1f} Hz)")

    state = page.evaluate("varnelle.audioState()")
    played = (audio_to[0] - audio_from[0]) / ((audio_to[1] - audio_from[1]) / 1000)
    sample_rate = page.evaluate("varnelle.audioRate()")
    checks.check(state == "running" and abs(played - sample_rate) < 0.1 * sample_rate,
                 "the sound output runs and consumes the ring",
                 f"audio context {state}, {played:.0f} frames/s consumed at {sample_rate} Hz")
    checks.check(music_level > MUSIC_LEVEL, "the music is in the ring at 12 s",
                 f"level {music_level:.3f} (more than {MUSIC_LEVEL})")

    reference = Reference(args.capture, args.data)
    lags = [at - compare(checks, reference, name, picture, at)
            for name, (picture, at) in pictures.items()]
    # The page's first picture comes before the show's time 0 (the mode switch, then the music
    # is decoded); the comparison tells by how much.
    print(f"     the pictures lag the null host's by about {sum(lags) / len(lags):.0f} ms of show "
          f"time")
    # The comparison tells the parts apart: the start is not the first page, nor that the cubes.
    start, first, cubes = (pictures[n][0] for n in ("start", "first page", "cube page"))
    apart = min(layout_difference(start, first), layout_difference(first, cubes))
    checks.check(apart > 2 * LAYOUT_LIMIT, "different parts of the show compare as different",
                 f"layout difference {apart:.1f} between them")

    # 'm': the profiler bars along the bottom; 'm' again: gone. The last picture of the show
    # stands still from 26 s on.
    strip = (10, HEIGHT - 21, WIDTH - 10, HEIGHT - 10)
    rest = (0, 0, WIDTH, HEIGHT - 30)
    show.wait_show_time(26000)
    before, _ = show.screenshot("bars-before.png")

    # The show takes one key a frame, and a loaded machine draws few frames a second: each
    # picture is waited for (a few seconds at most), not assumed after a fixed pause.
    def after_key(name, wanted):
        show.press("m", "KeyM", 77, text="m")
        deadline = time.monotonic() + 5
        while True:
            time.sleep(0.25)
            picture, _ = show.screenshot(name)
            change = region_difference(picture, before, *strip)
            if wanted(change) or time.monotonic() > deadline:
                return picture, change
    with_bars, shown = after_key("bars-on.png", lambda change: change > 10)
    without_bars, gone = after_key("bars-off.png", lambda change: change < 1)
    kept = region_difference(with_bars, before, *rest)
    checks.check(shown > 10 and gone < 1 and kept < 1, "'m' shows the profiler bars and hides them",
                 f"the bar strip changed by {shown:.1f} and came back to within {gone:.1f}; "
                 f"the picture above it changed by {kept:.1f}")

    # The picture fills the page as far as its aspect allows, each pixel a sharp square: on a
    # page of 1400 x 960 it is 1280 x 960, two by two page pixels a pixel, between black bars.
    page.send("Emulation.setDeviceMetricsOverride", width=1400, height=960, deviceScaleFactor=1,
              mobile=False)
    time.sleep(0.3)
    large, _ = show.screenshot("scaled.png")
    page.send("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
              deviceScaleFactor=1, mobile=False)
    bars_black = all(large.pixel(x, y) == (0, 0, 0) for y in range(0, 960, 7)
                     for x in list(range(0, 60)) + list(range(1340, 1400)))
    sharp = max(region_difference(large.crop(60 + dx, dy, WIDTH, HEIGHT, step=2), before,
                                  0, 0, WIDTH, HEIGHT) for dx in (0, 1) for dy in (0, 1))
    checks.check(bars_black and sharp < 0.5, "the picture is scaled with its aspect, pixels sharp",
                 f"{'black' if bars_black else 'not black'} bars beside it, each of the four "
                 f"page pixels of a picture pixel within {sharp:.2f} of it")

    # 'f' switches to full screen and back; so does a double click.
    def full_screen():
        return page.evaluate("document.fullscreenElement !== null")
    show.press("f", "KeyF", 70, text="f")
    time.sleep(0.3)
    entered = full_screen()
    show.press("f", "KeyF", 70, text="f")
    time.sleep(0.3)
    left = not full_screen()
    page.send("Input.dispatchMouseEvent", type="mousePressed", x=100, y=100, button="left",
              clickCount=1)
    page.send("Input.dispatchMouseEvent", type="mouseReleased", x=100, y=100, button="left",
              clickCount=1)
    page.send("Input.dispatchMouseEvent", type="mousePressed", x=100, y=100, button="left",
              clickCount=2)
    page.send("Input.dispatchMouseEvent", type="mouseReleased", x=100, y=100, button="left",
              clickCount=2)
    time.sleep(0.3)
    double = full_screen()
    if double:
        page.evaluate("document.exitFullscreen()")
    checks.check(entered and left and double, "'f' and a double click switch to full screen",
                 f"'f': {entered}, 'f' again left it: {left}, double click: {double}")

    # 'r', once the music has ended (33.4 s): the show starts again from its grey beginning,
    # and so does the music.
    show.wait_show_time(34500)
    ended_level = ring_level(page)
    pressed = show.now()
    show.press("r", "KeyR", 82, text="r")
    while show.now() - pressed < 1000:
        time.sleep(0.02)
    restarted, _ = show.screenshot("restart-01s.png")
    compare(checks, reference, "picture 1 s after 'r'", restarted, 1000)
    checks.check(layout_difference(restarted, cubes) > 2 * LAYOUT_LIMIT,
                 "'r' leaves the cube page", "")
    while show.now() - pressed < 2500:
        time.sleep(0.02)
    restarted_level = ring_level(page)
    checks.check(ended_level < 0.001 and restarted_level > MUSIC_LEVEL, "'r' restarts the music",
                 f"level {ended_level:.3f} after the music's end, {restarted_level:.3f} "
                 f"2.5 s after 'r'")

    # Escape: the show ends, and the page says so.
    show.press("Escape", "Escape", 27)
    try:
        page.wait_for("varnelle.state === 'ended'", 10)
    except devtools.DevToolsError:
        pass
    status = page.evaluate("document.getElementById('status').textContent")
    page.screenshot(os.path.join(out, "ended.png"))
    checks.check(page.evaluate("varnelle.state") == "ended" and status == END_TEXT,
                 "Escape ends the show and the page says so and offers to watch again",
                 repr(status))
    checks.check(not console_errors(page), "no console error during the show",
                 "; ".join(console_errors(page)))

    # Watch again, by a click and by 'r', from the show's beginning with its music; each start
    # counts for the start-up time.
    for again in ("click", "r", "click", "r"):
        page.wait_for("varnelle.state === 'ended'", 10)
        # As at the first start: the page has made the next showing ready (and a viewer reads
        # the end's text meanwhile); a click before that waits for it.
        page.wait_for("varnelle.nextReady", 30)
        before = page.evaluate("varnelle.stats.starts.length")
        if again == "click":
            page.click(WIDTH // 2, HEIGHT // 2)
        else:
            show.press("r", "KeyR", 82, text="r")
        try:
            first_ms, begun_ms = show.started(before)
        except devtools.DevToolsError as error:
            checks.check(False, f"a {again} on the end watches the show again", str(error))
            return
        starts.append(begun_ms)
        if len(starts) <= 3:
            show.wait_show_time(1000)
            again_picture, at = show.screenshot(f"again-{len(starts)}.png")
            compare(checks, reference, f"picture 1 s after a {again} on the end", again_picture,
                    at)
            show.wait_show_time(2500)
            level = ring_level(page)
            checks.check(level > MUSIC_LEVEL and page.evaluate("varnelle.audioState()") ==
                         "running", f"the music plays again after a {again} on the end",
                         f"level {level:.3f} at 2.5 s")
        show.press("Escape", "Escape", 27)
    page.wait_for("varnelle.state === 'ended'", 10)
    middle = sorted(starts)[len(starts) // 2]
    checks.check(middle <= STARTUP_LIMIT_MS, "the show starts soon after the click",
                 f"its time 0 came {middle:.0f} ms after the click (median of "
                 f"{', '.join(f'{ms:.0f}' for ms in starts)}; at most {STARTUP_LIMIT_MS})")
    checks.check(not console_errors(page), "no console error over five showings",
                 "; ".join(console_errors(page)))


def differing(a, b, outside=None):
    """Pixels of two pictures that differ, leaving out the box (x0, y0, x1, y1) if given."""
    count = 0
    for y in range(a.height):
        row_a = a.rgb[3 * y * a.width:3 * (y + 1) * a.width]
        row_b = b.rgb[3 * y * b.width:3 * (y + 1) * b.width]
        if row_a == row_b:
            continue
        for x in range(a.width):
            if outside and outside[0] <= x < outside[2] and outside[1] <= y < outside[3]:
                continue
            if row_a[3 * x:3 * x + 3] != row_b[3 * x:3 * x + 3]:
                count += 1
    return count


def run_exact_frames(browser, address, args, out, checks):
    """On the frame clock the page's frames are the recording's, pixel for pixel."""
    show = Show(browser, address + "?fps=60", out, checks)
    page = show.page
    page.wait_for("window.varnelle && varnelle.state === 'ready'", LOAD_TIMEOUT)
    page.evaluate(f"varnelle.keepFrames({list(EXACT_TIMES)})")
    page.click(WIDTH // 2, HEIGHT // 2)
    page.wait_for(f"varnelle.frame({EXACT_TIMES[-1]}) !== null", EXACT_TIMES[-1] / 1000 + 60)
    raw = subprocess.run([args.capture, "--at", ",".join(map(str, EXACT_TIMES)), "--raw",
                          "--data", args.data], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
    size = WIDTH * HEIGHT * 3
    for i, ms in enumerate(EXACT_TIMES):
        frame = page.evaluate(f"varnelle.frame({ms})")
        picture = png.Picture(frame["width"], frame["height"], base64.b64decode(frame["rgb"]))
        native = png.Picture(WIDTH, HEIGHT, raw[i * size:(i + 1) * size])
        outside = NOISE_BOX if ms == 20000 else None
        apart = differing(picture, native, outside)
        # The recording's frame is the first at or after the time, on a grid of 1/60 s.
        due = math.ceil(ms * 60 / 1000) * 1000 / 60
        checks.check(apart == 0 and abs(frame["at"] - due) < 0.01,
                     f"the frame at {ms / 1000:g} s is the recording's, pixel for pixel"
                     f"{' (outside the noise box)' if outside else ''}",
                     f"{apart} pixels differ; the page's frame at {frame['at']:.1f} ms")
    show.press("Escape", "Escape", 27)
    page.wait_for("varnelle.state === 'ended'", 10)
    checks.check(not console_errors(page), "no console error on the frame clock",
                 "; ".join(console_errors(page)))


def leave_and_return(browser, show, seconds):
    """Another page comes to the front for a while: this one loses the focus and is hidden.
    Returns whether the show's page saw both, and how many pictures it put on the canvas once
    it was back."""
    page = show.page
    page.evaluate("window.seen = []; addEventListener('blur', () => seen.push('blur')); "
                  "document.addEventListener('visibilitychange', "
                  "() => seen.push(document.visibilityState)); true")
    other = browser.open("about:blank")
    other.send("Page.bringToFront")
    time.sleep(seconds)
    page.send("Page.bringToFront")
    seen = page.evaluate("seen")
    frames = page.evaluate("varnelle.stats.frames")
    time.sleep(0.5)
    other.close()
    return "blur" in seen and "hidden" in seen, page.evaluate("varnelle.stats.frames") - frames


def run_focus_and_ends(browser, address, out, checks):
    """After the page has lost the focus and got it back, the mouse and the keyboard work."""
    for end in ("mouse", "space"):
        show = Show(browser, address, out, checks, emulate_focus=False)
        page = show.page
        show.start()
        show.wait_show_time(500)
        left, frames = leave_and_return(browser, show, 1.5)
        checks.check(left and frames > 10, "the show goes on after the page lost its focus",
                     f"blur and hidden seen: {left}, {frames} pictures in 0.5 s once back")
        if end == "mouse":
            x, y = WIDTH // 2, HEIGHT // 2
            page.mouse("mouseMoved", x + 5, y + 5)
            page.mouse("mousePressed", x, y, button="left", buttons=1)
            page.mouse("mousePressed", x, y, button="right", buttons=3)
        else:
            show.press(" ", "Space", 32, text=" ")
        try:
            page.wait_for("varnelle.state === 'ended'", 10)
        except devtools.DevToolsError:
            pass
        if end == "mouse":
            page.mouse("mouseReleased", x, y, button="right", buttons=1)
            page.mouse("mouseReleased", x, y, button="left", buttons=0)
        what = "both main mouse buttons end" if end == "mouse" else "space ends"
        checks.check(page.evaluate("varnelle.state") == "ended", f"{what} the show")
        checks.check(not console_errors(page), f"no console error on the page that {what} it",
                     "; ".join(console_errors(page)))


def run_fatal(browser, address, out, checks):
    show = Show(browser, address, out, checks)
    page = show.page
    # The program makes ready before the click, so the error may come before it.
    page.wait_for("window.varnelle && ['ready', 'ended'].includes(varnelle.state)", LOAD_TIMEOUT)
    if page.evaluate("varnelle.state") == "ready":
        page.click(WIDTH // 2, HEIGHT // 2)
    try:
        page.wait_for("varnelle.state === 'ended'", 20)
    except devtools.DevToolsError:
        pass
    page.screenshot(os.path.join(out, "fatal.png"))
    shown = page.evaluate("document.getElementById('message').hidden === false && "
                          "[document.getElementById('message-caption').textContent, "
                          "document.getElementById('message-text').textContent]")
    logged = [text for level, text in page.console if level == "error"]
    checks.check(shown == ["Varnelle", "Fatal:Illegal Packfile"] and
                 logged == ["Varnelle: Fatal:Illegal Packfile"] and
                 page.evaluate("varnelle.state") == "ended",
                 "a fatal error is told on the page and in the console, and the show ends",
                 f"page {shown!r}, console {logged!r}")
    checks.check(not page.exceptions, "no exception on the fatal path", "; ".join(page.exceptions))


def run_not_isolated(browser, site, out, checks):
    """Served by a plain server, without the isolation headers, the page says what it needs."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind",
                               "127.0.0.1", "--directory", site], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise devtools.DevToolsError("the plain server did not start")
                time.sleep(0.05)
        page = Show(browser, f"http://127.0.0.1:{port}/", out, checks).page
        page.wait_for("document.getElementById('message').hidden === false", 10)
        text = page.evaluate("document.getElementById('message-text').textContent")
        checks.check("Cross-Origin-Embedder-Policy: require-corp" in text,
                     "without cross-origin isolation the page says what the server must send",
                     repr(text))
    finally:
        server.terminate()
        server.wait()


class OneLineParser(argparse.ArgumentParser):
    """A wrong option is one line on standard error, and status 2."""

    def error(self, message):
        print(f"{self.prog}: {message}", file=sys.stderr)
        sys.exit(2)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = OneLineParser(description="The show in Chromium and Firefox, checked.")
    parser.add_argument("--site", required=True, help="the web build's folder (build-web/run)")
    parser.add_argument("--capture", required=True, help="varnelle-capture of a native build")
    parser.add_argument("--data", required=True, help="the folder with k19.dat and kv.mp3")
    parser.add_argument("--out", help="folder for the screenshots (default: a new temporary one)")
    parser.add_argument("--browser", action="append", choices=("chromium", "firefox"),
                        help="a browser to test in (again for more; default: chromium)")
    parser.add_argument("--web", default=os.path.join(here, "..", "..", "web"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    checks = Checks()
    for name in args.browser or ["chromium"]:
        try:
            if name == "chromium":
                run_chromium(args, checks)
            else:
                import firefox_test  # noqa: E402 (only where Firefox is tested)
                firefox_test.run(args, checks, sys.modules[__name__])
        except (devtools.DevToolsError, subprocess.CalledProcessError, OSError, ValueError,
                RuntimeError) as error:
            checks.check(False, f"the browser test ran to its end in {name}", str(error))
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed: " + "; ".join(checks.failed))
        return 1
    print("All browser checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
