#!/usr/bin/env node
// The screens of dosv_test.sh, read from the V-text buffer and the picture
// (NAME.cells, NAME.looks of tests/dos/axrun): before (the known screen),
// idle (the worms on it) and after (a key, x, which KBTEST KEYS shows).
//
//   dosv_screens.js DIR
//
// - idle: at least 10 cells changed in the buffer, and each of them looks
//   changed on the picture;
// - after: every cell, character and attribute, as before but for the row
//   where KBTEST shows the key (and the cursor's cells), on the picture too;
// - on every screen no cell looks otherwise than the cells that hold the
//   same (cells.oddLooks): nothing left undrawn, no half of a kanji.
// Exit status 0 when all of that holds.
"use strict";

const fs = require("fs");
const path = require("path");
const cells = require("../axrun/cells");
const sjis = require("../axrun/sjis");

const dir = process.argv[2];
const load = (name) => {
  const screen = cells.read(fs.readFileSync(path.join(dir, name + ".cells"), "utf8"));
  const looks = fs.readFileSync(path.join(dir, name + ".looks"), "utf8");
  return { name, screen, looks, rows: looks.trim().split("\n").map((l) => l.split(" ")) };
};
const [before, idle, after] = ["before", "idle", "after"].map(load);

let failed = false;
const fail = (message) => {
  console.log("FAIL: " + message);
  failed = true;
};
const at = (c) => "row " + c.row + ", column " + c.col;
const isCursor = (c) => [before, idle, after].some((s) => s.screen.cursor.row === c.row && s.screen.cursor.col === c.col);
const changed = (a, b) => {
  const out = [];
  for (let r = 0; r < 25; r++) {
    for (let c = 0; c < 80; c++) {
      const cell = { row: r + 1, col: c + 1 };
      if (isCursor(cell)) continue;
      const bytes = a.screen.bytes[r][c] !== b.screen.bytes[r][c] || a.screen.attrs[r][c] !== b.screen.attrs[r][c];
      const looks = a.rows[r][c] !== b.rows[r][c];
      if (bytes || looks) out.push(Object.assign(cell, { bytes, looks }));
    }
  }
  return out;
};

for (const s of [before, idle, after]) {
  const odd = cells.oddLooks(s.screen, s.looks);
  if (odd.length > 0) fail(s.name + ": " + odd.length + " cells look otherwise than cells that hold the same, the first at " + at(odd[0]));
}

const worms = changed(before, idle);
const inBuffer = worms.filter((c) => c.bytes);
if (inBuffer.length < 10) fail("idle: only " + inBuffer.length + " cells changed in the V-text buffer: no worms");
const unseen = inBuffer.filter((c) => !c.looks);
if (unseen.length > 0) fail("idle: " + unseen.length + " cells changed in the buffer but not on the picture, the first at " + at(unseen[0]));
console.log("idle: " + inBuffer.length + " cells changed by the worms, each on the picture too");

const rowText = (s, r) => sjis.decode(Uint8Array.from(s.screen.bytes[r - 1])).replace(/\s+$/, "");
let keyRow = 0;
for (let r = 1; r <= 25; r++) if (rowText(after, r) === "key 78 x") keyRow = r;
if (keyRow === 0) fail("after: no row shows the key x as KBTEST got it (key 78 x)");
const otherwise = changed(before, after).filter((c) => c.row !== keyRow);
if (otherwise.length > 0) fail("after: " + otherwise.length + " cells are not as before the worms, the first at " + at(otherwise[0]) +
  (otherwise[0].bytes ? " (in the buffer)" : " (on the picture)"));
if (!failed) console.log("after: the screen as before, the key on row " + keyRow);
process.exit(failed ? 1 : 0);
