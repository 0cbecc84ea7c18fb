export type RideChange = "finalized" | "deleted";
type Listener = (change: RideChange) => void;

const listeners = new Set<Listener>();

export function subscribeRideChanges(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyRideChange(change: RideChange): void {
  for (const listener of [...listeners]) {
    try {
      listener(change);
    } catch {
      // A failing listener must not keep the others from hearing of the change.
    }
  }
}
