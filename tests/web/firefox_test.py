"""The show in Firefox (Debian's firefox-esr) through WebDriver BiDi, in a window of its own on
Xvfb so that the page has the focus and its sound goes to a null sink: the page is isolated
from other origins, starts on a click, presents at least 95 % of the refreshes over 10 s, feeds
its sound ring with the music, ends on Escape and watches again on 'r'. Run by browser_test.py
--browser firefox; a Firefox that cannot be started fails, it is never passed over."""
import os
import tempfile
import time

import bidi

WIDTH, HEIGHT = 640, 480


def run(args, checks, common):
    firefox = bidi.find_firefox()
    if not firefox:
        checks.check(False, "Firefox is there", "no firefox-esr found (set FIREFOX to its path)")
        return
    out = os.path.join(args.out or tempfile.mkdtemp(prefix="varnelle-web-test-"), "firefox")
    os.makedirs(out, exist_ok=True)
    print(f"Firefox: screenshots go to {out}")
    with common.serving(args.web, args.site, out) as address:
        with bidi.Firefox(firefox, address) as browser:
            browser.page.set_viewport(WIDTH, HEIGHT)
            run_show(browser.page, args, out, checks, common)


def run_show(page, args, out, checks, common):
    page.wait_for("window.varnelle && varnelle.state === 'ready'", common.LOAD_TIMEOUT)
    isolated = page.evaluate("window.crossOriginIsolated")
    checks.check(isolated is True, "Firefox: the page is cross-origin isolated", repr(isolated))
    page.click(WIDTH // 2, HEIGHT // 2)
    try:
        page.wait_for("varnelle.stats.starts.length > 0 && varnelle.stats.firstFrameAt !== null",
                      30)
        begun = page.evaluate("varnelle.stats.starts[0]")
        checks.check(True, "Firefox: a click starts the show",
                     f"its time 0 came {begun:.0f} ms after the click")
    except bidi.BidiError as error:
        checks.check(False, "Firefox: a click starts the show", str(error))
        return

    def show_time():
        return page.evaluate("performance.now() - varnelle.stats.showStartAt")

    def wait_show_time(ms):
        while True:
            left = ms - show_time()
            if left <= 0:
                return
            time.sleep(min(left / 1000, 0.05))

    wait_show_time(1500)
    pacing_from = page.evaluate("[varnelle.stats.ticks, varnelle.stats.frames, performance.now(), "
                                "varnelle.ringFramesRead()]")
    wait_show_time(11500)
    pacing_to = page.evaluate("[varnelle.stats.ticks, varnelle.stats.frames, performance.now(), "
                              "varnelle.ringFramesRead()]")
    level = common.ring_level(page)
    ticks = pacing_to[0] - pacing_from[0]
    frames = pacing_to[1] - pacing_from[1]
    seconds = (pacing_to[2] - pacing_from[2]) / 1000
    checks.check(frames >= common.PACING_SHARE * ticks and ticks >= 0.9 * 60 * seconds,
                 "Firefox: frame pacing over 10 s of the show",
                 f"{frames} frames shown of {ticks} the refresh allowed in {seconds:.2f} s "
                 f"({100 * frames / max(ticks, 1):.1f} %, refresh {ticks / seconds:.1f} Hz)")
    state = page.evaluate("varnelle.audioState()")
    rate = page.evaluate("varnelle.audioRate()")
    played = ((pacing_to[3] - pacing_from[3]) & 0xFFFFFFFF) / seconds
    checks.check(state == "running" and abs(played - rate) < 0.1 * rate and
                 level > common.MUSIC_LEVEL, "Firefox: the sound output plays the ring's music",
                 f"audio context {state}, {played:.0f} frames/s consumed at {rate} Hz, level "
                 f"{level:.3f} at 11.5 s")

    reference = common.Reference(args.capture, args.data)
    path = os.path.join(out, "show-12s.png")
    at = show_time()
    page.screenshot(path)
    at = (at + show_time()) / 2
    common.compare(checks, reference, "first page (Firefox)", common.png.read(path), at)

    page.key("Escape", "Escape", 27)
    try:
        page.wait_for("varnelle.state === 'ended'", 10)
    except bidi.BidiError:
        pass
    status = page.evaluate("document.getElementById('status').textContent")
    checks.check(page.evaluate("varnelle.state") == "ended" and status == common.END_TEXT,
                 "Firefox: Escape ends the show and the page offers to watch again", repr(status))

    page.wait_for("varnelle.nextReady", 30)
    page.key("r", "KeyR", 82)
    try:
        page.wait_for("varnelle.stats.starts.length > 1 && varnelle.stats.firstFrameAt !== null",
                      30)
        # The first page, which stands still (the fade of the first two seconds is too quick
        # for a screenshot that takes as long as Firefox's).
        wait_show_time(2500)
        level = common.ring_level(page)
        path = os.path.join(out, "again-2.5s.png")
        at = show_time()
        page.screenshot(path)
        at = (at + show_time()) / 2
        common.compare(checks, reference, "picture 2.5 s after 'r' on the end (Firefox)",
                       common.png.read(path), at)
        checks.check(level > common.MUSIC_LEVEL, "Firefox: 'r' on the end plays the music again",
                     f"level {level:.3f} at 2.5 s")
    except bidi.BidiError as error:
        checks.check(False, "Firefox: 'r' on the end watches the show again", str(error))
    page.key("Escape", "Escape", 27)
    page.wait_for("varnelle.state === 'ended'", 10)
    errors = [text for level, text in page.console if level == "error"] + page.exceptions
    checks.check(not errors, "Firefox: no console error", "; ".join(errors))
