import { describe, expect, it } from "vitest";
import * as domain from "./index";

describe("@corvanta/domain", () => {
  it("loads as a module", () => {
    expect(typeof domain).toBe("object");
  });
});
