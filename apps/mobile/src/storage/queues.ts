// Serial promise queues: one for opening the store, one per partition. A failing task does not stop
// its queue. While an open runs, partition tasks queued after it started wait for it.

let openTail: Promise<unknown> = Promise.resolve();
const partitionTails = new Map<string, Promise<unknown>>();
let openGate: Promise<unknown> = Promise.resolve();

function settle(promise: Promise<unknown>): Promise<void> {
  return promise.then(
    () => undefined,
    () => undefined,
  );
}

export function serializePartitionTask<T>(partitionId: string, task: () => Promise<T>): Promise<T> {
  const gate = openGate;
  const previous = partitionTails.get(partitionId) ?? Promise.resolve();
  const run = settle(previous)
    .then(() => settle(gate))
    .then(task);
  const tail = settle(run);
  partitionTails.set(partitionId, tail);
  void tail.then(() => {
    if (partitionTails.get(partitionId) === tail) partitionTails.delete(partitionId);
  });
  return run;
}

// Runs an open after every earlier open, once the partition tasks queued before it have finished.
export function serializeOpenTask<T>(task: () => Promise<T>): Promise<T> {
  const run = settle(openTail).then(async () => {
    let release: () => void = () => undefined;
    openGate = new Promise<void>((resolve) => {
      release = resolve;
    });
    try {
      await Promise.all([...partitionTails.values()]);
      return await task();
    } finally {
      release();
    }
  });
  openTail = settle(run);
  return run;
}
