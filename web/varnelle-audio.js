// The show's sound output, on the browser's audio thread: plays the ring of float stereo frames
// that the program's mixer fills in shared memory (platform/host/web/host_web_audio.cpp). The ring is
// four 32-bit words (frames read, frames written, capacity, rate) and then the samples.
class RingPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.words = null;
    this.port.onmessage = (event) => this.attach(event.data);
  }

  attach({ memory, address }) {
    this.words = new Int32Array(memory.buffer, address, 4);
    this.mask = this.words[2] - 1;
    this.samples = new Float32Array(memory.buffer, address + 16, this.words[2] * 2);
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    if (!this.words || channels.length === 0) return true;
    const left = channels[0], right = channels[1] || channels[0];
    const read = Atomics.load(this.words, 0);
    const available = (Atomics.load(this.words, 1) - read) | 0;
    const count = Math.min(left.length, available);
    for (let i = 0; i < count; i++) {
      const slot = ((read + i) & this.mask) * 2;
      left[i] = this.samples[slot];
      right[i] = this.samples[slot + 1];
    }
    // What the mixer has not written yet plays as the silence the outputs start with.
    Atomics.store(this.words, 0, (read + count) | 0);
    return true;
  }
}

registerProcessor("varnelle-ring", RingPlayer);
