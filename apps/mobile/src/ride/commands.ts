import type { TrainerIntentEffect } from "@corvanta/domain";
import {
  encodePause,
  encodeRoadGrade,
  encodeSetTargetPower,
  encodeStartResume,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  SET_TARGET_POWER_OPCODE,
  START_RESUME_OPCODE,
  STOP_PAUSE_OPCODE,
  type ControlCommand,
  type SupportedPowerRange,
} from "@corvanta/ftms";
import {
  leaveErg,
  REQUEST_CONTROL,
  STOP,
  succeeded,
  supportsSimulation,
  type ControlSession,
} from "./releases";

/** A trainer intent of the engine; `reacquire` marks the Pause the controller sends after taking control back. */
export type TrainerCommand = TrainerIntentEffect & { readonly reacquire?: true };

export type TrainerCommandResult = "acknowledged" | "held" | "failed" | "cancelled";

/** The serial trainer command queue of one ride controller. */
export interface TrainerCommands {
  send(command: TrainerCommand, generation: number): Promise<TrainerCommandResult>;
  road(grade: number, first: boolean, guard: () => boolean): Promise<TrainerCommandResult>;
  invalidate(): void;
  drain(): Promise<void>;
}

const START_RESUME: ControlCommand = Object.freeze({
  bytes: encodeStartResume(),
  opcode: START_RESUME_OPCODE,
});
const PAUSE: ControlCommand = Object.freeze({ bytes: encodePause(), opcode: STOP_PAUSE_OPCODE });

/**
 * The target the trainer can take: on a coarse increment the nearest step inside the range (halves
 * up); null outside the range.
 */
export function alignedTargetWatts(watts: number, range: SupportedPowerRange): number | null {
  const { minimumWatts, maximumWatts, minimumIncrementWatts: step } = range;
  if (!Number.isFinite(watts) || watts < Math.max(minimumWatts, 0) || watts > maximumWatts)
    return null;
  if (step <= 1) return watts;
  let aligned = minimumWatts + Math.floor((watts - minimumWatts) / step + 0.5) * step;
  if (aligned > maximumWatts) aligned -= step;
  return aligned;
}

function encoded(command: TrainerCommand, session: ControlSession): ControlCommand | null {
  switch (command.intent) {
    case "request-control":
      return REQUEST_CONTROL;
    case "start-resume":
      return START_RESUME;
    case "stop":
      return STOP;
    case "pause":
      return PAUSE;
    case "set-target-power": {
      const range = session.capabilities()?.powerRange;
      if (range === undefined) return null;
      const watts = alignedTargetWatts(command.targetWatts, range);
      if (watts === null) return null;
      const bytes = encodeSetTargetPower(watts, range);
      return bytes.ok ? { bytes: bytes.value, opcode: SET_TARGET_POWER_OPCODE } : null;
    }
  }
}

/** A queue whose commands run one after another and end "cancelled" once invalidated or no longer permitted. */
export function createTrainerCommands(
  session: ControlSession,
  permitted: (command: TrainerCommand, generation: number) => boolean,
  onSettled?: (command: TrainerCommand, result: TrainerCommandResult, generation: number) => void,
): TrainerCommands {
  let chain: Promise<unknown> = Promise.resolve();
  let revision = 0;
  let remembered: {
    watts: number;
    generation: number;
    revision: number;
    promise: Promise<TrainerCommandResult>;
  } | null = null;

  function enqueue(work: () => Promise<TrainerCommandResult>): Promise<TrainerCommandResult> {
    const run = chain.then(work);
    chain = run.catch(() => undefined);
    return run;
  }

  async function execute(
    command: TrainerCommand,
    valid: () => boolean,
  ): Promise<TrainerCommandResult> {
    try {
      if (!valid()) return "cancelled";
      const bytes = encoded(command, session);
      if (bytes === null) return "failed";
      let leftErg = true;
      if (command.intent === "pause" || command.intent === "stop") {
        leftErg = await leaveErg(session);
        if (!valid()) return "cancelled";
      }
      let sent = bytes;
      let outcome = await session.submitControl(bytes);
      if (
        command.intent === "pause" &&
        outcome.kind === "indication" &&
        outcome.requestOpcode === STOP_PAUSE_OPCODE &&
        outcome.result === "op-not-supported"
      ) {
        sent = STOP;
        outcome = await session.submitControl(STOP);
      }
      if (!valid()) return "cancelled";
      if (!succeeded(outcome, sent.opcode)) return "failed";
      return leftErg ? "acknowledged" : "held";
    } catch {
      return valid() ? "failed" : "cancelled";
    }
  }

  return {
    send(command, generation) {
      if (
        command.intent === "set-target-power" &&
        remembered !== null &&
        remembered.watts === command.targetWatts &&
        remembered.generation === generation &&
        remembered.revision === revision
      )
        return remembered.promise;
      const captured = revision;
      const valid = () => captured === revision && permitted(command, generation);
      const promise = enqueue(() => execute(command, valid)).then((result) => {
        try {
          onSettled?.(command, result, generation);
        } catch {
          // a listener's failure does not change the command's result
        }
        return result;
      });
      if (command.intent === "set-target-power") {
        const entry = { watts: command.targetWatts, generation, revision: captured, promise };
        remembered = entry;
        void promise.then(() => {
          if (remembered === entry) remembered = null;
        });
      }
      return promise;
    },
    road(grade, first, guard) {
      const captured = revision;
      const valid = () => captured === revision && guard();
      return enqueue(async () => {
        try {
          if (!valid()) return "cancelled";
          const bytes = encodeRoadGrade(grade);
          if (bytes === null || !supportsSimulation(session.capabilities())) return "failed";
          const simulation = { bytes, opcode: SET_INDOOR_BIKE_SIMULATION_OPCODE };
          for (const step of first ? [START_RESUME, simulation] : [simulation]) {
            if (!valid()) return "cancelled";
            const outcome = await session.submitControl(step);
            if (!valid()) return "cancelled";
            if (!succeeded(outcome, step.opcode)) return "failed";
          }
          return "acknowledged";
        } catch {
          return valid() ? "failed" : "cancelled";
        }
      });
    },
    invalidate() {
      revision += 1;
      remembered = null;
    },
    async drain() {
      let seen: Promise<unknown>;
      do {
        seen = chain;
        await seen;
      } while (seen !== chain);
    },
  };
}
