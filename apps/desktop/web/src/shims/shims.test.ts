import { describe, expect, it, vi } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { createAlert } from "./alert";
import { createCloseGuard, NO_RIDE, type CloseGuardRide } from "./closeGuard";
import { blockReloadKeys, createBackHandler } from "./keys";
import { createShare } from "./links";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("Escape as back", () => {
  function press(init: KeyboardEventInit, target: Element = document.body, prevented = false) {
    const event = new KeyboardEvent("keydown", {
      key: "Escape",
      cancelable: true,
      bubbles: true,
      ...init,
    });
    if (prevented) event.preventDefault();
    Object.defineProperty(event, "target", { value: target });
    return event;
  }

  it.each([
    ["a plain Escape", {}, "body", false, true],
    ["another key", { key: "Enter" }, "body", false, false],
    ["a repeat", { repeat: true }, "body", false, false],
    ["an Escape already taken", {}, "body", true, false],
    ["inside a text field", {}, "input", false, false],
    ["while a dialog is open", {}, "dialog", false, false],
  ] as const)("%s", (_, init, where, prevented, handled) => {
    document.body.innerHTML =
      '<input id="field">' + (where === "dialog" ? '<div role="dialog"></div>' : "");
    const back = createBackHandler();
    const calls: string[] = [];
    back.addEventListener("hardwareBackPress", () => (calls.push("old"), true));
    back.addEventListener("hardwareBackPress", () => (calls.push("new"), false));
    const target = where === "input" ? document.getElementById("field")! : document.body;
    const event = press(init, target, prevented);
    back.handleKey(event, document);
    expect(calls).toEqual(handled ? ["new", "old"] : []);
    expect(event.defaultPrevented).toBe(handled || prevented);
  });

  it("asks the newest handler first, stops at the first true and forgets removed ones", () => {
    document.body.innerHTML = "";
    const back = createBackHandler();
    const seen: unknown[] = [];
    back.addEventListener("hardwareBackPress", () => (seen.push("old"), true));
    const newest = back.addEventListener("hardwareBackPress", (event) => (seen.push(event), true));
    const event = press({});
    back.handleKey(event, document);
    expect(seen).toEqual([{ type: "hardwareBackPress", timeStamp: event.timeStamp }]);
    newest.remove();
    back.handleKey(press({}), document);
    expect(seen.at(-1)).toBe("old");
  });

  it.each([
    [{ key: "F5" }, true],
    [{ key: "r", ctrlKey: true }, true],
    [{ key: "R", metaKey: true }, true],
    [{ key: "r" }, false],
  ])("reload key %o is blocked: %s", (init, blocked) => {
    const event = new KeyboardEvent("keydown", { cancelable: true, ...init });
    blockReloadKeys(event);
    expect(event.defaultPrevented).toBe(blocked);
  });
});

describe("alert and share", () => {
  it.each([
    [true, "accept"],
    [false, "cancel"],
  ])("a dialog answering %s runs the %s handler", async (answer, ran) => {
    const host = new FakeHost().answer("confirm_action", answer);
    const pressed: string[] = [];
    createAlert(host.invoke).alert("T", undefined, [
      { text: "No", style: "cancel", onPress: () => pressed.push("cancel") },
      { text: "Yes", onPress: () => pressed.push("accept") },
    ]);
    await flush();
    expect(host.calls[0]!.args).toEqual({ title: "T", message: "", accept: "Yes", cancel: "No" });
    expect(pressed).toEqual([ran]);
  });

  it("a failed dialog runs the cancel handler; defaults are OK and no cancel", async () => {
    const host = new FakeHost().reject("confirm_action", "busy");
    const onPress = vi.fn();
    createAlert(host.invoke).alert("T", "M", [{ style: "cancel", text: "X", onPress }]);
    await flush();
    expect(host.calls[0]!.args).toEqual({ title: "T", message: "M", accept: "OK", cancel: "X" });
    expect(onPress).toHaveBeenCalledOnce();
  });

  it("shares an invitation and maps a dismissal", async () => {
    const host = new FakeHost()
      .answerOnce("share_invitation", null)
      .rejectOnce("share_invitation", "cancelled")
      .rejectOnce("share_invitation", "invalid");
    const { share } = createShare(host.invoke);
    await expect(share({})).rejects.toThrow("Empty message");
    expect(host.calls).toEqual([]);
    expect(await share({ message: "m" })).toEqual({ action: "sharedAction" });
    expect(await share({ message: "m" })).toEqual({ action: "dismissedAction" });
    await expect(share({ message: "m" })).rejects.toBe("invalid");
  });
});

