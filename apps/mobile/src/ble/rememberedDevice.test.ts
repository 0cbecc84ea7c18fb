// @vitest-environment node
import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { openLocalStore } from "../storage/open";
import { quarantineDocument } from "../storage/quarantine";
import type { DocumentOperations } from "../storage/documents";
import { createRememberedDevicePort } from "./rememberedDevice";
import { SIM_TRAINER, simulatedBle } from "./testing";

const WALL = Date.UTC(2026, 11, 27, 19, 0, 0);

async function partitionPort() {
  const env = memoryLocalStore();
  const opened = await openLocalStore(env.deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  const { partition } = opened;
  const port = createRememberedDevicePort({
    documents: partition.documents,
    quarantine: (name) => quarantineDocument(env.deps, partition.partitionId, name),
    wallNowMs: () => WALL,
  });
  const path = `partitions/${partition.partitionId}/device-choice.json`;
  const files = async () => (await env.store.handle({ op: "list", path: `partitions/${partition.partitionId}` })) as string[];
  return { env, partition, port, path, files };
}

const device = { id: "a".repeat(64), label: "Sim Trainer" };

describe("remembered trainer", () => {
  it("saves with the wall clock, loads, and clears", async () => {
    const { port, partition } = await partitionPort();
    expect(await port.load("local")).toBeNull();
    await port.save("local", device);
    expect(await port.load("local")).toEqual(device);
    const stored = await partition.documents.read("device-choice", (payload) => ({ ok: true, value: payload }));
    expect(stored).toEqual({ ok: true, value: { ...device, savedAtWallMs: WALL } });
    await port.clear("local");
    expect(await port.load("local")).toBeNull();
  });

  it.each(["load", "save", "clear"] as const)("%s refuses any scope but local", async (operation) => {
    const { port } = await partitionPort();
    await expect(port[operation]("account", device)).rejects.toThrow("Device choice requires local scope.");
  });

  it.each<[string, Partial<DocumentOperations>, "load" | "save" | "clear", string]>([
    ["a failed read", { read: async () => ({ ok: false, failure: { kind: "io", operation: "readText", path: "x" } }) }, "load", "Device choice could not be read."],
    ["a throwing read", { read: () => Promise.reject(new Error("gone")) }, "load", "Device choice could not be read."],
    ["a failed write", { write: async () => ({ ok: false, failure: { kind: "io", operation: "writeText", path: "x" } }) }, "save", "Device choice could not be saved."],
    ["a failed clear", { clear: async () => ({ ok: false, failure: { kind: "io", operation: "remove", path: "x" } }) }, "clear", "Device choice could not be cleared."],
  ])("%s answers its text", async (_name, override, operation, message) => {
    const { partition, env } = await partitionPort();
    const port = createRememberedDevicePort({
      documents: { ...partition.documents, ...override } as DocumentOperations,
      quarantine: (name) => quarantineDocument(env.deps, partition.partitionId, name),
      wallNowMs: () => WALL,
    });
    await expect(port[operation]("local", device)).rejects.toThrow(message);
  });

  it.each<[string, (ctx: Awaited<ReturnType<typeof partitionPort>>) => Promise<unknown>]>([
    ["an unreadable envelope", ({ env, path }) => env.store.handle({ op: "writeText", path, text: "{not json" })],
    ["a payload of the wrong shape", ({ partition }) => partition.documents.write("device-choice", { id: 3, label: "x", savedAtWallMs: 1 })],
    ["a payload with an extra key", ({ partition }) => partition.documents.write("device-choice", { ...device, savedAtWallMs: 1, x: 1 })],
  ])("quarantines %s: it reads as absent, and a save over it succeeds", async (_name, corrupt) => {
    const ctx = await partitionPort();
    await corrupt(ctx);
    expect(await ctx.port.load("local")).toBeNull();
    expect((await ctx.files()).filter((f) => f.startsWith("device-choice.corrupt-"))).toHaveLength(1);
    await corrupt(ctx);
    await ctx.port.save("local", device);
    expect(await ctx.port.load("local")).toEqual(device);
    expect((await ctx.files()).filter((f) => f.startsWith("device-choice.corrupt-"))).toHaveLength(2);
  });

  it("lets the first connection over a corrupt choice succeed and save", async () => {
    const ctx = await partitionPort();
    await ctx.env.store.handle({ op: "writeText", path: ctx.path, text: "\u0000garbage" });
    const ble = simulatedBle({ devices: [SIM_TRAINER], storage: ctx.port });
    const candidate = await ble.find("trainer");
    await ble.session.connectTrainer(candidate, "local");
    expect(ble.session.state().trainer).toBe("ready");
    expect(await ble.session.loadRememberedTrainer("local")).toEqual({ id: candidate.id, label: "Sim Trainer" });
  });
});
