// Prints what the host in front of the backend costs: restoring a stored session until signed in,
// one request through desktopFetch and the harness against the same request sent directly (1,000
// of each), and a 5 MB upload and a 50 MB download with their peak heap.
// Run: CORVANTA_HARNESS=… CORVANTA_TEST_PKI=… npm run bench -w @corvanta/desktop
import { readFileSync } from "node:fs";
import { Agent, request } from "node:https";
import { performance } from "node:perf_hooks";
import { sha256Bytes } from "@corvanta/domain";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { FAKE_PUBLISHABLE_KEY } from "@corvanta/test-support";
import { startAuthRig, rigPorts, TEST_PROJECT_URL } from "../../auth/testing";
import { desktopFetch } from "../desktopFetch";

const ROUNDS = 1_000;
const EMAIL = "rider@example.com";
const PASSWORD = "long password";

const ms = (value: number) => `${value.toFixed(2)} ms`;
const mb = (bytes: number) => `${(bytes / 1_000_000).toFixed(1)} MB`;

function percentile(values: readonly number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

async function timed<T>(work: () => Promise<T>): Promise<{ ms: number; peakHeap: number; value: T }> {
  globalThis.gc?.();
  // Heap objects plus the array buffers that hold the bytes.
  const used = () => {
    const memory = process.memoryUsage();
    return memory.heapUsed + memory.external;
  };
  const base = used();
  let peak = base;
  const sampler = setInterval(() => {
    peak = Math.max(peak, used());
  }, 2);
  const start = performance.now();
  const value = await work();
  const elapsed = performance.now() - start;
  clearInterval(sampler);
  peak = Math.max(peak, used());
  return { ms: elapsed, peakHeap: peak - base, value };
}

async function signedIn(store: { getSnapshot(): { status: string } }): Promise<void> {
  const end = performance.now() + 20_000;
  while (store.getSnapshot().status !== "signedIn") {
    if (performance.now() > end) throw new Error(`not signed in: ${store.getSnapshot().status}`);
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
}

async function main(): Promise<void> {
  const rig = await startAuthRig();
  try {
    rig.backend.addUser(EMAIL, PASSWORD);
    await rig.store.start();
    await rig.store.signIn(EMAIL, PASSWORD);
    await signedIn(rig.store);

    const restores: number[] = [];
    for (let i = 0; i < 5; i++) {
      await rig.restart();
      const start = performance.now();
      await rig.store.start();
      await signedIn(rig.store);
      restores.push(performance.now() - start);
    }
    console.log(`restore to signed in (5 restarts): median ${ms(percentile(restores, 50))}, worst ${ms(Math.max(...restores))}`);

    const session = rig.store.boundSession()!;
    const { data } = await session.client.auth.getSession();
    const handle = data.session!.access_token;
    const realToken = rig.backend.liveSessions()[0]!.access;
    const viaHost = desktopFetch(TEST_PROJECT_URL, rigPorts(rig.host));
    const url = `${TEST_PROJECT_URL}/rest/v1/ride_consents?select=state&limit=1`;
    const headers = { apikey: FAKE_PUBLISHABLE_KEY, "accept-profile": "api" };
    const hostTimes: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      const start = performance.now();
      const response = await viaHost(url, { headers: { ...headers, authorization: `Bearer ${handle}` } });
      await response.arrayBuffer();
      hostTimes.push(performance.now() - start);
    }
    const agent = new Agent({ keepAlive: true, ca: readFileSync(rig.backend.caFile) });
    const directTimes: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      const start = performance.now();
      await new Promise<void>((resolve, reject) => {
        const call = request(
          {
            host: "127.0.0.1",
            port: rig.backend.port,
            servername: "testproject.supabase.co",
            path: "/rest/v1/ride_consents?select=state&limit=1",
            headers: { ...headers, authorization: `Bearer ${realToken}` },
            agent,
          },
          (response) => {
            response.resume();
            response.on("end", () => resolve());
          },
        );
        call.on("error", reject);
        call.end();
      });
      directTimes.push(performance.now() - start);
    }
    agent.destroy();
    const row = (name: string, values: number[]) =>
      `${name}: median ${ms(percentile(values, 50))}, p99 ${ms(percentile(values, 99))}`;
    console.log(row(`desktopFetch + host (${ROUNDS})`, hostTimes));
    console.log(row(`direct HTTPS (${ROUNDS})`, directTimes));
    console.log(
      `host overhead: median ${ms(percentile(hostTimes, 50) - percentile(directTimes, 50))}, p99 ${ms(percentile(hostTimes, 99) - percentile(directTimes, 99))}`,
    );

    const remote = createSupabaseRideSyncRemote(session.client, { sha256Bytes, timeoutMs: 120_000 });
    const account = session.accountId;
    const upload = new Uint8Array(5_000_000).map((_, i) => i % 251);
    const up = await timed(() => remote.uploadFit(`${account}/0190a000-0000-7000-8000-00000000000a.fit`, upload));
    console.log(`5 MB upload: ${ms(up.ms)}, peak memory +${mb(up.peakHeap)} (${JSON.stringify(up.value)})`);
    const downloadPath = `${account}/0190a000-0000-7000-8000-00000000000b.fit`;
    rig.backend.objects.set(downloadPath, new Uint8Array(50_000_000).map((_, i) => i % 253));
    const down = await timed(() => remote.storedFitSha(downloadPath));
    console.log(`50 MB download: ${ms(down.ms)}, peak memory +${mb(down.peakHeap)} (${down.value.ok ? "digest read" : down.value.failure})`);
  } finally {
    await rig.close();
  }
}

await main();
