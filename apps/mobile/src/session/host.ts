/** A controller a session host can share: it reports a snapshot and tears down for good. */
export interface HostedController<S> {
  snapshot(): S;
  teardown(): Promise<void>;
}

export interface SessionHostDependencies<C extends HostedController<S>, S> {
  readonly createController: () => Promise<C>;
  readonly canTeardown: (snapshot: S) => boolean;
}

/** One attachment of a screen; detach is effective once and answers when any teardown it caused ended. */
export interface SessionAttachment<C> {
  readonly controller: C;
  detach(): Promise<void>;
}

/** Shares one lazily created controller between screens by reference counting. */
export interface SessionHost<C> {
  attach(): Promise<SessionAttachment<C>>;
  current(): C | null;
  attachmentCount(): number;
  release(): Promise<void>;
}

export const RELEASED_DURING_CREATION = "Harness host released during creation.";

export function createSessionHost<C extends HostedController<S>, S>(
  deps: SessionHostDependencies<C, S>,
): SessionHost<C> {
  let current: C | null = null;
  let creating: Promise<C> | null = null;
  let generation = 0;
  let count = 0;

  function create(): Promise<C> {
    const mine = generation;
    const creation = (async () => {
      const controller = await deps.createController();
      if (mine !== generation) {
        await controller.teardown().catch(() => undefined);
        throw new Error(RELEASED_DURING_CREATION);
      }
      current = controller;
      return controller;
    })();
    creating = creation;
    void creation.then(
      () => {
        if (creating === creation) creating = null;
      },
      () => {
        if (creating === creation) creating = null;
      },
    );
    return creation;
  }

  return {
    async attach() {
      count += 1;
      let controller: C;
      try {
        controller = await (current !== null ? Promise.resolve(current) : (creating ?? create()));
      } catch (error) {
        count -= 1;
        throw error;
      }
      let detached = false;
      return {
        controller,
        async detach() {
          if (detached) return;
          detached = true;
          count = Math.max(0, count - 1);
          if (count > 0 || controller !== current || !deps.canTeardown(controller.snapshot()))
            return;
          current = null;
          await controller.teardown();
        },
      };
    },
    current: () => current,
    attachmentCount: () => count,
    async release() {
      generation += 1;
      const controller = current;
      const pending = creating;
      current = null;
      creating = null;
      if (controller !== null) await controller.teardown();
      else if (pending !== null) await pending.then(
        () => undefined,
        () => undefined,
      );
    },
  };
}
