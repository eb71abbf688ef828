// The page around the show. It loads the program and its data, waits for the click that lets a
// page play sound, then starts the program, which runs in workers. On the browser's own thread
// it only draws the frames the program hands over (platform/host/web/host_web_video.cpp), plays
// the sound it mixes (varnelle-audio.js) and passes on the keyboard, the mouse and the focus.
// Every showing is a fresh program from the same compiled code and the same data, fetched once.
// It is started ahead of its showing and does all it can before its show begins (the music is
// decoded then) while the page offers to start, so a click starts the show at once; the next
// one is made ready while the last one's end is on the page.
"use strict";

(() => {
  // Set-1 scan codes by KeyboardEvent.code, the key's place on the keyboard: the same codes the
  // SDL host sends for the same keys. Keys a PC keyboard of old did not have are not sent.
  const kScanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
    Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d,
    KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
    CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
    Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c,
    Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51,
    Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    F13: 0x64, F14: 0x65, F15: 0x66, NumpadEqual: 0x8d, NumpadEnter: 0x9c,
    ControlRight: 0x9d, NumpadDivide: 0xb5, PrintScreen: 0xb7, AltRight: 0xb8, Pause: 0xc5,
    Home: 0xc7, ArrowUp: 0xc8, PageUp: 0xc9, ArrowLeft: 0xcb, ArrowRight: 0xcd, End: 0xcf,
    ArrowDown: 0xd0, PageDown: 0xd1, Insert: 0xd2, Delete: 0xd3, MetaLeft: 0xdb,
    MetaRight: 0xdc, OSLeft: 0xdb, OSRight: 0xdc, ContextMenu: 0xdd,
  };
  // The browser's own keys keep working: reload, full screen, developer tools.
  const kBrowserKeys = new Set(["F5", "F11", "F12"]);
  // MouseEvent.button (0 left, 1 middle, 2 right, 3 back) as the host numbers buttons.
  const kButtons = [0, 2, 1, 3];
  // eHostInput, as platform/host/web/host_web_internal.h pins it.
  const kKeyDown = 0, kKeyUp = 1, kMouseMove = 2, kMouseWheel = 3, kButtonDown = 4, kButtonUp = 5;
  const kWheelNotch = 120;
  // The screen's hand-over states (host_web_video.cpp).
  const kReady = 1, kTaken = 2, kShown = 3;
  const kEndText = "The show has ended. Click, or press R, to watch it again.";

  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const context = canvas.getContext("2d", { alpha: false });
  const settings = new URLSearchParams(location.search);
  // ?fps=N: the show's clock moves 1/N s on with every frame shown, as varnelle-capture's does,
  // so that the page shows the very frames of a recording at N frames a second (the tests).
  const frameClock = Number(settings.get("fps")) || 0;

  // The program's files, the one place that names them: the SIMD128 build (in simd/, beside the
  // plain one) where the browser takes a module with a SIMD instruction in it; "?wasm=plain" or
  // "?wasm=simd" chooses by hand. Both read the one data file.
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2,
    1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);  // () -> v128: i8x16.popcnt of a splat
  const askedBuild = settings.get("wasm");
  const programBuild =
    (askedBuild ? askedBuild === "simd" : WebAssembly.validate(kSimdProbe)) ? "simd" : "plain";
  // Whole addresses, since the workers take the script's from their own (in simd/).
  function programFiles() {
    const folder = programBuild === "simd" ? "simd/" : "";
    const at = (file) => new URL(folder + file, location.href).href;
    return {
      script: at("varnelle.js"),
      wasm: at("varnelle.wasm"),
      worker: at("varnelle.worker.js"),
      data: "varnelle.data",
    };
  }

  let state = "loading";  // loading, ready, starting, running, ended
  let again = false;  // the end offers to watch again
  let program = null;  // the program of the showing on the page
  let nextProgram = null;  // a promise of the program for the next showing, started ahead
  let waiting = null;  // that program, once it waits for its start
  let compiled = null;  // the program's compiled code
  let data = null;  // the data files, as the runtime's package
  let image = null;
  let audio = null;
  let ring = null;  // the ring's four words, for the page's own look at it
  let screenWords = 0;  // index of the screen's first word in the memory, as 32-bit words
  const stats = {
    loadedAt: null,  // performance.now() at "click to start"
    clickedAt: null,  // the last click (or key) that started a showing
    firstFrameAt: null,  // the showing's first picture on the canvas
    showStartAt: null,  // the showing's time 0 (its music began), on the page's clock
    starts: [],  // per showing: its first picture of the show proper, in ms after its click
    showings: 0,
    ticks: 0,  // animation frames
    frames: 0,  // program frames put on the canvas
  };
  // Show times (ms) whose frames are kept, as RGB, for whoever asked (varnelle.keepFrames).
  let keepTimes = [];
  const kept = {};
  let soundClock = null;  // the host clock at the showing's time 0

  function say(text, ready = false) {
    status.textContent = text;
    status.hidden = !text;
    status.classList.toggle("ready", ready);
  }

  function showMessage(text, caption) {
    document.getElementById("message-caption").textContent = caption;
    document.getElementById("message-text").textContent = text;
    message.hidden = false;
  }

  // ---- video ----

  function keep(pixels, width, height, clockMs) {
    if (!keepTimes.length || soundClock === null) return;
    const at = clockMs - soundClock;
    while (keepTimes.length && at >= keepTimes[0]) {
      const rgb = new Uint8Array(width * height * 3);
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        rgb[i] = pixels[j];
        rgb[i + 1] = pixels[j + 1];
        rgb[i + 2] = pixels[j + 2];
      }
      kept[keepTimes.shift()] = { at, width, height, rgb };
    }
  }

  function present() {
    requestAnimationFrame(present);
    stats.ticks++;
    if (state === "loading" && waiting && waiting._WebHostHolding()) {
      state = "ready";
      stats.loadedAt = performance.now();
      say("click to start", true);
    }
    if (!screenWords || state !== "running") return;
    const memory = program.wasmMemory.buffer;
    const words = new Int32Array(memory);
    if (Atomics.compareExchange(words, screenWords, kReady, kTaken) !== kReady) return;
    const width = words[screenWords + 1], height = words[screenWords + 2];
    const pixels = words[screenWords + 3] >>> 0;
    const [clockMs, soundClockMs] = new Float64Array(memory, 4 * screenWords + 16, 2);
    if (soundClock === null && soundClockMs >= 0) {
      // The host's clock comes from a worker and may run early by as much as the message that
      // started it took; the page's own clock counts for the start and the show time.
      soundClock = soundClockMs;
      stats.showStartAt = performance.now() - (clockMs - soundClockMs);
      stats.starts.push(performance.now() - stats.clickedAt);
    }
    if (!image || image.width !== width || image.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = new ImageData(width, height);
    }
    image.data.set(new Uint8Array(memory, pixels, width * height * 4));
    // The program may draw its next frame while this one goes to the canvas.
    Atomics.store(words, screenWords, kShown);
    Atomics.notify(words, screenWords);
    context.putImageData(image, 0, 0);
    stats.frames++;
    if (stats.firstFrameAt === null) stats.firstFrameAt = performance.now();
    keep(image.data, width, height, clockMs);
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // ---- sound ----

  // Called in the click's handler: browsers let sound start only from a user's gesture. Until
  // the worklet plays, or where it cannot, the program's mixer keeps the sound's pace alone.
  function startAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    const silent = (why) => console.warn(`${why}: the show plays without sound.`);
    if (!Context) return silent("No Web Audio in this browser");
    try {
      audio = new Context({ sampleRate: 44100, latencyHint: "interactive" });
    } catch (error) {
      audio = new Context();  // a browser that will not run at the music's own rate
    }
    if (!audio.audioWorklet) return silent("No audio worklets in this browser");
    audio.resume();
    const output = audio, running = program;
    const address = running._WebHostAudioRing();
    ring = new Int32Array(running.wasmMemory.buffer, address, 4);
    const report = () => {
      if (running === program && state === "running")
        running._WebHostAudioOutput(output.state === "running" ? output.sampleRate : 0);
    };
    output.audioWorklet.addModule("varnelle-audio.js").then(() => {
      if (output.state === "closed") return;
      const node = new AudioWorkletNode(output, "varnelle-ring", { outputChannelCount: [2] });
      node.port.postMessage({ memory: running.wasmMemory, address });
      node.connect(output.destination);
      output.onstatechange = report;
      report();
    }).catch((error) => silent(`The sound output could not start (${error})`));
  }

  // ---- input ----

  function send(kind, code, x = 0, y = 0, z = 0) {
    if (state === "running") program._WebHostInput(kind, code, x, y, z);
  }

  function onKey(event) {
    if (state === "ended" && event.type === "keydown" && event.code === "KeyR" && !event.repeat &&
        !(event.ctrlKey || event.altKey || event.metaKey)) {
      event.preventDefault();
      start();
      return;
    }
    if (state !== "running") return;
    const down = event.type === "keydown";
    if (down && event.code === "KeyF" && !event.repeat &&
        !(event.ctrlKey || event.altKey || event.metaKey || event.shiftKey))
      toggleFullScreen();
    const scanCode = kScanCodes[event.code];
    if (scanCode === undefined) return;
    const shortcut = (event.ctrlKey || event.metaKey) && !/^(Control|Meta|OS)/.test(event.code);
    if (!shortcut && !kBrowserKeys.has(event.code)) event.preventDefault();
    // DirectInput reports a key once per press; the reader makes its own repeat.
    if (event.repeat) return;
    send(down ? kKeyDown : kKeyUp, scanCode);
  }

  function onButton(event) {
    const button = kButtons[event.button];
    if (button === undefined) return;
    send(event.type === "mousedown" ? kButtonDown : kButtonUp, button);
  }

  // Wheel deltas come in pixels, lines or pages; a notch of a mouse wheel is about 100 pixels
  // or 3 lines. Up, away from the user, is positive, as the desktop reports it.
  let wheelRest = 0;
  function onWheel(event) {
    if (state !== "running") return;
    event.preventDefault();
    const perNotch = [100, 3, 1][event.deltaMode] || 100;
    wheelRest += (-event.deltaY / perNotch) * kWheelNotch;
    const z = Math.trunc(wheelRest);
    wheelRest -= z;
    if (z) send(kMouseWheel, 0, 0, 0, z);
  }

  function onFocus() {
    if (state === "running") program._WebHostFocus(document.hasFocus() ? 1 : 0);
  }

  window.addEventListener("keydown", onKey);
  window.addEventListener("keyup", onKey);
  window.addEventListener("mousemove", (event) => {
    if (event.movementX || event.movementY) send(kMouseMove, 0, event.movementX, event.movementY);
  });
  window.addEventListener("mousedown", onButton);
  window.addEventListener("mouseup", onButton);
  window.addEventListener("wheel", onWheel, { passive: false });
  window.addEventListener("contextmenu", (event) => {
    if (state === "running") event.preventDefault();
  });
  window.addEventListener("focus", onFocus);
  window.addEventListener("blur", onFocus);
  document.addEventListener("visibilitychange", () => {
    if (state === "running") program._WebHostVisible(document.hidden ? 0 : 1);
  });
  stage.addEventListener("dblclick", () => {
    if (state === "running") toggleFullScreen();
  });

  // ---- the program ----

  // A fresh program, its runtime up, waiting for callMain. Each has its own memory and
  // workers; the compiled code and the data are the page's, shared by all of them.
  function makeProgram() {
    const files = programFiles();
    const settings = {
      // kv.mp3 is the program's to decode, not the browser's.
      noAudioDecoding: true,
      noImageDecoding: true,
      mainScriptUrlOrBlob: files.script,
      locateFile: (path) =>
        path.endsWith(".wasm") ? files.wasm : path.endsWith(".worker.js") ? files.worker : path,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      getPreloadedPackage: () => data,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      // The runtime ends by throwing; the page has nothing to unwind, so the end is quiet.
      quit: () => {},
      // Called by the host (platform/host/web) on this thread. A program made ready ahead of
      // its showing has its window and cursor applied when the showing starts.
      hostShowWindow: (show) => {
        settings.windowShown = show;
        if (settings === program) canvas.classList.toggle("shown", show);
      },
      hostShowCursor: (show) => {
        settings.cursorHidden = !show;
        if (settings === program) stage.classList.toggle("no-cursor", !show);
      },
      hostMessageBox: showMessage,
    };
    // The runtime makes the settings the program itself.
    settings.onExit = (code) => ended(settings, code);
    settings.onAbort = (what) => {
      showMessage(String(what), "Varnelle");
      ended(settings, 1);
    };
    return createVarnelle(settings);
  }

  function prepare() {
    waiting = null;
    nextProgram = makeProgram().then((made) => {
      made._WebHostHoldStart();
      if (frameClock) made._WebHostFrameClock(frameClock);
      made.callMain([]);
      waiting = made;
      return made;
    });
    nextProgram.catch((error) => {
      state = "ended";
      again = false;
      showMessage(`The show could not be loaded (${error}).`, "Varnelle");
      say("");
    });
  }

  // A click or a key: this showing starts as soon as its program is ready.
  function start() {
    if (state !== "ready" && !(state === "ended" && again)) return;
    const first = state === "ready";
    state = "starting";
    stats.clickedAt = performance.now();
    stats.firstFrameAt = stats.showStartAt = soundClock = null;
    say(first ? "" : "Starting again…");
    nextProgram.then((ready) => {
      if (state !== "starting") return;  // it ended before it could start
      program = ready;
      nextProgram = waiting = null;
      screenWords = program._WebHostScreen() >> 2;
      state = "running";
      stats.showings++;
      say("");
      message.hidden = true;
      canvas.classList.toggle("shown", !!program.windowShown);
      stage.classList.toggle("no-cursor", !!program.cursorHidden);
      program._WebHostFocus(document.hasFocus() ? 1 : 0);
      program._WebHostStart();
      startAudio();
    });
  }

  function ended(which, code) {
    // A program that ends before its showing began (a fatal error while it made ready).
    if (which === waiting && which !== program && code !== 0) program = which;
    if (which !== program || state === "ended") return;
    state = "ended";
    if (audio) audio.close();
    audio = null;
    ring = null;
    screenWords = 0;
    program = null;
    canvas.classList.remove("shown");
    stage.classList.remove("no-cursor");
    // After a fatal error the message stays: another showing would end the same way.
    again = code === 0;
    if (!again) {
      say(`The show has stopped (exit code ${code}).`);
      return;
    }
    say(kEndText, true);
    prepare();
  }

  // What the tests and the curious read: window.varnelle.stats and the sound's state.
  window.varnelle = {
    stats,
    build: programBuild,  // "simd" or "plain"

    get state() { return state; },
    // The next showing's program waits at its first frame: a click starts it at once.
    get nextReady() { return !!waiting && waiting._WebHostHolding() === 1; },
    audioState: () => (audio ? audio.state : "none"),
    audioRate: () => (audio ? audio.sampleRate : 0),
    ringFramesRead: () => (ring ? Atomics.load(ring, 0) >>> 0 : 0),
    // The frames at these show times (ms, rising) are kept as RGB; frame(ms) gives one as
    // {at, width, height, rgb} (rgb in base64), or null until it has been shown.
    keepFrames: (times) => { keepTimes = [...times].sort((a, b) => a - b); },
    frame: (ms) => {
      const frame = kept[ms];
      if (!frame) return null;
      let text = "";
      for (let i = 0; i < frame.rgb.length; i += 0x8000)
        text += String.fromCharCode.apply(null, frame.rgb.subarray(i, i + 0x8000));
      return { at: frame.at, width: frame.width, height: frame.height, rgb: btoa(text) };
    },
    // The program of the running showing, for a test's look into its memory.
    get program() { return program; },
  };

  status.addEventListener("click", start);
  requestAnimationFrame(present);

  // Threads share memory with their workers only on a page isolated from other origins.
  if (!window.crossOriginIsolated) {
    const text = "This page must be served with the headers Cross-Origin-Opener-Policy: " +
      "same-origin and Cross-Origin-Embedder-Policy: require-corp (./scripts/web --serve does).";
    console.error(text);
    showMessage(text, "Varnelle");
    say("");
    return;
  }

  // The data with its progress; the size is the file's own, whether or not it came compressed.
  async function fetchData(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const compressed = response.headers.get("Content-Encoding");
    const total = compressed ? 0 : Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !total) return response.arrayBuffer();
    const bytes = new Uint8Array(total);
    const reader = response.body.getReader();
    for (let got = 0; ;) {
      const { done, value } = await reader.read();
      if (done) return bytes.buffer.slice(0, got);
      bytes.set(value.subarray(0, Math.max(0, Math.min(value.length, total - got))), got);
      got += value.length;
      say(`Loading… ${Math.min(99, Math.floor((100 * got) / total))} %`);
    }
  }

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = url;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${url} could not be loaded`));
      document.body.appendChild(script);
    });
  }

  const files = programFiles();
  Promise.all([
    loadScript(files.script),
    WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(fetch(files.wasm))
      : fetch(files.wasm).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)),
    fetchData(files.data),
  ]).then(([, code, bytes]) => {
    compiled = code;
    data = bytes;
    prepare();
    return nextProgram;
  }).catch((error) => {
    state = "ended";
    console.error(String(error));
    showMessage(`The show could not be loaded (${error.message || error}).`, "Varnelle");
    say("");
  });
})();
