#!/usr/bin/env node
// The user's own files: dropped on the page and chosen with the file input,
// they reach C:\ under DOS names (a long name shortened, a name already
// there not overwritten), DOS lists them; a file patched in TOVANI comes
// back changed through "save changed files" (one file: itself), and with
// REKOMA's history file after LO as a ZIP; "save all of C:" gives every
// file, and still does after the emulator has stopped. REKOMA's logout line
// has the user's date (DOSBox-X's own clock starts on 1998-07-24).
//
//   files_test.js [SITE] [NODE_MODULES]
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const lib = require("./lib");

// The names and bytes of the files in a ZIP, read by Python's zipfile (and
// its CRC check).
function unzip(file) {
  const py = "import json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n" +
    "print(json.dumps({i.filename: list(z.read(i)) for i in z.infolist()}))";
  const out = JSON.parse(execFileSync("python3", ["-c", py, file], { encoding: "utf8" }));
  for (const k of Object.keys(out)) out[k] = Buffer.from(out[k]);
  return out;
}

lib.run("the user's files on C: and back", process.argv.slice(2), async ({ open, browser, checks, sjis }) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "ax-web-files."));
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const cdp = await lib.allowDownloads(browser, downloads);
  const page = await open();
  await lib.waitRunning(page);
  const has = (text) => lib.screenHas(sjis, text);
  await lib.waitScreen(page, has("C:\\>"), "REKOMA's prompt");

  const data = Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 7) & 0xff));
  const mine = Buffer.from("my own kanji.txt, not the sample\r\n");
  await lib.dropFiles(page, [{ name: "Test Data File.bin", bytes: data }, { name: "kanji.txt", bytes: mine }]);
  await page.waitForFunction("document.getElementById('filemsg').textContent.includes('kanji.txt')", { timeout: 5000 });
  const said = await page.$eval("#filemsg", (e) => e.textContent);
  checks.ok(said.includes("Test Data File.bin → C:\\TESTDA~1.BIN") && said.includes("kanji.txt → C:\\KANJI~1.TXT"),
    "the page says where the dropped files went: " + said);
  const chosen = path.join(work, "report.txt");
  fs.writeFileSync(chosen, "chosen with the file input\r\n");
  await (await page.$("#pick")).uploadFile(chosen);
  await page.waitForFunction("(axweb.files || []).some((f) => f.name === 'REPORT.TXT')", { timeout: 5000 });
  const files = await page.evaluate("axweb.files");
  const size = (name) => (files.find((f) => f.name === name) || {}).size;
  checks.equal(size("TESTDA~1.BIN"), 300, "the dropped 'Test Data File.bin' is C:\\TESTDA~1.BIN");
  checks.equal(size("KANJI~1.TXT"), mine.length, "the dropped kanji.txt is C:\\KANJI~1.TXT");
  checks.equal(size("KANJI.TXT"), 739, "and the sample KANJI.TXT is still there, as it was");
  checks.equal(size("REPORT.TXT"), 28, "the chosen report.txt is C:\\REPORT.TXT");

  // DOS sees them at once.
  await lib.type(page, "dir");
  await lib.chord(page, "Enter");
  await lib.waitScreen(page, has("REPORT   TXT"), "DIR listing the files");
  const listing = (await lib.cells(page)).bytes.map((r) => sjis.rowText(r));
  checks.ok(listing.some((r) => /^TESTDA~1 BIN +300 /.test(r)), "DIR lists TESTDA~1.BIN with its 300 bytes");
  checks.ok(listing.some((r) => /^KANJI~1  TXT +34 /.test(r)), "and KANJI~1.TXT");

  // A patch in TOVANI: the first two bytes become 41h 42h, E writes them back.
  await lib.type(page, "tovani testda~1.bin");
  await lib.chord(page, "Enter");
  await lib.waitScreen(page, has("BLOCK = 1"), "TOVANI's dump");
  await lib.type(page, "p4142");
  await lib.chord(page, "Escape");
  await lib.chord(page, "Escape");
  await lib.type(page, "ye");
  await lib.waitScreen(page, has("ワイルド文字"), "TOVANI's file selection after E");
  await lib.chord(page, "Escape");
  await lib.waitScreen(page, (sc) => sjis.rowText(sc.bytes[sc.cursor.row - 1]).startsWith("C:\\>"), "REKOMA's prompt again");
  const patched = Buffer.from(data);
  patched[0] = 0x41, (patched[1] = 0x42);

  const one = lib.nextDownload(cdp, downloads);
  await page.click("#savechanged");
  const got = await one;
  checks.equal(path.basename(got), "TESTDA~1.BIN", "save changed files: the one changed file, under its name");
  checks.ok(fs.readFileSync(got).equals(patched), "holding the patched bytes");

  // LO writes REKOMA's history: now two files are new or changed.
  await lib.type(page, "LO");
  await lib.chord(page, "Enter");
  await page.waitForFunction("(axweb.files || []).some((f) => f.name === '打鍵履歴.$$$' && f.state === 'new')", { timeout: 10000 });
  const d = new Date(), pad = (n) => String(n).padStart(2);
  const today = d.getFullYear() + "年" + pad(d.getMonth() + 1) + "月" + pad(d.getDate()) + "日";
  await lib.waitScreen(page, has(today), "REKOMA's logout line dated " + today + " (the user's date, not the emulator's 1998)");
  checks.ok(true, "REKOMA's logout line has the user's date");
  const two = lib.nextDownload(cdp, downloads);
  await page.click("#savechanged");
  const zipped = unzip(await two);
  checks.equal(Object.keys(zipped).sort(), ["TESTDA~1.BIN", "打鍵履歴.$$$"], "then a ZIP of the patched file and the history file");
  checks.ok(zipped["TESTDA~1.BIN"] && zipped["TESTDA~1.BIN"].equals(patched), "the patched bytes in it");
  const history = zipped["打鍵履歴.$$$"] ? new TextDecoder("shift_jis").decode(zipped["打鍵履歴.$$$"]) : "";
  checks.ok(history.includes("tovani testda~1.bin"), "the history holds the lines run: " + JSON.stringify(history.slice(0, 80)));

  const all = lib.nextDownload(cdp, downloads);
  await page.click("#saveall");
  const everything = unzip(await all);
  const names = (await page.evaluate("axweb.files")).map((f) => f.name).sort();
  checks.equal(Object.keys(everything).sort(), names, "save all of C: holds every file of C:");
  checks.ok(everything["KANJI~1.TXT"] && everything["KANJI~1.TXT"].equals(mine), "with the user's bytes");

  // The emulator traps after the user has typed: the page says so, and C:
  // can still be saved.
  await page.evaluate(() => window.dispatchEvent(new ErrorEvent("error",
    { error: new WebAssembly.RuntimeError("unreachable"), message: "RuntimeError: unreachable" })));
  const said2 = await page.$eval("#failure", (e) => (e.hidden ? "" : e.textContent));
  checks.ok(said2.includes("エミュレータが止まりました") && said2.includes("can still be saved"), "a trap later is told: " + said2);
  const rescued = lib.nextDownload(cdp, downloads);
  await page.click("#saveall");
  checks.equal(Object.keys(unzip(await rescued)).sort(), names, "and C: is saved all the same");
  fs.rmSync(work, { recursive: true, force: true });
});
