// An in-memory file tree that answers store requests by the same rules as the host's store, with
// fault injection for tests of the code above it.
import { decodeCanonicalBase64, encodeBase64 } from "./base64";

export type StoreOp =
  | "directory"
  | "list"
  | "exists"
  | "readText"
  | "readBytes"
  | "writeText"
  | "writeBytes"
  | "append"
  | "move"
  | "moveIfAbsent"
  | "remove"
  | "capacity";

export interface StoreRequest {
  readonly op: StoreOp;
  readonly path: string;
  readonly text?: string;
  readonly to?: string;
}

// What a fault does to a matching call: "fail" rejects before any change, "after-commit" applies
// the request and then rejects, as a reply lost after the host committed.
export type FaultMode = "fail" | "after-commit";

export interface Fault {
  readonly match: (request: StoreRequest, index: number) => boolean;
  readonly mode: FaultMode;
  readonly kind: string;
  remaining: number;
}

const MAX_PATH = 640;
const MAX_COMPONENT = 200;
const MAX_FILE = 25_165_824;
const MAX_BYTES_TEXT = 33_554_432;
const MAX_APPEND = 8_388_608;
const MAX_CAPACITY = Number.MAX_SAFE_INTEGER;
const COMPONENT = /^[A-Za-z0-9._-]+$/;
const FIELDS: Readonly<Record<StoreOp, readonly string[]>> = {
  directory: ["path"],
  list: ["path"],
  exists: ["path"],
  readText: ["path"],
  readBytes: ["path"],
  writeText: ["path", "text"],
  writeBytes: ["path", "text"],
  append: ["path", "text"],
  move: ["path", "to"],
  moveIfAbsent: ["path", "to"],
  remove: ["path"],
  capacity: ["path"],
};

type Entry =
  | { readonly kind: 0 }
  | { readonly kind: 1; data: Uint8Array; chunks: Uint8Array[] }
  | { readonly kind: 2; data: Uint8Array };

class Refusal {
  constructor(readonly kind: "invalid" | "storage") {}
}

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

function invalid(): never {
  throw new Refusal("invalid");
}
function storage(): never {
  throw new Refusal("storage");
}

function validatePath(path: string): void {
  if (path === "") return;
  if (encoder.encode(path).length > MAX_PATH) invalid();
  for (const component of path.split("/")) {
    if (component.length < 1 || component.length > MAX_COMPONENT) invalid();
    if (!COMPONENT.test(component) || component === "." || component === "..") invalid();
  }
}

function splitPath(path: string): { parent: string; name: string } {
  validatePath(path);
  if (path === "") invalid();
  const cut = path.lastIndexOf("/");
  return cut < 0
    ? { parent: "", name: path }
    : { parent: path.slice(0, cut), name: path.slice(cut + 1) };
}