describe("close guard", () => {
  function setup(blocksNavigation: boolean, phase: string | null, locale = "es-MX") {
    const host = new FakeHost().answer("confirm_action", true);
    const log: string[] = [];
    const ride: CloseGuardRide = {
      read: () => ({ blocksNavigation, phase }),
      requestEnd: () => log.push("requestEnd"),
      release: async () => {
        log.push("release");
      },
    };
    const guard = createCloseGuard({
      ride: () => ride,
      locale: () => locale,
      destroyWindow: async () => {
        log.push("destroy");
      },
      invoke: host.invoke,
    });
    const close = async () => {
      const event = {
        prevented: false,
        preventDefault() {
          this.prevented = true;
        },
      };
      await guard(event);
      return event.prevented;
    };
    return { host, log, close, guard };
  }

  it.each([
    ["riding", ["requestEnd"]],
    ["erg-off", ["requestEnd"]],
    ["manual-pause", ["requestEnd"]],
    ["reconnecting", ["requestEnd"]],
    ["ending", []],
    ["preparing", []],
  ])("during a ride in phase %s", async (phase, log) => {
    const env = setup(true, phase);
    expect(await env.close()).toBe(true);
    expect(env.log).toEqual(log);
    expect(env.host.callsOf("confirm_action")).toHaveLength(phase === "preparing" ? 1 : 0);
  });

  it.each([
    [
      "es-MX",
      {
        title: "Rodada en curso",
        message: "Espera a que termine la operación y finaliza la rodada antes de cerrar Corvanta.",
        accept: "Volver",
        cancel: null,
      },
    ],
    [
      "en",
      {
        title: "Ride in progress",
        message: "Wait for this operation to finish and end your ride before closing Corvanta.",
        accept: "Go back",
        cancel: null,
      },
    ],
  ])("shows the ride notice in %s", async (locale, args) => {
    const env = setup(true, null, locale);
    await env.close();
    expect(env.host.callsOf("confirm_action")[0]!.args).toEqual(args);
  });

  it("releases the ride resources, then destroys the window when nothing blocks", async () => {
    const env = setup(false, "finalized");
    expect(await env.close()).toBe(true);
    expect(env.log).toEqual(["release", "destroy"]);
  });

  it("still destroys the window when releasing the ride resources fails", async () => {
    const destroyed: string[] = [];
    const guard = createCloseGuard({
      ride: () => ({ ...NO_RIDE, release: () => Promise.reject(new Error("teardown")) }),
      locale: () => "en",
      destroyWindow: async () => {
        destroyed.push("destroy");
      },
      invoke: new FakeHost().invoke,
    });
    await expect(guard({ preventDefault: () => undefined })).rejects.toThrow("teardown");
    expect(destroyed).toEqual(["destroy"]);
  });

  it("dispatches requestEnd once for two rapid close requests", async () => {
    const env = setup(true, "riding");
    expect(await Promise.all([env.close(), env.close()])).toEqual([true, true]);
    expect(env.log).toEqual(["requestEnd"]);
    await env.close();
    expect(env.log).toEqual(["requestEnd", "requestEnd"]);
  });

  it("holds a second close request while the first waits for its notice", async () => {
    const host = new FakeHost();
    let answer: (value: unknown) => void = () => undefined;
    host.respond("confirm_action", () => new Promise((resolve) => (answer = resolve)));
    const guard = createCloseGuard({
      ride: () => ({
        read: () => ({ blocksNavigation: true, phase: "starting" }),
        requestEnd: () => undefined,
        release: () => undefined,
      }),
      locale: () => "en",
      destroyWindow: async () => undefined,
      invoke: host.invoke,
    });
    const first = guard({ preventDefault: () => undefined });
    const second = {
      prevented: false,
      preventDefault() {
        this.prevented = true;
      },
    };
    await guard(second);
    expect(second.prevented).toBe(true);
    expect(host.callsOf("confirm_action")).toHaveLength(1);
    answer(true);
    await first;
  });
});
