// The page around the show. It loads the program and its data, waits for the click that lets a
// page play sound, then starts the program, which runs in workers. On the browser's own thread
// it only draws the frames the program hands over (platform/host/web/host_web_video.cpp), plays the sound
// it mixes (varnelle-audio.js) and passes on the keyboard, the mouse and the focus.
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

  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const context = canvas.getContext("2d", { alpha: false });

  let state = "loading";  // loading, ready, running, ended
  let image = null;
  let audio = null;
  let ring = null;  // the ring's four words, for the page's own look at it
  let screenWords = 0;  // index of the screen's first word in the memory, as 32-bit words
  const stats = {
    loadedAt: null,  // performance.now() at "click to start"
    clickedAt: null,
    firstFrameAt: null,
    ticks: 0,  // animation frames
    frames: 0,  // program frames put on the canvas
  };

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

  function present() {
    requestAnimationFrame(present);
    stats.ticks++;
    if (!screenWords) return;
    const words = new Int32Array(Module.wasmMemory.buffer);
    if (Atomics.compareExchange(words, screenWords, kReady, kTaken) !== kReady) return;
    const width = words[screenWords + 1], height = words[screenWords + 2];
    const pixels = words[screenWords + 3] >>> 0;
    if (!image || image.width !== width || image.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = new ImageData(width, height);
    }
    image.data.set(new Uint8Array(Module.wasmMemory.buffer, pixels, width * height * 4));
    // The program may draw its next frame while this one goes to the canvas.
    Atomics.store(words, screenWords, kShown);
    Atomics.notify(words, screenWords);
    context.putImageData(image, 0, 0);
    stats.frames++;
    if (stats.firstFrameAt === null) stats.firstFrameAt = performance.now();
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
    const address = Module._WebHostAudioRing();
    ring = new Int32Array(Module.wasmMemory.buffer, address, 4);
    const report = () =>
      Module._WebHostAudioOutput(audio.state === "running" ? audio.sampleRate : 0);
    audio.audioWorklet.addModule("varnelle-audio.js").then(() => {
      const node = new AudioWorkletNode(audio, "varnelle-ring", { outputChannelCount: [2] });
      node.port.postMessage({ memory: Module.wasmMemory, address });
      node.connect(audio.destination);
      audio.onstatechange = report;
      report();
    }).catch((error) => silent(`The sound output could not start (${error})`));
  }

  // ---- input ----

  function send(kind, code, x = 0, y = 0, z = 0) {
    if (state === "running") Module._WebHostInput(kind, code, x, y, z);
  }

  function onKey(event) {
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
    if (state === "running") Module._WebHostFocus(document.hasFocus() ? 1 : 0);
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
    if (state === "running") Module._WebHostVisible(document.hidden ? 0 : 1);
  });
  stage.addEventListener("dblclick", () => {
    if (state === "running") toggleFullScreen();
  });

  // ---- the program ----

  function start() {
    if (state !== "ready") return;
    state = "running";
    stats.clickedAt = performance.now();
    say("");
    startAudio();
    Module._WebHostFocus(document.hasFocus() ? 1 : 0);
    Module.callMain([]);
  }

  function ended(code) {
    if (state === "ended") return;
    state = "ended";
    if (audio) audio.close();
    canvas.classList.remove("shown");
    stage.classList.remove("no-cursor");
    say(code === 0 ? "The show has ended." : `The show has stopped (exit code ${code}).`);
  }

  window.Module = {
    // kv.mp3 is the program's to decode, not the browser's.
    noAudioDecoding: true,
    noImageDecoding: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The runtime reports the download as "Downloading data... (done/total)".
    setStatus: (text) => {
      const progress = /\((\d+)\/(\d+)\)/.exec(text);
      if (state === "loading" && progress)
        say(`Loading… ${Math.floor((100 * progress[1]) / progress[2])} %`);
    },
    onRuntimeInitialized: () => {
      screenWords = Module._WebHostScreen() >> 2;
      state = "ready";
      stats.loadedAt = performance.now();
      say("click to start", true);
    },
    onExit: ended,
    // The runtime ends by throwing; the page has nothing to unwind, so the end is quiet.
    quit: () => {},
    onAbort: (what) => {
      showMessage(String(what), "Varnelle");
      ended(1);
    },
    // Called by the host (platform/host/web) on this thread.
    hostShowWindow: (show) => canvas.classList.toggle("shown", show && state === "running"),
    hostShowCursor: (show) => stage.classList.toggle("no-cursor", !show),
    hostMessageBox: showMessage,
  };

  // What the tests and the curious read: window.varnelle.stats and the sound's state.
  window.varnelle = {
    stats,
    get state() { return state; },
    audioState: () => (audio ? audio.state : "none"),
    audioRate: () => (audio ? audio.sampleRate : 0),
    ringFramesRead: () => (ring ? Atomics.load(ring, 0) >>> 0 : 0),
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
  // The SIMD128 build (in simd/, beside the plain one) where the browser takes a module with a
  // SIMD instruction in it; "?wasm=plain" or "?wasm=simd" chooses by hand. Both read the one
  // data file here.
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2,
    1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);  // () -> v128: i8x16.popcnt of a splat
  const asked = new URLSearchParams(location.search).get("wasm");
  const simd = asked ? asked === "simd" : WebAssembly.validate(kSimdProbe);
  window.varnelle.build = simd ? "simd" : "plain";
  if (simd)
    Module.locateFile = (path, folder) => (path.endsWith(".data") ? path : folder + path);
  const program = document.createElement("script");
  program.src = simd ? "simd/varnelle.js" : "varnelle.js";
  program.onerror = () => showMessage(`${program.src} could not be loaded.`, "Varnelle");
  document.body.appendChild(program);
})();
