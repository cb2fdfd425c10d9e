// The emulated AX: DOSBox-X in WebAssembly (the npm package "emulators")
// as machine=jega with the Japanese keyboard layout (code page 932 and the
// built-in kanji font), run on the page's own thread, so that the page can
// read the text screen from video memory, put Shift-JIS text into the BIOS
// keyboard buffer as an input method does, and reach the files of drive C:.
//
//   AxMachine.start({ build, files, conWrite, command }) -> Promise<Machine>
//
// resolves once DOS is up and has been let go on to clear the screen and
// run `command`; rejects when the emulator traps or DOS does not come up.
(function (root) {
  "use strict";

  const HOME = "/home/web_user";  // the emulator's working folder: c/ is drive C:
  // DOSBox-X keeps EGA/JEGA video memory planar: a text cell (byte,
  // attribute) takes 8 bytes there.
  const CELL = 8;
  const MARK = "AXWEB-VRAM-MARK-Q7";
  // AXWAIT.COM holds the start until the page has found the guest's memory:
  // it says it waits (0040:00F2 = A55Bh), waits until the page writes A55Ah
  // to 0040:00F0, sets the date the page left at 0040:00F4 (year, then day
  // and month: INT 21h 2Bh; the emulator's clock starts on 1998-07-24),
  // clears the words and returns.
  //   mov ax,40h / mov es,ax / mov word es:[0F2h],0A55Bh
  //   l: sti / hlt / cmp word es:[0F0h],0A55Ah / jne l
  //   mov cx,es:[0F4h] / mov dx,es:[0F6h] / jcxz s / mov ah,2Bh / int 21h
  //   s: mov word es:[0F0h],0 / mov word es:[0F2h],0 / ret
  const AXWAIT = Uint8Array.of(0xb8, 0x40, 0x00, 0x8e, 0xc0, 0x26, 0xc7, 0x06, 0xf2, 0x00, 0x5b, 0xa5,
    0xfb, 0xf4, 0x26, 0x81, 0x3e, 0xf0, 0x00, 0x5a, 0xa5, 0x75, 0xf5,
    0x26, 0x8b, 0x0e, 0xf4, 0x00, 0x26, 0x8b, 0x16, 0xf6, 0x00, 0xe3, 0x04, 0xb4, 0x2b, 0xcd, 0x21,
    0x26, 0xc7, 0x06, 0xf0, 0x00, 0x00, 0x00, 0x26, 0xc7, 0x06, 0xf2, 0x00, 0x00, 0x00, 0xc3);

  // Fixed cycles (a 386 of about 30,000 instructions a millisecond), the PC
  // speaker only; fastbioslogo with the banner kept (the CLS clears it).
  // keyboardlayout=jp is what gives code page 932 on JEGA. The drive is
  // mounted without a directory cache, so that files put on C: while DOS
  // runs show at once.
  function configText(command) {
    return [
      "[sdl]", "autolock=false",
      "[dosbox]", "machine=jega", "memsize=16", "fastbioslogo=true", "startbanner=true",
      "[cpu]", "core=normal", "cputype=386", "cycles=fixed 30000",
      "[mixer]", "nosound=false", "rate=44100",
      "[speaker]", "pcspeaker=true",
      "[sblaster]", "sbtype=none",
      "[midi]", "mpu401=none",
      "[dos]", "keyboardlayout=jp", "xms=true", "ems=false", "umb=true",
      "[autoexec]",
      "@mount -q -nocachedir c c",
      "@mount -q y .axweb",
      "@echo " + MARK,
      "@Y:\\AXWAIT.COM",
      "@mount -q -u y",
      "@c:",
      "@cls",
      "@" + command,
    ].join("\n") + "\n";
  }

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  // The asyncify build traps ("RuntimeError: unreachable") when the
  // emulator yields to the browser in the middle of a console write (its CON
  // device calls the JEGA BIOS in a nested CPU loop that cannot be unwound).
  // It yields when Module.last_wakeup is 24 ms or more in the past; this
  // getter makes that check fail while device_CON::Write (the wasm function
  // numbers in `conWrite`) is on the stack, so the yield comes at the next
  // sleep point outside it.
  function installYieldGuard(machine, conWrite) {
    const re = new RegExp("wasm-function\\[(" + conWrite.join("|") + ")\\]");
    const mod = machine.module;
    let real = mod.last_wakeup || Date.now(), skipUntil = 0;
    Object.defineProperty(mod, "last_wakeup", {
      configurable: true,
      get() {
        const now = Date.now();
        if (now - real < 24) return real;
        if (now < skipUntil) return now;
        const limit = Error.stackTraceLimit;
        Error.stackTraceLimit = 1000;
        const stack = new Error().stack;
        Error.stackTraceLimit = limit;
        if (re.test(stack)) {
          machine.guardHits++;
          skipUntil = now + 5;
          return now;
        }
        return real;
      },
      set(v) { real = v; },
    });
  }

  class Machine {
    constructor(ci, build) {
      this.ci = ci;
      this.build = build;
      this.module = ci.transport.module;
      this.memBase = -1;
      this.vramBase = -1;
      this.guardHits = 0;
      this.textQueue = Promise.resolve();  // text and the keys behind it, in order
      this.textWaiting = 0;                // texts sent and not yet in the BIOS buffer
      this.lastKeyAt = 0;
    }

    heap() { return this.module.HEAPU8; }
    rd(lin) { return this.heap()[this.memBase + lin]; }
    rdw(lin) { return this.rd(lin) | (this.rd(lin + 1) << 8); }
    wrw(lin, v) {
      const h = this.heap();
      h[this.memBase + lin] = v & 0xff;
      h[this.memBase + lin + 1] = (v >> 8) & 0xff;
    }

    // The guest's RAM inside the wasm heap, found by the BIOS data area: the
    // keyboard buffer's bounds (0040:0080 = 001Eh, 0040:0082 = 003Eh) and 80
    // columns at 0040:004A. Looked for with the browser's own search.
    findMemBase() {
      const h = this.heap(), found = [];
      for (let p = h.indexOf(0x1e, 0x480); p >= 0 && p < h.length - 4; p = h.indexOf(0x1e, p + 1)) {
        if (h[p + 1] !== 0 || h[p + 2] !== 0x3e || h[p + 3] !== 0) continue;
        const b = p - 0x480;
        if (h[b + 0x44a] === 80 && h[b + 0x44b] === 0) found.push(b);
      }
      if (found.length === 1) this.memBase = found[0];
      return this.memBase >= 0;
    }

    // Video memory inside the wasm heap: the marker line that the start
    // echoes just above the cursor, its letters a cell apart.
    findVram() {
      const h = this.heap(), m = Array.from(MARK, (c) => c.charCodeAt(0)), found = [];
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

    // The text screen as 25 rows of 80 cells (byte, attribute) and the
    // cursor (1-based), or null when the screen is not 80x25 text (or video
    // memory was not found).
    screen() {
      if (this.vramBase < 0 || this.memBase < 0) return null;
      const cols = this.rdw(0x44a), rows = this.rd(0x484) + 1;
      if (cols !== 80 || rows !== 25) return null;
      const h = this.heap(), base = this.vramBase + this.rdw(0x44e) * CELL / 2;
      const bytes = [], attrs = [];
      for (let r = 0; r < rows; r++) {
        const b = new Array(cols), a = new Array(cols);
        for (let c = 0; c < cols; c++) {
          b[c] = h[base + (r * cols + c) * CELL];
          a[c] = h[base + (r * cols + c) * CELL + 1];
        }
        bytes.push(b), attrs.push(a);
      }
      const page = this.rd(0x462);
      return { bytes, attrs, cursor: { row: this.rd(0x451 + page * 2) + 1, col: this.rd(0x450 + page * 2) + 1 } };
    }

    // ---- keys: key events through the emulated keyboard controller. Keys
    // and text reach DOS in the order they were sent: a key waits for the
    // text before it, text for the keys before it to be taken.
    key(code, pressed) {
      if (this.textWaiting === 0) return this.sendKey(code, pressed);
      this.textQueue = this.textQueue.then(() => this.sendKey(code, pressed));
    }
    sendKey(code, pressed) {
      this.lastKeyAt = Date.now();
      this.ci.sendKeyEvent(code, pressed);
    }

    // Shift-JIS bytes into the BIOS keyboard buffer with scan code 0, as an
    // input method hands a converted word to the program, in order after
    // what was sent before, never more than 8 keys waiting (it holds 15).
    sendBytes(bytes) {
      this.textWaiting++;
      const run = async () => {
        // A key event takes the emulated keyboard a few milliseconds.
        while (Date.now() - this.lastKeyAt < 60) await sleep(10);
        for (const b of bytes) {
          const t0 = Date.now();
          while (this.bufferedKeys() >= 8) {
            if (this.dead || Date.now() - t0 > 10000) throw new Error("DOS takes no keys");
            await sleep(10);
          }
          const start = this.rdw(0x480), end = this.rdw(0x482), tail = this.rdw(0x41c);
          let next = tail + 2;
          if (next >= end) next = start;
          this.wrw(0x400 + tail, b & 0xff);
          this.wrw(0x41c, next);
        }
      };
      const done = this.textQueue.then(run, run);
      this.textQueue = done.finally(() => { this.textWaiting--; }).catch(() => {});
      return done;
    }
    bufferedKeys() { return ((this.rdw(0x41c) - this.rdw(0x41a) + 0x20) % 0x20) / 2; }

    // ---- drive C: (the emulator's file system; DOS sees it at once)
    path(rel) { return HOME + "/c/" + rel; }
    // Every file of C: as { name: "DIR/NAME", bytes, mtime: Date }.
    files() {
      const FS = this.module.FS, out = [];
      const walk = (dir, rel) => {
        for (const name of FS.readdir(dir).sort()) {
          if (name === "." || name === "..") continue;
          const full = dir + "/" + name, st = FS.stat(full);
          if (FS.isDir(st.mode)) walk(full, rel + name + "/");
          else out.push({ name: rel + name, bytes: FS.readFile(full), mtime: new Date(st.mtime) });
        }
      };
      walk(HOME + "/c", "");
      return out;
    }
    // Whether C:\NAME is there, in any case of its ASCII letters (as DOS
    // finds it; kanji and full-width letters have no case there).
    has(name) {
      const up = (s) => s.replace(/[a-z]+/g, (m) => m.toUpperCase());
      return this.module.FS.readdir(HOME + "/c").some((n) => up(n) === up(name));
    }
    writeFile(name, bytes, mtime) {
      const FS = this.module.FS, p = this.path(name);
      FS.writeFile(p, bytes);
      if (mtime) FS.utime(p, mtime.getTime(), mtime.getTime());
    }
  }

  async function start({ build, files, conWrite, command, onCreated, timeoutMs = 30000 }) {
    const emulators = root.emulators;
    emulators.pathPrefix = new URL("emulators/", location.href).href;
    const list = files.map((f) => ({ path: "c/" + f.name, contents: f.bytes }));
    list.push({ path: ".axweb/AXWAIT.COM", contents: AXWAIT });
    list.push(configText(command));
    const begin = build === "jspi" ? emulators.dosboxXJspiDirect : emulators.dosboxXDirect;
    const ci = await begin.call(emulators, list);
    const m = new Machine(ci, build);
    m.apiReadyMs = performance.now();
    if (onCreated) onCreated(m);
    if (build !== "jspi" && conWrite && conWrite.length) installYieldGuard(m, conWrite);
    // The times of the files as the user's system gave them.
    for (const f of files) if (f.mtime) m.module.FS.utime(m.path(f.name), f.mtime.getTime(), f.mtime.getTime());
    const t0 = Date.now();
    for (;;) {
      if (m.dead) throw m.dead;
      if (Date.now() - t0 > timeoutMs) throw new Error("DOS did not start within " + timeoutMs / 1000 + " s");
      if ((m.memBase >= 0 || m.findMemBase()) && m.rdw(0x4f2) === 0xa55b) break;
      await sleep(m.memBase >= 0 ? 5 : 20);
    }
    m.dosUpMs = performance.now();
    m.findVram();  // when it is not found, the page has no text view, and says so
    const today = new Date();
    m.wrw(0x4f4, today.getFullYear());
    m.wrw(0x4f6, ((today.getMonth() + 1) << 8) | today.getDate());
    m.wrw(0x4f0, 0xa55a);
    return m;
  }

  root.AxMachine = { start, configText, HOME };
})(self);
