import { describe, expect, it } from "vitest";
import { gateView, type GateInputs } from "./gate";

const base: GateInputs = {
  status: "signedIn",
  riderKind: "ready",
  rideBlocks: false,
  consent: "none",
  declined: false,
  choicePending: false,
  holdGate: false,
  tabsShown: false,
};

describe("gateView", () => {
  it.each<[string, Partial<GateInputs>, ReturnType<typeof gateView>]>([
    [
      "a ride in progress beats an expired session",
      { status: "sessionExpired", rideBlocks: true },
      "tabs",
    ],
    [
      "a ride in progress beats loading",
      { status: "loading", riderKind: "loading", rideBlocks: true },
      "tabs",
    ],
    [
      "a failed rider store beats being signed out",
      { status: "signedOut", riderKind: "failed" },
      "tabs",
    ],
    ["a failed rider store beats a held gate", { riderKind: "failed", holdGate: true }, "tabs"],
    ["tabs once shown beat a held gate", { tabsShown: true, holdGate: true }, "tabs"],
    ["a held gate waits before the consent", { holdGate: true }, "wait"],
    [
      "a held gate waits even with consent affirmed",
      { holdGate: true, consent: "affirmed" },
      "wait",
    ],
    ["consent unknown shows the tabs", { consent: "unknown" }, "tabs"],
    ["consent affirmed shows the tabs", { consent: "affirmed" }, "tabs"],
    ["consent withdrawn shows the tabs", { consent: "withdrawn" }, "tabs"],
    ["a declined rider sees the tabs", { declined: true }, "tabs"],
    ["a pending choice shows the tabs", { choicePending: true }, "tabs"],
    ["consent none asks", {}, "consent"],
    ["session loading waits", { status: "loading" }, "wait"],
    ["rider loading waits when signed out", { status: "signedOut", riderKind: "loading" }, "wait"],
    ["signed out signs in", { status: "signedOut" }, "signIn"],
    ["an expired session signs in", { status: "sessionExpired" }, "signIn"],
    ["a binding conflict signs in", { status: "bindingConflict" }, "signIn"],
    [
      "tabs shown do not keep a signed-out rider in",
      { status: "signedOut", tabsShown: true },
      "signIn",
    ],
  ])("%s", (_name, patch, view) => {
    expect(gateView({ ...base, ...patch })).toBe(view);
  });
});
