"""A small client for WebDriver BiDi, the remote protocol of Firefox: starts Firefox with its own
empty profile on a display of its own (Xvfb: a real window, so that the page has the focus, as
a headless one would not) on a page, and sends that page commands over one WebSocket, keeping
the console messages and the exceptions it reports. Firefox is started on the page itself: a
page navigated to later leaves the focus in the address bar.

    with Firefox(firefox_path, "http://127.0.0.1:8000/") as browser:
        browser.page.evaluate("document.title")

The page offers what the browser test uses of devtools.Page: evaluate, wait_for, click, key,
screenshot, console and exceptions.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import websocket

from devtools import listening_address

# Quiet: nothing that reaches for the network, no first-run pages.
PREFERENCES = {
    "app.normandy.enabled": False,
    "app.update.disabledForTesting": True,
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.tabs.warnOnClose": False,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "extensions.update.enabled": False,
    "media.autoplay.default": 0,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "remote.active-protocols": 1,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
}

# WebDriver's key values for the keys the tests press.
KEYS = {"Escape": "\ue00c", " ": " "}


class BidiError(RuntimeError):
    pass


def find_firefox():
    """The Firefox to drive: $FIREFOX, else firefox-esr or firefox on PATH."""
    configured = os.environ.get("FIREFOX")
    if configured:
        return configured if shutil.which(configured) else None
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    return None


def to_python(value):
    """A BiDi remote value as plain Python: numbers, strings, booleans, None, lists, dicts."""
    kind = value.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind == "number":
        number = value["value"]
        if isinstance(number, str):  # "NaN", "Infinity", "-0"
            return float(number.replace("Infinity", "inf"))
        return number
    if kind in ("string", "boolean", "bigint"):
        return value["value"]
    if kind in ("array", "set"):
        return [to_python(item) for item in value.get("value", [])]
    if kind in ("object", "map"):
        return {(key if isinstance(key, str) else to_python(key)): to_python(item)
                for key, item in value.get("value", [])}
    return value.get("value")


class Page:
    """The top-level browsing context of one Firefox, over its session's WebSocket."""

    def __init__(self, socket_url):
        self._socket = websocket.create_connection(socket_url, timeout=60, suppress_origin=True)
        self._next_id = 0
        self._answers = {}
        self._lock = threading.Condition()
        self._closed = False
        self.console = []  # (level, text)
        self.exceptions = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.send("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        self.send("session.subscribe", events=["log.entryAdded"])
        self.context = self.send("browsingContext.getTree")["contexts"][0]["context"]

    def _read(self):
        while True:
            try:
                message = json.loads(self._socket.recv())
            except Exception:
                with self._lock:
                    self._closed = True
                    self._lock.notify_all()
                return
            with self._lock:
                if message.get("type") in ("success", "error") and "id" in message:
                    self._answers[message["id"]] = message
                elif message.get("method") == "log.entryAdded":
                    entry = message["params"]
                    text = entry.get("text") or ""
                    if entry.get("type") == "javascript" and entry.get("level") == "error":
                        self.exceptions.append(text)
                    else:
                        self.console.append((entry.get("level"), text))
                self._lock.notify_all()

    def send(self, method, timeout=60, **params):
        with self._lock:
            self._next_id += 1
            number = self._next_id
        self._socket.send(json.dumps({"id": number, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while number not in self._answers:
                if self._closed:
                    raise BidiError(f"{method}: the browser closed the connection")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BidiError(f"{method}: no answer within {timeout} s")
                self._lock.wait(left)
            answer = self._answers.pop(number)
        if answer["type"] == "error":
            raise BidiError(f"{method}: {answer.get('error')}: {answer.get('message')}")
        return answer.get("result", {})

    def navigate(self, url):
        self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def set_viewport(self, width, height):
        self.send("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height})

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression; promises are waited for."""
        result = self.send("script.evaluate", timeout=timeout, expression=expression,
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="none")
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise BidiError(f"{expression}: {details.get('text')}")
        return to_python(result["result"])

    def wait_for(self, expression, timeout, poll=0.05):
        start = time.monotonic()
        while True:
            if self.evaluate(expression):
                return time.monotonic() - start
            if time.monotonic() - start > timeout:
                raise BidiError(f"not true within {timeout} s: {expression}")
            time.sleep(poll)

    def screenshot(self, path):
        data = self.send("browsingContext.captureScreenshot", context=self.context)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def _actions(self, *sources):
        self.send("input.performActions", context=self.context, actions=list(sources))

    def click(self, x, y, button="left"):
        number = {"left": 0, "middle": 1, "right": 2}[button]
        self._actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": x, "y": y},
                                   {"type": "pointerDown", "button": number},
                                   {"type": "pointerUp", "button": number}]})

    def key(self, key, code, key_code, down=True, up=True, text=None):
        """A key press: keydown, then keyup (key as KeyboardEvent.key names it)."""
        value = KEYS.get(key, key)
        steps = ([{"type": "keyDown", "value": value}] if down else []) + \
                ([{"type": "keyUp", "value": value}] if up else [])
        self._actions({"type": "key", "id": "keyboard", "actions": steps})

    def close(self):
        try:
            self._socket.close()
        except Exception:
            pass


class Firefox:
    """Firefox with its own empty profile on its own Xvfb display, ended when the block ends."""

    def __init__(self, executable, url="about:blank", width=1280, height=1024):
        self._processes = []
        self._profile = tempfile.mkdtemp(prefix="varnelle-firefox-")
        self.page = None
        try:
            display = self._start_display(width, height)
            with open(os.path.join(self._profile, "user.js"), "w") as prefs:
                for name, value in PREFERENCES.items():
                    prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
            home = os.path.join(self._profile, "home")
            os.makedirs(home)
            environment = dict(os.environ, DISPLAY=display, HOME=home, MOZ_CRASHREPORTER_DISABLE="1",
                               PULSE_SERVER=self._start_sound(home))
            environment.pop("WAYLAND_DISPLAY", None)
            self._firefox = subprocess.Popen(
                [executable, "--no-remote", "--new-instance", "--profile", self._profile,
                 "--remote-debugging-port=0", f"--width={width}", f"--height={height}",
                 url], env=environment, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, text=True)
            self._processes.append(self._firefox)
            endpoint = self._wait_for_endpoint()
            self.page = Page(endpoint + "/session")
        except Exception:
            self.close()
            raise

    def _start_display(self, width, height):
        """An Xvfb of our own on a free display number, which it tells through a pipe."""
        if not shutil.which("Xvfb"):
            raise BidiError("Xvfb is not installed")
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                   f"{width}x{height}x24", "-nolisten", "tcp"],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self._processes.append(server)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                piece = pipe.read(1)
                if not piece:
                    break
                number += piece
        if not number.strip().isdigit():
            raise BidiError("Xvfb did not start")
        return ":" + number.decode().strip()

    def _start_sound(self, home):
        """A sound server of our own whose only output is a null sink: it plays in real time,
        into nothing (ALSA's null device has no clock, and swallows a whole song at once)."""
        if not shutil.which("pulseaudio"):
            raise BidiError("pulseaudio is not installed")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        socket_path = os.path.join(runtime, "sound")
        server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disable-shm=yes", "--load=module-null-sink sink_name=null",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket_path}"],
            env=dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(server)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if time.monotonic() > deadline or server.poll() is not None:
                raise BidiError("the sound server did not start")
            time.sleep(0.05)
        return "unix:" + socket_path

    def _wait_for_endpoint(self):
        try:
            return listening_address(self._firefox, "WebDriver BiDi", 60)
        except RuntimeError as error:
            raise BidiError("Firefox did not start: " + str(error)) from None

    def close(self):
        if self.page:
            self.page.close()
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
