import { describe, expect, it } from "vitest";
import { forDuration, localOptions, type QuickPreview, type QuickSource } from "./options";
import { rideAt, versionNumber } from "./testing";

type Kind = "starter" | "generated" | "catalog";
const preview = (
  n: number,
  minutes: number,
  factor: number,
  kind: Kind = "catalog",
): QuickPreview => ({
  versionId: versionNumber(n),
  preview: { name: `W${n}`, durationSeconds: minutes * 60, plannedIntensityFactor: factor },
  isStarter: kind === "starter",
  ...(kind === "generated" ? { isGenerated: true as const } : {}),
});

interface FakeSource extends QuickSource {
  local: Set<string>;
  details: Map<string, { content: { ftpAssessmentProtocol?: unknown } }>;
  reads: string[];
}

function source(
  previews: QuickPreview[],
  local: number[] = [],
  offline: number[] = [],
): FakeSource {
  const details = new Map(
    [
      ...previews.filter((p) => p.isStarter || p.isGenerated).map((p) => p.versionId),
      ...offline.map(versionNumber),
    ].map((id) => [id, { content: {} }]),
  );
  const fake: FakeSource = {
    local: new Set(local.map(versionNumber)),
    details,
    reads: [],
    listPreviews: () => previews,
    localCandidates: async () => fake.local,
    getVersion: () => null,
    readLocal: async (id) => {
      fake.reads.push(id);
      return fake.details.get(id) ?? null;
    },
  };
  return fake;
}

const ids = (items: readonly { item: QuickPreview }[]) => items.map((s) => s.item.versionId);

describe("localOptions", () => {
  it("gives unridden starters the reason starter first for a rider with no rides", async () => {
    const previews = [
      preview(1, 30, 0.7),
      preview(2, 45, 0.6, "starter"),
      preview(3, 20, 0.5, "starter"),
    ];
    const options = await localOptions(source(previews, [1], [1]), []);
    expect(options.suggestions.map((s) => [s.item.versionId, s.reason])).toEqual([
      [versionNumber(2), "starter"],
      [versionNumber(3), "starter"],
      [versionNumber(1), "fits"],
    ]);
    expect(options.recent).toEqual([]);
  });

  it("suggests the other kind of effort after a known workout and sorts unridden, longer, then by id", async () => {
    const previews = [
      preview(1, 60, 0.7, "starter"), // ridden last, easy
      preview(2, 30, 0.85, "starter"),
      preview(3, 45, 0.9, "generated"),
      preview(4, 45, 0.72, "generated"),
      preview(5, 45, 0.88, "generated"),
    ];
    const rides = [rideAt("2025-03-24T08:00:00Z", 60, { workoutVersionId: versionNumber(1) })];
    const options = await localOptions(source(previews), rides);
    expect(options.suggestions.map((s) => [s.item.versionId, s.reason])).toEqual([
      [versionNumber(3), "strong"],
      [versionNumber(5), "strong"],
      [versionNumber(2), "strong"],
      [versionNumber(4), "fits"],
      [versionNumber(1), "fits"],
    ]);
    expect(ids(forDuration(options, 45))).toEqual([3, 5, 2, 4].map(versionNumber));
    expect(options.recent.map((p) => p.versionId)).toEqual([versionNumber(1)]);
  });

  it("gives starters no reason when the last ride's workout is retired", async () => {
    const previews = [preview(2, 30, 0.85, "starter")];
    const rides = [rideAt("2025-03-24T08:00:00Z", 60, { workoutVersionId: versionNumber(99) })];
    const options = await localOptions(source(previews), rides);
    expect(options.suggestions.map((s) => s.reason)).toEqual(["starter"]);
  });

  it("keeps five per duration bucket, drops long, unusable and assessment workouts", async () => {
    const twenties = [1, 2, 3, 4, 5, 6].map((n) => preview(n, 20, 0.6, "generated"));
    const previews = [
      ...twenties,
      preview(7, 121, 0.6, "generated"),
      preview(8, 25, 0.6), // catalog, not local
      preview(9, 25, 0.6), // local set lists it, but no detail
      preview(10, 25, 0.6, "generated"),
    ];
    const fake = source(previews, [9]);
    fake.details.set(versionNumber(10), {
      content: { ftpAssessmentProtocol: { protocolVersion: 1 } },
    });
    fake.details.delete(versionNumber(1));
    const options = await localOptions(fake, []);
    expect(ids(options.suggestions)).toEqual([2, 3, 4, 5, 6].map(versionNumber));
  });

  it("lists at most three recent workouts, once each, in ride order", async () => {
    const previews = [1, 2, 3, 4].map((n) => preview(n, 30, 0.6, "generated"));
    const at = (n: number) =>
      rideAt("2025-03-24T08:00:00Z", 30, { workoutVersionId: versionNumber(n) });
    const options = await localOptions(source(previews), [
      at(2),
      at(2),
      at(99),
      at(4),
      at(1),
      at(3),
    ]);
    expect(options.recent.map((p) => p.versionId)).toEqual([2, 4, 1].map(versionNumber));
  });

  it("remembers answers per version until the local set lists an unusable one", async () => {
    const previews = [preview(1, 30, 0.6), preview(2, 30, 0.6, "starter")];
    const fake = source(previews, [1]);
    expect(ids((await localOptions(fake, [])).suggestions)).toEqual([versionNumber(2)]);
    await localOptions(fake, []);
    expect(fake.reads.filter((id) => id === versionNumber(2))).toHaveLength(1);
    fake.details.set(versionNumber(1), { content: {} });
    expect(ids((await localOptions(fake, [])).suggestions)).toEqual([2, 1].map(versionNumber));
  });

  it("treats a failing local set or detail read as nothing local", async () => {
    const previews = [preview(1, 30, 0.6), preview(2, 30, 0.6, "starter")];
    const fake = source(previews, [1], [1]);
    fake.localCandidates = () => Promise.reject(new Error("offline"));
    fake.readLocal = () => Promise.reject(new Error("broken"));
    expect(await localOptions(fake, [])).toEqual({ suggestions: [], recent: [] });
  });
});
