// An 80x25 screen as cells of byte and attribute, in the cell form of
// tests/dos/keyboard/cells.h ("kbscreen cells 1"), so that kbscreen shows
// and compares these screens as it does DOSBox's and the sim's.
"use strict";

const sjis = require("./sjis");

const ROWS = 25, COLS = 80;

// Control bytes are shown as their pictures (U+2400 + byte), as kbscreen does.
function viewRow(bytes) {
  let s = "";
  for (let c = 0; c < bytes.length; c++) {
    const b = bytes[c];
    if (sjis.isLead(b) && c + 1 < bytes.length) {
      const t = bytes[c + 1];
      const pair = t >= 0x40 && t <= 0xfc && t !== 0x7f ? sjis.decode(Uint8Array.of(b, t)) : "";
      if (pair.length === 1 && pair !== "\ufffd") { s += pair; c++; continue; }
    }
    if (b < 0x20) s += String.fromCharCode(0x2400 + b);
    else if (b === 0x7f) s += "\u2421";
    else if (b >= 0x80 && !(b >= 0xa1 && b <= 0xdf)) s += "?";
    else s += sjis.decode(Uint8Array.of(b));
  }
  return s;
}

const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, "0");

// screen: { bytes: [25][80], attrs: [25][80], cursor: { row, col } } (1-based; row 0: not seen)
function write(screen) {
  let out = "kbscreen cells 1\n";
  for (let r = 0; r < ROWS; r++) out += String(r + 1).padStart(2) + "|" + viewRow(screen.bytes[r]) + "|\n";
  for (let r = 0; r < ROWS; r++) {
    out += String(r + 1).padStart(2, "0") + " " + screen.bytes[r].map(hex2).join("") + " " +
      screen.attrs[r].map(hex2).join("") + "\n";
  }
  if (screen.cursor && screen.cursor.row > 0) out += "cursor " + screen.cursor.row + " " + screen.cursor.col + "\n";
  return out;
}

function read(text) {
  const lines = text.split("\n");
  if (lines[0] !== "kbscreen cells 1") throw new Error("not a screen of cells");
  const screen = { bytes: [], attrs: [], cursor: { row: 0, col: 0 } };
  for (const line of lines.slice(1)) {
    if (line.length > 2 && line[2] === "|") continue;
    const f = line.trim().split(/\s+/);
    if (f[0] === "cursor") { screen.cursor = { row: Number(f[1]), col: Number(f[2]) }; continue; }
    if (f.length !== 3 || f[1].length !== 2 * COLS) continue;
    const r = Number(f[0]) - 1;
    if (f[1].includes("?")) throw new Error("row " + (r + 1) + " has unknown cells");
    screen.bytes[r] = [], screen.attrs[r] = [];
    for (let c = 0; c < COLS; c++) {
      screen.bytes[r].push(parseInt(f[1].substr(2 * c, 2), 16));
      screen.attrs[r].push(parseInt(f[2].substr(2 * c, 2), 16));
    }
  }
  for (let r = 0; r < ROWS; r++) if (!screen.bytes[r]) throw new Error("row " + (r + 1) + " is missing");
  return screen;
}

// Cells that differ, byte and attribute exactly, rows from-to (1-based), and
// the cursor when both screens saw it.
function differences(expected, actual, from = 1, to = ROWS) {
  const out = [];
  for (let r = from - 1; r < to; r++) {
    for (let c = 0; c < COLS; c++) {
      if (expected.bytes[r][c] !== actual.bytes[r][c] || expected.attrs[r][c] !== actual.attrs[r][c]) {
        out.push({ row: r + 1, col: c + 1 });
      }
    }
  }
  const ec = expected.cursor, ac = actual.cursor;
  if (ec && ac && ec.row > 0 && ac.row > 0 && (ec.row !== ac.row || ec.col !== ac.col)) out.push({ cursor: true });
  return out;
}

// Cells the picture shows otherwise than other cells that hold the same:
// the same byte and attribute, or the same two-byte character, half and
// attribute (its pair found by walking each row from its first cell). Where
// the picture is drawn from the cells (DOS/V), a cell left out of a redraw
// keeps the look of what it held before, a half kanji or a bar, and shows up
// here against the cells drawn rightly. `looks` is a screen's NAME.looks
// (25 rows of 80 hashes); the cursor's cell is left out.
function oddLooks(screen, looks) {
  const rows = looks.trim().split("\n").map((l) => l.split(" "));
  const groups = new Map();
  for (let r = 0; r < ROWS; r++) {
    for (let c = 0; c < COLS;) {
      const b = screen.bytes[r][c], pair = sjis.isLead(b) && c + 1 < COLS;
      for (let h = 0; h < (pair ? 2 : 1); h++) {
        if (screen.cursor && screen.cursor.row === r + 1 && screen.cursor.col === c + h + 1) continue;
        const key = pair ? [b, screen.bytes[r][c + 1], screen.attrs[r][c + h], h + 1].join() : [b, screen.attrs[r][c]].join();
        if (!groups.has(key)) groups.set(key, new Map());
        const byLook = groups.get(key), look = rows[r][c + h];
        if (!byLook.has(look)) byLook.set(look, []);
        byLook.get(look).push({ row: r + 1, col: c + h + 1 });
      }
      c += pair ? 2 : 1;
    }
  }
  const odd = [];
  for (const byLook of groups.values()) {
    if (byLook.size < 2) continue;
    const [, ...others] = [...byLook.values()].sort((a, b) => b.length - a.length);
    for (const cells of others) odd.push(...cells);
  }
  return odd.sort((a, b) => a.row - b.row || a.col - b.col);
}

module.exports = { ROWS, COLS, write, read, differences, viewRow, oddLooks };
