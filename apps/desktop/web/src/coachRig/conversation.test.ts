// @vitest-environment node
// The coach's conversation in Chromium: the page's transport reaches the fake coach peer over WebRTC on
// loopback, in a network namespace of its own (conversation.ts runs there and reports what it saw).
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, expect, it } from "vitest";
import type { CoachState } from "@corvanta/mobile/coach";
import {
  allOf,
  describeWith,
  loopbackNamespace,
  onPath,
  runInLoopbackNamespace,
} from "@corvanta/test-support";

// A safety net against hangs: a build and Chromium on a loaded machine. Not a timing goal.
const RUN_TIMEOUT = 180_000;
const SCENARIO = fileURLToPath(new URL("./conversation.ts", import.meta.url));
const CLOSE = '{"type":"session.close"}';

interface MediaView {
  readonly peers: string[];
  readonly tracks: number;
  readonly liveTracks: number;
  readonly inboundPackets: number;
  readonly remote: { paused: boolean; trackLive: boolean } | null;
  readonly tones: number[];
}
interface Ended {
  readonly received?: string[];
  readonly media: MediaView;
  readonly state: CoachState;
}
interface Report {
  readonly failure?: string;
  readonly tapToListeningMs: number;
  readonly listening: MediaView;
  readonly listeningShown: boolean;
  readonly connectingShown: { text: boolean; busy: string | null };
  readonly offers: { offer: string; rideState: string; noticeVersion: string }[];
  readonly heard: MediaView;
  readonly speaking: CoachState;
  readonly afterMalformed: CoachState;
  readonly hungUp: Ended;
  readonly dropped: Ended;
  readonly scope: Ended;
  readonly whileConnecting: MediaView;
  readonly cancelled: Ended & { cancelCalls: number };
  readonly phases: string[];
  readonly problems: string[];
}

/** Every peer closed, every microphone track ended and the coach's voice stopped. */
function expectReleased(media: MediaView): void {
  expect(media.peers.length).toBeGreaterThan(0);
  expect(media.peers.every((state) => state === "closed")).toBe(true);
  expect(media.tracks).toBeGreaterThan(0);
  expect(media.liveTracks).toBe(0);
  expect(media.remote).toEqual({ paused: true, trackLive: false });
}

describeWith(
  "the coach's conversation in Chromium over WebRTC, on loopback alone",
  allOf(onPath("chromium"), loopbackNamespace()),
  () => {
    let report: Report;
    beforeAll(async () => {
      const dir = await mkdtemp(join(tmpdir(), "coach-report-"));
      try {
        const file = join(dir, "report.json");
        const run = await runInLoopbackNamespace(SCENARIO, {
          env: { CORVANTA_COACH_REPORT: file },
          timeoutMs: RUN_TIMEOUT,
        });
        const text = await readFile(file, "utf8").catch(() => null);
        if (text === null)
          throw new Error(`the scenario left no report (exit ${run.code}):\n${run.stderr}`);
        report = JSON.parse(text) as Report;
        if (report.failure !== undefined)
          throw new Error(`the scenario failed: ${report.failure}\n${run.stderr}`);
        console.log(`coach: tap to "listening" in ${report.tapToListeningMs} ms`);
      } finally {
        await rm(dir, { recursive: true, force: true });
      }
    }, RUN_TIMEOUT + 10_000);

    it("sends the offer through the coach function and goes live with the coach's voice", () => {
      expect(report.offers).toHaveLength(1);
      const [body] = report.offers;
      expect(body!.offer).toMatch(/^v=0\r\n/);
      expect(body!.offer).toContain("127.0.0.1");
      expect(body!.noticeVersion).toBe("voice-coach-v1");
      expect(body!.rideState).toMatch(/^Estado de la rodada: rodando\./);
      expect(report.listening.peers).toEqual(["connected"]);
      expect(report.listening.liveTracks).toBe(1);
      expect(report.listening.tones).toEqual([800]);
      expect(report.listeningShown).toBe(true);
      expect(report.heard.remote).toEqual({ paused: false, trackLive: true });
      expect(report.heard.inboundPackets).toBeGreaterThan(0);
      expect(report.problems).toEqual([]);
    });

    it("sends the ride state on an interval change and shows the coach's words, ignoring malformed messages", () => {
      const sent = report.hungUp.received!.map(
        (text) => JSON.parse(text) as Record<string, unknown>,
      );
      const update = sent.find((message) =>
        String(message.content).includes("Intervalo actual: 2 de 3"),
      );
      expect(update).toMatchObject({ type: "session.thinking.append", delegation_id: null });
      expect(report.speaking).toMatchObject({ phase: "speaking", error: null });
      expect(report.afterMalformed).toMatchObject({
        phase: "speaking",
        error: null,
        lastCoachText: "Vas bien, mantén la cadencia. Sigue así.",
      });
    });

    it("hangs up on a tap: session.close, the peer closed and the microphone released", () => {
      expect(report.hungUp.received!.at(-1)).toBe(CLOSE);
      expect(report.hungUp.state).toMatchObject({ phase: "idle", error: null });
      expectReleased(report.hungUp.media);
      expect(report.phases.slice(0, 6)).toEqual([
        "idle",
        "connecting",
        "listening",
        "speaking",
        "closing",
        "idle",
      ]);
    });

    it.each([
      ["a coach that drops the call", "dropped", "connection_lost"],
      ["a rider leaving the ride's scope", "scope", "scope"],
    ] as const)("ends on %s with its error and releases everything", (_, key, kind) => {
      const ended = report[key];
      expect(ended.state).toMatchObject({ phase: "idle", error: { kind } });
      expectReleased(ended.media);
    });

    it("sends session.close on a scope break and drops the coach's text", () => {
      expect(report.scope.received).toEqual([CLOSE]);
      expect(report.scope.state.lastCoachText).toBeNull();
    });

    it("cancels on a tap while connecting: the request aborted, nothing left live", () => {
      expect(report.whileConnecting.liveTracks).toBe(1);
      expect(report.connectingShown).toEqual({ text: true, busy: "true" });
      expect(report.cancelled.state).toMatchObject({ phase: "idle", error: null });
      expect(report.cancelled.cancelCalls).toBe(1);
      expectReleased(report.cancelled.media);
      expect(report.phases.slice(-2)).toEqual(["connecting", "idle"]);
    });
  },
);
