// The page: the AX screen, keys, the input method field, the screen as
// text, drive C: (the user's files in and out), sound, and what the page
// says about all of it. window.axweb tells what the page does, for anyone
// who looks (the tests read it).
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const ui = {
    status: $("status"), failure: $("failure"), canvas: $("screen"), frame: $("frame"), ime: $("ime"),
    text: $("text"), mute: $("mute"), pick: $("pick"), fileMsg: $("filemsg"),
    fileList: $("filelist").tBodies[0], saveChanged: $("savechanged"), saveAll: $("saveall"),
  };
  const K = AxKeys.K;
  const MAX_FILE = 32 * 1024 * 1024;  // one file of the user's, at most
  const START_TRIES = 3;              // starts of the emulator that trap before DOS is up

  const query = new URLSearchParams(location.search);
  const hasJspi = typeof WebAssembly === "object" && typeof WebAssembly.Suspending === "function";
  const build = query.get("build") === "asyncify" || !hasJspi ? "asyncify" : "jspi";
  const ax = window.axweb = {
    state: "loading", build, hasJspi, starts: 0, errors: [], timings: {},
    sound: { context: "none", pushed: 0, pushedAudible: 0, played: 0, audible: 0 },
    guardHits: () => (machine ? machine.guardHits : 0),
    cells: () => (machine ? machine.screen() : null),
    text: () => ui.text.textContent,
  };
  let machine = null;   // the running AxMachine
  let site = null;      // site.json
  let drive = [];       // the files C: starts with: { name, bytes, mtime }
  const placed = new Map();  // NAME -> CRC-32 of the bytes put on C: (by the page or the user)

  const say = (ja, en) => { ui.status.innerHTML = ""; ui.status.append(ja + " ", span(en)); };
  function span(en) {
    const s = document.createElement("span");
    s.lang = "en";
    s.textContent = en;
    return s;
  }
  function failed(ja, en) {
    ax.state = "failed";
    ui.failure.hidden = false;
    ui.failure.innerHTML = "";
    ui.failure.append(ja + " ", span(en));
  }

  // ---- start
  async function boot() {
    if (location.protocol === "file:") {
      failed("このページは file:// からは動きません。HTTP で配信してください (README の「Try it in a browser」)。",
        "This page cannot run from file://: the browser refuses it the emulator's files. Serve it over HTTP (see the README).");
      return;
    }
    say("読み込み中…", "loading…");
    site = await (await fetchOk("site.json")).json();
    drive = await Promise.all(site.drive.map(async (name) => {
      const bytes = new Uint8Array(await (await fetchOk("c/" + name)).arrayBuffer());
      placed.set(name, AxZip.crc32(bytes));
      return { name, bytes };
    }));
    await startWithRetries();
  }

  // Starts the emulator; one that traps while starting is started again,
  // up to START_TRIES starts in all.
  async function startWithRetries() {
    while (ax.starts < START_TRIES) {
      try {
        await startMachine();
        return;
      } catch (e) {
        ax.errors.push("start " + ax.starts + ": " + e.message);
        if (ax.starts < START_TRIES) say("エミュレータが起動時に止まったので、もう一度起動します…", "The emulator stopped while starting; starting it again…");
      }
    }
    const why = ax.errors[ax.errors.length - 1].replace(/^start \d+: /, "");
    failed("エミュレータが起動しませんでした: " + why + "。ページを読み直してください。",
      "The emulator did not start: " + why + ". Reload the page to try again.");
  }

  async function fetchOk(url) {
    const r = await fetch(url);
    if (!r.ok) throw new Error(url + ": HTTP " + r.status);
    return r;
  }

  function buildName() {
    return build === "jspi" ? ["JSPI 版", "JSPI build"]
      : hasJspi ? ["asyncify 版", "asyncify build (chosen)"]
        : ["asyncify 版 (このブラウザには JSPI がありません)", "asyncify build (this browser has no JSPI)"];
  }

  async function startMachine() {
    ax.starts++;
    ax.state = "starting";
    const [ja, en] = buildName();
    say("DOSBox-X を起動中 (" + ja + ")…", "starting DOSBox-X (" + en + ")…");
    const files = drive.concat(userFiles);
    let created = null;
    const starting = AxMachine.start({ build, files, conWrite: site.conWrite, command: "REKOMA",
      onCreated: (m) => { created = m; pending = m; } });
    starting.catch(() => {});  // a start given up ends later, quietly
    let m;
    try {
      m = await Promise.race([starting, new Promise((_, reject) => {
        abortStart = reject;
        setTimeout(() => reject(new Error("DOS did not start within 40 s")), 40000);
      })]);
    } catch (e) {
      if (created) stopMachine(created);
      throw e;
    }
    machine = m;
    pending = null;
    ax.state = "running";
    ax.timings.apiReady = m.apiReadyMs;
    ax.timings.dosUp = m.dosUpMs;
    hookMachine(m);
    say("DOS 起動 " + (m.dosUpMs / 1000).toFixed(2) + " 秒 · " + ja,
      "DOS up after " + (m.dosUpMs / 1000).toFixed(2) + " s · " + en);
    ui.saveChanged.disabled = ui.saveAll.disabled = false;
    if (!m.screen()) ax.errors.push("the text screen was not found in the emulator's memory");
    if (!document.activeElement || document.activeElement === document.body) ui.canvas.focus();
    const put = waitingFiles.splice(0).map(putFile);
    if (put.length) ui.fileMsg.textContent = put.join("\n");
  }
  let touched = false;       // the user has typed since DOS came up (the files put on C: a start puts back)
  let pending = null;        // a machine being started
  let abortStart = () => {};  // ends the start being made, with an error

  function stopMachine(m) {
    m.dead = m.dead || new Error("stopped");
    try { m.module.alive = false; } catch (e) { /* a trapped module may not take it */ }
  }

  // A trap of the emulator comes as an uncaught error (asyncify) or a
  // rejected promise (JSPI) from inside the wasm code.
  function onTrap(err, message) {
    const text = String(message || (err && err.message) || err);
    const wasm = (typeof WebAssembly === "object" && err instanceof WebAssembly.RuntimeError) ||
      /RuntimeError|unreachable|out of bounds|wasm/i.test(text + " " + ((err && err.stack) || ""));
    ax.errors.push(text);
    if (!wasm) return;
    if (ax.state === "starting") abortStart(err instanceof Error ? err : new Error(text));
    const victim = pending || machine;
    if (!victim || victim.dead) return;
    victim.dead = err instanceof Error ? err : new Error(text);
    stopMachine(victim);
    if (victim === machine && !touched && ax.starts < START_TRIES) {
      // Nothing of the user's is in it yet (REKOMA is only just starting):
      // start it again.
      machine = null;
      say("エミュレータが起動時に止まったので、もう一度起動します…", "The emulator stopped while starting; starting it again…");
      startWithRetries();
    } else if (victim === machine) {
      failed("エミュレータが止まりました (" + text + ")。C: のファイルはまだ保存できます。ページを読み直すと初めから動きます。",
        "The emulator stopped (" + text + "). The files of C: can still be saved; reload the page to start again.");
    }
  }
  window.addEventListener("error", (e) => onTrap(e.error, e.message));
  window.addEventListener("unhandledrejection", (e) => onTrap(e.reason));

  // ---- the screen
  let image = null;
  function hookMachine(m) {
    const ev = m.ci.events();
    const g = ui.canvas.getContext("2d");
    ev.onFrameSize((w, h) => {
      if (m !== machine) return;
      ui.canvas.width = w;
      ui.canvas.height = h;
      image = null;
      fitScreen();
    });
    ev.onFrame((rgb, rgba) => {
      if (m !== machine) return;
      const w = m.ci.width(), h = m.ci.height();
      if (!w || !h) return;
      if (ui.canvas.width !== w || ui.canvas.height !== h) ui.canvas.width = w, (ui.canvas.height = h), fitScreen();
      if (!image || image.width !== w || image.height !== h) image = g.createImageData(w, h);
      const d = image.data;
      if (rgba) d.set(rgba.subarray(0, d.length));
      else for (let i = 0, j = 0; i < w * h; i++, j += 3) d[i * 4] = rgb[j], d[i * 4 + 1] = rgb[j + 1], d[i * 4 + 2] = rgb[j + 2], d[i * 4 + 3] = 255;
      g.putImageData(image, 0, 0);
      ax.frames = (ax.frames || 0) + 1;
      textSoon();
    });
    ev.onSoundPush((samples) => {
      if (m !== machine) return;
      ax.sound.pushed += samples.length;
      for (let i = 0; i < samples.length; i++) if (samples[i] > 1e-4 || samples[i] < -1e-4) ax.sound.pushedAudible++;
      if (speaker) speaker.push(samples);
    });
  }

  // The screen scaled by whole steps of device pixels, as large as fits.
  function fitScreen() {
    const w = ui.canvas.width, h = ui.canvas.height, dpr = window.devicePixelRatio || 1;
    const room = Math.max(ui.frame.clientWidth, 320), tall = Math.max(window.innerHeight - 40, 240);
    const k = Math.max(1, Math.min(Math.floor((room * dpr) / w), Math.floor((tall * dpr) / h)));
    ui.canvas.style.width = (w * k) / dpr + "px";
    ui.canvas.style.height = (h * k) / dpr + "px";
  }
  window.addEventListener("resize", fitScreen);
  fitScreen();

  // The screen's text: updated soon after a frame, held while the user has
  // a selection in it (so that it can be copied).
  let textTimer = 0;
  function textSoon() {
    if (!textTimer) textTimer = setTimeout(updateText, 60);
  }
  function updateText() {
    textTimer = 0;
    if (!machine) return;
    const sel = document.getSelection();
    if (sel && !sel.isCollapsed && ui.text.contains(sel.anchorNode)) {
      textSoon();
      return;
    }
    const sc = machine.screen();
    const text = sc ? sc.bytes.map((row) => AxSjis.rowText(row).replace(/\s+$/, "")).join("\n")
      : "(画面が 80x25 のテキストではないので読めません / the screen is not 80x25 text)";
    if (ui.text.textContent !== text) ui.text.textContent = text;
  }
  setInterval(() => textSoon(), 500);

  // ---- keys
  const held = new Map();      // KeyboardEvent.code -> { key, flip }
  const shifts = new Set();    // Shift keys the user holds (emulator codes)
  const press = (code) => machine && !machine.dead && machine.key(code, true);
  const release = (code) => machine && !machine.dead && machine.key(code, false);

  function keyDown(e) {
    startSound();
    if (!machine || machine.dead) return;
    touched = true;
    const k = AxKeys.fromEvent(e);
    if (!k) return;
    e.preventDefault();
    if (k.text !== undefined) {
      if (!e.repeat) sendText(k.text);
      return;
    }
    if (held.has(e.code)) return;  // the browser's repeat: the emulated keyboard repeats by itself
    const rec = { key: k.key, flip: null };
    if (k.shifted === true && shifts.size === 0) press(K.shift), (rec.flip = "pressed");
    if (k.shifted === false && shifts.size > 0) shifts.forEach(release), (rec.flip = "released");
    if (k.key === K.shift || k.key === K.rshift) shifts.add(k.key);
    press(k.key);
    held.set(e.code, rec);
  }
  function keyUp(e) {
    const rec = held.get(e.code);
    if (!rec) return;
    e.preventDefault();
    held.delete(e.code);
    release(rec.key);
    if (rec.key === K.shift || rec.key === K.rshift) shifts.delete(rec.key);
    if (rec.flip === "pressed" && !shifts.has(K.shift)) release(K.shift);
    if (rec.flip === "released") shifts.forEach(press);
  }
  function releaseAll() {
    for (const rec of held.values()) release(rec.key);
    held.clear();
    shifts.forEach(release);
    shifts.clear();
  }
  // Keys go to the emulator unless they are meant for a field or button of
  // the page, or copy a selection of the screen's text.
  function forThePage(e) {
    const t = e.target;
    if (t && t.closest && t.closest("input, textarea, select, button, a")) return true;
    const sel = document.getSelection();
    if (sel && !sel.isCollapsed && (e.ctrlKey || e.metaKey) && (e.code === "KeyC" || e.code === "Insert")) return true;
    return false;
  }
  document.addEventListener("keydown", (e) => { if (!forThePage(e)) keyDown(e); }, true);
  document.addEventListener("keyup", (e) => { if (!forThePage(e) || held.has(e.code)) keyUp(e); }, true);
  window.addEventListener("blur", releaseAll);
  ui.canvas.addEventListener("pointerdown", () => ui.canvas.focus());

  // Keys the browser keeps for itself (Ctrl-T opens a tab), as buttons.
  for (const b of document.querySelectorAll("button[data-key]")) {
    b.addEventListener("click", async () => {
      startSound();
      touched = true;
      const codes = b.dataset.key.split("+").map((n) => (n === "ctrl" ? K.ctrl : n === "pause" ? K.pause : AxKeys.JP106[n][0]));
      for (const c of codes) press(c), await pause(40);
      for (const c of codes.reverse()) release(c), await pause(40);
      ui.canvas.focus();
    });
  }
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));

  // ---- text in Shift-JIS (the input method field, characters no key types)
  function sendText(text) {
    if (!machine || machine.dead) {
      say("エミュレータが動いていないので送れません。", "The emulator is not running: nothing can be sent.");
      return false;
    }
    const e = AxSjis.encode(text);
    if (e.bad) {
      say("「" + e.bad + "」は Shift-JIS にないので送れません。", "\"" + e.bad + "\" is not in Shift-JIS: it cannot be sent to DOS.");
      return false;
    }
    touched = true;
    machine.sendBytes(e.bytes).catch((err) => ax.errors.push("text: " + err.message));
    return true;
  }
  let composing = false;
  function flushIme() {
    const text = ui.ime.value;
    if (text && sendText(text)) ui.ime.value = "";
  }
  ui.ime.addEventListener("compositionstart", () => { composing = true; });
  ui.ime.addEventListener("compositionend", () => { composing = false; flushIme(); });
  ui.ime.addEventListener("input", (e) => { if (!composing && !e.isComposing) flushIme(); });
  // In the empty field, the keys that edit or finish a line go to DOS (but
  // a paste stays in the field).
  const LINE_KEYS = new Set(["Enter", "NumpadEnter", "Backspace", "Delete", "Insert", "Escape", "Tab", "ArrowUp",
    "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);
  const isPaste = (e) => ((e.ctrlKey || e.metaKey) && e.code === "KeyV") || (e.shiftKey && e.code === "Insert");
  ui.ime.addEventListener("keydown", (e) => {
    startSound();
    if (e.isComposing || e.keyCode === 229 || composing || isPaste(e)) return;
    if (ui.ime.value === "" && (LINE_KEYS.has(e.code) || /^F\d+$/.test(e.code) || (e.ctrlKey && /^Key[A-Z]$/.test(e.code)))) {
      keyDown(e);
      e.stopPropagation();
    } else if (e.key === "Enter") {
      e.preventDefault();
      flushIme();
    }
  });
  ui.ime.addEventListener("keyup", (e) => { if (held.has(e.code)) keyUp(e); });

  // ---- sound: the emulator's samples through an AudioWorklet (or, where
  // the page has none, a ScriptProcessor), from the first key or click on
  // (the browsers' rule for sound)
  let speaker = null, soundStarting = false;  // speaker: { push(samples), mute(on) }
  async function startSound() {
    if (speaker || soundStarting || !machine) return;
    soundStarting = true;
    try {
      const ctx = new AudioContext({ sampleRate: machine.ci.soundFrequency() || 44100, latencyHint: "interactive" });
      if (ctx.audioWorklet) {
        await ctx.audioWorklet.addModule("audio.js");
        const node = new AudioWorkletNode(ctx, "ax-speaker", { numberOfInputs: 0, outputChannelCount: [1] });
        node.port.onmessage = (e) => { ax.sound.played = e.data.played; ax.sound.audible = e.data.audible; };
        node.connect(ctx.destination);
        speaker = {
          push(samples) {
            const copy = new Float32Array(samples);  // the emulator's may be a view of its memory
            node.port.postMessage({ samples: copy }, [copy.buffer]);
          },
          mute(on) { node.port.postMessage({ mute: on }); },
        };
        ax.sound.path = "AudioWorklet";
      } else {
        const queue = new AxSpeakerQueue(ctx.sampleRate);
        const node = ctx.createScriptProcessor(2048, 0, 1);
        node.onaudioprocess = (e) => {
          queue.fill(e.outputBuffer.getChannelData(0));
          ax.sound.played = queue.played;
          ax.sound.audible = queue.audible;
        };
        node.connect(ctx.destination);
        speaker = { push(samples) { queue.push(new Float32Array(samples)); }, mute(on) { queue.muted = on; } };
        ax.sound.path = "ScriptProcessor";
      }
      speaker.mute(ui.mute.checked);
      const state = () => { ax.sound.context = ctx.state; };
      ctx.onstatechange = state;
      if (ctx.state === "suspended") await ctx.resume();
      state();
    } catch (e) {
      ax.errors.push("sound: " + e.message);
      ax.sound.context = "failed: " + e.message;
    }
  }
  ui.mute.addEventListener("change", () => {
    if (speaker) speaker.mute(ui.mute.checked);
    startSound();
  });
  window.addEventListener("pointerdown", startSound, true);

  // ---- drive C:
  const userFiles = [];     // the user's files put on C:, for a start made again
  const waitingFiles = [];  // files dropped before DOS was up

  async function addFiles(list) {
    const lines = [];
    for (const file of list) {
      if (file.size > MAX_FILE) {
        lines.push(file.name + ": " + (file.size / 1048576).toFixed(1) + " MB は大きすぎます (32 MB まで) / too large (32 MB at most)");
        continue;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        lines.push(file.name + ": 読めません (フォルダ?) / cannot be read (a folder?)");
        continue;
      }
      const f = { original: file.name, bytes, mtime: new Date(file.lastModified || Date.now()) };
      if (machine && !machine.dead) lines.push(putFile(f));
      else if (ax.state === "failed") lines.push(file.name + ": エミュレータが動いていません / the emulator is not running");
      else waitingFiles.push(f), lines.push(file.name + ": DOS の起動後に C: へ / goes to C: once DOS is up");
    }
    ui.fileMsg.textContent = lines.join("\n");
    refreshFiles();
  }
  // Puts a file on C: under its DOS name; returns what it says about it.
  function putFile(f) {
    const { name, changed } = AxNames.dosName(f.original, (n) => machine.has(n) || AxNames.DEVICES.has(n));
    try {
      machine.writeFile(name, f.bytes, f.mtime);
    } catch (e) {
      return f.original + ": C: に書けません / cannot be written to C: (" + e.message + ")";
    }
    placed.set(name, AxZip.crc32(f.bytes));
    userFiles.push({ name, bytes: f.bytes, mtime: f.mtime });
    ax.lastPut = name;
    return (changed ? f.original + " → " : "") + "C:\\" + name + " (" + f.bytes.length + " バイト / bytes)";
  }
  ui.pick.addEventListener("change", () => {
    addFiles(Array.from(ui.pick.files));
    ui.pick.value = "";
  });
  document.addEventListener("dragover", (e) => {
    if (e.dataTransfer && Array.from(e.dataTransfer.types).includes("Files")) {
      e.preventDefault();
      e.dataTransfer.dropEffect = "copy";
      document.body.classList.add("dropping");
    }
  });
  document.addEventListener("dragleave", (e) => { if (!e.relatedTarget) document.body.classList.remove("dropping"); });
  document.addEventListener("drop", (e) => {
    document.body.classList.remove("dropping");
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    addFiles(Array.from(e.dataTransfer.files));
  });

  // The files of C:, each marked new (DOS made it) or changed (its bytes
  // differ from what was put there).
  function driveState() {
    return machine.files().map((f) => {
      const crc = AxZip.crc32(f.bytes), was = placed.get(f.name);
      return Object.assign(f, { state: was === undefined ? "new" : was !== crc ? "changed" : "" });
    });
  }
  let shownFiles = "";
  function refreshFiles() {
    if (!machine) return;
    let list;
    try {
      list = driveState();
    } catch (e) {
      return;
    }
    ax.files = list.map((f) => ({ name: f.name, size: f.bytes.length, state: f.state }));
    const sig = JSON.stringify(ax.files);
    if (sig === shownFiles) return;
    shownFiles = sig;
    ui.fileList.innerHTML = "";
    for (const f of list) {
      const tr = ui.fileList.insertRow();
      tr.insertCell().textContent = f.name;
      tr.insertCell().textContent = f.bytes.length;
      tr.insertCell().textContent = f.state === "new" ? "新 new" : f.state === "changed" ? "変更 changed" : "";
      if (f.state) tr.className = f.state;
    }
  }
  setInterval(refreshFiles, 1000);

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  ui.saveChanged.addEventListener("click", () => {
    if (!machine) return;  // being started again
    const list = driveState().filter((f) => f.state);
    if (list.length === 0) {
      ui.fileMsg.textContent = "変わったファイルはありません / no file has changed";
    } else if (list.length === 1) {
      download(list[0].name.split("/").pop(), list[0].bytes, "application/octet-stream");
      ui.fileMsg.textContent = "保存: " + list[0].name + " / saved";
    } else {
      download("ax-c-changed.zip", AxZip.zip(list), "application/zip");
      ui.fileMsg.textContent = "保存 (ZIP): " + list.map((f) => f.name).join(", ") + " / saved";
    }
  });
  ui.saveAll.addEventListener("click", () => {
    if (!machine) return;
    const list = machine.files();
    download("ax-c.zip", AxZip.zip(list), "application/zip");
    ui.fileMsg.textContent = "保存 (ZIP): C: の " + list.length + " ファイル / saved " + list.length + " files";
  });

  boot().catch((e) => {
    ax.errors.push("boot: " + e.message);
    failed("ページを用意できませんでした: " + e.message, "The page could not be set up: " + e.message);
  });
})();
