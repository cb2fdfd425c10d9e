#!/usr/bin/env node
// A screen case (the form of tests/dos/screens, tests/web/cases/*.case) on
// the web page: the same keys as the sim and the DOSBox-X runner get, typed
// into the page as a user types them (ASCII on the keyboard, Shift-JIS
// through the input method field); every named screen must be the sim's,
// byte, attribute and cursor, as the page's emulator holds it. With -x the
// DOSBox-X runner (tests/dos/axrun) runs the case too, and each of its
// screens must be the page's, cell for cell.
//
//   run_case.js -c SCREENCASE -r REPLAY_DIR -p PROGRAMS -s KBSCREEN [-x AXRUN_MODULES]
//               [-o SCREEN=PNG] [-w WORK] SITE WEB_MODULES CASE
//
// -o takes a picture of the page (its top 1280x700) at that screen.
// The page starts REKOMA itself: a case's first start REKOMA is that one;
// any other start is typed at REKOMA's prompt. The case's files come from
// the site's drive C: (the page's samples). Exit status: 0 every screen as
// the sim's; 1 not; 77 (loudly) where Chromium, puppeteer-core or the
// runner's package is missing.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const lib = require("./lib");

const AXRUN = path.join(lib.ROOT, "tests/dos/axrun");
const cellsForm = require(path.join(AXRUN, "cells.js"));
const keys = require(path.join(AXRUN, "keys.js"));

function options(argv) {
  const o = { rest: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i], v = () => argv[++i];
    if (a === "-c") o.screencase = v();
    else if (a === "-r") o.replays = v();
    else if (a === "-p") o.programs = v();
    else if (a === "-s") o.kbscreen = v();
    else if (a === "-x") o.runner = v();
    else if (a === "-o") o.shot = v().split("=");
    else if (a === "-w") o.work = v();
    else o.rest.push(a);
  }
  if (!o.screencase || !o.replays || !o.programs || !o.kbscreen || o.rest.length !== 3) {
    console.error("usage: run_case.js -c SCREENCASE -r REPLAY_DIR -p PROGRAMS -s KBSCREEN [-x AXRUN_MODULES] " +
      "[-o SCREEN=PNG] [-w WORK] SITE WEB_MODULES CASE");
    process.exit(2);
  }
  return o;
}

const o = options(process.argv.slice(2));
const [site, , caseFile] = o.rest;
const caseName = path.basename(caseFile, ".case");

