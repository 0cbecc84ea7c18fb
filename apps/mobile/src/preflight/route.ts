import { parseWorkoutVersionId } from "@corvanta/domain";
import type { PreflightController } from "./controller";
import type { PreflightTarget } from "./ports";

/** One preflight screen instance's creation, mounting and detaching, in order. */
export interface PreflightRouteLifecycle {
  /** Queues creating, publishing and mounting a controller; answers the deactivation (effective once). */
  activate(
    create: () => PreflightController | Promise<PreflightController>,
    publish: (controller: PreflightController | null) => void,
  ): () => void;
}

/** Makes the lifecycle of one screen instance: one promise chain for its activations. */
export function createPreflightRouteLifecycle(): PreflightRouteLifecycle {
  let chain: Promise<void> = Promise.resolve();
  return {
    activate(create, publish) {
      let withdrawn = false;
      let controller: PreflightController | null = null;
      chain = chain.then(async () => {
        if (withdrawn) return;
        try {
          const made = await create();
          if (withdrawn) return;
          controller = made;
          publish(made);
          void made.mount();
        } catch {
          if (!withdrawn) publish(null);
        }
      });
      return () => {
        if (withdrawn) return;
        withdrawn = true;
        chain = chain.then(async () => {
          await controller?.detach().catch(() => undefined);
        });
      };
    },
  };
}

/** A route target: a path and its parameters. */
export interface RouteHref {
  readonly pathname: string;
  readonly params?: Readonly<Record<string, string>>;
}

/** The router calls the preflight makes. */
export interface PreflightRouter {
  push(href: RouteHref): void;
  replace(href: RouteHref): void;
}

/** The preflight's navigate port over a router. */
export function createPreflightNavigation(router: PreflightRouter): (target: PreflightTarget) => void {
  return (target) => {
    switch (target.kind) {
      case "settings":
        router.push(target.section === undefined ? { pathname: "/settings" } : { pathname: "/settings", params: { section: target.section } });
        return;
      case "library":
        router.replace({ pathname: "/library" });
        return;
      case "results":
        router.push({ pathname: "/results/[rideId]", params: { rideId: target.rideId, from: target.from } });
        return;
      case "ride":
        router.replace({ pathname: "/ride", params: { versionId: target.versionId } });
        return;
    }
  };
}

/** The route parameter as a workout version id (a lower-case UUIDv7), or null. */
export function parsePreflightVersionId(param: unknown): string | null {
  const value = Array.isArray(param) ? (param.length === 1 ? param[0] : undefined) : param;
  const parsed = parseWorkoutVersionId(value);
  return parsed.ok ? parsed.value : null;
}
