// Keys of the user's keyboard as key presses of the emulated AX's Japanese
// 106-key keyboard (DOSBox-X's key numbers, with DOS's "jp" layout loaded).
//
// A printable character is typed as the character the user's own layout
// gave (KeyboardEvent.key) on the JP106 key that types it, with or without
// Shift: "@" on a US keyboard (Shift-2) is the JP106 "@" key, unshifted.
// Other keys (Enter, arrows, function keys, Ctrl and Alt combinations, the
// numeric pad) are the same physical key (KeyboardEvent.code).
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory();
  else root.AxKeys = factory();
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  const K = {
    esc: 256, enter: 257, tab: 258, bs: 259, ins: 260, del: 261, right: 262, left: 263, down: 264,
    up: 265, pgup: 266, pgdn: 267, home: 268, end: 269, capslock: 280, scrolllock: 281,
    numlock: 282, printscreen: 283, pause: 284, space: 32, quote: 39, comma: 44, minus: 45,
    period: 46, slash: 47, semicolon: 59, equals: 61, lbracket: 91, backslash: 92, rbracket: 93,
    shift: 340, ctrl: 341, alt: 342, rshift: 344, rctrl: 345, ralt: 346,
    kpperiod: 330, kpdivide: 331, kpmultiply: 332, kpminus: 333, kpplus: 334, kpenter: 335,
    ro: 369, hankaku: 370, henkan: 371, hiragana: 372, muhenkan: 373, yen: 375,
  };

  // The physical keys (KeyboardEvent.code) that are not typed by character.
  const CODE = {
    Escape: K.esc, Enter: K.enter, Tab: K.tab, Backspace: K.bs, Insert: K.ins, Delete: K.del,
    ArrowRight: K.right, ArrowLeft: K.left, ArrowDown: K.down, ArrowUp: K.up, PageUp: K.pgup,
    PageDown: K.pgdn, Home: K.home, End: K.end, CapsLock: K.capslock, ScrollLock: K.scrolllock,
    NumLock: K.numlock, PrintScreen: K.printscreen, Pause: K.pause,
    ShiftLeft: K.shift, ShiftRight: K.rshift, ControlLeft: K.ctrl, ControlRight: K.rctrl,
    AltLeft: K.alt, AltRight: K.ralt, NumpadDecimal: K.kpperiod, NumpadDivide: K.kpdivide,
    NumpadMultiply: K.kpmultiply, NumpadSubtract: K.kpminus, NumpadAdd: K.kpplus,
    NumpadEnter: K.kpenter, Convert: K.henkan, NonConvert: K.muhenkan, KanaMode: K.hiragana,
    Lang1: K.henkan, Lang2: K.muhenkan, IntlRo: K.ro, IntlYen: K.yen,
    // With Ctrl or Alt held the key is taken where it is, whatever it types.
    Space: K.space, Quote: K.quote, Comma: K.comma, Minus: K.minus, Period: K.period,
    Slash: K.slash, Semicolon: K.semicolon, Equal: K.equals, BracketLeft: K.lbracket,
    BracketRight: K.rbracket, Backslash: K.backslash, Backquote: K.hankaku,
  };
  for (let i = 0; i < 26; i++) CODE["Key" + String.fromCharCode(65 + i)] = 65 + i;
  for (let i = 0; i < 10; i++) CODE["Digit" + i] = 48 + i, (CODE["Numpad" + i] = 320 + i);
  for (let i = 1; i <= 12; i++) CODE["F" + i] = 289 + i;
  const MODIFIERS = new Set([K.shift, K.rshift, K.ctrl, K.rctrl, K.alt, K.ralt]);

  // A printable ASCII character -> [key, shifted] on the JP106 layout.
  const JP106 = {
    " ": [K.space, 0], "!": [49, 1], "\"": [50, 1], "#": [51, 1], "$": [52, 1], "%": [53, 1],
    "&": [54, 1], "'": [55, 1], "(": [56, 1], ")": [57, 1], "-": [K.minus, 0], "=": [K.minus, 1],
    "^": [K.equals, 0], "~": [K.equals, 1], "\\": [K.yen, 0], "\u00a5": [K.yen, 0], "|": [K.yen, 1],
    "@": [K.lbracket, 0], "`": [K.lbracket, 1], "[": [K.rbracket, 0], "{": [K.rbracket, 1],
    ";": [K.semicolon, 0], "+": [K.semicolon, 1], ":": [K.quote, 0], "*": [K.quote, 1],
    "]": [K.backslash, 0], "}": [K.backslash, 1], ",": [K.comma, 0], "<": [K.comma, 1],
    ".": [K.period, 0], ">": [K.period, 1], "/": [K.slash, 0], "?": [K.slash, 1], "_": [K.ro, 1],
  };
  for (let i = 0; i < 10; i++) JP106[String(i)] = [48 + i, 0];
  for (let i = 0; i < 26; i++) {
    JP106[String.fromCharCode(97 + i)] = [65 + i, 0];
    JP106[String.fromCharCode(65 + i)] = [65 + i, 1];
  }

  // What a key-down event means:
  //   { key, shifted }   a character's JP106 key; shifted: Shift must be down
  //                      (true) or up (false) while it is pressed
  //   { key }            a physical key, pressed as it is (modifiers included)
  //   { text }           a character that no JP106 key types (kana, "é"):
  //                      for the page to send as text
  //   null               nothing for the emulator (a dead key, the input
  //                      method's keys, a key it does not know)
  function fromEvent(e) {
    if (e.key === "Dead" || e.key === "Process") return null;  // an accent or the input method at work
    const chord = e.ctrlKey || e.altKey || e.metaKey;
    if (!chord && typeof e.key === "string" && [...e.key].length === 1 && !/^Numpad/.test(e.code || "")) {
      const m = JP106[e.key];
      if (m) return { key: m[0], shifted: !!m[1] };
      if (e.key.codePointAt(0) >= 0x80) return { text: e.key };
    }
    if (e.key === "Hankaku" || e.key === "Zenkaku" || e.key === "HankakuZenkaku") return { key: K.hankaku };
    const k = CODE[e.code];
    return k === undefined ? null : { key: k };
  }

  return { K, CODE, JP106, MODIFIERS, fromEvent };
});
