// Shift-JIS (code page 932) for the page: Unicode text to the bytes DOS
// reads, and the screen's cells back to text. The tables come from the
// browser's (or Node's) own Shift-JIS decoder, built once, on first use.
// Loaded by the page as a plain script (window.AxSjis) and by Node with
// require().
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory();
  else root.AxSjis = factory();
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  let toBytes = null;  // character -> [byte] or [lead, trail]
  let toChar = null;   // lead * 256 + trail -> character

  function isLead(b) {
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
  }
  function isKana(b) {
    return b >= 0xa1 && b <= 0xdf;
  }

  function build() {
    const decoder = new TextDecoder("shift_jis");
    toBytes = new Map();
    toChar = new Map();
    for (let b = 0x20; b < 0x7f; b++) toBytes.set(String.fromCharCode(b), [b]);
    for (let b = 0xa1; b <= 0xdf; b++) toBytes.set(decoder.decode(Uint8Array.of(b)), [b]);
    // Every pair once, each followed by a line end (never a trail byte), so
    // that one call decodes them all and the pieces stay in step.
    const pairs = [];
    for (let hi = 0x81; hi <= 0xfc; hi++) {
      if (!isLead(hi)) continue;
      for (let lo = 0x40; lo <= 0xfc; lo++) if (lo !== 0x7f) pairs.push(hi, lo, 0x0a);
    }
    const pieces = decoder.decode(Uint8Array.from(pairs)).split("\n");
    for (let i = 0; i * 3 < pairs.length; i++) {
      const s = pieces[i];
      if ([...s].length !== 1 || s === "\ufffd") continue;
      const hi = pairs[i * 3], lo = pairs[i * 3 + 1];
      toChar.set(hi * 256 + lo, s);
      if (!toBytes.has(s)) toBytes.set(s, [hi, lo]);  // the first (NEC) form of a character
    }
    // The yen sign and the overline are 5Ch and 7Eh on DOS.
    toBytes.set("\u00a5", [0x5c]);
    toBytes.set("\u203e", [0x7e]);
  }

  // Unicode text -> Shift-JIS bytes. Returns { bytes } or, when a character
  // has no Shift-JIS form, { bad: that character } (nothing is dropped
  // quietly). Tab, CR and LF pass through; other control characters are bad.
  function encode(text) {
    if (!toBytes) build();
    const out = [];
    for (const ch of text) {
      const c = ch.codePointAt(0);
      if (c === 0x09 || c === 0x0a || c === 0x0d) {
        out.push(c);
        continue;
      }
      const e = toBytes.get(ch);
      if (!e) return { bad: ch };
      out.push(...e);
    }
    return { bytes: Uint8Array.from(out) };
  }

  // One screen row of bytes as the text a user reads and copies: a kanji's
  // two cells as one character, half-width katakana, ASCII; 00h and control
  // bytes as blanks, bytes that are no character as a middle dot.
  function rowText(bytes) {
    if (!toChar) build();
    let s = "";
    for (let c = 0; c < bytes.length; c++) {
      const b = bytes[c];
      if (isLead(b) && c + 1 < bytes.length) {
        const ch = toChar.get(b * 256 + bytes[c + 1]);
        if (ch) {
          s += ch;
          c++;
          continue;
        }
      }
      if (b < 0x20 || b === 0x7f) s += " ";
      else if (b < 0x7f) s += String.fromCharCode(b);
      else if (isKana(b)) s += String.fromCharCode(0xff61 + b - 0xa1);
      else s += "\u30fb";
    }
    return s;
  }

  return { encode, rowText, isLead, isKana };
});
