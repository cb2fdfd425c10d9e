#!/usr/bin/env node
// axrun: runs DOS programs on DOSBox-X as an AX (machine=jega, code page 932,
// kanji shown) or as a DOS/V machine (-V), headless, following a script of
// steps, and reads the screen back from video memory (the AX) or from the
// V-text buffer (DOS/V) as 80x25 cells of byte and attribute.
//
//   node axrun.js [options] STEPS
//     -V          DOS/V: machine=svga_s3 with [dosv] dosv=jp; the kanji text screen
//                 is drawn in graphics from the V-text buffer, whose cells are read
//     -f PATH     a file, or a folder's contents, for drive C: (times kept); repeatable
//     -o DIR      where screens (NAME.cells, NAME.png, NAME.looks), run.log and run.json go
//     -d DIR      drive C: copied there after the run
//     -t SECS     time limit of the whole run, starts again included (default 60)
//     -m DIR      the node_modules folder holding "emulators" (default: build/axrun/node_modules
//                 of this tree, where scripts/install-deps.sh puts it)
//
// STEPS has one step a line; empty lines and lines starting with "#" are
// skipped; TEXT runs to the end of the line; relative FILE names are taken
// from the folder of STEPS.
//   run LINE             a line of the batch file that runs after the start (on
//                        a cleared screen, echo off); the run lines, in order,
//                        are the batch, wherever they stand
//   type TEXT            types printable ASCII as key presses (JP106 layout)
//   key CHORD...         presses keys: enter esc tab bs ins del up down left right
//                        home end pgup pgdn f1..f12 space a..z 0..9, chords ctrl+z
//                        shift+tab alt+x
//   keys FILE            presses the keys of a file of key bytes as the DOSBox and
//                        sim runs read them (what keyscript makes of a key script
//                        such as tests/dos/cases/*/NAME.keys): ASCII text, CR as
//                        Enter, BS, Tab, Esc, 01h-1Ah as Ctrl and a letter, 00h and a
//                        scan code for the other keys; Shift-JIS (kanji, half-width
//                        katakana) goes into the BIOS keyboard buffer as an input
//                        method hands it over
//   fep TEXT             TEXT (UTF-8) in Shift-JIS into the BIOS keyboard buffer
//   wait SECS CONDITION  until CONDITION holds; fails after SECS
//   screen NAME          the screen once it has held still for 0.3 s: NAME.cells, NAME.png,
//                        and NAME.looks: what each cell shows on the picture (a hash of
//                        its pixels, 25 rows of 80), for telling which cells the user
//                        sees change
//   shot NAME            the screen as it is, moving or not: cells, picture and looks
//                        read as a frame comes in that was drawn between two timer ticks,
//                        so that all are of one time
//   match SECS NAME FILE [FROM-TO]
//                        the screen is FILE (cells), byte and attribute, in rows
//                        FROM to TO (default all), and the cursor where FILE has
//                        one: waits until it is, and fails once the screen has
//                        held still for 1.5 s otherwise, or after SECS. The screen
//                        goes to NAME.cells either way; a failed match fails the run
//                        at its end, the steps go on. On DOS/V the picture must also
//                        show what the cells hold: every cell must look as the
//                        cells that hold the same byte and attribute do (a cell the
//                        BIOS was not asked to draw again keeps its old look)
//   sleep SECS           idle time
// CONDITION: has TEXT | lacks TEXT | row N TEXT (the whole row, trailing blanks
// aside) | rowhas N TEXT | still MS (unchanged, the cursor too) | done N (batch
// line N has ended) | ended (the batch has ended). TEXT is UTF-8.
//
// After the steps: drive C: to -d DIR. Every wait has a time limit, and the run
// has one. A trap of the emulator (RuntimeError: unreachable and the like) is
// reported in one line, and the run is made again from the start, at most 3
// times in all; so is a start in which the guest's memory is not found.
//
// For tests of these paths: AXRUN_FAULT_TRAP=N makes the N-th start trap
// once the DOS prompt is there.
//
// Exit status: 0 when every step passed; 1 when one failed (a difference, a
// wait over its time); 2 for a usage or steps error; 3 when the run could not
// be made (the emulator trapped in every start); 77 when node's "emulators"
// package is not installed (scripts/install-deps.sh installs it).
"use strict";

const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

const ROOT = path.resolve(__dirname, "../../..");
const TRAP = 4;  // a worker's exit status: the emulator trapped; start again
const ATTEMPTS = 3;

function usage(message) {
  if (message) console.error("axrun: " + message);
  const text = fs.readFileSync(__filename, "utf8").split("\n");
  console.error(text.slice(1, text.findIndex((l) => l.startsWith('"use strict"')) - 1)
    .map((l) => l.replace(/^\/\/ ?/, "")).join("\n"));
  process.exit(2);
}

