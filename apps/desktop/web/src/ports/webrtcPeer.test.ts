// @vitest-environment node
// The web view's coach transport against the fake coach peer over loopback WebRTC (werift on both ends).
import { afterEach, describe, expect, it } from "vitest";
import { MediaStream, MediaStreamTrack, RTCPeerConnection, RtpHeader, RtpPacket } from "werift";
import { createFakeCoachPeer } from "@corvanta/test-support";
import { createNativeWebRtcTransport } from "./webrtc";

const closers: (() => unknown)[] = [];
afterEach(async () => {
  for (const close of closers.splice(0).reverse()) await close();
});

function until(what: string, test: () => boolean, ms = 10_000): Promise<void> {
  const end = Date.now() + ms;
  return new Promise((resolve, reject) => {
    const tick = () =>
      test()
        ? resolve()
        : Date.now() > end
          ? reject(new Error(`timed out: ${what}`))
          : setTimeout(tick, 20);
    tick();
  });
}

describe("the coach transport over WebRTC", () => {
  it("offers, gets the coach's answer, exchanges data-channel messages and hears the coach", async () => {
    const coach = createFakeCoachPeer();
    const microphone = new MediaStreamTrack({ kind: "audio" });
    const played: unknown[] = [];
    const make = createNativeWebRtcTransport({
      mediaDevices: { getUserMedia: async () => new MediaStream([microphone]) as never },
      PeerConnection: RTCPeerConnection as never,
      MediaStream: MediaStream as never,
      createAudio: () => ({
        srcObject: null,
        play: async function (this: { srcObject: unknown }) {
          played.push(this.srcObject);
        },
        pause: () => undefined,
      }),
      setTimeout: (callback, ms) => setTimeout(callback, ms),
      clearTimeout: (handle) => clearTimeout(handle as never),
    })!;
    const transport = make();
    closers.push(() => transport.close());
    const messages: string[] = [];
    let lost = 0;
    const offer = await transport.createOffer({
      onMessage: (text) => messages.push(text),
      onDisconnected: () => (lost += 1),
    });
    expect(offer.startsWith("v=0\r\n")).toBe(true);
    const answer = await coach.answer(offer);
    const session = coach.sessions[0]!;
    closers.push(() => session.drop());
    await transport.applyAnswer(answer);
    await session.opened;
    await session.send({ type: "session.started" });
    await until("step 1", () => messages.length > 0);
    expect(JSON.parse(messages[0]!)).toEqual({ type: "session.started" });
    await until("step 2", () => transport.send(JSON.stringify({ type: "session.close" })));
    await until("step 3", () => session.received.length > 0);
    expect(session.received).toEqual(['{"type":"session.close"}']);

    let sequence = 0;
    const speak = setInterval(() => {
      const header = new RtpHeader({
        payloadType: 111,
        sequenceNumber: sequence++,
        timestamp: sequence * 960,
        ssrc: 1234,
        marker: false,
      });
      microphone.writeRtp(new RtpPacket(header, Buffer.alloc(10)));
    }, 20);
    closers.push(() => clearInterval(speak));
    await session.heard;
    await until("step 4", () => played.length > 0);

    await session.drop();
    await until("step 5", () => lost > 0, 15_000);
    transport.close();
    expect(transport.send("x")).toBe(false);
  }, 30_000);
});
