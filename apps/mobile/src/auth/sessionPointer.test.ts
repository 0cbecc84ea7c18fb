// @vitest-environment node
import { describe, expect, it } from "vitest";
import { MemorySecureStore } from "@corvanta/test-support";
import { createSessionPointer } from "./sessionPointer";
import { createSessionStorage, epochStorageKey, errorName, pointerKey, secureStoreKey } from "./sessionLayout";

const B = "corvanta.auth.production";
const P = `${B}.pointer`;
const A = "a".repeat(32);
const C = "c".repeat(32);
const S = (token: string) => `${B}.session.${token}`;

function setup(pointer?: unknown) {
  const store = new MemorySecureStore();
  if (pointer !== undefined) store.items.set(P, typeof pointer === "string" ? pointer : JSON.stringify(pointer));
  const logs: string[] = [];
  const sessions = createSessionPointer(store, B, (line) => logs.push(line));
  return { store, logs, sessions, stored: () => JSON.parse(store.items.get(P) ?? "null") as unknown };
}

describe("session layout", () => {
  it("names keys with unsafe characters replaced", () => {
    expect(secureStoreKey("a/b c:d.e_f-g")).toBe("a_b_c_d.e_f-g");
    expect(pointerKey(B)).toBe(P);
    expect(epochStorageKey("corvanta.auth.dev/x", A)).toBe(`corvanta.auth.dev_x.session.${A}`);
    expect([errorName(new TypeError("x")), errorName("text")]).toEqual(["TypeError", "unknown"]);
  });

  it("session storage maps keys and logs failures by name only", async () => {
    const store = new MemorySecureStore().fail("read", "k_1").fail("write", "k_2").fail("delete", "k_3");
    const logs: string[] = [];
    const storage = createSessionStorage(store, (line) => logs.push(line));
    await storage.setItem("k/0", "v");
    expect(store.items.get("k_0")).toBe("v");
    expect(await storage.getItem("k/0")).toBe("v");
    expect(await storage.getItem("k/1")).toBeNull();
    await storage.setItem("k/2", "v");
    await storage.removeItem("k/3");
    await storage.removeItem("k/0");
    expect(store.items.size).toBe(0);
    expect(logs).toEqual([
      "secure store read failed: SecureStoreError",
      "secure store write failed: SecureStoreError",
      "secure store delete failed: SecureStoreError",
    ]);
  });
});

