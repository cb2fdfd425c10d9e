// The DOS name a file of the user's gets on drive C:. DOS wants 8.3 names
// (up to 8 bytes, a dot, up to 3 bytes, counted in Shift-JIS), capital
// letters, none of the characters it keeps for itself, and no device name;
// a name always stays a name inside C:\ (no path, no "..").
//
// - ASCII letters become capitals; kanji, kana and the characters DOS allows
//   stay; spaces and the dots of the name part go; other characters (those
//   DOS forbids, those Shift-JIS lacks) become "_".
// - A name that fits and was changed only in case keeps its letters.
// - A name that had to be changed, a device name (CON, NUL, ...) and a name
//   already on C: get "~1" (or "~2", ...) at the end of their name part,
//   the first such name not taken: "My Report.html" -> MYREPO~1.HTM.
//   No file on C: is replaced.
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory(require("./sjis"));
  else root.AxNames = factory(root.AxSjis);
})(typeof self !== "undefined" ? self : this, function (sjis) {
  "use strict";

  const DEVICES = new Set(["CON", "PRN", "AUX", "NUL", "CLOCK$", "CONFIG$", "EMMXXXX0", "XMSXXXX0"]);
  for (let i = 1; i <= 9; i++) DEVICES.add("COM" + i), DEVICES.add("LPT" + i);
  const ALLOWED = "!#$%&'()-@^_`{}~";

  function upper(s) {
    return s.replace(/[a-z]+/g, (m) => m.toUpperCase());
  }

  // The characters of one part, cleaned, each with its Shift-JIS length.
  function clean(part, dropDots) {
    const out = [];
    for (const ch of part) {
      if (ch === " " || (dropDots && ch === ".")) continue;
      if (/^[A-Za-z0-9]$/.test(ch) || ALLOWED.includes(ch)) {
        out.push({ ch: upper(ch), len: 1 });
        continue;
      }
      const code = ch.codePointAt(0);
      const e = code >= 0x80 ? sjis.encode(ch) : { bad: ch };
      if (e.bytes) out.push({ ch, len: e.bytes.length });
      else out.push({ ch: "_", len: 1 });
    }
    return out;
  }

  // The first characters of `chars` that fit into `room` bytes; a two-byte
  // character is never cut.
  function fit(chars, room) {
    let s = "", used = 0;
    for (const c of chars) {
      if (used + c.len > room) break;
      s += c.ch;
      used += c.len;
    }
    return s;
  }
  const bytesOf = (chars) => chars.reduce((n, c) => n + c.len, 0);

  // original: the file's name as the user's system gives it. taken(NAME):
  // whether NAME (capitals) is on C: already. Returns { name, changed },
  // changed meaning more than the case of the letters differs.
  function dosName(original, taken) {
    const leaf = String(original).split(/[\\/]/).pop().replace(/[. ]+$/, "").replace(/^[. ]+/, "");
    const dot = leaf.lastIndexOf(".");
    const baseChars = clean(dot > 0 ? leaf.slice(0, dot) : leaf, true);
    const extChars = clean(dot > 0 ? leaf.slice(dot + 1) : "", true);
    let base = fit(baseChars, 8), ext = fit(extChars, 3);
    if (base === "") base = "FILE";
    const plain = ext ? base + "." + ext : base;
    const lossy = upper(leaf) !== plain || bytesOf(baseChars) > 8 || bytesOf(extChars) > 3;
    if (!lossy && !DEVICES.has(base) && !taken(plain)) return { name: plain, changed: false };
    for (let n = 1; ; n++) {
      const tail = "~" + n;
      const name = fit(clean(base, false), 8 - tail.length) + tail + (ext ? "." + ext : "");
      if (!taken(name)) return { name, changed: true };
    }
  }

  return { dosName, DEVICES };
});
