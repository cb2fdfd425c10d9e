// What the web page's tests share: Chromium found and started headless
// through puppeteer-core, the site served on 127.0.0.1 with every request
// to anywhere else refused and reported, and the page driven as a user
// drives it (keys on the screen, text through the input method field,
// files dropped) and read back (the emulator's 80x25 cells, the text view).
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");

const ROOT = path.resolve(__dirname, "../..");
const DEFAULT_MODULES = path.join(ROOT, "build/web-npm/node_modules");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function banner(status, lines) {
  console.log("************************************************************");
  for (const l of lines) console.log(l);
  console.log("************************************************************");
  process.exit(status);
}
const skip = (...lines) => banner(77, ["SKIPPED: " + lines[0], ...lines.slice(1)]);

// Chromium: AX_CHROMIUM, or the first of the usual names on PATH.
function findChromium() {
  if (process.env.AX_CHROMIUM) return fs.existsSync(process.env.AX_CHROMIUM) ? process.env.AX_CHROMIUM : null;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome-stable", "google-chrome"]) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

// Everything a browser test needs, or a loud skip: Chromium, puppeteer-core
// from `modules`, the built site.
function requireAll(modules, site) {
  const chromium = findChromium();
  if (!chromium) skip("no Chromium on PATH (Debian: apt-get install chromium; or set AX_CHROMIUM)");
  let puppeteer;
  try {
    puppeteer = require(require.resolve("puppeteer-core", { paths: [modules] }));
  } catch (e) {
    skip("node's package puppeteer-core is not installed in " + modules,
      "(scripts/install-deps.sh web installs it: npm ci in build/web-npm)");
  }
  if (!fs.existsSync(path.join(site, "index.html"))) skip("no site in " + site + " (web.site builds it)");
  return { chromium, puppeteer };
}

// Chromium headless as the machine notes have it: no background traffic, a
// fresh profile; --no-sandbox only for root, whom Chromium refuses without it.
async function launch(env, { width = 1280, height = 900 } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ax-web-chromium."));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--window-size=" + width + "," + height];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await env.puppeteer.launch({ executablePath: env.chromium, headless: true, userDataDir: profile, args,
    defaultViewport: { width, height } });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A page of `browser` whose requests may go to `origin` only (and data:,
// blob:); any other is refused and kept in page.outside. `answer(url)` may
// answer a request itself ({ status, body }).
async function guardedPage(browser, origin, answer) {
  const page = await browser.newPage();
  page.outside = [];
  page.log = [];
  page.on("console", (m) => page.log.push(m.type() + ": " + m.text()));
  page.on("pageerror", (e) => page.log.push("pageerror: " + e.message));
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    const u = r.url();
    const own = u.startsWith(origin + "/") || /^(data|blob):/.test(u);
    if (!own) {
      page.outside.push(u);
      return r.abort("blockedbyclient");
    }
    const a = answer && answer(u);
    if (a) return r.respond({ status: a.status, contentType: "text/plain", body: a.body || "" });
    return r.continue();
  });
  return page;
}

// The page up and running (or failed): the page's own account, window.axweb.
async function waitRunning(page, timeoutMs = 45000) {
  await page.waitForFunction("window.axweb && (axweb.state === 'running' || axweb.state === 'failed')",
    { timeout: timeoutMs, polling: 50 });
  return page.evaluate("({ state: axweb.state, build: axweb.build, timings: axweb.timings, errors: axweb.errors, starts: axweb.starts })");
}

// The emulator's screen: { bytes[25][80], attrs[25][80], cursor } (null when not text).
const cells = (page) => page.evaluate("axweb.cells()");
const textView = (page) => page.evaluate("axweb.text()");

// Waits until `test(screen)` holds; fails with `what` after `ms`.
async function waitScreen(page, test, what, ms = 10000) {
  const t0 = Date.now();
  let sc = null;
  for (;;) {
    sc = await cells(page);
    if (sc && test(sc)) return sc;
    if (Date.now() - t0 > ms) throw new Error("not within " + ms / 1000 + " s: " + what);
    await sleep(50);
  }
}
const screenHas = (sjis, text) => (sc) => sc.bytes.some((row) => sjis.rowText(row).includes(text));

// Keys as a user types them on the screen: text, and chords in puppeteer's
// names ("Enter", "Control+KeyY").
async function type(page, text, delay = 40) {
  await page.focus("#screen");
  await page.keyboard.type(text, { delay });
}
async function chord(page, spec, delay = 40) {
  await page.focus("#screen");
  const parts = spec.split("+");
  for (const p of parts) await page.keyboard.down(p), await sleep(delay);
  for (const p of parts.reverse()) await page.keyboard.up(p), await sleep(delay);
}

// Text through the input method field, as an input method composes it and
// the user commits it (Chromium's own composition events).
async function imeCommit(page, text) {
  await page.focus("#ime");
  const cdp = await page.createCDPSession();
  await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
  await cdp.send("Input.insertText", { text });
  await cdp.detach();
  const left = await page.$eval("#ime", (e) => e.value);
  if (left !== "") throw new Error("the input method field kept " + JSON.stringify(left));
}

