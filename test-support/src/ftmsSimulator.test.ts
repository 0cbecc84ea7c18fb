import { describe, expect, it } from "vitest";
import { createFtmsSimulator, isAllowedControlPointWrite } from "./ftmsSimulator";
import { createVirtualTime } from "./virtualTime";

const grade = (hundredths: number) => {
  const raw = hundredths & 0xffff;
  return [0x11, 0, 0, raw & 0xff, raw >> 8, 0x28, 0x33];
};

describe("simulated host", () => {
  it.each<[number[], boolean]>([
    [[0x00], true],
    [[0x07], true],
    [[0x08, 0x01], true],
    [[0x08, 0x03], false],
    [[0x05, 0xff, 0x7f], true],
    [[0x05, 0x00, 0x80], false],
    [grade(-400), true],
    [grade(600), true],
    [grade(-401), false],
    [grade(601), false],
    [[0x11, 1, 0, 0, 0, 0x28, 0x33], false],
    [[], false],
    [[0x05, 0, 0, 0], false],
  ])("control point write %j allowed: %s", (bytes, allowed) => {
    expect(isAllowedControlPointWrite(bytes)).toBe(allowed);
  });

  it("answers as the host's registry does: invalid ids, busy links, cancelled stale links", async () => {
    const time = createVirtualTime();
    const sim = createFtmsSimulator({
      time,
      devices: [
        { identifier: "a", role: "trainer" },
        { identifier: "b", role: "heart-rate" },
        { identifier: "c", role: "heart-rate" },
      ],
    });
    const [a, b, c] = ["a", "b", "c"].map(sim.deviceId);
    const link = (n: number) => `00000000-0000-4000-8000-00000000000${n}`;
    await expect(sim.send({ op: "connect", id: "a".repeat(63), link: link(1) })).rejects.toBe(
      "invalid",
    );
    await expect(sim.send({ op: "connect", id: a, link: link(1) })).resolves.toBeNull();
    await expect(sim.send({ op: "connect", id: a, link: link(2) })).rejects.toBe("busy");
    await expect(sim.send({ op: "connect", id: b, link: link(3) })).resolves.toBeNull();
    await expect(sim.send({ op: "connect", id: c, link: link(4) })).rejects.toBe("busy");
    await expect(sim.send({ op: "discover", id: a, link: link(9) })).rejects.toBe("cancelled");
    await expect(sim.send({ op: "discover", id: a, link: link(1) })).resolves.toEqual([
      "00002ad2-0000-1000-8000-00805f9b34fb",
      "00002ad9-0000-1000-8000-00805f9b34fb",
      "00002ada-0000-1000-8000-00805f9b34fb",
    ]);
    await expect(sim.send({ op: "discover", id: a, link: link(1) })).rejects.toBe("busy");
    await expect(
      sim.send({ op: "scan", service: "0000180a-0000-1000-8000-00805f9b34fb", scan: link(5) }),
    ).rejects.toBe("invalid");
    await expect(sim.send({ op: "disconnect", id: b, link: link(3) })).resolves.toBeNull();
    await expect(sim.send({ op: "close" })).resolves.toBeNull();
    await expect(sim.send({ op: "state" })).rejects.toBe("cancelled");
  });
});
