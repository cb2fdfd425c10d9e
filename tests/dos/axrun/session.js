// One DOSBox-X session as an AX (machine=jega, code page 932) or as a DOS/V
// machine (machine=svga_s3, dosv=jp): the WebAssembly build of the npm
// package "emulators" run from Node without a browser. A folder becomes
// drive C:, a batch file runs, keys go in as key events (and Shift-JIS
// through the BIOS keyboard buffer, as an input method hands it over), the
// screen is read from video memory (the AX) or from the V-text buffer
// (DOS/V), drive C: comes back.
"use strict";

const fs = require("fs");
const path = require("path");
const sjis = require("./sjis");
const { encodePNG } = require("./png");
const keys = require("./keys");

const HOME = "/home/web_user";  // the wasm side's working directory
// DOSBox-X keeps EGA/JEGA video memory planar: a text cell (byte, attribute) takes 8 bytes.
const CELL = 8;
const MARK = "AXRUN-VRAM-MARK-Q7";
const DONE = "AXRUN-DONE-";
// AXWAIT.COM tells the runner where the text screen's cells are and holds the
// autoexec until the runner has found the guest's memory. It asks INT 10h
// FEh with ES:DI preset to B800:0000 (DOS/V answers with its V-text buffer,
// any other BIOS leaves ES:DI alone) and puts the answer into the BIOS data
// area's inter-application words (DI at 0040:00F4, ES at 0040:00F6); then it
// polls 0040:00F0 for A55Ah, clears it and returns.
//   mov ax,0B800h / mov es,ax / xor di,di / mov ah,0FEh / int 10h
//   mov ax,es / mov bx,40h / mov es,bx / mov es:[0F6h],ax / mov es:[0F4h],di
//   l: sti / hlt / cmp word es:[0F0h],0A55Ah / jne l / mov word es:[0F0h],0 / ret
const AXWAIT_COM = Uint8Array.of(0xb8, 0x00, 0xb8, 0x8e, 0xc0, 0x31, 0xff, 0xb4, 0xfe, 0xcd, 0x10, 0x8c, 0xc0,
  0xbb, 0x40, 0x00, 0x8e, 0xc3, 0x26, 0xa3, 0xf6, 0x00, 0x26, 0x89, 0x3e, 0xf4, 0x00, 0xfb, 0xf4, 0x26, 0x81,
  0x3e, 0xf0, 0x00, 0x5a, 0xa5, 0x75, 0xf5, 0x26, 0xc7, 0x06, 0xf0, 0x00, 0x00, 0x00, 0xc3);
const SCREEN_AT = 0x4f4;  // AXWAIT's answer: offset, then segment

// fastbioslogo: no pause on the BIOS logo. The banner stays (the batch's CLS
// clears it): without the yield guard, no banner and a fast logo trapped at
// boot in 3 of 10 starts. keyboardlayout=jp is what selects code page 932 on
// JEGA (country= and CHCP are ignored or refused there). Fixed cycles, so
// that two runs share two cores.
const CONF = {
  sdl: { autolock: "false" },
  dosbox: { machine: "jega", memsize: "16", fastbioslogo: "true", startbanner: "true" },
  cpu: { core: "normal", cputype: "386", cycles: "fixed 30000" },
  mixer: { nosound: "true" },
  dos: { keyboardlayout: "jp", xms: "true", ems: "false", umb: "true" },
};
// DOS/V: a VGA machine whose kanji text screen is drawn in graphics from the
// V-text buffer; keyboardlayout=jp as on the AX.
const DOSV = { dosbox: { machine: "svga_s3" }, dosv: { dosv: "jp" } };

