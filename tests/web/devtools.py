"""A small client for Chromium's DevTools protocol: starts a headless Chromium, opens one page
and sends it commands over the page's WebSocket, keeping the console messages and the exceptions
the page reports.

    with Browser(chromium_path) as browser:
        page = browser.open("http://127.0.0.1:8000/")
        page.evaluate("document.title")
"""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

# Without these, Chromium keeps trying to reach Google's services through a closed network.
QUIET_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    # A page in the background still gets its frames and its sound.
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
]



def listening_address(process, server, seconds):
    """The ws:// address a browser prints on its standard error once its remote server (named
    as it names it) listens; the rest of that output is then read on, or a full pipe would stop
    the browser. Raises RuntimeError with its last lines when it ends or is silent too long."""
    deadline = time.monotonic() + seconds
    lines = []
    while time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line:
            if process.poll() is not None:
                break
            continue
        lines.append(line.rstrip())
        found = re.search(server + r" listening on (ws://\S+)", line)
        if found:
            threading.Thread(target=process.stderr.read, daemon=True).start()
            return found.group(1)
    raise RuntimeError(" | ".join(lines[-5:]))

class DevToolsError(Exception):
    pass


def find_chromium():
    """The Chromium to drive: $CHROMIUM, else the first of the usual names on PATH."""
    configured = os.environ.get("CHROMIUM")
    if configured:
        return configured if shutil.which(configured) else None
    for name in ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Page:
    """One page target: commands go out with an id, answers and events come back on a reader
    thread."""

    def __init__(self, socket_url):
        self._socket = websocket.create_connection(socket_url, timeout=60, suppress_origin=True)
        self._next_id = 0
        self._answers = {}
        self._waiting = set()  # ids of the commands whose answers are waited for
        self._lock = threading.Condition()
        self.console = []  # (level, text)
        self.exceptions = []  # text of every uncaught exception
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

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
                if "id" in message:
                    if message["id"] in self._waiting:
                        self._answers[message["id"]] = message
                else:
                    self._event(message)
                self._lock.notify_all()

    def _post(self, method, session=None, **params):
        """Sends a command whose answer nobody waits for (from the reader thread)."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._socket.send(json.dumps(message))

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Target.attachedToTarget":
            # A worker of the page: its console and its exceptions count as the page's.
            session = params["sessionId"]
            self._post("Runtime.enable", session)
            self._post("Runtime.runIfWaitingForDebugger", session)
            self._post("Target.setAutoAttach", session, autoAttach=True,
                       waitForDebuggerOnStart=False, flatten=True)
        elif method == "Runtime.consoleAPICalled":
            text = " ".join(str(arg.get("value", arg.get("description", "")))
                            for arg in params["args"])
            self.console.append((params["type"], text))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            exception = details.get("exception", {})
            self.exceptions.append(exception.get("description", details.get("text", "")))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"], entry["text"]))

    def send(self, method, timeout=60, **params):
        with self._lock:
            self._next_id += 1
            number = self._next_id
            self._waiting.add(number)
        self._socket.send(json.dumps({"id": number, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while number not in self._answers:
                if self._closed:
                    raise DevToolsError(f"{method}: the browser closed the connection")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise DevToolsError(f"{method}: no answer within {timeout} s")
                self._lock.wait(left)
            answer = self._answers.pop(number)
            self._waiting.discard(number)
        if "error" in answer:
            raise DevToolsError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression; promises are waited for."""
        result = self.send("Runtime.evaluate", timeout=timeout, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            what = details.get("exception", {}).get("description", details.get("text"))
            raise DevToolsError(f"{expression}: {what}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout, poll=0.05):
        """Waits until the expression is true; returns how long that took, in seconds."""
        start = time.monotonic()
        while True:
            if self.evaluate(expression):
                return time.monotonic() - start
            if time.monotonic() - start > timeout:
                raise DevToolsError(f"not true within {timeout} s: {expression}")
            time.sleep(poll)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, clickCount=1)

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=buttons)

    def key(self, key, code, key_code, down=True, up=True, text=None):
        """A key press as the keyboard makes it: keydown (with its text), then keyup."""
        common = {"key": key, "code": code, "windowsVirtualKeyCode": key_code}
        if down:
            params = dict(common, type="keyDown")
            if text:
                params["text"] = text
            self.send("Input.dispatchKeyEvent", **params)
        if up:
            self.send("Input.dispatchKeyEvent", type="keyUp", **common)

    def close(self):
        try:
            self._socket.close()
        except Exception:
            pass


class Browser:
    """A headless Chromium with its own empty profile, ended when the block ends."""

    def __init__(self, executable, width=1280, height=960, extra_flags=()):
        self._profile = tempfile.mkdtemp(prefix="varnelle-chromium-")
        flags = QUIET_FLAGS + [
            f"--user-data-dir={self._profile}",
            "--remote-debugging-port=0",
            "--remote-debugging-address=127.0.0.1",
            f"--window-size={width},{height}",
            *extra_flags,
        ]
        # Chromium refuses to start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        self._process = subprocess.Popen([executable, *flags, "about:blank"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                         text=True)
        self._endpoint = self._wait_for_endpoint()
        self._pages = []

    def _wait_for_endpoint(self):
        try:
            return listening_address(self._process, "DevTools", 30)
        except RuntimeError as error:
            self.close()
            raise DevToolsError("Chromium did not start: " + str(error)) from None

    def _http(self, path, method="GET"):
        host = self._endpoint.split("/")[2]
        request = urllib.request.Request(f"http://{host}{path}", method=method)
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.loads(answer.read())

    def open(self, url):
        """A new page that loads url, with console, exceptions and log reported."""
        target = self._http("/json/new?about:blank", method="PUT")
        page = Page(target["webSocketDebuggerUrl"])
        self._pages.append(page)
        for domain in ("Runtime", "Page", "Log"):
            page.send(f"{domain}.enable")
        page.send("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=False,
                  flatten=True)
        page.send("Page.navigate", url=url)
        return page

    def close(self):
        for page in getattr(self, "_pages", []):
            page.close()
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
