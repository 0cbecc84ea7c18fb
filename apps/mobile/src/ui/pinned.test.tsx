import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { usePinnedActionsInset } from "./pinned";

afterEach(cleanup);

function Inset() {
  const [inset, report] = usePinnedActionsInset();
  return (
    <button type="button" onClick={() => report(120)}>
      {inset}
    </button>
  );
}

describe("usePinnedActionsInset", () => {
  it("estimates the bar before it is measured, then uses its height", () => {
    render(<Inset />);
    expect(screen.getByRole("button").textContent).toBe(String(56 + 8 + 16 + 24));
    act(() => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe(String(120 + 24));
  });
});
