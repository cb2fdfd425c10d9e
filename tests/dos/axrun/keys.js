// Keys for DOSBox-X: names and characters as js-dos key events, and the
// bytes of a key file (as keyscript writes them) as the presses that make
// DOS read those bytes.
"use strict";

// js-dos key codes (GLFW numbering, as DOSBox-X's KBD_KEYS in the js-dos fork).
const K = {
  esc: 256, enter: 257, tab: 258, backspace: 259, bs: 259, insert: 260, ins: 260, delete: 261, del: 261,
  right: 262, left: 263, down: 264, up: 265, pageup: 266, pgup: 266, pagedown: 267, pgdn: 267,
  home: 268, end: 269, capslock: 280, scrolllock: 281, numlock: 282, printscreen: 283, pause: 284,
  space: 32, quote: 39, comma: 44, minus: 45, period: 46, slash: 47, semicolon: 59, equals: 61,
  leftbracket: 91, backslash: 92, rightbracket: 93, grave: 96,
  shift: 340, lshift: 340, ctrl: 341, lctrl: 341, alt: 342, lalt: 342,
  rshift: 344, rctrl: 345, ralt: 346,
  kp0: 320, kp1: 321, kp2: 322, kp3: 323, kp4: 324, kp5: 325, kp6: 326, kp7: 327, kp8: 328, kp9: 329,
  kpperiod: 330, kpdivide: 331, kpmultiply: 332, kpminus: 333, kpplus: 334, kpenter: 335,
  // DOSBox-X's own (after KBD_atsign = 349 in include/keyboard.h of the js-dos fork)
  atsign: 349, ax: 350, caret: 351, colon: 352, conv: 353, copy: 354, help: 367, kpcomma: 368,
  jp_backslash: 369, ro: 369, jp_hankaku: 370, hankaku: 370, jp_henkan: 371, henkan: 371,
  jp_hiragana: 372, hiragana: 372, jp_muhenkan: 373, muhenkan: 373, jp_ro: 374, jp_yen: 375, yen: 375,
  kana: 378, nconv: 381, nfer: 382, xfer: 392,
};
for (let i = 0; i < 26; i++) K[String.fromCharCode(97 + i)] = 65 + i;
for (let i = 0; i < 10; i++) K[String(i)] = 48 + i;
for (let i = 1; i <= 12; i++) K["f" + i] = 289 + i;

// A character and the key (with or without Shift) that types it on the
// Japanese 106-key layout that keyboardlayout=jp loads.
const JP106 = {
  " ": ["space", 0], "!": ["1", 1], "\"": ["2", 1], "#": ["3", 1], "$": ["4", 1], "%": ["5", 1],
  "&": ["6", 1], "'": ["7", 1], "(": ["8", 1], ")": ["9", 1], "-": ["minus", 0], "=": ["minus", 1],
  "^": ["equals", 0], "~": ["equals", 1], "\\": ["jp_yen", 0], "|": ["jp_yen", 1],
  "@": ["leftbracket", 0], "`": ["leftbracket", 1], "[": ["rightbracket", 0], "{": ["rightbracket", 1],
  ";": ["semicolon", 0], "+": ["semicolon", 1], ":": ["quote", 0], "*": ["quote", 1],
  "]": ["backslash", 0], "}": ["backslash", 1], ",": ["comma", 0], "<": ["comma", 1],
  ".": ["period", 0], ">": ["period", 1], "/": ["slash", 0], "?": ["slash", 1], "_": ["jp_backslash", 1],
};

// The codes pressed together for a printable ASCII character.
function charKeys(ch) {
  if (/^[a-z0-9]$/.test(ch)) return [K[ch]];
  if (/^[A-Z]$/.test(ch)) return [K.shift, K[ch.toLowerCase()]];
  const e = JP106[ch];
  if (!e) throw new Error("no key types " + JSON.stringify(ch) + " (kanji and kana go in with fep)");
  return e[1] ? [K.shift, K[e[0]]] : [K[e[0]]];
}

// "ctrl+z", "shift+tab", "f1", "enter": the codes pressed together.
function chordKeys(spec) {
  return spec.split("+").map((name) => {
    const n = name.toLowerCase();
    if (K[n] === undefined) throw new Error("unknown key name " + name);
    return K[n];
  });
}

// The key DOS reads as 00h and this scan code.
function scanChord(scan) {
  const named = {
    0x0f: "shift+tab", 0x47: "home", 0x48: "up", 0x49: "pgup", 0x4b: "left", 0x4d: "right",
    0x4f: "end", 0x50: "down", 0x51: "pgdn", 0x52: "ins", 0x53: "del", 0x73: "ctrl+left",
    0x74: "ctrl+right", 0x75: "ctrl+end", 0x76: "ctrl+pgdn", 0x77: "ctrl+home", 0x84: "ctrl+pgup",
    0x85: "f11", 0x86: "f12",
  };
  if (named[scan]) return named[scan];
  if (scan >= 0x3b && scan <= 0x44) return "f" + (scan - 0x3a);
  if (scan >= 0x54 && scan <= 0x5d) return "shift+f" + (scan - 0x53);
  if (scan >= 0x5e && scan <= 0x67) return "ctrl+f" + (scan - 0x5d);
  if (scan >= 0x68 && scan <= 0x71) return "alt+f" + (scan - 0x67);
  return null;
}

function isLead(b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }

// The bytes of a key file as actions, in order:
//   { chord: "enter" }     a key pressed (Enter, BS, Tab, Esc, Ctrl-letter, 00h + scan code)
//   { text: "abc" }        printable ASCII typed key by key
//   { fep: [bytes] }       Shift-JIS (a kanji's two bytes, half-width katakana) put into the
//                          BIOS keyboard buffer, as an input method hands them over
function keyFileActions(bytes) {
  const out = [];
  const push = (kind, value) => {
    const last = out[out.length - 1];
    if (kind !== "chord" && last && last[kind] !== undefined) {
      if (kind === "text") last.text += value; else last.fep.push(...value);
      return;
    }
    out.push({ [kind]: value });
  };
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b >= 0x20 && b <= 0x7e) push("text", String.fromCharCode(b));
    else if (b === 0x0d) push("chord", "enter");
    else if (b === 0x08) push("chord", "backspace");
    else if (b === 0x09) push("chord", "tab");
    else if (b === 0x1b) push("chord", "esc");
    else if (b >= 0x01 && b <= 0x1a) push("chord", "ctrl+" + String.fromCharCode(0x60 + b));
    else if (b === 0x00) {
      if (i + 1 >= bytes.length) throw new Error("the key file ends after a 00h byte");
      const chord = scanChord(bytes[++i]);
      if (!chord) throw new Error("no key for the scan code " + bytes[i].toString(16) + "h");
      push("chord", chord);
    } else if (isLead(b)) {
      if (i + 1 >= bytes.length) throw new Error("the key file ends after a lead byte");
      push("fep", [b, bytes[++i]]);
    } else if (b >= 0xa1 && b <= 0xdf) push("fep", [b]);
    else throw new Error("byte " + b.toString(16) + "h cannot be typed");
  }
  return out;
}

module.exports = { K, charKeys, chordKeys, scanChord, keyFileActions };
