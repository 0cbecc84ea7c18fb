// A fake coach peer on werift: answers an offer, sends the rider's microphone back as the coach's
// voice and scripts data-channel messages.
import { MediaStreamTrack, RTCPeerConnection, type RTCDataChannel } from "werift";

/** One conversation of the fake coach. */
export interface CoachPeerSession {
  /** Data-channel texts the page sent, in order. */
  readonly received: string[];
  /** Sends a data-channel message once the channel is open. */
  send(message: unknown): Promise<void>;
  /** Resolves once the page's data channel is open. */
  readonly opened: Promise<void>;
  /** Resolves once the first RTP packet of the page's microphone arrived. */
  readonly heard: Promise<void>;
  /** Drops the peer connection, as a coach that went away. */
  drop(): Promise<void>;
}

/** The fake coach: `answer` is the backend's "coach-session" answer for an offer. */
export function createFakeCoachPeer(options: { readonly addresses?: readonly string[] } = {}) {
  const sessions: CoachPeerSession[] = [];
  async function answer(offer: string): Promise<string> {
    const pc = new RTCPeerConnection({
      iceAdditionalHostAddresses: [...(options.addresses ?? ["127.0.0.1"])],
    });
    const received: string[] = [];
    const voice = new MediaStreamTrack({ kind: "audio" });
    let channel: RTCDataChannel | null = null;
    let markOpen: () => void = () => undefined;
    let markHeard: () => void = () => undefined;
    const opened = new Promise<void>((resolve) => (markOpen = resolve));
    const heard = new Promise<void>((resolve) => (markHeard = resolve));
    pc.onDataChannel.subscribe((dc) => {
      channel = dc;
      dc.onMessage.subscribe((data) => received.push(String(data)));
      if (dc.readyState === "open") markOpen();
      dc.stateChanged.subscribe((state) => {
        if (state === "open") markOpen();
      });
    });
    pc.onRemoteTransceiverAdded.subscribe((transceiver) => {
      transceiver.setDirection("sendrecv");
      void transceiver.sender.replaceTrack(voice);
    });
    pc.onTrack.subscribe((track) => {
      track.onReceiveRtp.subscribe((rtp) => {
        markHeard();
        voice.writeRtp(rtp);
      });
    });
    await pc.setRemoteDescription({ type: "offer", sdp: offer });
    await pc.setLocalDescription(await pc.createAnswer());
    sessions.push({
      received,
      opened,
      heard,
      async send(message) {
        await opened;
        channel?.send(typeof message === "string" ? message : JSON.stringify(message));
      },
      async drop() {
        channel?.close();
        await pc.close();
      },
    });
    return pc.localDescription!.sdp;
  }
  return { answer, sessions };
}
