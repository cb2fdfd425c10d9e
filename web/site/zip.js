// A ZIP archive of files as they are (stored, not compressed: DOS files are
// small, and every unzip tool reads this form), names in UTF-8 (flag bit
// 11), times as DOS keeps them. For saving drive C: to the user's disk.
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory();
  else root.AxZip = factory();
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  let table = null;
  function crc32(bytes) {
    if (!table) {
      table = new Uint32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
      }
    }
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A Date as DOS's time and date words (1980 to 2107; outside, the nearest end).
  function dosTime(date) {
    let y = date.getFullYear();
    if (y < 1980) return { time: 0, date: (0 << 9) | (1 << 5) | 1 };
    if (y > 2107) return { time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31 };
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((y - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  // files: [{ name: "DIR/NAME.EXT", bytes: Uint8Array, mtime: Date }] -> Uint8Array
  function zip(files) {
    const utf8 = new TextEncoder();
    const parts = [], central = [];
    let offset = 0;
    const header = (size) => {
      const b = new Uint8Array(size);
      return { b, v: new DataView(b.buffer) };
    };
    for (const f of files) {
      const name = utf8.encode(f.name), crc = crc32(f.bytes), t = dosTime(f.mtime || new Date());
      const local = header(30 + name.length);
      local.v.setUint32(0, 0x04034b50, true);
      local.v.setUint16(4, 20, true);        // version needed: 2.0
      local.v.setUint16(6, 0x0800, true);    // names in UTF-8
      local.v.setUint16(8, 0, true);         // stored
      local.v.setUint16(10, t.time, true);
      local.v.setUint16(12, t.date, true);
      local.v.setUint32(14, crc, true);
      local.v.setUint32(18, f.bytes.length, true);
      local.v.setUint32(22, f.bytes.length, true);
      local.v.setUint16(26, name.length, true);
      local.b.set(name, 30);
      const entry = header(46 + name.length);
      entry.v.setUint32(0, 0x02014b50, true);
      entry.v.setUint16(4, 20, true);
      entry.b.set(local.b.subarray(4, 30), 6);  // the same fields as the local header
      entry.v.setUint32(42, offset, true);
      entry.b.set(name, 46);
      parts.push(local.b, f.bytes);
      central.push(entry.b);
      offset += local.b.length + f.bytes.length;
    }
    const size = central.reduce((n, b) => n + b.length, 0);
    const end = header(22);
    end.v.setUint32(0, 0x06054b50, true);
    end.v.setUint16(8, files.length, true);
    end.v.setUint16(10, files.length, true);
    end.v.setUint32(12, size, true);
    end.v.setUint32(16, offset, true);
    const all = parts.concat(central, [end.b]);
    const out = new Uint8Array(all.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of all) out.set(b, at), (at += b.length);
    return out;
  }

  return { zip, crc32 };
});
