// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { chooseVoice, nativeAudio, type AudioEnvironment } from "./audio";
import { createNativeWebRtcTransport, type WebRtcEnvironment } from "./webrtc";

const voice = (lang: string, localService: boolean) => ({
  lang,
  localService,
  name: `${lang}-${localService}`,
});

describe("chooseVoice", () => {
  it.each([
    ["an exact local voice", [voice("es-MX", true), voice("es-ES", true)], "es-MX", "es-MX-true"],
    ["the base language", [voice("es-ES", true), voice("en-US", true)], "es-MX", "es-ES-true"],
    ["an underscore tag", [voice("en_US", true)], "en-US", "en_US-true"],
    [
      "no remote voice while a local one exists",
      [voice("es-MX", false), voice("en-US", true)],
      "es-MX",
      null,
    ],
    [
      "every voice when none claims to be local",
      [voice("en-GB", false), voice("en-US", false)],
      "en-US",
      "en-US-false",
    ],
    ["nothing for another language", [voice("en-US", false)], "es-MX", null],
  ])("takes %s", (_, voices, language, expected) => {
    expect(chooseVoice(voices, language)?.name ?? null).toBe(expected);
  });
});

function audioEnvironment(overrides: Partial<AudioEnvironment> = {}) {
  const log: string[] = [];
  const elements: { src: string; onended: (() => void) | null; play: () => Promise<void> }[] = [];
  let playResult: Promise<void> = Promise.resolve();
  const environment: AudioEnvironment = {
    speech: {
      getVoices: () => [voice("es-MX", true)],
      speak: (u: { text: string; lang: string }) => log.push(`speak ${u.lang} ${u.text}`),
      cancel: () => log.push("cancel speech"),
    } as never,
    Utterance: class {
      lang = "";
      voice: unknown = null;
      constructor(readonly text: string) {}
    } as never,
    AudioContext: class {} as never,
    createAudio: () => {
      const element = {
        src: "",
        onended: null as (() => void) | null,
        onerror: null,
        play: () => playResult,
        pause: () => log.push("pause"),
      };
      elements.push(element);
      return element as never;
    },
    mediaDevices: undefined,
    createObjectURL: () => (log.push("url"), "blob:1"),
    revokeObjectURL: (url) => log.push(`revoke ${url}`),
    visible: () => true,
    invoke: vi.fn(() => Promise.resolve(null)),
    ...overrides,
  };
  return {
    environment,
    log,
    elements,
    failPlay: () => (playResult = Promise.reject(new Error("NotAllowedError"))),
  };
}

describe("nativeAudio", () => {
  it("is absent without speech, an AudioContext or playback", () => {
    for (const missing of ["speech", "Utterance", "AudioContext", "createAudio"] as const) {
      expect(nativeAudio(audioEnvironment({ [missing]: undefined }).environment)).toBeNull();
    }
  });

  it("plays an MP3 blob and revokes its URL when it ends, and at once when it cannot play", async () => {
    const rig = audioEnvironment();
    const audio = nativeAudio(rig.environment)!;
    expect(await audio.playCueAudio("SUQz")).toBe(true);
    rig.elements[0]!.onended!();
    expect(rig.log).toEqual(["url", "pause", "revoke blob:1"]);
    rig.failPlay();
    expect(await audio.playCueAudio("SUQz")).toBe(false);
    expect(rig.log.slice(-2)).toEqual(["pause", "revoke blob:1"]);
    expect(await audio.playCueAudio("not base64!")).toBe(false);
  });

  it("speaks with the chosen local voice, and not at all without one", () => {
    const rig = audioEnvironment();
    const audio = nativeAudio(rig.environment)!;
    audio.speakLocal("Comenzamos.", "es-MX");
    audio.speakLocal("Let’s start.", "en-US");
    expect(rig.log).toEqual(["speak es-MX Comenzamos."]);
  });

  const refusal = (message: string) =>
    Object.assign(new Error(message), { name: "NotAllowedError" });
  it.each([
    ["a grant while visible", null, true, "granted"],
    ["a grant while hidden", null, false, "denied"],
    ["a refusal by the rider", refusal("Permission denied"), true, "denied"],
    ["a refusal by the system", refusal("Permission denied by system"), true, "blocked"],
  ])("answers %s", async (_, refused, visible, expected) => {
    const track = { stop: vi.fn() };
    const getUserMedia = () =>
      refused === null ? Promise.resolve({ getTracks: () => [track] }) : Promise.reject(refused);
    const rig = audioEnvironment({
      mediaDevices: { getUserMedia: getUserMedia as never },
      visible: () => visible,
    });
    const audio = nativeAudio(rig.environment)!;
    const answer = audio.requestMicrophone();
    expect(audio.showingMicrophonePrompt()).toBe(true);
    expect(await answer).toBe(expected);
    expect(audio.showingMicrophonePrompt()).toBe(false);
    expect(track.stop).toHaveBeenCalledTimes(refused === null ? 1 : 0);
  });

  it("opens the system microphone settings", () => {
    const rig = audioEnvironment();
    nativeAudio(rig.environment)!.openMicrophoneSettings();
    expect(rig.environment.invoke).toHaveBeenCalledWith("privacy_settings", {
      device: "microphone",
    });
  });
});

