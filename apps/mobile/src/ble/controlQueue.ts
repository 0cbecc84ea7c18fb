import {
  createControlPointTransactionMachine,
  decodeControlPointIndication,
  encodeRequestControl,
  REQUEST_CONTROL_OPCODE,
  type ControlCommand,
  type ControlOutcome,
  type ControlPointTransactionMachine,
  type Settled,
} from "@corvanta/ftms";
import type { SessionTimers, TimerHandle } from "./types";

/** A control command without an indication by then ends as a timeout. */
export const CONTROL_TIMEOUT_MS = 5000;
/** Least time between two automatic Request Control commands. */
export const CONTROL_REACQUIRE_SPACING_MS = 5000;

interface Queued {
  readonly command: ControlCommand;
  readonly automatic: boolean;
  readonly resolve: (outcome: ControlOutcome) => void;
  readonly reject: (error: Error) => void;
}

interface InFlight {
  readonly entry: Queued;
  readonly timer: TimerHandle;
}

/** What the control queue writes through and reports to. */
export interface ControlQueueDependencies {
  readonly now: () => number;
  readonly timers: SessionTimers;
  /** Writes the bytes to the control point of the current trainer; null when there is no trainer identity. */
  readonly writer: () => ((bytes: Uint8Array) => Promise<void>) | null;
  readonly onOutcome: (outcome: ControlOutcome) => void;
}

/** Strictly serial control-point commands over the transaction machine. */
export interface ControlQueue {
  submit(command: ControlCommand): Promise<ControlOutcome>;
  /** Hands an indication value of the current link to the command in flight; anything else is dropped. */
  indication(bytes: Uint8Array): void;
  /** Fails the command in flight and every queued one, and resets the machine. */
  failAll(message: string): void;
}

/** Makes the session's control queue. */
export function createControlQueue(deps: ControlQueueDependencies): ControlQueue {
  let machine: ControlPointTransactionMachine = createControlPointTransactionMachine();
  const queue: Queued[] = [];
  let inFlight: InFlight | null = null;
  let lastReacquireMs: number | null = null;

  const settle = (entry: Queued, settled: Settled): void => {
    if (inFlight?.entry !== entry) return;
    deps.timers.clearTimeout(inFlight.timer);
    inFlight = null;
    machine = settled.machine;
    const { outcome } = settled;
    deps.onOutcome(outcome);
    entry.resolve(outcome);
    const now = deps.now();
    if (
      outcome.kind === "indication" &&
      outcome.result === "control-not-permitted" &&
      !entry.automatic &&
      (lastReacquireMs === null || now - lastReacquireMs >= CONTROL_REACQUIRE_SPACING_MS)
    ) {
      lastReacquireMs = now;
      queue.unshift({
        command: { bytes: encodeRequestControl(), opcode: REQUEST_CONTROL_OPCODE },
        automatic: true,
        resolve: () => undefined,
        reject: () => undefined,
      });
    }
    startNext();
  };

  function startNext(): void {
    while (inFlight === null) {
      const entry = queue.shift();
      if (entry === undefined) return;
      const write = deps.writer();
      if (write === null) {
        entry.reject(new Error("Trainer identity is unavailable."));
        continue;
      }
      const begun = machine.begin(entry.command.opcode);
      if (!begun.ok) {
        entry.reject(new Error(begun.issues[0]?.message ?? "Invalid control command."));
        continue;
      }
      machine = begun.value;
      const timer = deps.timers.setTimeout(() => {
        if (inFlight?.entry !== entry) return;
        const timedOut = machine.timeout();
        if (timedOut.ok) settle(entry, timedOut.value);
      }, CONTROL_TIMEOUT_MS);
      inFlight = { entry, timer };
      write(entry.command.bytes).catch((error: unknown) => {
        if (inFlight?.entry !== entry) return;
        deps.timers.clearTimeout(timer);
        inFlight = null;
        machine = machine.reset();
        entry.reject(error instanceof Error ? error : new Error(String(error)));
        startNext();
      });
    }
  }

  return {
    submit(command) {
      return new Promise<ControlOutcome>((resolve, reject) => {
        queue.push({ command, automatic: false, resolve, reject });
        startNext();
      });
    },

    indication(bytes) {
      const current = inFlight;
      if (current === null) return;
      const decoded = decodeControlPointIndication(bytes);
      if (!decoded.ok) return;
      const settled = machine.indication(decoded.value);
      if (settled.ok) settle(current.entry, settled.value);
    },

    failAll(message) {
      const failing = [...(inFlight === null ? [] : [inFlight.entry]), ...queue.splice(0)];
      if (inFlight !== null) deps.timers.clearTimeout(inFlight.timer);
      inFlight = null;
      machine = machine.reset();
      for (const entry of failing) entry.reject(new Error(message));
    },
  };
}
