#!/usr/bin/env node
// The page boots as a user finds it: DOS up, REKOMA started by the page
// (its banner and prompt on the screen and in the text view), the build
// taken (JSPI where the browser has it) said on the page; the text view
// holding still for a copy; the Ctrl-T button; the asyncify build when
// asked for; a trap while REKOMA starts mended by a start made again; a
// clear message when the emulator cannot start, and when the page is
// opened from file://. No request leaves the page's origin (every test
// refuses and reports such requests).
//
//   boot_test.js [SITE] [NODE_MODULES]
"use strict";

const path = require("path");
const { run, waitRunning, waitScreen, screenHas, chord, type, sleep } = require("./lib");

// A trap of the emulator, as the browser reports one from the wasm code.
const trap = () => window.dispatchEvent(new ErrorEvent("error",
  { error: new WebAssembly.RuntimeError("unreachable"), message: "RuntimeError: unreachable" }));

// The text view holds still while a selection is in it, and Ctrl-C then
// copies instead of reaching DOS; the Ctrl-T button is rekoma's Ctrl-T.
async function textView(page, checks, sjis) {
  const row = async (n) => sjis.rowText((await page.evaluate("axweb.cells()")).bytes[n - 1]).trimEnd();
  const viewRow = async (n) => (await page.evaluate("axweb.text()")).split("\n")[n - 1];
  await page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById("text"));
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(range);
  });
  await chord(page, "Control+KeyC");
  await type(page, "echo abc");
  await waitScreen(page, (sc) => sjis.rowText(sc.bytes[4]).startsWith("C:\\>echo abc"), "the typed line");
  await sleep(400);
  checks.equal(await viewRow(5), "C:\\>", "the text view holds still while selected");
  checks.ok(!(await row(5)).includes("^C"), "Ctrl-C with a selection did not reach REKOMA");
  await page.evaluate(() => document.getSelection().removeAllRanges());
  await page.waitForFunction("axweb.text().split('\\n')[4] === 'C:\\\\>echo abc'", { timeout: 2000 });
  checks.ok(true, "and follows the screen again once the selection is gone");
  await chord(page, "ArrowLeft");
  await chord(page, "ArrowLeft");
  await page.click("button[data-key='ctrl+t']");
  await waitScreen(page, (sc) => sjis.rowText(sc.bytes[4]).trimEnd() === "C:\\>echo a", "Ctrl-T from its button");
  checks.ok(true, "the Ctrl-T button deletes to the end of REKOMA's line");
}

run("the page boots", process.argv.slice(2), async ({ open, checks, sjis, site, browser }) => {
  const status = (page) => page.$eval("#status", (e) => e.textContent);
  const failure = (page) => page.$eval("#failure", (e) => (e.hidden ? "" : e.textContent));

  for (const [query, build, says] of [["", "jspi", "JSPI"], ["?build=asyncify", "asyncify", "asyncify"]]) {
    const page = await open(query);
    const r = await waitRunning(page);
    checks.equal(r.state, "running", build + ": the emulator runs");
    checks.equal(r.build, build, build + ": the build taken");
    checks.equal(r.errors, [], build + ": no errors");
    await waitScreen(page, screenHas(sjis, "C:\\>"), "REKOMA's prompt");
    const sc = await page.evaluate("axweb.cells()");
    const rows = sc.bytes.map((row) => sjis.rowText(row).trimEnd());
    checks.ok(rows[1].startsWith("ＲＥＫＯＭＡ Ｖｅｒ１．３５（ＡＸ版）"), build + ": REKOMA's banner on row 2: " + rows[1]);
    checks.equal(rows[4], "C:\\>", build + ": its prompt on row 5");
    checks.equal(sc.cursor, { row: 5, col: 5 }, build + ": the cursor after the prompt");
    await page.waitForFunction("axweb.text().includes('C:\\\\>')", { timeout: 2000 });
    const text = (await page.evaluate("axweb.text()")).split("\n");
    checks.equal(text.slice(0, 5), rows.slice(0, 5), build + ": the text view shows the same rows");
    const said = await status(page);
    checks.ok(said.includes(says) && /DOS up after \d+\.\d\d s/.test(said), build + ": the page says so: " + said);
    checks.ok(r.timings.dosUp > 0 && r.timings.dosUp < 15000, build + ": DOS up after " + Math.round(r.timings.dosUp) + " ms");
    if (build === "jspi") await textView(page, checks, sjis);
    await page.close();
  }

  // A trap while REKOMA is only just starting (nothing typed yet): the page
  // starts the emulator again by itself.
  const again = await open();
  await waitRunning(again);
  await again.evaluate(trap);
  await again.waitForFunction("axweb.starts === 2 && axweb.state === 'running'", { timeout: 20000 });
  await waitScreen(again, screenHas(sjis, "C:\\>"), "REKOMA's prompt after the start made again");
  checks.ok(true, "a trap before the user typed: the emulator is started again, REKOMA with it");
  await again.close();

  // The emulator's code cannot be had: three starts, then a message.
  const broken = await open("", (url) => (/\.wasm$/.test(url) ? { status: 404, body: "gone" } : null));
  const r = await waitRunning(broken);
  checks.equal(r.state, "failed", "without its wasm file the emulator does not run");
  const said = await failure(broken);
  checks.ok(said.includes("エミュレータが起動しませんでした") && said.includes("The emulator did not start"),
    "and the page says so: " + said);
  await broken.close();

  // From file://, the page says why it cannot run.
  const local = await browser.newPage();
  await local.goto("file://" + path.join(site, "index.html"));
  await local.waitForFunction("window.axweb && axweb.state === 'failed'", { timeout: 10000 });
  checks.ok((await failure(local)).includes("file://"), "opened from file://, the page says to serve it over HTTP");
  await local.close();
});