lib.run("the case " + caseName + " on the web page", o.rest, async ({ open, checks, sjis }) => {
  const work = o.work ? path.resolve(o.work) : fs.mkdtempSync(path.join(os.tmpdir(), "ax-web-case."));
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(path.join(work, "case", "files"), { recursive: true });
  fs.mkdirSync(path.join(work, "page"));
  // The case beside its files, which are the site's own.
  const text = fs.readFileSync(caseFile, "utf8");
  fs.writeFileSync(path.join(work, "case", caseName + ".case"), text);
  for (const m of text.matchAll(/^file\s+(\S+)\s*$/gm)) {
    fs.copyFileSync(path.join(site, "c", m[1]), path.join(work, "case", "files", m[1]));
  }
  const made = spawnSync(o.screencase, ["--machine", "dosbox-x", "--replay-dir", o.replays, "--out", path.join(work, "sc"),
    path.join(work, "case", caseName + ".case")], { stdio: "inherit" });
  if (made.status !== 0) throw new Error("the case could not be made ready on the sim");
  const stepsFile = path.join(work, "sc", "steps");
  const steps = fs.readFileSync(stepsFile, "utf8").split("\n").filter((l) => l && !l.startsWith("#"));

  // The DOSBox-X runner on the same steps: its screens are the sim's.
  if (o.runner) {
    const programs = fs.readFileSync(path.join(work, "sc", "programs"), "utf8").split("\n").filter(Boolean);
    const r = spawnSync("node", [path.join(AXRUN, "axrun.js"), "-m", o.runner, "-t", "120", "-f", path.join(work, "sc", "drive"),
      ...programs.flatMap((p) => ["-f", path.join(o.programs, p)]), "-o", path.join(work, "runner"), stepsFile], { stdio: "inherit" });
    if (r.status === 77) lib.skip("the DOSBox-X runner's package is missing (" + o.runner + ")");
    checks.equal(r.status, 0, "the DOSBox-X runner shows the sim's screens");
  }

  const page = await open();
  const r = await lib.waitRunning(page);
  if (r.state !== "running") throw new Error("the page did not start: " + r.errors.join("; "));
  let runs = 0;
  for (const step of steps) {
    const [cmd, ...words] = step.split(" ");
    if (cmd === "run") {
      const line = words.join(" ");
      // The page's own REKOMA is the first start's, once its prompt shows.
      await lib.waitScreen(page, lib.screenHas(sjis, "C:\\>"), "REKOMA's prompt");
      if (runs++ === 0 && line.toUpperCase() === "REKOMA") continue;
      await lib.type(page, line);
      await lib.chord(page, "Enter");
    } else if (cmd === "keys") {
      await lib.keyFile(page, keys.keyFileActions(fs.readFileSync(words[0])));
    } else if (cmd === "match") {
      const [, name, file, rows] = words;
      const [from, to] = rows.split("-").map(Number);
      const want = cellsForm.read(fs.readFileSync(file, "utf8"));
      const got = await matchScreen(page, want, from, to);
      fs.writeFileSync(path.join(work, "page", name + ".cells"), cellsForm.write(got.screen));
      checks.ok(got.same, "screen " + name + " (rows " + rows + ") is the sim's" +
        (got.same ? "" : ": " + report(file, path.join(work, "page", name + ".cells"), rows)));
      if (o.runner) {
        const theirs = path.join(work, "runner", name + ".cells");
        const c = spawnSync(o.kbscreen, ["compare", "--exact", "--rows", rows, theirs, path.join(work, "page", name + ".cells")],
          { encoding: "utf8" });
        checks.ok(c.status === 0, "screen " + name + " is the DOSBox-X runner's" + (c.status === 0 ? "" : ":\n" + c.stdout));
      }
      if (o.shot && o.shot[0] === name) await page.screenshot({ path: o.shot[1], clip: { x: 0, y: 0, width: 1280, height: 700 } });
    } else if (cmd === "wait") {
      await holdStill(page, 500);
    } else {
      throw new Error("a step the page cannot take: " + step);
    }
  }
  console.log("(the case's screens: " + work + ")");
  if (!o.work && !checks.failed) fs.rmSync(work, { recursive: true, force: true });
});

// Waits until the page's screen is `want` in rows from-to (and the cursor,
// where both have one); gives up once it has held still for 1.5 s, or after 10 s.
async function matchScreen(page, want, from, to) {
  const t0 = Date.now();
  let last = "", since = Date.now();
  for (;;) {
    const sc = await lib.cells(page);
    if (sc) {
      if (cellsForm.differences(want, sc, from, to).length === 0) return { same: true, screen: sc };
      const sig = JSON.stringify(sc);
      if (sig !== last) last = sig, (since = Date.now());
      if (Date.now() - since > 1500 || Date.now() - t0 > 10000) return { same: false, screen: sc };
    }
    await lib.sleep(40);
  }
}

async function holdStill(page, ms) {
  let last = "", since = Date.now();
  for (const t0 = Date.now(); Date.now() - t0 < 10000; await lib.sleep(40)) {
    const sig = JSON.stringify(await lib.cells(page));
    if (sig !== last) last = sig, (since = Date.now());
    else if (Date.now() - since >= ms) return;
  }
}

function report(want, got, rows) {
  const c = spawnSync(o.kbscreen, ["compare", "--exact", "--rows", rows, want, got], { encoding: "utf8" });
  return "\n" + c.stdout;
}