describe("session pointer", () => {
  it.each([
    ["no value", undefined, null, []],
    ["a good value", { current: A, garbage: [C] }, A, []],
    ["upper-case letters in current", { current: "A".repeat(32), garbage: [] }, null, ["auth pointer unreadable: reads as signed out"]],
    ["a short garbage token", { current: null, garbage: ["abc"] }, null, ["auth pointer unreadable: reads as signed out"]],
    ["not JSON", "{", null, ["auth pointer unreadable: reads as signed out"]],
  ])("load of %s", async (_name, stored, current, logs) => {
    const rig = setup(stored);
    await rig.sessions.load();
    expect(rig.sessions.current()).toBe(current);
    expect(rig.logs).toEqual(logs);
  });

  it("register, commit and release move tokens between current and garbage", async () => {
    const { sessions, stored } = setup();
    await sessions.load();
    expect(await sessions.register(A)).toBe(true);
    expect(await sessions.register(A)).toBe(true);
    expect(stored()).toEqual({ current: null, garbage: [A] });
    expect(await sessions.commit(A)).toEqual({ ok: true, replaced: null });
    expect(await sessions.commit(A)).toEqual({ ok: true, replaced: null });
    expect(stored()).toEqual({ current: A, garbage: [] });
    await sessions.register(C);
    expect(await sessions.commit(C)).toEqual({ ok: true, replaced: A });
    expect(stored()).toEqual({ current: C, garbage: [A] });
    expect(await sessions.release(A)).toBe(true);
    expect(stored()).toEqual({ current: C, garbage: [A] });
    expect(await sessions.release(C)).toBe(true);
    expect(stored()).toEqual({ current: null, garbage: [A, C] });
    expect(sessions.current()).toBeNull();
  });

  it("a failed write leaves the stored and the in-memory pointer unchanged", async () => {
    const { store, sessions, stored, logs } = setup({ current: A, garbage: [] });
    await sessions.load();
    store.fail("write", P, 1);
    expect(await sessions.commit(C)).toEqual({ ok: false, replaced: null });
    expect(stored()).toEqual({ current: A, garbage: [] });
    expect(sessions.current()).toBe(A);
    expect(logs).toEqual(["secure store write failed: SecureStoreError"]);
  });

  it("an unreadable pointer is read again before a change and never overwritten with an empty one", async () => {
    const { store, sessions, stored } = setup({ current: A, garbage: [] });
    store.fail("read", P, 2);
    await sessions.load();
    expect(sessions.current()).toBeNull();
    expect(await sessions.register(C)).toBe(false);
    expect(stored()).toEqual({ current: A, garbage: [] });
    expect(await sessions.register(C)).toBe(true);
    expect(stored()).toEqual({ current: A, garbage: [C] });
    expect(sessions.current()).toBe(A);
  });

  it("changes run strictly in call order", async () => {
    const { sessions, stored } = setup();
    await sessions.load();
    const all = Promise.all([sessions.register(A), sessions.commit(A), sessions.register(C), sessions.commit(C), sessions.release(C)]);
    expect(await all).toEqual([true, { ok: true, replaced: null }, true, { ok: true, replaced: A }, true]);
    expect(stored()).toEqual({ current: null, garbage: [A, C] });
  });

  it("wipes an epoch's keys with the flow list last, only the valid flow ids", async () => {
    const { store, sessions, stored } = setup();
    const flows = ["flow-0001", "1234567", 42, "x".repeat(65), "Flow_ABCDEFGH"];
    for (const suffix of ["", "-user", "-code-verifier", "-flow-flow-0001-code-verifier", "-flow-Flow_ABCDEFGH-code-verifier", "-flow-1234567-code-verifier"]) {
      store.items.set(S(A) + suffix, "x");
    }
    store.items.set(`${S(A)}-flows-code-verifier`, JSON.stringify(flows));
    await sessions.load();
    await sessions.discard(A);
    expect(stored()).toEqual({ current: null, garbage: [A] });
    expect([...store.items.keys()].sort()).toEqual([P, `${S(A)}-flow-1234567-code-verifier`]);
    expect(store.log.filter((line) => line.startsWith("delete"))).toEqual([
      `delete ${S(A)}`,
      `delete ${S(A)}-user`,
      `delete ${S(A)}-code-verifier`,
      `delete ${S(A)}-flow-flow-0001-code-verifier`,
      `delete ${S(A)}-flow-Flow_ABCDEFGH-code-verifier`,
      `delete ${S(A)}-flows-code-verifier`,
    ]);
  });

  it("collect keeps only the epochs whose wipe was incomplete, and retries each delete once", async () => {
    const { store, sessions, stored } = setup({ current: null, garbage: [A, C] });
    store.items.set(`${S(A)}-user`, "x");
    store.items.set(`${S(C)}-flows-code-verifier`, JSON.stringify(["flow-0001"]));
    store.fail("delete", `${S(A)}-user`, 1).fail("delete", `${S(C)}-code-verifier`);
    await sessions.load();
    await sessions.collect();
    expect(stored()).toEqual({ current: null, garbage: [C] });
    expect(store.items.has(`${S(A)}-user`)).toBe(false);
    expect(store.items.get(`${S(C)}-flows-code-verifier`)).toBe('["flow-0001"]');
    expect(store.log.filter((line) => line === `delete ${S(C)}-code-verifier`)).toHaveLength(2);
  });

  it("a failed flow-list read keeps the list and reports the wipe incomplete", async () => {
    const { store, sessions, stored } = setup({ current: null, garbage: [A] });
    store.items.set(`${S(A)}-flows-code-verifier`, "[]");
    store.fail("read", `${S(A)}-flows-code-verifier`);
    await sessions.load();
    await sessions.collect();
    expect(stored()).toEqual({ current: null, garbage: [A] });
    expect(store.items.has(`${S(A)}-flows-code-verifier`)).toBe(true);
  });

  it("reads sessions telling failure from absence, and refuses changes once closed", async () => {
    const { store, sessions, stored } = setup();
    store.items.set(S(A), "{}");
    expect(await sessions.readSession(A)).toEqual({ ok: true, text: "{}" });
    expect(await sessions.readSession(C)).toEqual({ ok: true, text: null });
    store.fail("read", S(A));
    expect(await sessions.readSession(A)).toEqual({ ok: false });
    await sessions.register(A);
    const queued = sessions.register(C);
    await sessions.close();
    expect(await queued).toBe(false);
    expect(await sessions.register(C)).toBe(false);
    expect(stored()).toEqual({ current: null, garbage: [A] });
  });
});