function parseArgs(argv) {
  const o = { files: [], limit: 60, modules: path.join(ROOT, "build/axrun/node_modules"), worker: false, dosv: false };
  let i = 0;
  const value = () => { if (i + 1 >= argv.length) usage(argv[i] + " needs a value"); return argv[++i]; };
  for (; i < argv.length; i++) {
    const a = argv[i];
    if (a === "-V") o.dosv = true;
    else if (a === "-f") o.files.push(value());
    else if (a === "-o") o.out = value();
    else if (a === "-d") o.driveOut = value();
    else if (a === "-t") o.limit = Number(value());
    else if (a === "-m") o.modules = value();
    else if (a === "--worker") o.worker = Number(value());
    else if (a.startsWith("-")) usage("unknown option " + a);
    else if (o.steps) usage("one STEPS file");
    else o.steps = a;
  }
  if (!o.steps) usage("no STEPS file");
  if (!(o.limit > 0)) usage("-t wants seconds");
  return o;
}

// ---- steps: all checked before anything starts
const STEP_WORDS = ["run", "type", "key", "keys", "fep", "wait", "screen", "shot", "match", "sleep"];

function parseSteps(file) {
  const dir = path.dirname(path.resolve(file));
  const resolve = (f) => (path.isAbsolute(f) ? f : path.join(dir, f));
  const steps = [], batch = [], errors = [];
  fs.readFileSync(file, "utf8").split(/\r?\n/).forEach((raw, n) => {
    const line = raw.replace(/^\s+/, "");
    if (line === "" || line.startsWith("#")) return;
    const sp = line.search(/\s/);
    const cmd = sp < 0 ? line : line.slice(0, sp), rest = sp < 0 ? "" : line.slice(sp).replace(/^\s+/, "");
    const where = file + ":" + (n + 1) + ": ";
    if (!STEP_WORDS.includes(cmd)) { errors.push(where + "unknown step '" + cmd + "'"); return; }
    if (rest === "") { errors.push(where + cmd + " needs arguments"); return; }
    const step = { line: n + 1, text: line, cmd, rest };
    if (cmd === "run") { batch.push(rest); return; }
    if (cmd === "type" && /[^ -~]/.test(rest)) errors.push(where + "type takes printable ASCII only (fep for the rest)");
    if (cmd === "keys") step.file = resolve(rest);
    if (cmd === "wait" || cmd === "match") {
      const m = /^(\d+(?:\.\d+)?)\s+(.*)$/.exec(rest);
      if (!m) { errors.push(where + cmd + " SECS ..."); return; }
      step.seconds = Number(m[1]);
      if (cmd === "wait") {
        step.condition = parseCondition(m[2]);
        if (!step.condition) errors.push(where + "a bad condition: " + m[2]);
      } else {
        const w = m[2].split(/\s+/);
        if (w.length < 2 || w.length > 3 || (w[2] && !/^\d+-\d+$/.test(w[2]))) {
          errors.push(where + "match SECS NAME FILE [FROM-TO]");
          return;
        }
        step.name = w[0], step.file = resolve(w[1]);
        [step.from, step.to] = w[2] ? w[2].split("-").map(Number) : [1, 25];
      }
    }
    if (cmd === "sleep" && !/^\d+(\.\d+)?$/.test(rest)) errors.push(where + "sleep SECS");
    steps.push(step);
  });
  if (errors.length) { for (const e of errors) console.error("axrun: " + e); process.exit(2); }
  return { steps, batch };
}

function parseCondition(text) {
  let m;
  if ((m = /^(has|lacks) (.+)$/.exec(text))) return { kind: m[1], text: m[2] };
  if ((m = /^(row|rowhas) (\d+) ?(.*)$/.exec(text)) && Number(m[2]) >= 1 && Number(m[2]) <= 25)
    return { kind: m[1], row: Number(m[2]), text: m[3] };
  if ((m = /^still (\d+)$/.exec(text))) return { kind: "still", ms: Number(m[1]) };
  if ((m = /^done (\d+)$/.exec(text))) return { kind: "done", n: Number(m[1]) };
  if (text === "ended") return { kind: "ended" };
  return null;
}

