import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { useCurrentFtp, useRiderStore, useUnitSystem } from "./hooks";
import { initRiderStore, saveProfile, setManualFtp } from "./store";

function Probe() {
  const state = useRiderStore();
  const units = useUnitSystem();
  const ftp = useCurrentFtp();
  return <p data-testid="probe">{`${state.kind} ${units} ${ftp?.ftpWatts ?? "none"}`}</p>;
}

describe("rider store hooks", () => {
  it("re-render on every published state", async () => {
    render(<Probe />);
    expect(screen.getByTestId("probe").textContent).toBe("loading metric none");
    await act(() => initRiderStore(memoryLocalStore().deps));
    expect(screen.getByTestId("probe").textContent).toBe("ready metric none");
    await act(() => saveProfile({ unitSystem: "imperial" }));
    await act(() => setManualFtp(240));
    expect(screen.getByTestId("probe").textContent).toBe("ready imperial 240");
  });
});
