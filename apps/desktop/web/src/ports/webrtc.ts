import type { CoachTransport } from "@corvanta/mobile/coach";

const ICE_WAIT_MS = 1_500;
const LOST_STATES = new Set(["failed", "disconnected", "closed"]);

interface RemoteAudio {
  srcObject: MediaProvider | null;
  play(): Promise<void>;
  pause(): void;
}

/** What the transport uses of the page; the page's own by default. */
export interface WebRtcEnvironment {
  readonly mediaDevices: Pick<MediaDevices, "getUserMedia"> | undefined;
  readonly PeerConnection:
    (new (configuration?: RTCConfiguration) => RTCPeerConnection) | undefined;
  readonly MediaStream: (new (tracks: MediaStreamTrack[]) => MediaStream) | undefined;
  readonly createAudio: () => RemoteAudio;
  readonly setTimeout: (callback: () => void, ms: number) => unknown;
  readonly clearTimeout: (handle: unknown) => void;
}

function pageEnvironment(): WebRtcEnvironment {
  const g = globalThis;
  return {
    mediaDevices: g.navigator?.mediaDevices,
    PeerConnection: g.RTCPeerConnection,
    MediaStream: g.MediaStream,
    createAudio: () => new Audio(),
    setTimeout: (callback, ms) => g.setTimeout(callback, ms),
    clearTimeout: (handle) => g.clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

const ended = () => new Error("Session ended");

/**
 * Makes coach transports over the page's WebRTC, or null without `getUserMedia` and
 * `RTCPeerConnection`. A transport closed while a step runs stops what that step obtained.
 */
export function createNativeWebRtcTransport(
  environment: WebRtcEnvironment = pageEnvironment(),
): (() => CoachTransport) | null {
  const { mediaDevices, PeerConnection } = environment;
  if (mediaDevices === undefined || PeerConnection === undefined) return null;
  return () => {
    let closed = false;
    let stream: MediaStream | null = null;
    let peer: RTCPeerConnection | null = null;
    let channel: RTCDataChannel | null = null;
    let remote: RemoteAudio | null = null;
    let lost: () => void = () => undefined;

    const close = () => {
      if (closed) return;
      closed = true;
      for (const track of stream?.getTracks() ?? []) track.stop();
      if (remote !== null) {
        remote.pause();
        remote.srcObject = null;
      }
      try {
        channel?.close();
        peer?.close();
      } catch {
        // Closing a peer that is already gone has nothing left to release.
      }
    };
    const check = () => {
      if (closed) throw ended();
    };
    const onLost = () => {
      if (!closed) lost();
    };

    const gathered = (pc: RTCPeerConnection) =>
      new Promise<void>((resolve) => {
        if (pc.iceGatheringState === "complete") return resolve();
        const timer = environment.setTimeout(done, ICE_WAIT_MS);
        function done() {
          environment.clearTimeout(timer);
          pc.removeEventListener("icegatheringstatechange", onChange);
          resolve();
        }
        function onChange() {
          if (pc.iceGatheringState === "complete") done();
        }
        pc.addEventListener("icegatheringstatechange", onChange);
      });

    return {
      async createOffer({ onMessage, onDisconnected }) {
        check();
        lost = onDisconnected;
        const media = await mediaDevices.getUserMedia({ audio: true, video: false });
        if (closed) {
          for (const track of media.getTracks()) track.stop();
          throw ended();
        }
        stream = media;
        const pc = new PeerConnection();
        peer = pc;
        for (const track of media.getAudioTracks()) pc.addTrack(track, media);
        const dc = pc.createDataChannel("oai-events");
        channel = dc;
        dc.onmessage = (event: MessageEvent) => {
          if (!closed) onMessage(event.data as string);
        };
        dc.onerror = onLost;
        dc.onclose = onLost;
        pc.onconnectionstatechange = () => {
          if (LOST_STATES.has(pc.connectionState)) onLost();
        };
        pc.ontrack = (event: RTCTrackEvent) => {
          if (remote !== null || closed) return;
          const audio = environment.createAudio();
          remote = audio;
          const Stream = environment.MediaStream;
          audio.srcObject =
            event.streams[0] ?? (Stream === undefined ? null : new Stream([event.track]));
          audio.play().catch(onLost);
        };
        const offer = await pc.createOffer();
        check();
        await pc.setLocalDescription(offer);
        check();
        await gathered(pc);
        check();
        const sdp = pc.localDescription?.sdp;
        if (sdp === undefined || sdp === "") throw new Error("Missing offer");
        return sdp;
      },
      async applyAnswer(sdp) {
        check();
        if (peer === null) throw ended();
        await peer.setRemoteDescription({ type: "answer", sdp });
        check();
      },
      send(text) {
        if (closed || channel?.readyState !== "open") return false;
        try {
          channel.send(text);
          return true;
        } catch {
          return false;
        }
      },
      close,
    };
  };
}
