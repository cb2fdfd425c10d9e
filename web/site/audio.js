// The emulator's sound on the audio thread: the page posts the samples the
// emulator made (Float32Array, one channel); they are played in order, at
// most about 0.2 s behind (older ones are dropped, so that the tone follows
// the keys). "mute" plays silence. Every quarter second the processor tells
// the page how many samples it played and how many of them were not silent.
class AxSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.queued = 0;
    this.muted = false;
    this.played = 0;
    this.audible = 0;
    this.lastReport = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) {
        this.queue.push(m.samples);
        this.queued += m.samples.length;
        const limit = sampleRate / 5;
        while (this.queued > limit && this.queue.length > 1) this.queued -= this.queue.shift().length;
      } else if (m.mute !== undefined) {
        this.muted = !!m.mute;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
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
    if (currentTime - this.lastReport >= 0.25) {
      this.lastReport = currentTime;
      this.port.postMessage({ played: this.played, audible: this.audible });
    }
    return true;
  }
}

registerProcessor("ax-speaker", AxSpeaker);
