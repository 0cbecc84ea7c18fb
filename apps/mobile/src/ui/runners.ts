export type DeletePhase = "idle" | "confirming" | "deleting";
export type DeleteState = { readonly phase: DeletePhase; readonly failed: boolean };

export const IDLE_DELETE: DeleteState = Object.freeze({ phase: "idle", failed: false });

export type DeleteRunner = {
  request(): void;
  cancel(): void;
  confirm<Result>(
    run: () => Promise<Result>,
    onDone: (result: Result) => void,
    onFailed?: () => void,
  ): Promise<void>;
  detach(): void;
  attach(): void;
};

/** Idle -> confirming -> deleting; a failed run returns to idle with `failed` set. */
export function createDeleteRunner(report: (state: DeleteState) => void): DeleteRunner {
  let state: DeleteState = IDLE_DELETE;
  let attached = true;
  const move = (next: DeleteState) => {
    state = next;
    if (attached) report(next);
  };
  return {
    request() {
      if (state.phase === "idle") move({ phase: "confirming", failed: false });
    },
    cancel() {
      if (state.phase === "confirming") move(IDLE_DELETE);
    },
    async confirm(run, onDone, onFailed) {
      if (state.phase !== "confirming") return;
      move({ phase: "deleting", failed: false });
      let outcome: { ok: true; result: Awaited<ReturnType<typeof run>> } | { ok: false };
      try {
        const result = await run();
        outcome = result === "failed" ? { ok: false } : { ok: true, result };
      } catch {
        outcome = { ok: false };
      }
      if (!outcome.ok) {
        move({ phase: "idle", failed: true });
        if (attached) onFailed?.();
        return;
      }
      if (attached) onDone(outcome.result);
    },
    detach() {
      attached = false;
    },
    attach() {
      attached = true;
    },
  };
}

export type ShareState = { readonly sharing: boolean; readonly failed: boolean };

export type SharePort<A, B> = { share(a: A, b: B): Promise<unknown> };

/** One share at a time: calls made while a share runs return at once. */
export function createShareRunner<A, B>(
  port: SharePort<A, B>,
  report: (state: ShareState) => void,
): (a: A, b: B) => Promise<void> {
  let running = false;
  return async (a, b) => {
    if (running) return;
    running = true;
    report({ sharing: true, failed: false });
    let failed = false;
    try {
      await port.share(a, b);
    } catch {
      failed = true;
    }
    running = false;
    report({ sharing: false, failed });
  };
}
