#!/usr/bin/env node
// Figures of the web page, by hand (not part of make test; about 3 minutes):
//
//   node tests/web/bench.js [--loads N] [--timed N] [SITE] [NODE_MODULES]
//
// - the time from navigation to the DOS prompt (the page's own account,
//   axweb.timings.dosUp), and to REKOMA's prompt on the screen, median and
//   range of --timed loads (default 20) of the page as users get it (the
//   JSPI build in Chromium);
// - the page's size as the browser fetched it on a load, and gzipped
//   (gzip -9 of each file), for each build;
// - boot crashes: of --loads loads (default 50) of each build, the starts
//   in which the emulator trapped before REKOMA's prompt showed (the page
//   then starts it again), loads that failed even so, and the asyncify
//   build's yield guard hits.
// Every load is a fresh browser context with the cache off, one at a time.
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const lib = require("./lib");

const argv = process.argv.slice(2);
let loads = 50, timed = 20;
const rest = [];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === "--loads") loads = Number(argv[++i]);
  else if (argv[i] === "--timed") timed = Number(argv[++i]);
  else rest.push(argv[i]);
}

const median = (v) => {
  const s = v.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

lib.run("web page figures", rest, async ({ browser, origin, site }) => {
  // One load: its timings, starts, errors and the site files it fetched.
  async function load(query) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    const fetched = new Set();
    page.on("response", (r) => {
      if (r.url().startsWith(origin + "/")) fetched.add(decodeURIComponent(new URL(r.url()).pathname));
    });
    await page.goto(origin + "/" + query, { waitUntil: "load" });
    // Booted: REKOMA's prompt on the screen (the page may start the
    // emulator again on the way), or the page gave up.
    await page.waitForFunction("axweb.state === 'failed' || (axweb.state === 'running' && " +
      "axweb.cells() && axweb.cells().bytes[4][0] === 0x43 && axweb.cells().bytes[4][3] === 0x3e)", { timeout: 60000, polling: 20 });
    const r = await page.evaluate("({ state: axweb.state, timings: axweb.timings, errors: axweb.errors, starts: axweb.starts, " +
      "prompt: performance.now() })");
    r.guardHits = await page.evaluate("axweb.guardHits()");
    r.fetched = Array.from(fetched);
    await context.close();
    return r;
  }

  const size = (files) => {
    let raw = 0, gz = 0;
    for (const f of files) {
      const p = path.join(site, f.endsWith("/") ? f + "index.html" : f);
      if (!fs.existsSync(p)) continue;
      const b = fs.readFileSync(p);
      raw += b.length;
      gz += zlib.gzipSync(b, { level: 9 }).length;
    }
    return { raw, gz };
  };
  const mb = (n) => (n / 1048576).toFixed(2) + " MB";

  const times = [], prompts = [];
  for (let i = 0; i < timed; i++) {
    const r = await load("");
    if (r.state === "running" && r.starts === 1) times.push(r.timings.dosUp), prompts.push(r.prompt);
  }
  const range = (v) => "median " + Math.round(median(v)) + " ms, " + Math.round(Math.min(...v)) + "-" + Math.round(Math.max(...v)) + " ms";
  console.log("navigation to the DOS prompt (JSPI, " + times.length + " loads without a restart): " + range(times));
  console.log("navigation to REKOMA's prompt (seen within 20 ms): " + range(prompts));

  for (const [name, query] of [["JSPI", ""], ["asyncify", "?build=asyncify"]]) {
    let trapped = 0, failed = 0, hits = 0, fetched = null;
    const up = [];
    for (let i = 0; i < loads; i++) {
      const r = await load(query);
      trapped += r.starts - (r.state === "running" ? 1 : 0);
      if (r.state !== "running") failed++;
      else up.push(r.timings.dosUp);
      hits += r.guardHits;
      fetched = fetched || r.fetched;
      if (r.errors.length) console.log("  load " + (i + 1) + ": " + r.errors.join("; "));
    }
    const s = size(fetched);
    console.log(name + ": " + loads + " loads, " + trapped + " starts trapped before REKOMA's prompt, " + failed +
      " loads failed even so; DOS up after " + Math.round(median(up)) + " ms (median); yield guard hits " + hits +
      "; the page as fetched " + mb(s.raw) + ", " + mb(s.gz) + " gzipped (" + fetched.length + " files)");
  }
});
