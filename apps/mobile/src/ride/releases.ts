import {
  encodeFlatRoadSimulation,
  encodeRequestControl,
  encodeStop,
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  STOP_PAUSE_OPCODE,
  type ControlCommand,
  type ControlOutcome,
} from "@corvanta/ftms";
import type { BleSession, TrainerCapabilities } from "../ble/types";

/** The part of the Bluetooth session that trainer commands and releases use. */
export type ControlSession = Pick<BleSession, "capabilities" | "submitControl">;

export const REQUEST_CONTROL: ControlCommand = Object.freeze({
  bytes: encodeRequestControl(),
  opcode: REQUEST_CONTROL_OPCODE,
});
export const STOP: ControlCommand = Object.freeze({ bytes: encodeStop(), opcode: STOP_PAUSE_OPCODE });
const FLAT_ROAD: ControlCommand = Object.freeze({
  bytes: encodeFlatRoadSimulation(),
  opcode: SET_INDOOR_BIKE_SIMULATION_OPCODE,
});

/** Whether the trainer takes indoor bike simulation parameters. */
export const supportsSimulation = (capabilities: TrainerCapabilities | undefined): boolean =>
  capabilities?.feature?.targetSettingFeatures.indoorBikeSimulationParametersSupported === true;

/** Whether an outcome is a success indication for the opcode. */
export const succeeded = (outcome: ControlOutcome, opcode: number): boolean =>
  outcome.kind === "indication" && outcome.requestOpcode === opcode && outcome.result === "success";

const pending = new WeakMap<object, Set<Promise<unknown>>>();

/** Keeps the release promise in the session's pending set until it settles; answers it unchanged. */
export function trackRelease<T>(session: object, release: Promise<T>): Promise<T> {
  let set = pending.get(session);
  if (set === undefined) {
    set = new Set();
    pending.set(session, set);
  }
  const entry = set;
  const settled = release.then(
    () => undefined,
    () => undefined,
  );
  entry.add(settled);
  void settled.then(() => entry.delete(settled));
  return release;
}

/** Resolves once every release tracked for the session so far has settled, failures included. */
export async function settleReleases(session: object): Promise<void> {
  const set = pending.get(session);
  while (set !== undefined && set.size > 0) await Promise.all([...set]);
}

/** Puts a simulation-capable trainer on a flat road; true when it left ERG (or has no ERG to leave). */
export async function leaveErg(session: ControlSession): Promise<boolean> {
  if (!supportsSimulation(session.capabilities())) return true;
  try {
    let outcome = await session.submitControl(FLAT_ROAD);
    if (outcome.kind === "indication" && outcome.result === "control-not-permitted")
      outcome = await session.submitControl(FLAT_ROAD);
    return outcome.kind === "indication" && outcome.result !== "control-not-permitted";
  } catch {
    return false;
  }
}

/** Leaves ERG and stops the trainer; answers the Stop's outcome. Tracked. */
export function releaseControl(session: ControlSession): Promise<ControlOutcome> {
  return trackRelease(
    session,
    (async () => {
      await leaveErg(session);
      return session.submitControl(STOP);
    })(),
  );
}

/** Takes control, leaves ERG and stops; true only when all three succeeded. Tracked. */
export function releaseTrainer(session: ControlSession): Promise<boolean> {
  return trackRelease(
    session,
    (async () => {
      try {
        let granted = false;
        try {
          granted = succeeded(await session.submitControl(REQUEST_CONTROL), REQUEST_CONTROL_OPCODE);
        } catch {
          granted = false;
        }
        const left = await leaveErg(session);
        const stopped = succeeded(await session.submitControl(STOP), STOP_PAUSE_OPCODE);
        return granted && left && stopped;
      } catch {
        return false;
      }
    })(),
  );
}
