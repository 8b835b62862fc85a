// Plays the interleaved stereo samples the page hands over, in order, and
// tells the page how many frames it has played by which frame of the context,
// so that the player's clock can follow the sound actually heard and each
// picture be shown when its sound reaches the speaker.
class KinemaSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] already played
    this.played = 0;
    this.sincePost = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'clear') { this.chunks = []; this.offset = 0; return; }
      this.chunks.push(event.data);
    };
  }
  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const frames = chunk.length / 2;
      const n = Math.min(frames - this.offset, left.length - i);
      for (let k = 0; k < n; ++k) {
        left[i + k] = chunk[(this.offset + k) * 2] / 32768;
        if (right) right[i + k] = chunk[(this.offset + k) * 2 + 1] / 32768;
      }
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset >= frames) { this.chunks.shift(); this.offset = 0; }
    }
    for (; i < left.length; ++i) { left[i] = 0; if (right) right[i] = 0; }
    this.sincePost += left.length;
    if (this.sincePost >= 512) {
      this.port.postMessage({ played: this.played, frame: currentFrame + left.length });
      this.sincePost = 0;
    }
    return true;
  }
}
registerProcessor('kinema-sound', KinemaSound);