// ---- the parent: a worker process per start, the time limit over all of them
async function parent(o) {
  try {
    require.resolve("emulators", { paths: [o.modules] });
  } catch (e) {
    console.log("************************************************************");
    console.log("SKIPPED: node's package \"emulators\" is not installed in " + o.modules);
    console.log("(scripts/install-deps.sh installs it: npm ci in build/axrun)");
    console.log("************************************************************");
    process.exit(77);
  }
  parseSteps(o.steps);  // errors before anything starts
  const deadline = Date.now() + o.limit * 1000;
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    const args = [__filename, ...process.argv.slice(2), "--worker", String(attempt)];
    const child = spawn(process.execPath, args, { stdio: "inherit" });
    const left = deadline - Date.now();
    const timer = setTimeout(() => {
      console.log("FAIL: the time limit of " + o.limit + " s is over");
      child.kill("SIGKILL");
    }, Math.max(left, 0));
    const status = await new Promise((r) => child.on("exit", (code, signal) => r(signal ? -1 : code)));
    clearTimeout(timer);
    if (status === -1) process.exit(1);
    if (status !== TRAP) process.exit(status);
    if (attempt < ATTEMPTS) console.log("axrun: starting the run again (start " + (attempt + 1) + " of " + ATTEMPTS + ")");
  }
  console.log("CANNOT RUN: the emulator trapped in " + ATTEMPTS + " starts");
  process.exit(3);
}

