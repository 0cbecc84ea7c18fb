import { base64ToBytes, bytesToBase64 } from "@corvanta/domain";
import type { FakeBackendCore } from "./fakeBackend";

/** A fetch answered in-process by the fake's core, for tests that leave the host out. */
export function coreFetch(
  core: FakeBackendCore,
): (input: RequestInfo | URL, init?: RequestInit) => Promise<Response> {
  return async (input, init) => {
    const request = new Request(input, init);
    if (request.signal.aborted) throw request.signal.reason;
    const url = new URL(request.url);
    const body = request.body === null ? null : new Uint8Array(await request.arrayBuffer());
    const answer = await core.handle({
      method: request.method,
      path: url.pathname,
      query: url.search.slice(1),
      headers: Object.fromEntries(request.headers),
      body,
    });
    if (request.signal.aborted) throw request.signal.reason;
    const empty = [204, 205, 304].includes(answer.status) || request.method === "HEAD";
    const payload =
      answer.bytes ?? (answer.json === undefined ? null : JSON.stringify(answer.json));
    const headers: Record<string, string> = {
      ...(answer.bytes
        ? { "content-type": "application/octet-stream" }
        : { "content-type": "application/json" }),
      ...answer.headers,
    };
    return new Response(empty ? null : (payload as BodyInit | null), {
      status: answer.status,
      headers,
    });
  };
}

/** A request as the web side hands it to the host's `rider_call`: the body in base64. */
export interface RiderCallRequest {
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Record<string, string>;
  readonly body: string | null;
}

/** The host's `rider_call` reply for a request, answered in-process by the fake's core. */
export async function riderCallReply(
  core: FakeBackendCore,
  request: RiderCallRequest,
): Promise<{ status: number; headers: Record<string, string>; body: string }> {
  const answer = await core.handle({
    ...request,
    body: request.body === null ? null : base64ToBytes(request.body),
  });
  const bytes =
    answer.bytes ??
    (answer.json === undefined
      ? new Uint8Array()
      : new TextEncoder().encode(JSON.stringify(answer.json)));
  return {
    body: bytesToBase64(bytes),
    headers: {
      "content-type": answer.bytes ? "application/octet-stream" : "application/json",
      ...answer.headers,
    },
    status: answer.status,
  };
}