class FakeTrack {
  live = true;
  stop() {
    this.live = false;
  }
}

class FakeChannel {
  readyState = "open";
  sent: string[] = [];
  onmessage: ((e: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.readyState = "closed";
  }
}

function webRtc(options: { holdMedia?: boolean } = {}) {
  const tracks: FakeTrack[] = [];
  const peers: FakePeer[] = [];
  let releaseMedia: () => void = () => undefined;
  class FakePeer {
    iceGatheringState = "complete";
    connectionState = "new";
    localDescription: { sdp: string } | null = null;
    channel = new FakeChannel();
    closed = false;
    onconnectionstatechange: (() => void) | null = null;
    ontrack: ((e: unknown) => void) | null = null;
    constructor() {
      peers.push(this);
    }
    addTrack() {}
    createDataChannel() {
      return this.channel;
    }
    async createOffer() {
      return { type: "offer", sdp: "v=0\r\n" };
    }
    async setLocalDescription(d: { sdp: string }) {
      this.localDescription = d;
    }
    async setRemoteDescription() {}
    addEventListener() {}
    removeEventListener() {}
    close() {
      this.closed = true;
    }
  }
  const environment: WebRtcEnvironment = {
    mediaDevices: {
      getUserMedia: async () => {
        if (options.holdMedia) await new Promise<void>((r) => (releaseMedia = r));
        const track = new FakeTrack();
        tracks.push(track);
        return { getTracks: () => [track], getAudioTracks: () => [track] } as never;
      },
    },
    PeerConnection: FakePeer as never,
    MediaStream: undefined,
    createAudio: () => ({ srcObject: null, play: () => Promise.resolve(), pause: () => undefined }),
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as never),
  };
  return { environment, tracks, peers, releaseMedia: () => releaseMedia() };
}

describe("createNativeWebRtcTransport", () => {
  it("is absent without WebRTC", () => {
    expect(
      createNativeWebRtcTransport({ ...webRtc().environment, PeerConnection: undefined }),
    ).toBeNull();
  });

  it("offers, sends on the data channel, reports a lost peer and stops the microphone on close", async () => {
    const rig = webRtc();
    const transport = createNativeWebRtcTransport(rig.environment)!();
    const onMessage = vi.fn();
    const onDisconnected = vi.fn();
    expect(await transport.createOffer({ onMessage, onDisconnected })).toBe("v=0\r\n");
    const peer = rig.peers[0]!;
    peer.channel.onmessage!({ data: '{"type":"session.started"}' });
    expect(onMessage).toHaveBeenCalledWith('{"type":"session.started"}');
    expect(transport.send("x")).toBe(true);
    peer.connectionState = "failed";
    peer.onconnectionstatechange!();
    expect(onDisconnected).toHaveBeenCalledOnce();
    transport.close();
    expect([rig.tracks[0]!.live, peer.closed, transport.send("y")]).toEqual([false, true, false]);
    peer.channel.onclose!();
    expect(onDisconnected).toHaveBeenCalledOnce();
    await expect(transport.applyAnswer("v=0\r\n")).rejects.toThrow("Session ended");
  });

  it("stops the microphone it gets after a close while asking for it", async () => {
    const rig = webRtc({ holdMedia: true });
    const transport = createNativeWebRtcTransport(rig.environment)!();
    const offer = transport.createOffer({ onMessage: vi.fn(), onDisconnected: vi.fn() });
    await Promise.resolve();
    transport.close();
    rig.releaseMedia();
    await expect(offer).rejects.toThrow("Session ended");
    expect(rig.tracks.every((t) => !t.live)).toBe(true);
    expect(rig.peers).toEqual([]);
  });
});
