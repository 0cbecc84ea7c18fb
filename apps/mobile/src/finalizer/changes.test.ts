import { describe, expect, it } from "vitest";
import { notifyRideChange, subscribeRideChanges, type RideChange } from "./changes";

describe("subscribeRideChanges", () => {
  it("delivers each change in order to every listener until it unsubscribes, past a failing one", () => {
    const first: RideChange[] = [];
    const second: RideChange[] = [];
    const stopFailing = subscribeRideChanges(() => {
      throw new Error("listener failed");
    });
    const stopFirst = subscribeRideChanges((change) => first.push(change));
    const stopSecond = subscribeRideChanges((change) => second.push(change));

    notifyRideChange("finalized");
    notifyRideChange("deleted");
    stopFirst();
    stopFirst();
    notifyRideChange("finalized");
    expect(first).toEqual(["finalized", "deleted"]);
    expect(second).toEqual(["finalized", "deleted", "finalized"]);

    stopSecond();
    stopFailing();
    notifyRideChange("deleted");
    expect(second).toHaveLength(3);
  });
});
