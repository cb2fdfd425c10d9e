#!/usr/bin/env node
// Sound: with HIBUNA resident, keys sound the PC speaker, and its tones
// reach WebAudio (the AudioWorklet plays samples that are not silent; the
// audio context runs, started by the first key). Before HIBUNA keys are
// silent; with the mute switch on, the page plays silence though the
// emulator still makes the tones. Both through the AudioWorklet and, where
// the page has none, through a ScriptProcessor.
//
//   sound_test.js [SITE] [NODE_MODULES]
"use strict";

const lib = require("./lib");

lib.run("HIBUNA's tones through WebAudio", process.argv.slice(2), async (ctx) => {
  await tones(ctx, "AudioWorklet");
  // Where the page has no AudioWorklet (plain http from another host), the
  // same through a ScriptProcessor.
  await tones(ctx, "ScriptProcessor",
    () => Object.defineProperty(BaseAudioContext.prototype, "audioWorklet", { get: () => undefined }));
});

async function tones({ open, checks, sjis }, path, before) {
  const page = await open("", null, before);
  await lib.waitRunning(page);
  await lib.waitScreen(page, lib.screenHas(sjis, "C:\\>"), "REKOMA's prompt");
  const sound = () => page.evaluate("Object.assign({}, axweb.sound)");
  const settle = () => lib.sleep(700);  // the worklet reports every quarter second

  await lib.type(page, "hibuna");
  await settle();
  const quiet = await sound();
  checks.equal([quiet.context, quiet.path], ["running", path], path + ": the first key started the sound");
  checks.equal(quiet.pushedAudible, 0, path + ": keys before HIBUNA make no sound");
  await lib.chord(page, "Enter");
  await lib.waitScreen(page, lib.screenHas(sjis, "常駐しました"), "HIBUNA's message");
  await settle();

  const before2 = await sound();
  await lib.type(page, "abc", 120);
  await settle();
  const after = await sound();
  checks.ok(after.pushedAudible > before2.pushedAudible, path + ": with HIBUNA the keys make tones (" +
    (after.pushedAudible - before2.pushedAudible) + " samples not silent)");
  checks.ok(after.audible > before2.audible, path + ": and WebAudio plays them (" + (after.audible - before2.audible) + " samples)");
  checks.ok(after.played > before2.played, path + ": the sound plays on");

  await page.click("#mute");
  await settle();
  const muted = await sound();
  await lib.type(page, "abc", 120);
  await settle();
  const later = await sound();
  checks.ok(later.pushedAudible > muted.pushedAudible, path + ": muted, the emulator still makes the tones");
  checks.equal(later.audible - muted.audible, 0, path + ": but the page plays silence");
  await page.close();
}
