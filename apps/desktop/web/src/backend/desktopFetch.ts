import {
  atRoot,
  err,
  integer,
  isPlainRecord,
  issue,
  nullableOf,
  objectOf,
  ok,
  optionalOf,
  string,
  type Validator,
} from "@corvanta/domain";
import { base64ToBytes, bytesToBase64 } from "../base64";
import { defaultTransportPorts, type TransportPorts } from "./ports";

const NULL_BODY_STATUSES = new Set([204, 205, 304]);

const textHeaders: Validator<Readonly<Record<string, string>>> = (value, path) =>
  isPlainRecord(value) && Object.values(value).every((item) => typeof item === "string")
    ? ok(value as Readonly<Record<string, string>>)
    : err([issue(path, "type", "expected text headers")]);

const backendResponse = atRoot(
  objectOf({ body: optionalOf(nullableOf(string)), headers: textHeaders, status: integer }),
);

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("Aborted", "AbortError");
}

/** A fetch that sends every request for `origin` through the host's `rider_call` and aborts with `cancel_call`. */
export function desktopFetch(
  origin: string,
  ports: TransportPorts = defaultTransportPorts,
): (input: RequestInfo | URL, init?: RequestInit) => Promise<Response> {
  const expected = new URL(origin).origin;
  return async (input, init) => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    if (url.origin !== expected) throw new TypeError("Unexpected destination");
    const signal = request.signal;
    if (signal.aborted) throw abortReason(signal);
    const headers = Object.fromEntries(request.headers);
    const body = request.body === null ? null : bytesToBase64(new Uint8Array(await request.arrayBuffer()));
    if (signal.aborted) throw abortReason(signal);
    const id = ports.randomUUID();
    const onAbort = () => {
      ports.invoke("cancel_call", { id }).catch(() => undefined);
    };
    signal.addEventListener("abort", onAbort, { once: true });
    try {
      const reply = await ports.invoke("rider_call", {
        id,
        request: { method: request.method, path: url.pathname, query: url.search.slice(1), headers, body },
      });
      if (signal.aborted) throw abortReason(signal);
      const answer = backendResponse(reply);
      if (!answer.ok) throw new TypeError("Unreadable answer");
      const { status } = answer.value;
      const empty = request.method === "HEAD" || NULL_BODY_STATUSES.has(status);
      const bytes = empty ? null : base64ToBytes(answer.value.body ?? "");
      return new Response(bytes as Uint8Array<ArrayBuffer> | null, { status, headers: answer.value.headers });
    } catch {
      if (signal.aborted) throw abortReason(signal);
      throw new TypeError("Network request failed");
    } finally {
      signal.removeEventListener("abort", onAbort);
    }
  };
}
