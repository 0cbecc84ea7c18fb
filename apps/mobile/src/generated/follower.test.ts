import { describe, expect, it } from "vitest";
import type { Partition } from "../rider/partition";
import type { RiderStoreState } from "../rider/riderStore";
import { followGeneratedWorkouts } from "./follower";

const partition = (partitionId: string) => ({ partitionId }) as Partition;
const ready = (p: Partition): RiderStoreState => ({
  kind: "ready",
  partition: p,
  profile: null,
  ftpRecords: [],
  currentFtp: null,
  recordingPending: false,
});

describe("followGeneratedWorkouts", () => {
  it("marks loading at once, opens each new partition once, closes without one and retries when active", () => {
    const calls: string[] = [];
    let state: RiderStoreState = { kind: "loading" };
    let rider = () => undefined as void;
    let active = () => undefined as void;
    const stop = followGeneratedWorkouts({
      store: {
        markGeneratedWorkoutsLoading: () => void calls.push("loading"),
        openGeneratedWorkouts: (p) => (
          calls.push(`open ${p?.partitionId ?? "null"}`),
          Promise.resolve()
        ),
        retryGeneratedRead: () => (calls.push("retry"), Promise.resolve()),
      },
      riderState: () => state,
      subscribeRider: (l) => ((rider = l), () => (rider = () => undefined)),
      subscribeActive: (l) => ((active = l), () => (active = () => undefined)),
    });
    const a = partition("a");
    state = ready(a);
    rider();
    state = ready(a);
    rider();
    state = {
      kind: "failed",
      failure: { kind: "conflict", document: "profile" },
      partitionId: "a",
    };
    rider();
    state = ready(partition("b"));
    rider();
    active();
    stop();
    active();
    expect(calls).toEqual(["loading", "open a", "open null", "open b", "retry"]);
  });
});