function configText(autoexec, dosv) {
  const conf = JSON.parse(JSON.stringify(CONF));
  if (dosv) for (const [section, values] of Object.entries(DOSV)) conf[section] = Object.assign(conf[section] || {}, values);
  let text = "";
  for (const [section, values] of Object.entries(conf)) {
    text += "[" + section + "]\n";
    for (const [k, v] of Object.entries(values)) text += k + "=" + v + "\n";
  }
  return text + "[autoexec]\n" + autoexec.join("\n") + "\n";
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The emulators package, from the build tree's node_modules (never the source tree's).
function loadEmulators(modules) {
  const main = require.resolve("emulators", { paths: [modules] });
  require(main);  // sets globalThis.emulators
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.dirname(main) + "/";
  return { emulators, dist: path.dirname(main) };
}

// The asyncify build traps ("RuntimeError: unreachable" at the end of
// device_CON::Write) when the emulator yields to JavaScript in the middle of
// a console write: DOSBox-X's CON calls the JEGA BIOS's INT 10h in a nested
// CPU loop, and a yield from there does not unwind through device_CON::Write.
// The wasm side yields when Module.last_wakeup is 24 ms or more in the past;
// this getter makes that check fail while device_CON::Write is on the wasm
// stack, so the yield comes at the next sleep point outside it.
function installYieldGuard(session, dist) {
  const bad = [];
  for (const line of fs.readFileSync(path.join(dist, "wdosbox-x.js.symbols"), "utf8").split("\n")) {
    const m = /^(\d+):(.*)$/.exec(line);
    if (m && /^device_CON::Write\(/.test(m[2])) bad.push(m[1]);
  }
  if (bad.length === 0) throw new Error("device_CON::Write is not among the symbols: the yield guard cannot work");
  const re = new RegExp("wasm-function\\[(" + bad.join("|") + ")\\]");
  const mod = session.module;
  let real = mod.last_wakeup || Date.now(), skipUntil = 0;
  Object.defineProperty(mod, "last_wakeup", {
    configurable: true,
    get() {
      const now = Date.now();
      if (now - real < 24) return real;
      if (now < skipUntil) return now;  // deferring: no stack walk for 5 ms after a hit
      const limit = Error.stackTraceLimit;
      Error.stackTraceLimit = 1000;
      const stack = new Error().stack;
      Error.stackTraceLimit = limit;
      if (re.test(stack)) { session.guardHits++; skipUntil = now + 5; return now; }
      return real;
    },
    set(v) { real = v; },
  });
}

class Session {
  constructor(ci, opts) {
    this.ci = ci;
    this.module = ci.transport.module;
    this.keyDelay = opts.keyDelay || 30;
    this.logs = [];
    this.done = new Set();  // batch lines finished (their numbers, from 1)
    this.ended = false;
    this.guardHits = 0;
    this.memBase = -1;
    this.dosv = !!opts.dosv;
    this.marked = false;  // the autoexec has echoed the marker line (DOS handle 1)
    let tail = "";  // the marker may come in two pieces
    ci.events().onStdout((m) => {
      for (const match of m.matchAll(/AXRUN-DONE-(\d+)/g)) this.done.add(Number(match[1]));
      if (m.includes("AXRUN-END")) this.ended = true;
      tail = (tail + m).slice(-2 * MARK.length);
      if (tail.includes(MARK)) this.marked = true;
    });
    // A function waiting for the next frame, called as the frame comes in
    // (shot): the emulator has just drawn it and not run on since.
    this.atFrame = null;
    ci.events().onFrame(() => {
      const f = this.atFrame;
      this.atFrame = null;
      if (f) f();
    });
    ci.events().onMessage((t, ...a) => {
      const line = t + " " + a.join(" ");
      if (/Write [0-9a-f]+ to rom at/.test(line)) return;  // the JEGA BIOS area: thousands of lines
      this.logs.push(line);
    });
  }

  heap() { return this.module.HEAPU8; }

  // The guest's RAM inside the wasm heap: found by the BIOS data area's
  // keyboard buffer bounds (0040:0080 = 001Eh, 0040:0082 = 003Eh), 80 columns
  // at 0040:004A and a sane buffer head and tail.
  findMemBase() {
    if (this.memBase >= 0) return this.memBase;
    const h = this.heap(), found = [];
    for (let p = 0x480; p < h.length - 4; p++) {
      if (h[p] !== 0x1e || h[p + 1] !== 0 || h[p + 2] !== 0x3e || h[p + 3] !== 0) continue;
      const b = p - 0x480;
      if (h[b + 0x44a] !== 80 || h[b + 0x44b] !== 0) continue;
      const head = h[b + 0x41a] | (h[b + 0x41b] << 8), tail = h[b + 0x41c] | (h[b + 0x41d] << 8);
      if (head < 0x1e || head > 0x3c || tail < 0x1e || tail > 0x3c || (head & 1) || (tail & 1)) continue;
      found.push(b);
    }
    if (found.length !== 1) throw new Error("guest memory not found unambiguously: " + found.length + " candidates");
    this.memBase = found[0];
    return this.memBase;
  }

  rd(lin) { return this.heap()[this.findMemBase() + lin]; }
  rdw(lin) { return this.rd(lin) | (this.rd(lin + 1) << 8); }
  wrw(lin, v) { const h = this.heap(), b = this.findMemBase(); h[b + lin] = v & 0xff; h[b + lin + 1] = (v >> 8) & 0xff; }

  // Video memory inside the wasm heap: found by the marker line the autoexec
  // echoes just above the cursor.
  findVram() {
    const h = this.heap(), m = Buffer.from(MARK, "ascii"), found = [];
    for (let p = h.indexOf(m[0]); p >= 0 && p < h.length - m.length * CELL; p = h.indexOf(m[0], p + 1)) {
      let ok = true;
      for (let i = 1; i < m.length && ok; i++) ok = h[p + i * CELL] === m[i];
      if (ok) found.push(p);
    }
    if (found.length !== 1) return false;
    const row = this.rd(0x451 + this.rd(0x462) * 2) - 1;
    this.vramBase = found[0] - row * 80 * CELL - this.rdw(0x44e) * CELL / 2;
    return true;
  }

  // DOS/V: the V-text buffer, whose address AXWAIT has asked INT 10h FEh for.
  // It lies in the guest's RAM, a cell (byte, attribute) every 2 bytes. An
  // answer of B800:0000 is no DOS/V machine.
  findVtext() {
    const offset = this.rdw(SCREEN_AT), segment = this.rdw(SCREEN_AT + 2);
    if (segment === 0) return false;
    if (segment === 0xb800 && offset === 0) throw new Error("INT 10h FEh left B800:0000: this is no DOS/V machine");
    this.vtextLinear = segment * 16 + offset;
    return true;
  }

  // The text screen: 25 rows of 80 cells from video memory (the AX) or from
  // the V-text buffer (DOS/V), and the cursor (1-based) from the BIOS data
  // area.
  screen() {
    const cols = this.rdw(0x44a), rows = this.rd(0x484) + 1;
    if (cols !== 80 || rows !== 25) throw new Error("the screen is " + cols + "x" + rows + ", not 80x25");
    const h = this.heap();
    const [base, step] = this.dosv ? [this.findMemBase() + this.vtextLinear, 2]
      : [this.vramBase + this.rdw(0x44e) * CELL / 2, CELL];
    const bytes = [], attrs = [];
    for (let r = 0; r < rows; r++) {
      const b = [], a = [];
      for (let c = 0; c < cols; c++) {
        b.push(h[base + (r * cols + c) * step]);
        a.push(h[base + (r * cols + c) * step + 1]);
      }
      bytes.push(b), attrs.push(a);
    }
    const page = this.rd(0x462);
    const cursor = { row: this.rd(0x451 + page * 2) + 1, col: this.rd(0x450 + page * 2) + 1 };
    return { bytes, attrs, cursor };
  }

  // The screen of a moment whose picture is whole: read as a frame comes in
  // that the emulator drew with no timer tick (0040:006C) since the frame
  // before it. The emulator draws a frame line by line while it runs, so a
  // tick's changes (a resident program's on every tick) can land in the
  // middle of one; a frame drawn between two ticks shows the cells as they
  // are. When no frame comes for `stillMs`, nothing changes on the screen:
  // it is read as it is.
  async wholeFrame(timeoutMs, stillMs = 300) {
    const t0 = Date.now();
    let lastTicks = -1, seen = Date.now();
    for (;;) {
      const got = await new Promise((resolve) => {
        const timer = setTimeout(() => { this.atFrame = null; resolve(null); }, stillMs);
        this.atFrame = () => {
          clearTimeout(timer);
          const ticks = this.rdw(0x46c);
          resolve(ticks === lastTicks ? this.moment() : { ticks });
        };
      });
      if (got === null) return this.moment();
      if (got.screen) return got;
      lastTicks = got.ticks;
      seen = Date.now();
      if (seen - t0 > timeoutMs) throw new Error("no frame between two timer ticks within " + timeoutMs / 1000 + " s");
    }
  }

  // The cells, the looks and the picture now.
  moment() { return { screen: this.screen(), looks: this.looks(), png: this.png() }; }

  png() {
    if (!this.ci.rgb) return null;
    return encodePNG(this.ci.rgb, this.ci.width(), this.ci.height());
  }

  // What each of the 80x25 cells shows on the picture: a hash (FNV-1a, 8 hex
  // digits) of its pixels, a row of 80 a line. A cell is a 1/80 of the width
  // and 1/25 of the height, rounded down (8x19 at 640x480, as both machines
  // draw their text there).
  looks() {
    if (!this.ci.rgb) return null;
    const rgb = this.ci.rgb, width = this.ci.width(), height = this.ci.height();
    const w = Math.floor(width / 80), h = Math.floor(height / 25);
    let out = "";
    for (let r = 0; r < 25; r++) {
      const row = [];
      for (let c = 0; c < 80; c++) {
        let hash = 0x811c9dc5;
        for (let y = r * h; y < (r + 1) * h; y++) {
          for (let x = c * w; x < (c + 1) * w; x++) {
            for (let k = 0; k < 3; k++) hash = Math.imul(hash ^ rgb[(y * width + x) * 3 + k], 0x01000193) >>> 0;
          }
        }
        row.push(hash.toString(16).padStart(8, "0"));
      }
      out += row.join(" ") + "\n";
    }
    return out;
  }

  // ---- keys: real key events through the emulated keyboard controller
  async press(codes) {
    for (const c of codes) { this.ci.sendKeyEvent(c, true); await sleep(this.keyDelay); }
    for (const c of codes.slice().reverse()) { this.ci.sendKeyEvent(c, false); await sleep(this.keyDelay); }
  }
  async type(text) { for (const ch of text) await this.press(keys.charKeys(ch)); }
  async chord(spec) { await this.press(keys.chordKeys(spec)); }

  // Shift-JIS bytes into the BIOS keyboard buffer with scan code 0, as an
  // input method hands a converted word to the program; a few at a time
  // (the buffer holds 15 keys).
  async fep(bytes) {
    for (let i = 0; i < bytes.length; i++) {
      await this.waitFor(() => this.bufferedKeys() < 8, 10000, "room in the BIOS keyboard buffer");
      const start = this.rdw(0x480), end = this.rdw(0x482), tail = this.rdw(0x41c);
      let next = tail + 2;
      if (next >= end) next = start;
      this.wrw(0x400 + tail, bytes[i] & 0xff);
      this.wrw(0x41c, next);
    }
    await sleep(this.keyDelay * 2);
  }
  bufferedKeys() { return ((this.rdw(0x41c) - this.rdw(0x41a) + 0x20) % 0x20) / 2; }

  async keyFile(bytes) {
    for (const action of keys.keyFileActions(bytes)) {
      if (action.chord) await this.chord(action.chord);
      else if (action.text !== undefined) await this.type(action.text);
      else await this.fep(action.fep);
    }
  }

  async waitFor(pred, timeoutMs, what) {
    const t0 = Date.now();
    while (!pred()) {
      if (Date.now() - t0 > timeoutMs) throw new Error("not within " + timeoutMs / 1000 + " s: " + what);
      await sleep(20);
    }
    return Date.now() - t0;
  }

  // Files of drive C: as { relative path (UTF-8): bytes }.
  driveC() {
    const FS = this.module.FS, out = {};
    const walk = (dir, rel) => {
      for (const name of FS.readdir(dir)) {
        if (name === "." || name === "..") continue;
        const full = dir + "/" + name, st = FS.stat(full);
        if (FS.isDir(st.mode)) walk(full, rel + name + "/");
        else out[rel + name] = FS.readFile(full);
      }
    };
    walk(HOME + "/c", "");
    return out;
  }
}

// The host files for drive C: (a folder's contents or single files), as the
// emulator's file list, names relative to C:, modification times kept.
function driveFiles(paths) {
  const files = [];
  const add = (full, rel) => {
    const st = fs.statSync(full);
    if (st.isDirectory()) {
      for (const name of fs.readdirSync(full).sort()) add(path.join(full, name), rel ? rel + "/" + name : name);
    } else {
      files.push({ rel, mtime: st.mtimeMs, contents: new Uint8Array(fs.readFileSync(full)) });
    }
  };
  for (const p of paths) {
    const st = fs.statSync(p);
    if (st.isDirectory()) add(p, ""); else add(p, path.basename(p));
  }
  return files;
}

// Starts DOSBox-X (as a DOS/V machine with `dosv`) with drive C: holding
// `files` and Y:\RUN.BAT running `batch` (Unicode lines, written in
// Shift-JIS); after each line the batch says it is done (Session.done), and
// at its end Session.ended. Returns when the screen has been cleared and the
// batch is about to run.
async function start({ modules, files, batch, keyDelay, dosv }) {
  const { emulators, dist } = loadEmulators(modules);
  const list = files.map((f) => ({ path: "c/" + f.rel, contents: f.contents }));
  if (list.length === 0) list.push({ path: "c/.keep", contents: new Uint8Array(0) });
  const lines = ["@echo off"];
  batch.forEach((line, i) => lines.push(line, "@echo " + DONE + (i + 1) + ">NUL"));
  list.push({ path: ".axrun/RUN.BAT", contents: sjis.encode(lines.join("\r\n") + "\r\n") });
  list.push({ path: ".axrun/AXWAIT.COM", contents: AXWAIT_COM });
  const autoexec = ["@mount -q c c", "@mount -q y .axrun", "@echo " + MARK, "@Y:\\AXWAIT.COM", "@c:", "@cls",
    "@call Y:\\RUN.BAT", "@echo AXRUN-END>NUL"];
  const t0 = Date.now();
  const ci = await emulators.dosboxXDirect(list.concat([configText(autoexec, dosv)]));
  const s = new Session(ci, { keyDelay, dosv });
  installYieldGuard(s, dist);
  s.apiReadyMs = Date.now() - t0;
  // The DOS prompt is there when the autoexec has echoed the marker and waits
  // in AXWAIT: on the AX the marker line is found in video memory; on DOS/V,
  // where the screen is drawn in graphics, in the output of DOS handle 1, and
  // the cells are where AXWAIT's INT 10h FEh says.
  const ready = dosv ? () => s.marked && s.findVtext() : () => s.findVram();
  await s.waitFor(() => { try { s.findMemBase(); return ready(); } catch (e) { return false; } },
    30000, "the guest's memory and the marker line");
  if (dosv) s.findVtext();  // says so when the machine is no DOS/V machine after all
  s.bootMs = Date.now() - t0;
  // The files' times, as on the host (the file list gave them the time of the copy).
  const FS = s.module.FS;
  for (const f of files) FS.utime(HOME + "/c/" + f.rel, f.mtime, f.mtime);
  s.wrw(0x4f0, 0xa55a);  // AXWAIT goes on: CLS, then the batch
  await s.waitFor(() => s.rdw(0x4f0) === 0, 10000, "AXWAIT to take the start signal");
  return s;
}

module.exports = { start, driveFiles, sleep, Session, CONF, configText };
