/** What the auth gate shows. */
export type GateView = "tabs" | "wait" | "consent" | "signIn";

/** The session status of the auth store. */
export type SessionStatus =
  "loading" | "signedOut" | "sessionExpired" | "bindingConflict" | "signedIn";

/** The cloud-rides consent value; "unknown" while the sync state is absent. */
export type ConsentValue = "unknown" | "none" | "affirmed" | "withdrawn";

export interface GateInputs {
  readonly status: SessionStatus;
  readonly riderKind: "loading" | "ready" | "failed";
  readonly rideBlocks: boolean;
  readonly consent: ConsentValue;
  readonly declined: boolean;
  readonly choicePending: boolean;
  readonly holdGate: boolean;
  readonly tabsShown: boolean;
}

/** The gate's view; the first matching rule wins. */
export function gateView(inputs: GateInputs): GateView {
  if (inputs.rideBlocks || inputs.riderKind === "failed") return "tabs";
  if (inputs.status === "signedIn") {
    if (inputs.tabsShown) return "tabs";
    if (inputs.holdGate) return "wait";
    if (inputs.consent !== "none" || inputs.declined || inputs.choicePending) return "tabs";
    return "consent";
  }
  if (inputs.status === "loading" || inputs.riderKind === "loading") return "wait";
  return "signIn";
}