// The names of the runner's key steps ("ctrl+z", "pgup", "f1") as puppeteer's.
const KEY_NAMES = {
  enter: "Enter", esc: "Escape", tab: "Tab", backspace: "Backspace", bs: "Backspace", ins: "Insert",
  del: "Delete", up: "ArrowUp", down: "ArrowDown", left: "ArrowLeft", right: "ArrowRight", home: "Home",
  end: "End", pgup: "PageUp", pgdn: "PageDown", space: "Space", ctrl: "Control", shift: "Shift", alt: "Alt",
};
function puppeteerChord(spec) {
  return spec.split("+").map((n) => {
    const k = n.toLowerCase();
    if (KEY_NAMES[k]) return KEY_NAMES[k];
    if (/^f\d+$/.test(k)) return k.toUpperCase();
    if (/^[a-z]$/.test(k)) return "Key" + k.toUpperCase();
    if (/^[0-9]$/.test(k)) return "Digit" + k;
    throw new Error("no puppeteer key for " + spec);
  }).join("+");
}

// A file of key bytes (as keyscript writes them) typed into the page: its
// ASCII as keys, its keys by name, its Shift-JIS through the input method
// field. `actions` comes from the DOSBox-X runner's keys.js.
async function keyFile(page, actions) {
  for (const a of actions) {
    if (a.chord) await chord(page, puppeteerChord(a.chord));
    else if (a.text !== undefined) await type(page, a.text);
    else await imeCommit(page, new TextDecoder("shift_jis").decode(Uint8Array.from(a.fep)));
  }
  await page.focus("#screen");
}

// Files dropped on the page, as a user drags them from a file manager.
async function dropFiles(page, files) {
  await page.evaluate((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([Uint8Array.from(f.bytes)], f.name, { lastModified: f.mtime }));
    for (const type of ["dragenter", "dragover", "drop"]) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
    }
  }, files.map((f) => ({ name: f.name, bytes: Array.from(f.bytes), mtime: f.mtime || Date.now() })));
}

// Downloads of the page land in `dir`; resolves to the path of the next one.
async function allowDownloads(browser, dir) {
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir, eventsEnabled: true });
  return cdp;
}
async function nextDownload(cdp, dir, ms = 10000) {
  const done = new Promise((resolve, reject) => {
    let name = null;
    const timer = setTimeout(() => reject(new Error("no download within " + ms / 1000 + " s")), ms);
    const begin = (e) => { name = e.suggestedFilename; };
    const progress = (e) => {
      if (e.state === "canceled") reject(new Error("the download was cancelled"));
      if (e.state !== "completed") return;
      clearTimeout(timer);
      cdp.off("Browser.downloadWillBegin", begin);
      cdp.off("Browser.downloadProgress", progress);
      resolve(path.join(dir, name));
    };
    cdp.on("Browser.downloadWillBegin", begin);
    cdp.on("Browser.downloadProgress", progress);
  });
  return done;
}

// A test's checks: each failure is told and counted; the status at the end.
class Checks {
  constructor(name) {
    this.name = name;
    this.failed = 0;
  }
  ok(cond, what) {
    if (cond) console.log("ok: " + what);
    else console.log("FAIL: " + what), this.failed++;
    return !!cond;
  }
  equal(got, want, what) {
    const same = JSON.stringify(got) === JSON.stringify(want);
    return this.ok(same, what + (same ? "" : " (got " + JSON.stringify(got) + ", expected " + JSON.stringify(want) + ")"));
  }
  finish() {
    console.log(this.failed ? "FAIL: " + this.name + " (" + this.failed + " checks failed)" : "PASS: " + this.name);
    process.exit(this.failed ? 1 : 0);
  }
}

// Runs `body(ctx)` with the environment, a browser and the served site;
// a throw fails the test with the page's last words.
async function run(name, argv, body) {
  const site = path.resolve(argv[0] || path.join(ROOT, "build/tests/web/site"));
  const modules = path.resolve(argv[1] || DEFAULT_MODULES);
  const env = requireAll(modules, site);
  const { serve } = require(path.join(ROOT, "web/tools/serve.js"));
  const server = await serve(site);
  const origin = "http://127.0.0.1:" + server.address().port;
  const checks = new Checks(name);
  const browser = await launch(env);
  const pages = [];
  const ctx = {
    env, site, origin, browser, checks, argv: argv.slice(2), sjis: require(path.join(ROOT, "web/site/sjis.js")),
    // The page at origin/query; answer(url) may answer requests, before()
    // runs in the page ahead of its own scripts.
    async open(query = "", answer, before) {
      const page = await guardedPage(browser, origin, answer);
      pages.push(page);
      if (before) await page.evaluateOnNewDocument(before);
      await page.goto(origin + "/" + query, { waitUntil: "load" });
      return page;
    },
  };
  let failure = null;
  try {
    await body(ctx);
  } catch (e) {
    failure = e;
  }
  for (const p of pages) {
    if (p.outside.length) checks.ok(false, "requests to other hosts: " + p.outside.join(" "));
  }
  if (failure) {
    checks.ok(false, failure.message);
    for (const p of pages) for (const l of p.log.slice(-15)) console.log("  page " + l);
    for (const p of pages) {
      try {
        console.log("  page errors: " + JSON.stringify(await p.evaluate("window.axweb && axweb.errors")));
      } catch (e) { /* the page is gone */ }
    }
  }
  await browser.close();
  server.close();
  checks.finish();
}

module.exports = {
  ROOT, sleep, skip, findChromium, launch, guardedPage, waitRunning, cells, textView, waitScreen, screenHas,
  type, chord, imeCommit, puppeteerChord, keyFile, dropFiles, allowDownloads, nextDownload, Checks, run,
};
