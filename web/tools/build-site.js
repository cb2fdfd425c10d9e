#!/usr/bin/env node
// Builds the static site: the page (web/site), the emulator's files from the
// npm package "emulators", and drive C: (the four DOS programs, the DOS
// users' README.TXT, the samples).
//
//   node web/tools/build-site.js --programs DIR --modules DIR --out DIR
//     --programs  the DOS programs (build/dos: REKOMA.COM ...)
//     --modules   the node_modules folder holding "emulators" (build/web-npm/node_modules,
//                 where scripts/install-deps.sh puts it)
//     --out       the site (build/web); made anew
//
// Exit status: 0 built; 1 a part is missing; 2 usage; 77 the package
// "emulators" is not installed (so that tests skip, loudly).
"use strict";

const fs = require("fs");
const path = require("path");
const web = path.resolve(__dirname, "..");
const root = path.resolve(web, "..");
const sjis = require(path.join(web, "site", "sjis.js"));

const PROGRAMS = ["REKOMA.COM", "TOVANI.COM", "ZAMURI.COM", "HIBUNA.COM"];
const EMULATOR_FILES = ["emulators.js", "wdosbox-x.js", "wdosbox-x.wasm", "wdosbox-x-jspi.js", "wdosbox-x-jspi.wasm"];

function fail(status, message) {
  console.error("build-site: " + message);
  process.exit(status);
}

function args(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    if (!/^--(programs|modules|out)$/.test(k) || i + 1 >= argv.length) {
      fail(2, "usage: build-site.js --programs DIR --modules DIR --out DIR");
    }
    o[k.slice(2)] = path.resolve(argv[++i]);
  }
  if (!o.programs || !o.modules || !o.out) fail(2, "usage: build-site.js --programs DIR --modules DIR --out DIR");
  return o;
}

// Text for DOS: Shift-JIS with CR LF.
function dosText(text) {
  const e = sjis.encode(text.replace(/\r?\n/g, "\r\n"));
  if (e.bad) throw new Error("not in Shift-JIS: " + e.bad);
  return e.bytes;
}

// Text in 7-bit JIS (ISO-2022-JP): kanji and kana as JIS X 0208 pairs
// between ESC $ B and ESC ( B, the Shift-JIS pairs converted arithmetically.
function jisText(text) {
  const s = dosText(text), out = [];
  let kanji = false;
  for (let i = 0; i < s.length; i++) {
    const b = s[i];
    if (sjis.isLead(b)) {
      if (!kanji) out.push(0x1b, 0x24, 0x42), (kanji = true);
      let s1 = b >= 0xe0 ? b - 0x40 : b, s2 = s[++i];
      let j1 = (s1 - 0x81) * 2 + 0x21, j2;
      if (s2 >= 0x9f) j1++, (j2 = s2 - 0x7e);
      else j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1f);
      out.push(j1, j2);
      continue;
    }
    if (sjis.isKana(b)) throw new Error("half-width katakana have no place in the JIS sample");
    if (kanji) out.push(0x1b, 0x28, 0x42), (kanji = false);
    out.push(b);
  }
  if (kanji) out.push(0x1b, 0x28, 0x42);
  return Uint8Array.from(out);
}

// A binary: every byte value once, then a table of 16-bit words, then a
// short tail, so that the last block is a short one.
function sampleBinary() {
  const out = [];
  for (let i = 0; i < 256; i++) out.push(i);
  for (let i = 0; i < 128; i++) out.push((i * 0x0101) & 0xff, (i * 37) & 0xff);
  for (const ch of "AX SAMPLE BINARY END") out.push(ch.charCodeAt(0));
  return Uint8Array.from(out);
}

function main() {
  const o = args(process.argv.slice(2));
  let dist;
  try {
    dist = path.dirname(require.resolve("emulators", { paths: [o.modules] }));
  } catch (e) {
    console.log("************************************************************");
    console.log("SKIPPED: node's package \"emulators\" is not installed in " + o.modules);
    console.log("(scripts/install-deps.sh web installs it: npm ci in build/web-npm)");
    console.log("************************************************************");
    process.exit(77);
  }
  for (const p of PROGRAMS) if (!fs.existsSync(path.join(o.programs, p))) fail(1, "no " + path.join(o.programs, p) + " (make dos)");

  fs.rmSync(o.out, { recursive: true, force: true });
  fs.mkdirSync(path.join(o.out, "emulators"), { recursive: true });
  fs.mkdirSync(path.join(o.out, "c"));
  for (const f of fs.readdirSync(path.join(web, "site"))) fs.copyFileSync(path.join(web, "site", f), path.join(o.out, f));
  for (const f of EMULATOR_FILES) fs.copyFileSync(path.join(dist, f), path.join(o.out, "emulators", f));
  // The emulator's licence goes with it.
  fs.copyFileSync(path.join(dist, "..", "LICENSE"), path.join(o.out, "emulators", "LICENSE.txt"));

  const c = {};
  for (const p of PROGRAMS) c[p] = fs.readFileSync(path.join(o.programs, p));
  c["README.TXT"] = dosText(fs.readFileSync(path.join(root, "package", "README-DOS.txt"), "utf8"));
  c["KANJI.TXT"] = dosText(fs.readFileSync(path.join(web, "samples", "KANJI.TXT.utf8"), "utf8"));
  c["JIS.TXT"] = jisText(fs.readFileSync(path.join(web, "samples", "JIS.TXT.utf8"), "utf8"));
  c["SAMPLE.BIN"] = sampleBinary();
  for (const [name, bytes] of Object.entries(c)) fs.writeFileSync(path.join(o.out, "c", name), bytes);

  // The wasm function numbers of device_CON::Write in the asyncify build,
  // for the page's yield guard (ax.js).
  const conWrite = [];
  for (const line of fs.readFileSync(path.join(dist, "wdosbox-x.js.symbols"), "utf8").split("\n")) {
    const m = /^(\d+):device_CON::Write\(/.exec(line);
    if (m) conWrite.push(Number(m[1]));
  }
  if (conWrite.length === 0) fail(1, "device_CON::Write is not among the emulator's symbols: the yield guard cannot work");
  const version = JSON.parse(fs.readFileSync(path.join(dist, "..", "package.json"), "utf8")).version;
  fs.writeFileSync(path.join(o.out, "site.json"),
    JSON.stringify({ drive: Object.keys(c), conWrite, emulators: version }, null, 1) + "\n");
  console.log("site in " + o.out + ": C: holds " + Object.keys(c).join(" "));
}

main();
