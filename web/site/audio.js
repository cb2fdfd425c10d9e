// The emulator's sound: the page hands over the samples the emulator made
// (Float32Array, one channel); they are played in order, at most about
// 0.2 s behind (older ones are dropped, so that the tone follows the keys).
// Muted, silence is played. The counts say how many samples were played and
// how many of them were not silent.
//
// On the audio thread as the AudioWorklet "ax-speaker" (the samples and
// { mute } come as messages; every quarter second it posts the counts).
// Where the page has no AudioWorklet (it needs a secure context: https or
// localhost), the page loads this file as a script and plays the same queue
// through a ScriptProcessor (globalThis.AxSpeakerQueue).
class AxSpeakerQueue {
  constructor(rate) {
    this.limit = rate / 5;
    this.queue = [];
    this.queued = 0;
    this.muted = false;
    this.played = 0;
    this.audible = 0;
  }

  push(samples) {
    this.queue.push(samples);
    this.queued += samples.length;
    while (this.queued > this.limit && this.queue.length > 1) this.queued -= this.queue.shift().length;
  }

  fill(out) {
    let k = 0;
    while (k < out.length && this.queue.length) {
      const src = this.queue[0], n = Math.min(out.length - k, src.length);
      out.set(src.subarray(0, n), k);
      k += n;
      this.queued -= n;
      if (n === src.length) this.queue.shift();
      else this.queue[0] = src.subarray(n);
    }
    out.fill(0, k);
    if (this.muted) out.fill(0);
    for (let i = 0; i < out.length; i++) if (out[i] > 1e-4 || out[i] < -1e-4) this.audible++;
    this.played += out.length;
  }
}

if (typeof AudioWorkletProcessor === "function") {
  class AxSpeaker extends AudioWorkletProcessor {
    constructor() {
      super();
      this.speaker = new AxSpeakerQueue(sampleRate);
      this.lastReport = 0;
      this.port.onmessage = (e) => {
        if (e.data.samples) this.speaker.push(e.data.samples);
        else if (e.data.mute !== undefined) this.speaker.muted = !!e.data.mute;
      };
    }

    process(inputs, outputs) {
      this.speaker.fill(outputs[0][0]);
      if (currentTime - this.lastReport >= 0.25) {
        this.lastReport = currentTime;
        this.port.postMessage({ played: this.speaker.played, audible: this.speaker.audible });
      }
      return true;
    }
  }
  registerProcessor("ax-speaker", AxSpeaker);
} else {
  globalThis.AxSpeakerQueue = AxSpeakerQueue;
}
