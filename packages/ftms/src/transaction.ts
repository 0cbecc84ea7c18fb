import { err, issue, ok, type Result } from "@corvanta/domain";
import { MAX_REQUEST_OPCODE } from "./gatt";
import type { ControlPointIndication, ControlPointResult } from "./machine";

export type ControlOutcome =
  | {
      readonly kind: "indication";
      readonly requestOpcode: number;
      readonly result: ControlPointResult;
    }
  | { readonly kind: "timeout"; readonly requestOpcode: number };

export interface Settled {
  readonly machine: IdleTransactionMachine;
  readonly outcome: ControlOutcome;
}

interface TransactionSteps {
  begin(opcode: number): Result<AwaitingTransactionMachine>;
  indication(response: ControlPointIndication): Result<Settled>;
  timeout(): Result<Settled>;
  reset(): IdleTransactionMachine;
}

export interface IdleTransactionMachine extends TransactionSteps {
  readonly state: "idle";
}

export interface AwaitingTransactionMachine extends TransactionSteps {
  readonly state: "awaiting-indication";
  readonly pendingOpcode: number;
}

export type ControlPointTransactionMachine = IdleTransactionMachine | AwaitingTransactionMachine;

const misuse = <T>(message: string): Result<T> => err([issue("$.state", "state", message)]);

const IDLE: IdleTransactionMachine = Object.freeze({
  state: "idle" as const,
  begin: (opcode: number) =>
    Number.isInteger(opcode) && opcode >= 0 && opcode <= MAX_REQUEST_OPCODE
      ? ok(awaiting(opcode))
      : err<AwaitingTransactionMachine>([
          issue("$.opcode", "reserved", "unknown control point request opcode"),
        ]),
  indication: () => misuse<Settled>("cannot accept an indication while idle"),
  timeout: () => misuse<Settled>("cannot time out while idle"),
  reset: () => IDLE,
});

function awaiting(pendingOpcode: number): AwaitingTransactionMachine {
  return Object.freeze({
    state: "awaiting-indication" as const,
    pendingOpcode,
    begin: () =>
      misuse<AwaitingTransactionMachine>(
        "a control point transaction is already awaiting indication",
      ),
    indication: (response: ControlPointIndication) =>
      response.requestOpcode !== pendingOpcode
        ? misuse<Settled>("control point indication does not match the pending request opcode")
        : ok(
            Object.freeze({
              machine: IDLE,
              outcome: Object.freeze({
                kind: "indication" as const,
                requestOpcode: pendingOpcode,
                result: response.result,
              }),
            }),
          ),
    timeout: () =>
      ok(
        Object.freeze({
          machine: IDLE,
          outcome: Object.freeze({ kind: "timeout" as const, requestOpcode: pendingOpcode }),
        }),
      ),
    reset: () => IDLE,
  });
}

/** One control point command at a time: idle, then awaiting its indication. */
export function createControlPointTransactionMachine(): IdleTransactionMachine {
  return IDLE;
}