function concat(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function decodeRequest(request: unknown): StoreRequest | null {
  if (typeof request !== "object" || request === null || Array.isArray(request)) return null;
  const record = request as Record<string, unknown>;
  const op = record.op;
  if (typeof op !== "string" || !Object.prototype.hasOwnProperty.call(FIELDS, op)) return null;
  const fields = FIELDS[op as StoreOp];
  const keys = Object.keys(record).filter((key) => key !== "op");
  if (keys.length !== fields.length) return null;
  for (const field of fields) if (typeof record[field] !== "string") return null;
  return record as unknown as StoreRequest;
}

export class MemoryStore {
  private readonly entries = new Map<string, Entry>([["", { kind: 0 }]]);
  private readonly faults: Fault[] = [];
  private readonly holds: { match: (request: StoreRequest) => boolean; until: Promise<void> }[] =
    [];
  private callCount = 0;
  private haltAfter: number | null = null;
  // Every request that reached the store, in order, faulted ones included.
  readonly calls: StoreRequest[] = [];
  availableBytes = 1_000_000_000_000;

  // The host command surface: `invoke("local_store", {request})`.
  readonly invoke = (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    if (command !== "local_store") return Promise.reject(`unknown command ${command}`);
    return this.handle(args.request);
  };

  // Rejects with "storage" every call after the first `count` calls from now on, without changing
  // anything: the process ended there. `resume` brings the store back.
  haltAfterCalls(count: number): void {
    this.haltAfter = this.callCount + count;
  }

  resume(): void {
    this.haltAfter = null;
    this.faults.length = 0;
  }

  inject(
    match: (request: StoreRequest, index: number) => boolean,
    options: { mode?: FaultMode; kind?: string; times?: number } = {},
  ): void {
    this.faults.push({
      match,
      mode: options.mode ?? "fail",
      kind: options.kind ?? "storage",
      remaining: options.times ?? 1,
    });
  }

  // Fails the next `op` call (optionally only at `path`).
  failNext(op: StoreOp, options: { path?: string; mode?: FaultMode; kind?: string } = {}): void {
    this.inject(
      (request) =>
        request.op === op && (options.path === undefined || request.path === options.path),
      options,
    );
  }

  // Holds the next matching call before it runs until `release` is called.
  holdNext(match: (request: StoreRequest) => boolean): { release(): void } {
    let release: () => void = () => undefined;
    const until = new Promise<void>((resolve) => {
      release = resolve;
    });
    this.holds.push({ match, until });
    return { release };
  }

  /** A store holding the files this one holds now, without its faults, holds or call log. */
  copy(): MemoryStore {
    const copy = new MemoryStore();
    for (const [path, entry] of this.entries) {
      copy.entries.set(path, entry.kind === 1 ? { ...entry, chunks: [...entry.chunks] } : entry);
    }
    copy.availableBytes = this.availableBytes;
    return copy;
  }

  paths(): string[] {
    return [...this.entries.keys()].filter((path) => path !== "").sort();
  }

  async handle(raw: unknown): Promise<unknown> {
    const request = decodeRequest(raw);
    if (request === null) throw "invalid args `request` for command `local_store`";
    const held = this.holds.findIndex((hold) => hold.match(request));
    if (held >= 0) await this.holds.splice(held, 1)[0]!.until;
    const index = this.callCount++;
    this.calls.push(request);
    if (this.haltAfter !== null && index >= this.haltAfter) throw "storage";
    const fault = this.faults.find((f) => f.remaining > 0 && f.match(request, index));
    if (fault) fault.remaining -= 1;
    if (fault?.mode === "fail") throw fault.kind;
    let reply: unknown;
    try {
      reply = this.run(request);
    } catch (reason) {
      if (reason instanceof Refusal) throw reason.kind;
      throw reason;
    }
    if (fault) throw fault.kind;
    return reply;
  }

  private kindOf(path: string): 0 | 1 | 2 | null {
    validatePath(path);
    return this.entries.get(path)?.kind ?? null;
  }

  private run(request: StoreRequest): unknown {
    const { path } = request;
    const text = request.text ?? "";
    switch (request.op) {
      case "directory": {
        validatePath(path);
        if (path === "") return null;
        const components = path.split("/");
        const prefixes = components.map((_, i) => components.slice(0, i + 1).join("/"));
        if (prefixes.some((prefix) => (this.entries.get(prefix)?.kind ?? 0) !== 0)) storage();
        for (const prefix of prefixes)
          if (!this.entries.has(prefix)) this.entries.set(prefix, { kind: 0 });
        return null;
      }
      case "list": {
        if (this.kindOf(path) !== 0) storage();
        const prefix = path === "" ? "" : `${path}/`;
        return [...this.entries.keys()]
          .filter((p) => p !== "" && p.startsWith(prefix) && !p.slice(prefix.length).includes("/"))
          .map((p) => p.slice(prefix.length))
          .sort();
      }
      case "exists":
        return this.kindOf(path) !== null;
      case "readText": {
        validatePath(path);
        const entry = this.entries.get(path);
        if (entry?.kind !== 1) storage();
        try {
          return decoder.decode(concat([entry.data, ...entry.chunks]));
        } catch {
          return storage();
        }
      }
      case "readBytes": {
        validatePath(path);
        const entry = this.entries.get(path);
        if (entry?.kind !== 2) storage();
        return encodeBase64(entry.data);
      }
      case "writeText":
        this.writeFile(path, 1, encoder.encode(text));
        return null;
      case "writeBytes":
        if (text.length > MAX_BYTES_TEXT) invalid();
        this.writeFile(path, 2, decodeCanonicalBase64(text) ?? invalid());
        return null;
      case "append": {
        const bytes = encoder.encode(text);
        if (bytes.length > MAX_APPEND) invalid();
        if (this.kindOf(path) === null) this.writeFile(path, 1, new Uint8Array());
        const entry = this.entries.get(path);
        if (entry?.kind !== 1) storage();
        entry.chunks.push(bytes);
        return null;
      }
      case "move":
        return (this.moveFile(path, request.to ?? "", true), null);
      case "moveIfAbsent":
        return this.moveFile(path, request.to ?? "", false);
      case "remove": {
        splitPath(path);
        for (const p of [...this.entries.keys()]) {
          if (p === path || p.startsWith(`${path}/`)) this.entries.delete(p);
        }
        return null;
      }
      case "capacity":
        if (path !== "") invalid();
        return Math.min(Math.max(0, Math.floor(this.availableBytes)), MAX_CAPACITY);
    }
  }

  private writeFile(path: string, kind: 1 | 2, data: Uint8Array): void {
    const { parent } = splitPath(path);
    if (data.length > MAX_FILE) invalid();
    if (this.kindOf(path) === 0) invalid();
    if (this.kindOf(parent) !== 0) storage();
    this.entries.set(path, kind === 1 ? { kind, data, chunks: [] } : { kind, data });
  }

  private moveFile(source: string, target: string, overwrite: boolean): boolean {
    const to = splitPath(target);
    const from = splitPath(source);
    if (from.parent !== to.parent || source === target) invalid();
    const sourceKind = this.kindOf(source);
    const targetKind = this.kindOf(target);
    if (sourceKind === 0 || targetKind === 0) invalid();
    if (sourceKind === null) return overwrite ? storage() : false;
    if (targetKind !== null && !overwrite) return false;
    const entry = this.entries.get(source)!;
    this.entries.delete(target);
    this.entries.delete(source);
    this.entries.set(target, entry);
    return true;
  }
}