// ---- the worker: one start, the steps
async function worker(o) {
  const session = require("./session");
  const cells = require("./cells");
  const sjis = require("./sjis");
  const { steps, batch } = parseSteps(o.steps);
  const out = o.out || fs.mkdtempSync("/tmp/axrun-out.");
  fs.mkdirSync(out, { recursive: true });
  const logFile = path.join(out, "run.log");
  const t0 = Date.now();
  fs.writeFileSync(logFile, "");
  const log = (m) => {
    const line = "[" + ((Date.now() - t0) / 1000).toFixed(2).padStart(7) + "] " + m;
    fs.appendFileSync(logFile, line + "\n");
  };
  log("start " + o.worker + " of " + ATTEMPTS);

  // A trap comes as an uncaught exception from a timer of the emulator.
  const trapped = (e) => {
    const where = String((e && e.stack) || "").split("\n").find((l) => /wasm-function|\.js:/.test(l)) || "";
    const line = "axrun: the emulator trapped: " + ((e && e.message) || e) + (where ? " (" + where.trim() + ")" : "");
    console.log(line);
    log(line);
    process.exit(TRAP);
  };
  process.on("uncaughtException", trapped);
  process.on("unhandledRejection", trapped);

  let s;
  try {
    s = await session.start({ modules: o.modules, files: session.driveFiles(o.files), batch, dosv: o.dosv });
  } catch (e) {
    console.log("axrun: the start failed: " + e.message);
    log("the start failed: " + e.message);
    process.exit(TRAP);
  }
  log("DOS prompt after " + s.bootMs + " ms (the emulator ready after " + s.apiReadyMs + " ms)");
  if (Number(process.env.AXRUN_FAULT_TRAP) === o.worker) {
    setTimeout(() => { throw new Error("unreachable (AXRUN_FAULT_TRAP)"); }, 0);
  }
  const timings = { bootMs: s.bootMs, apiReadyMs: s.apiReadyMs, screens: [] };

  // On DOS/V the picture is drawn apart from the cells (and a frame later):
  // a screen holds still when both do.
  const signature = (sc) => JSON.stringify(sc) + (o.dosv ? s.looks() : "");
  const rowText = (sc, r) => sjis.decode(Uint8Array.from(sc.bytes[r - 1])).replace(/\s+$/, "");
  const holds = (c, sc) => {
    switch (c.kind) {
      case "has": case "lacks": {
        const found = sc.bytes.some((_, r) => rowText(sc, r + 1).includes(c.text));
        return found === (c.kind === "has");
      }
      case "row": return rowText(sc, c.row) === c.text.replace(/\s+$/, "");
      case "rowhas": return rowText(sc, c.row).includes(c.text);
      case "done": return s.done.has(c.n);
      case "ended": return s.ended;
    }
    return false;
  };
  // Polls the screen; `test(screen, stillMs)` says when to stop (true) or fail (a message).
  const poll = async (seconds, test) => {
    const start = Date.now();
    let last = "", since = Date.now(), sc;
    for (;;) {
      sc = s.screen();
      const sig = signature(sc);
      if (sig !== last) { last = sig; since = Date.now(); }
      const verdict = test(sc, Date.now() - since);
      if (verdict === true) return { screen: sc, ms: Date.now() - start };
      if (typeof verdict === "string") return { screen: sc, failed: verdict };
      if (Date.now() - start > seconds * 1000) return { screen: sc, failed: "not within " + seconds + " s" };
      await session.sleep(20);
    }
  };
  // `moment`: the picture and looks taken with the cells (shot), else now's.
  const save = (name, sc, moment) => {
    const t = Date.now();
    fs.writeFileSync(path.join(out, name + ".cells"), cells.write(sc));
    const png = moment ? moment.png : s.png();
    if (png) fs.writeFileSync(path.join(out, name + ".png"), png);
    const looks = moment ? moment.looks : s.looks();
    if (looks) fs.writeFileSync(path.join(out, name + ".looks"), looks);
    timings.screens.push({ name, writeMs: Date.now() - t });
  };

  const failures = [];
  let fatal = null;
  for (const step of steps) {
    log(step.line + ": " + step.text);
    const where = o.steps + ":" + step.line + ": " + step.text;
    try {
      switch (step.cmd) {
        case "type": await s.type(step.rest); break;
        case "key": for (const c of step.rest.split(/\s+/)) await s.chord(c); break;
        case "keys": await s.keyFile(fs.readFileSync(step.file)); break;
        case "fep": await s.fep(Array.from(sjis.encode(step.rest))); break;
        case "sleep": await session.sleep(Number(step.rest) * 1000); break;
        case "wait": {
          const c = step.condition;
          const r = await poll(step.seconds, (sc, still) => (c.kind === "still" ? still >= c.ms : holds(c, sc)));
          save("last", r.screen);
          if (r.failed) { fatal = where + "\n  " + r.failed; break; }
          log("  after " + (r.ms / 1000).toFixed(2) + " s");
          break;
        }
        case "screen": {
          const r = await poll(20, (sc, still) => still >= 300);
          if (r.failed) { fatal = where + "\n  the screen did not hold still"; break; }
          save(step.rest, r.screen);
          save("last", r.screen);
          break;
        }
        case "shot": {
          // Cells and picture of one moment (Session.wholeFrame).
          const shot = await s.wholeFrame(5000);
          save(step.rest, shot.screen, shot);
          save("last", shot.screen, shot);
          break;
        }
        case "match": {
          const want = cells.read(fs.readFileSync(step.file, "utf8"));
          // On DOS/V the picture is drawn from the cells, and a frame later:
          // once the cells are right and both have held still, every cell
          // must look as the cells that hold the same do.
          const r = await poll(step.seconds, (sc, still) => {
            const d = cells.differences(want, sc, step.from, step.to);
            if (d.length === 0 && !o.dosv) return true;
            if (d.length === 0 && still >= 300) {
              const odd = cells.oddLooks(sc, s.looks()).filter((c) => c.row >= step.from && c.row <= step.to);
              if (odd.length === 0) return true;
              return still >= 1500 ? odd.length + " cells look otherwise than the cells that hold the same" +
                " (the first at row " + odd[0].row + ", column " + odd[0].col + ")" : false;
            }
            if (d.length === 0) return false;
            return still >= 1500 ? d.length + " cells differ" : false;
          });
          save(step.name, r.screen);
          save("last", r.screen);
          if (r.failed) {
            failures.push(where + "\n  " + r.failed + " (" + path.join(out, step.name + ".cells") + ")");
            log("  FAIL: " + r.failed);
          } else {
            log("  as expected after " + (r.ms / 1000).toFixed(2) + " s");
          }
          break;
        }
      }
    } catch (e) {
      fatal = where + "\n  " + e.message;
    }
    if (fatal) break;
  }

  if (o.driveOut) {
    fs.rmSync(o.driveOut, { recursive: true, force: true });
    fs.mkdirSync(o.driveOut, { recursive: true });
    for (const [rel, bytes] of Object.entries(s.driveC())) {
      if (rel === ".keep") continue;
      const dest = path.join(o.driveOut, rel);
      fs.mkdirSync(path.dirname(dest), { recursive: true });
      fs.writeFileSync(dest, bytes);
    }
  }
  timings.totalMs = Date.now() - t0;
  fs.writeFileSync(path.join(out, "run.json"), JSON.stringify({ timings, yieldGuardHits: s.guardHits, batch }, null, 2));
  fs.writeFileSync(path.join(out, "emulator.log"), s.logs.join("\n") + "\n");
  for (const f of failures) console.log("FAIL: " + f);
  if (fatal) {
    console.log("FAIL: " + fatal);
    console.log("the screen read last: " + path.join(out, "last.cells"));
  }
  const status = fatal || failures.length ? 1 : 0;
  log((status ? "FAIL" : "PASS") + " after " + (timings.totalMs / 1000).toFixed(2) + " s");
  if (!status) console.log("PASS: " + steps.length + " steps of " + o.steps + " in " + (timings.totalMs / 1000).toFixed(1) + " s");
  process.exit(status);
}

const o = parseArgs(process.argv.slice(2));
(o.worker ? worker(o) : parent(o)).catch((e) => { console.log("axrun: " + e.stack); process.exit(3); });
