import { readFileSync } from "node:fs";
import type { IncomingMessage, ServerResponse } from "node:http";
import { createServer } from "node:https";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { randomUUID } from "node:crypto";
import { WebSocketServer, type WebSocket } from "ws";
import { FakeBackendCore, type FakeBackendOptions } from "./fakeBackend";

/** The test PKI directory (ca.pem, leaf.pem, leaf.key), from `CORVANTA_TEST_PKI`. */
export function testPkiDir(): string | null {
  return process.env.CORVANTA_TEST_PKI ?? null;
}

interface Presence {
  readonly key: string;
  readonly meta: Record<string, unknown>;
}

interface Member {
  readonly send: (frame: unknown) => void;
  topic: string | null;
  key: string;
  presence: Presence | null;
}

/** A presence that is not a socket: a peer a test moves in and out of a lobby topic. */
export interface RealtimePeer {
  readonly key: string;
  leave(): void;
}

/** The running fake: the core's state and script, plus the server's address. */
export interface FakeBackend extends FakeBackendCore {
  readonly port: number;
  /** The CA file that signed the server certificate. */
  readonly caFile: string;
  /** Every realtime frame the sockets sent, parsed. */
  readonly frames: unknown[];
  /** Adds a presence on a topic, seen by every socket joined to it. */
  realtimePeer(topic: string, meta?: Record<string, unknown>): RealtimePeer;
  close(): Promise<void>;
}

/** Starts the fake backend on 127.0.0.1 port 0 over HTTPS and WSS with the test certificate. */
export async function startFakeBackend(
  options: FakeBackendOptions & { pkiDir?: string } = {},
): Promise<FakeBackend> {
  const dir = options.pkiDir ?? testPkiDir();
  if (!dir) throw new Error("CORVANTA_TEST_PKI is not set");
  const core = new FakeBackendCore(options);
  const members = new Set<Member>();
  const frames: unknown[] = [];

  const server = createServer(
    { cert: readFileSync(join(dir, "leaf.pem")), key: readFileSync(join(dir, "leaf.key")) },
    (request: IncomingMessage, response: ServerResponse) => {
      const chunks: Buffer[] = [];
      request.on("data", (chunk: Buffer) => chunks.push(chunk));
      request.on("end", () => {
        const url = new URL(request.url ?? "/", "https://fake.test");
        const headers: Record<string, string> = {};
        for (const [name, value] of Object.entries(request.headers)) {
          if (typeof value === "string") headers[name] = value;
        }
        const body = chunks.length === 0 ? null : new Uint8Array(Buffer.concat(chunks));
        void core
          .handle({
            method: request.method ?? "GET",
            path: url.pathname,
            query: url.search.slice(1),
            headers,
            body,
          })
          .then((answer) => {
            const out: Record<string, string> = { ...answer.headers };
            let payload: Buffer | null = null;
            if (answer.bytes) {
              payload = Buffer.from(answer.bytes);
              out["content-type"] ??= "application/octet-stream";
            } else if (answer.json !== undefined) {
              payload = Buffer.from(JSON.stringify(answer.json));
              out["content-type"] ??= "application/json";
            }
            response.writeHead(answer.status, out);
            response.end(payload ?? undefined);
          })
          .catch(() => {
            if (!response.headersSent) response.writeHead(500);
            response.end();
          });
      });
    },
  );

  const sockets = new WebSocketServer({ noServer: true });
  server.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url ?? "/", "https://fake.test");
    if (url.pathname !== "/realtime/v1/websocket" || url.searchParams.get("vsn") !== "1.0.0") {
      socket.destroy();
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => attach(ws));
  });

  const onTopic = (topic: string) => [...members].filter((member) => member.topic === topic);
  const stateOf = (topic: string) =>
    Object.fromEntries(
      onTopic(topic)
        .filter((member) => member.presence !== null)
        .map((member) => [
          member.presence!.key,
          { metas: [{ phx_ref: member.presence!.key, ...member.presence!.meta }] },
        ]),
    );
  const diff = (topic: string, joins: Record<string, unknown>, leaves: Record<string, unknown>) => {
    for (const member of onTopic(topic)) {
      member.send({
        topic,
        event: "presence_diff",
        payload: { joins, leaves },
        ref: null,
        join_ref: null,
      });
    }
  };
  const leave = (member: Member) => {
    if (member.topic !== null && member.presence !== null) {
      const { key, meta } = member.presence;
      member.presence = null;
      diff(member.topic, {}, { [key]: { metas: [{ phx_ref: key, ...meta }] } });
    }
  };

  function attach(ws: WebSocket): void {
    const member: Member = {
      send: (frame) => ws.send(JSON.stringify(frame)),
      topic: null,
      key: "",
      presence: null,
    };
    members.add(member);
    const reply = (frame: Record<string, unknown>, status: string, response: unknown = {}) =>
      member.send({
        topic: frame.topic,
        event: "phx_reply",
        payload: { status, response },
        ref: frame.ref,
        join_ref: frame.join_ref ?? null,
      });
    ws.on("message", (data: Buffer) => {
      let frame: Record<string, unknown>;
      try {
        frame = JSON.parse(data.toString()) as Record<string, unknown>;
      } catch {
        ws.close();
        return;
      }
      frames.push(frame);
      const payload = (frame.payload ?? {}) as Record<string, unknown>;
      const topic = String(frame.topic);
      switch (frame.event) {
        case "heartbeat":
          return reply(frame, "ok");
        case "phx_join": {
          if (
            typeof payload.access_token !== "string" ||
            core.userOfToken(payload.access_token) === null
          ) {
            return reply(frame, "error", { reason: "Invalid token" });
          }
          member.topic = topic;
          member.key = randomUUID();
          reply(frame, "ok", { postgres_changes: [] });
          return member.send({
            topic,
            event: "presence_state",
            payload: stateOf(topic),
            ref: null,
            join_ref: frame.join_ref ?? null,
          });
        }
        case "presence": {
          if (member.topic !== topic) return reply(frame, "error", { reason: "not joined" });
          if (payload.event === "track") {
            leave(member);
            member.presence = {
              key: member.key,
              meta: (payload.payload ?? {}) as Record<string, unknown>,
            };
            diff(
              topic,
              { [member.key]: { metas: [{ phx_ref: member.key, ...member.presence.meta }] } },
              {},
            );
          } else {
            leave(member);
          }
          return reply(frame, "ok");
        }
        case "access_token":
          return undefined;
        case "phx_leave":
          leave(member);
          member.topic = null;
          return reply(frame, "ok");
        default:
          return reply(frame, "error", { reason: "unknown event" });
      }
    });
    ws.on("close", () => {
      leave(member);
      members.delete(member);
    });
  }

  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;

  const extras = {
    port,
    caFile: join(dir, "ca.pem"),
    frames,
    realtimePeer(topic: string, meta: Record<string, unknown> = { ready: true }): RealtimePeer {
      const key = randomUUID();
      const peer: Member = { send: () => undefined, topic, key, presence: { key, meta } };
      members.add(peer);
      diff(topic, { [key]: { metas: [{ phx_ref: key, ...meta }] } }, {});
      return {
        key,
        leave: () => {
          leave(peer);
          members.delete(peer);
        },
      };
    },
    async close(): Promise<void> {
      core.releaseStalled();
      for (const client of sockets.clients) client.terminate();
      const closed = new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeAllConnections();
      await closed;
    },
  };
  return Object.assign(core, extras) as FakeBackend;
}
