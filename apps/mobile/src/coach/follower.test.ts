import { describe, expect, it } from "vitest";
import type { Partition } from "../rider/partition";
import { followVoiceCoach, type Followed } from "./follower";

function followed<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  const source: Followed<T> & { set(next: T): void } = {
    get: () => value,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(next) {
      value = next;
      for (const listener of [...listeners]) listener();
    },
  };
  return source;
}

const partition = (partitionId: string) => ({ partitionId }) as Partition;

describe("followVoiceCoach", () => {
  it("follows the ride, the partition, the account and the app, but not a blur by the microphone prompt", () => {
    const log: string[] = [];
    const ride = followed(false);
    const part = followed<Partition | null>(partition("a"));
    const account = followed<string | null>("a");
    const app = followed(true);
    let prompting = false;
    const stop = followVoiceCoach({
      controller: {
        setRideActive: (active) => log.push(`ride ${active}`),
        notifyRideUpdated: () => log.push("update"),
        setAppActive: (active) => log.push(`app ${active}`),
        resetForAccountChange: () => log.push("reset"),
      },
      rideActive: ride,
      partition: part,
      accountId: account,
      appActive: app,
      showingMicrophonePrompt: () => prompting,
      openDocument: (p) => log.push(`open ${p?.partitionId ?? "null"}`),
    });
    ride.set(true);
    part.set(partition("a"));
    part.set(partition("b"));
    account.set("a");
    account.set("b");
    prompting = true;
    app.set(false);
    prompting = false;
    app.set(false);
    stop();
    ride.set(false);
    expect(log).toEqual([
      "open a",
      "ride false",
      "app true",
      "ride true",
      "update",
      "open b",
      "reset",
      "reset",
      "app false",
    ]);
  });
});
