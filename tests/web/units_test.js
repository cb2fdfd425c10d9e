// The page's pieces that need no browser, in Node: the DOS names the
// user's files get, the keys the user's keyboard gives, the screen's text.
//
//   node --test tests/web/units_test.js
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const names = require("../../web/site/names.js");
const keys = require("../../web/site/keys.js");
const sjis = require("../../web/site/sjis.js");

test("the DOS names of the user's files", () => {
  const onC = new Set(["KANJI.TXT", "REKOMA.COM", "REPORT~1.TXT"]);
  const taken = (n) => onC.has(n);
  const cases = [
    // [the user's name, the name on C:, changed beyond case]
    ["report.txt", "REPORT.TXT", false],
    ["README", "README", false],
    ["kanji.txt", "KANJI~1.TXT", true],               // on C: already: never overwritten
    ["Report Of Today.txt", "REPORT~2.TXT", true],    // shortened; ~1 is taken
    ["My Document.html", "MYDOCU~1.HTM", true],
    ["archive.tar.gz", "ARCHIV~1.GZ", true],
    ["a+b=c.txt", "A_B_C~1.TXT", true],               // characters DOS keeps for itself
    ["con.txt", "CON~1.TXT", true],                   // a device: CON.TXT would be the console
    ["NUL", "NUL~1", true],
    ["../../etc/passwd", "PASSWD", false],            // a path is never more than its last name
    ["..\\..\\AUTOEXEC.BAT", "AUTOEXEC.BAT", false],
    ["..", "FILE~1", true],
    [".bashrc", "BASHRC", false],
    ["漢字.txt", "漢字.TXT", false],                  // Shift-JIS names stay (4 bytes)
    ["日本語のテキスト.txt", "日本語~1.TXT", true],   // 16 bytes: cut to 6, never inside a kanji
    ["aあいうえ.txt", "Aあい~1.TXT", true],           // 5 bytes fit the 6, the next kanji does not
    ["ｶﾀｶﾅ.dat", "ｶﾀｶﾅ.DAT", false],                  // half-width katakana take one byte each
    ["😀.txt", "_~1.TXT", true],                      // not in Shift-JIS
    ["émigré.doc", "_MIGR_~1.DOC", true],
  ];
  for (const [from, to, changed] of cases) {
    assert.deepStrictEqual(names.dosName(from, taken), { name: to, changed }, from);
  }
});

test("a name taken again and again gets the next free number", () => {
  const onC = new Set(["DATA.BIN"]);
  for (let i = 1; i <= 10; i++) {
    const { name } = names.dosName("data.bin", (n) => onC.has(n));
    assert.strictEqual(name, "DATA~" + i + ".BIN");
    onC.add(name);
  }
  const long = new Set(["LONGNAME.TXT"]);
  for (let i = 1; i <= 9; i++) long.add("LONGNA~" + i + ".TXT");
  assert.strictEqual(names.dosName("longname.txt", (n) => long.has(n)).name, "LONGN~10.TXT");
});

test("the user's keys as JP106 keys", () => {
  const K = keys.K;
  const ev = (key, code, mods = {}) => keys.fromEvent(Object.assign({ key, code }, mods));
  const cases = [
    // A character as the user's layout typed it, on the JP106 key that types it.
    [ev("a", "KeyA"), { key: 65, shifted: false }],
    [ev("A", "KeyA", { shiftKey: true }), { key: 65, shifted: true }],
    [ev("@", "Digit2", { shiftKey: true }), { key: K.lbracket, shifted: false }],   // US Shift-2
    [ev("\"", "Quote", { shiftKey: true }), { key: 50, shifted: true }],           // US Shift-'
    [ev(":", "Semicolon", { shiftKey: true }), { key: K.quote, shifted: false }],
    [ev("_", "Minus", { shiftKey: true }), { key: K.ro, shifted: true }],
    [ev("\\", "Backslash"), { key: K.yen, shifted: false }],
    [ev("\u00a5", "IntlYen"), { key: K.yen, shifted: false }],
    [ev("=", "Equal"), { key: K.minus, shifted: true }],
    [ev(" ", "Space"), { key: K.space, shifted: false }],
    // Chords and the keys that type no character: where they are.
    [ev("c", "KeyC", { ctrlKey: true }), { key: 67 }],
    [ev("Enter", "Enter"), { key: K.enter }],
    [ev("ArrowUp", "ArrowUp"), { key: K.up }],
    [ev("F10", "F10"), { key: 299 }],
    [ev("1", "Numpad1"), { key: 321 }],
    [ev("Shift", "ShiftLeft", { shiftKey: true }), { key: K.shift }],
    [ev("Zenkaku", "Backquote"), { key: K.hankaku }],
    // Characters no key types: for the page to send as text.
    [ev("ｱ", "KeyA"), { text: "ｱ" }],
    [ev("é", "KeyE"), { text: "é" }],
    [ev("Dead", "BracketLeft"), null],
    [ev("Unidentified", ""), null],
  ];
  for (const [got, want] of cases) assert.deepStrictEqual(got, want);
});

test("the screen's cells as text", () => {
  const row = (...b) => sjis.rowText(b);
  assert.strictEqual(row(0x43, 0x3a, 0x5c, 0x3e), "C:\\>");
  assert.strictEqual(row(0x8a, 0xbf, 0x8e, 0x9a, 0xb6, 0xc5), "漢字ｶﾅ");
  assert.strictEqual(row(0x00, 0x07, 0x41, 0x7f), "  A ");          // controls are blanks
  assert.strictEqual(row(0x41, 0x8a), "A\u30fb");                     // a lead byte at the row's end
  assert.strictEqual(row(0x8a, 0x20, 0x41), "\u30fb A");              // a lead byte with no pair
  assert.strictEqual(row(0x80, 0xa0, 0xfd), "\u30fb\u30fb\u30fb");   // no character at all
  assert.deepStrictEqual(Array.from(sjis.encode("C:\\漢ｶ\r").bytes), [0x43, 0x3a, 0x5c, 0x8a, 0xbf, 0xb6, 0x0d]);
  assert.deepStrictEqual(sjis.encode("ok 😀"), { bad: "😀" });
});
