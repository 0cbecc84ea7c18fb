import { createClient } from "@supabase/supabase-js";
import type { BackendClient } from "./types";

/** One request as a scripted backend sees it. */
export interface SeenRequest {
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: string | null;
  readonly signal: AbortSignal;
}

/** What a scripted backend answers: a status with a JSON (or raw byte) body. */
export interface ScriptedAnswer {
  readonly status: number;
  readonly json?: unknown;
  readonly bytes?: Uint8Array;
}

/** A realtime transport that never opens, for clients whose realtime a test leaves out. */
export class NoSocket {
  readyState = 0;
  onopen = null;
  onclose = null;
  onerror = null;
  onmessage = null;
  send(): void {}
  close(): void {}
}

export const TEST_BACKEND_URL = "https://abcdefghijkl.backend.test";

/** A real library client whose requests a script answers; `seen` lists them in order. */
export function scriptedClient(script: (request: SeenRequest) => ScriptedAnswer | Promise<ScriptedAnswer>): {
  client: BackendClient;
  seen: SeenRequest[];
} {
  const seen: SeenRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    const body = request.body === null ? null : await request.text();
    const entry: SeenRequest = {
      method: request.method,
      path: url.pathname,
      query: url.search.slice(1),
      headers: Object.fromEntries(request.headers),
      body,
      signal: init?.signal ?? request.signal,
    };
    seen.push(entry);
    const answer = await script(entry);
    const payload = answer.bytes ?? (answer.json === undefined ? null : JSON.stringify(answer.json));
    const headers = answer.bytes ? { "content-type": "application/octet-stream" } : { "content-type": "application/json" };
    return new Response([204, 205, 304].includes(answer.status) ? null : (payload as BodyInit | null), {
      status: answer.status,
      headers,
    });
  };
  const client = createClient(TEST_BACKEND_URL, "sb_publishable_test_key", {
    db: { schema: "api" },
    global: { fetch },
    realtime: { transport: NoSocket as never },
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  }) as BackendClient;
  return { client, seen };
}

/** A script answering each "METHOD /path" with its answers in order (the last one repeats); 599 when unscripted. */
export function routed(
  routes: Record<string, readonly (ScriptedAnswer | ((request: SeenRequest) => ScriptedAnswer | Promise<ScriptedAnswer>))[]>,
): (request: SeenRequest) => ScriptedAnswer | Promise<ScriptedAnswer> {
  const used = new Map<string, number>();
  return (request) => {
    const key = `${request.method} ${request.path}`;
    const list = routes[key];
    if (!list || list.length === 0) return { status: 599, json: { message: `unscripted ${key}` } };
    const n = used.get(key) ?? 0;
    used.set(key, n + 1);
    const route = list[Math.min(n, list.length - 1)]!;
    return typeof route === "function" ? route(request) : route;
  };
}
