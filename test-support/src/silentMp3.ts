// MPEG-1 Layer III frames of silence: 128 kbit/s, 44.1 kHz, mono, no CRC; 1,152 samples each.
const FRAME_HEADER = [0xff, 0xfb, 0x90, 0xc4];
const FRAME_BYTES = 417;

/** An MP3 of `frames` silent frames (about 26 ms each). */
export function silentMp3(frames = 40): Uint8Array {
  const bytes = new Uint8Array(frames * FRAME_BYTES);
  for (let i = 0; i < frames; i++) bytes.set(FRAME_HEADER, i * FRAME_BYTES);
  return bytes;
}
