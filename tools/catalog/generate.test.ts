import { describe, expect, it } from "vitest";

import { renderCatalog } from "./check";
import { generateCatalog, sampleBars, SMALL_SPREAD } from "./generate";

describe("the catalog generator", () => {
  it("makes byte-identical files from one seed and different ones from another", () => {
    const render = (seed: number) =>
      renderCatalog(generateCatalog(seed, SMALL_SPREAD), SMALL_SPREAD, seed);
    const [first, second, other] = [render(11), render(11), render(12)];
    if (!first.ok || !second.ok || !other.ok) throw new Error("not rendered");
    expect(second.files.module).toBe(first.files.module);
    expect(second.files.rows).toBe(first.files.rows);
    expect(other.files.rows).not.toBe(first.files.rows);
    expect(first.files.figures).toMatchObject({
      previews: 6,
      history: 2,
      starters: 2,
      zeroWorkouts: 1,
    });
  });

  it("renders nothing when the bundle or the spread does not hold", () => {
    const catalog = generateCatalog(3, SMALL_SPREAD);
    const tampered = structuredClone(catalog);
    (tampered.bundle.workouts[1]!.preview as { name: string }).name = "Otro nombre";
    const refused = renderCatalog(tampered, SMALL_SPREAD, 3);
    expect(refused).toEqual({
      ok: false,
      problems: [
        "$.manifestSha256 ownership: manifest hash does not match workouts and collections",
      ],
    });
    const wrongSpread = renderCatalog(catalog, { ...SMALL_SPREAD, starters: 3 }, 3);
    expect(wrongSpread).toEqual({ ok: false, problems: ["starters: 2, expected 3"] });
  });

  it("keeps rows without timed instructions or a protocol as nulls", () => {
    const { rows } = generateCatalog(5, SMALL_SPREAD);
    expect(rows.some((r) => r.timed_instructions === null)).toBe(true);
    expect(rows.filter((r) => r.ftp_assessment_protocol !== null)).toHaveLength(1);
    expect(
      rows.every((r) => !Array.isArray(r.timed_instructions) || r.timed_instructions.length > 0),
    ).toBe(true);
  });

  it.each<[string, [number, number, number?][], number[]]>([
    ["a 240-second workout gets 30 bars", [[240, 100]], Array.from({ length: 30 }, () => 100)],
    [
      "a ramp is sampled mid-part",
      [[256, 0, 256]],
      Array.from({ length: 32 }, (_, i) => i * 8 + 4),
    ],
  ])("%s", (_, rows, bars) => {
    let tick = 0;
    const segments = rows.map(([durationSeconds, startFtpPercent, endFtpPercent]) => {
      const s = {
        startTick: tick,
        durationSeconds,
        startFtpPercent,
        endFtpPercent: endFtpPercent ?? startFtpPercent,
      };
      tick += durationSeconds;
      return s;
    });
    const content = { workoutVersionId: "", contentSchemaVersion: 1, segments, contentHash: "" };
    expect(sampleBars(content)).toEqual(bars);
  });
});
