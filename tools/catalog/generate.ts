import {
  canonicalize,
  canonicalSha256,
  catalogManifestProjection,
  computeContentHash,
  contentFromRows,
  createUuidV7,
  isCurrentVersion,
  plannedIntensityFactor,
  plannedTss,
  sha256Text,
  STARTER_COLLECTION_ID,
  STARTER_COLLECTION_TITLE,
  CATALOG_BUNDLE_FORMAT,
  toWireRideContent,
  zoneFocus,
  type CatalogBundle,
  type CatalogBundleEntry,
  type RideContent,
  type SegmentRow,
} from "@corvanta/domain";

import { mulberry32, type SeededRandom } from "./random";
import * as words from "./words";

/** How many workouts of each kind a generated catalog holds. */
export interface CatalogSpread {
  /** Current workouts per zone focus 1..7, starters and special ones included. */
  readonly zoneCounts: readonly [number, number, number, number, number, number, number];
  /** Starters (the first is the FTP ramp test); at most twelve. */
  readonly starters: number;
  /** Older versions of current workouts, named in the history. */
  readonly olderVersions: number;
  /** Retired workouts, named in the history. */
  readonly retiredWorkouts: number;
  /** 240-second workouts (30 bars). */
  readonly shortWorkouts: number;
  /** Workouts whose every target is zero. */
  readonly zeroWorkouts: number;
}

/** The spread of the built-in catalog. */
export const FULL_SPREAD: CatalogSpread = Object.freeze({
  zoneCounts: [42, 913, 881, 1827, 838, 660, 183] as const,
  starters: 12,
  olderVersions: 100,
  retiredWorkouts: 39,
  shortWorkouts: 3,
  zeroWorkouts: 12,
});

/** A few workouts of every kind, for tests. */
export const SMALL_SPREAD: CatalogSpread = Object.freeze({
  zoneCounts: [2, 2, 0, 1, 0, 1, 0] as const,
  starters: 2,
  olderVersions: 1,
  retiredWorkouts: 1,
  shortWorkouts: 0,
  zeroWorkouts: 1,
});

/** The seed the build uses. */
export const DEFAULT_SEED = 20_260_101;

/** One session: the content in its wire form and the opaque intervals. */
export interface GeneratedSession {
  readonly content: RideContent;
  readonly intervals: readonly unknown[];
}

/** A row of the backend table the sessions are downloaded from. */
export interface WorkoutVersionContentRow {
  readonly workout_version_id: string;
  readonly content_schema_version: number;
  readonly segments: RideContent["segments"];
  readonly timed_instructions: RideContent["timedInstructions"] | null;
  readonly ftp_assessment_protocol: RideContent["ftpAssessmentProtocol"] | null;
  readonly content_hash: string;
  readonly interval_data: readonly unknown[];
}

/** The generator's output: the bundle, the index JSON object and the backend rows. */
export interface GeneratedCatalog {
  readonly bundle: CatalogBundle;
  readonly index: Readonly<Record<string, unknown>>;
  readonly rows: readonly WorkoutVersionContentRow[];
}

interface Drafted {
  readonly rows: readonly SegmentRow[];
  readonly intervals: readonly unknown[];
  readonly instructions: boolean;
}

const BASE_MS = Date.UTC(2025, 0, 6, 8, 0, 0);
const ZONE_RANGES: readonly (readonly [number, number])[] = [
  [40, 50],
  [58, 74],
  [77, 89],
  [92, 104],
  [107, 119],
  [122, 148],
  [155, 220],
];

function name(random: SeededRandom): string {
  const text = `${random.pick(words.NAME_HEADS)} ${random.pick(words.NAME_TAILS)}`;
  return random.next() < 0.3 ? `${text} ${random.int(2, 9)}` : text;
}

function sentence(random: SeededRandom): string {
  return `${random.pick(words.SENTENCE_OPENERS)} ${random.pick(words.SENTENCE_VERBS)} ${random.pick(words.SENTENCE_OBJECTS)} ${random.pick(words.SENTENCE_ENDINGS)}.`;
}

function description(random: SeededRandom): string {
  const roll = random.next();
  if (roll < 0.04) return "";
  const paragraphs = roll > 0.99 ? random.int(14, 22) : random.int(1, 2);
  const parts: string[] = [];
  for (let p = 0; p < paragraphs; p++) {
    parts.push(Array.from({ length: random.int(1, 4) }, () => sentence(random)).join(" "));
  }
  if (random.next() < 0.35) {
    parts.push(
      Array.from({ length: random.int(2, 4) }, () => `- ${random.pick(words.LIST_ITEMS)}`).join(
        "\n",
      ),
    );
  }
  return parts.join("\n\n").slice(0, 3586).trimEnd();
}

/** Repeats of work and rest between a warm-up and a cool-down, with one interval per repeat. */
function intervalSession(
  random: SeededRandom,
  zone: number,
  targetSeconds: number,
  mostlyEasy: boolean,
): Drafted {
  const [low, high] = ZONE_RANGES[zone - 1]!;
  const work =
    zone >= 6
      ? random.int(2, 12) * 10
      : zone === 5
        ? random.int(3, 8) * 60
        : random.int(4, 20) * 60;
  const rest = mostlyEasy
    ? work * random.int(3, 6)
    : Math.max(60, Math.round((work * random.int(3, 8)) / 10 / 10) * 10);
  const warm = random.int(5, 10) * 60;
  const cool = random.int(3, 6) * 60;
  const repeats = Math.max(
    3,
    Math.min(105, Math.floor((targetSeconds - warm - cool) / (work + rest))),
  );
  const rows: SegmentRow[] = [[warm, 40, 55]];
  const intervals: unknown[] = [];
  let tick = warm;
  for (let i = 0; i < repeats; i++) {
    const percent = random.int(low, high);
    rows.push([work, percent]);
    intervals.push({ kind: "work", startTick: tick, durationSeconds: work, ftpPercent: percent });
    tick += work;
    rows.push([rest, 45]);
    tick += rest;
  }
  rows.push([cool, 50, 40]);
  return { rows, intervals, instructions: random.next() < 0.2 };
}

function steadySession(random: SeededRandom, zone: number, targetSeconds: number): Drafted {
  const [low, high] = ZONE_RANGES[zone - 1]!;
  const warm = random.int(5, 10) * 60;
  const cool = random.int(3, 6) * 60;
  const blocks = random.int(1, 4);
  const blockSeconds = Math.max(60, Math.floor((targetSeconds - warm - cool) / blocks / 60) * 60);
  const rows: SegmentRow[] = [[warm, 40, low]];
  for (let i = 0; i < blocks; i++) rows.push([blockSeconds, random.int(low, high)]);
  rows.push([cool, low, 40]);
  return { rows, intervals: [], instructions: random.next() < 0.2 };
}

function draft(random: SeededRandom, zone: number): Drafted {
  if (zone === 1) {
    const seconds = random.int(20, 90) * 60;
    return { rows: [[seconds, random.int(40, 50)]], intervals: [], instructions: false };
  }
  if (zone === 2 && random.next() < 0.1) return steadySession(random, 2, random.int(120, 360) * 60);
  const target = random.int(20, 100) * 60;
  if (zone <= 4) {
    return random.next() < 0.4
      ? steadySession(random, zone, target)
      : intervalSession(random, zone, target, false);
  }
  return intervalSession(random, zone, target, random.next() < 0.5);
}

function shortDraft(random: SeededRandom, zone: number): Drafted {
  const [low, high] = ZONE_RANGES[zone - 1]!;
  const percent = random.int(low, high);
  return {
    rows: [
      [60, 50, 70],
      [150, percent],
      [30, 50],
    ],
    intervals: [{ kind: "work", startTick: 60, durationSeconds: 150, ftpPercent: percent }],
    instructions: false,
  };
}

const RAMP_TEST: Drafted = (() => {
  const rows: SegmentRow[] = [[299, 46]];
  let percent = 46;
  for (let step = 0; step < 32; step++) {
    rows.push([1, percent, percent + 6]);
    percent += 6;
    rows.push([59, percent]);
  }
  rows.push([1, percent, 46]);
  rows.push([300, 46]);
  return { rows, intervals: [], instructions: false };
})();

const RAMP_PROTOCOL = Object.freeze({
  protocolVersion: 2,
  scoredIntervalStartTick: 300,
  scoredIntervalEndTick: 2220,
  rule: "ramp_75_best_rolling_60s" as const,
});

function starterDraft(random: SeededRandom, zone: number): Drafted {
  const seconds = random.pick([1800, 3600, 5400]);
  const [low, high] = ZONE_RANGES[zone - 1]!;
  const warm = 600;
  const cool = 300;
  const work = zone >= 6 ? 30 : zone === 5 ? 180 : 300;
  const rest = zone >= 6 ? 60 : zone === 5 ? 180 : 120;
  const repeats = Math.min(105, Math.floor((seconds - warm - cool) / (work + rest)));
  const rows: SegmentRow[] = [[warm, 40, 55]];
  const intervals: unknown[] = [];
  let tick = warm;
  for (let i = 0; i < repeats; i++) {
    const percent = random.int(low, high);
    rows.push([work, percent]);
    intervals.push({ kind: "work", startTick: tick, durationSeconds: work, ftpPercent: percent });
    tick += work + rest;
    rows.push([rest, 45]);
  }
  rows.push([seconds - tick, 45, 40]);
  return { rows, intervals, instructions: false };
}

function withInstructions(content: RideContent, random: SeededRandom): RideContent {
  const total = content.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
  const count = random.int(1, 4);
  const ticks = [...new Set(Array.from({ length: count }, () => random.int(0, total)))].sort(
    (a, b) => a - b,
  );
  const timedInstructions = ticks.map((tickSeconds) => ({
    tickSeconds,
    text: random.pick(words.INSTRUCTIONS),
  }));
  const draftContent = { ...content, timedInstructions, contentHash: "" };
  return { ...draftContent, contentHash: computeContentHash(draftContent, sha256Text) };
}

const BASIS = Object.freeze({ ftpWatts: 100, intensityPercent: 100 });
const round = (value: number, places: number): number => {
  const scale = 10 ** places;
  return Math.round(value * scale) / scale;
};

/** A target percent per equal part of the duration: min(32, duration / 8) parts, sampled mid-part. */
export function sampleBars(content: RideContent): number[] {
  const total = content.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
  const parts = Math.max(1, Math.min(32, Math.floor(total / 8)));
  return Array.from({ length: parts }, (_, part) => {
    const tick = ((part + 0.5) * total) / parts;
    const segment =
      content.segments.find((s) => tick < s.startTick + s.durationSeconds) ??
      content.segments.at(-1)!;
    const along = (tick - segment.startTick) / segment.durationSeconds;
    return Math.round(
      segment.startFtpPercent + (segment.endFtpPercent - segment.startFtpPercent) * along,
    );
  });
}

interface Planned {
  readonly spec: "ramp" | "starter" | "short" | "zero" | "plain";
  readonly zone: number;
}

function plan(spread: CatalogSpread): Planned[] {
  const remaining = [...spread.zoneCounts];
  const take = (zone: number, spec: Planned["spec"]): Planned => {
    if (remaining[zone - 1]! <= 0)
      throw new Error(`No room left in zone ${zone} for a ${spec} workout`);
    remaining[zone - 1]! -= 1;
    return { spec, zone };
  };
  const planned: Planned[] = [];
  const starterZones = [6, 2, 3, 4, 4, 5, 2, 3, 4, 5, 6, 7];
  for (let i = 0; i < spread.starters; i++)
    planned.push(take(starterZones[i]!, i === 0 ? "ramp" : "starter"));
  const shortZones = [5, 6, 7];
  for (let i = 0; i < spread.shortWorkouts; i++) planned.push(take(shortZones[i % 3]!, "short"));
  for (let i = 0; i < spread.zeroWorkouts; i++) planned.push(take(1, "zero"));
  remaining.forEach((count, index) => {
    for (let i = 0; i < count; i++) planned.push({ spec: "plain", zone: index + 1 });
  });
  return planned;
}

function draftFor(random: SeededRandom, planned: Planned): Drafted {
  switch (planned.spec) {
    case "ramp":
      return RAMP_TEST;
    case "starter":
      return starterDraft(random, planned.zone);
    case "short":
      return shortDraft(random, planned.zone);
    case "zero":
      return { rows: [[random.int(10, 60) * 60, 0]], intervals: [], instructions: false };
    case "plain":
      return draft(random, planned.zone);
  }
}

const DRAFT_ATTEMPTS = 200;

/** Makes a catalog of the given spread; one seed always gives the same catalog. */
export function generateCatalog(
  seed: number,
  spread: CatalogSpread = FULL_SPREAD,
): GeneratedCatalog {
  const random = mulberry32(seed);
  let clock = BASE_MS;
  const uuid = () =>
    createUuidV7({ nowMs: () => (clock += 1), randomBytes: (n) => random.bytes(n) });

  const entries: CatalogBundleEntry[] = [];
  const sessions = new Map<string, GeneratedSession>();
  const starterWorkouts: string[] = [];

  const makeEntry = (
    planned: Planned,
    workout: CatalogBundleEntry["workout"],
    versionId: string,
    versionNumber: number,
    entryName: string,
  ): CatalogBundleEntry => {
    let drafted: Drafted | undefined;
    let content: RideContent | undefined;
    for (let attempt = 0; attempt < DRAFT_ATTEMPTS && content === undefined; attempt++) {
      drafted = draftFor(random, planned);
      const candidate = contentFromRows(
        versionId,
        drafted.rows,
        planned.spec === "ramp" ? RAMP_PROTOCOL : undefined,
      );
      if (planned.spec === "ramp" || zoneFocus(candidate) === planned.zone) content = candidate;
    }
    if (content === undefined || drafted === undefined)
      throw new Error(`No workout of zone ${planned.zone} drafted in ${DRAFT_ATTEMPTS} attempts`);
    if (drafted.instructions) content = withInstructions(content, random);
    sessions.set(versionId, { content: toWireRideContent(content), intervals: drafted.intervals });
    return {
      workout,
      version: { id: versionId, catalogWorkoutId: workout.id, versionNumber, status: "published" },
      preview: {
        name: entryName,
        description: planned.spec === "ramp" ? RAMP_DESCRIPTION : description(random),
        contentLocale: "es",
        durationSeconds: content.segments.reduce((sum, s) => sum + s.durationSeconds, 0),
        plannedTss: round(plannedTss(content, BASIS) ?? 0, 1),
        plannedIntensityFactor: round(plannedIntensityFactor(content, BASIS) ?? 0, 3),
      },
      zoneFocus: planned.zone,
      content: toWireRideContent(content),
    };
  };

  const planned = plan(spread);
  const older = new Set<number>();
  while (older.size < Math.min(spread.olderVersions, planned.length - spread.starters)) {
    older.add(random.int(spread.starters, planned.length - 1));
  }
  planned.forEach((item, index) => {
    const workoutId = uuid();
    const currentId = uuid();
    const workout = { id: workoutId, currentVersionId: currentId, availability: "active" as const };
    const entryName = item.spec === "ramp" ? "Test de rampa FTP" : name(random);
    if (older.has(index)) {
      entries.push(makeEntry(item, workout, uuid(), 1, `${entryName} (anterior)`.slice(0, 35)));
      entries.push(makeEntry(item, workout, currentId, 2, entryName));
    } else {
      entries.push(makeEntry(item, workout, currentId, 1, entryName));
    }
    if (item.spec === "ramp" || item.spec === "starter") starterWorkouts.push(workoutId);
  });
  for (let i = 0; i < spread.retiredWorkouts; i++) {
    const workoutId = uuid();
    const versionId = uuid();
    const zone = random.int(2, 5);
    entries.push(
      makeEntry(
        { spec: "plain", zone },
        { id: workoutId, currentVersionId: versionId, availability: "retired" },
        versionId,
        1,
        name(random),
      ),
    );
  }

  const collections = [
    { id: STARTER_COLLECTION_ID, title: STARTER_COLLECTION_TITLE, items: starterWorkouts },
  ];
  const manifestSha256 = canonicalSha256(
    catalogManifestProjection(entries, collections),
    sha256Text,
  );
  const bundle: CatalogBundle = {
    bundle: CATALOG_BUNDLE_FORMAT,
    provenance: {
      sourceKind: "unverified-source",
      sourceSha256: sha256Text(
        canonicalize({ generator: "tools/catalog", seed, words: { ...words } }),
      ),
      sourceExportedAt: new Date(BASE_MS).toISOString(),
      sourceRowCount: entries.length,
      selectionRule: "starter-v1+strata-v1",
      toolVersion: "1",
      referenceOnly: true,
      selectedCount: entries.length,
      excluded: [],
    },
    manifestSha256,
    workouts: entries,
    collections,
  };

  const starterVersions = new Set(
    entries
      .filter((e) => starterWorkouts.includes(e.workout.id) && isCurrentVersion(e))
      .map((e) => e.version.id),
  );
  const previews: unknown[] = [];
  const starterSessions: Record<string, GeneratedSession> = {};
  const history: Record<string, string> = {};
  for (const entry of entries) {
    const session = sessions.get(entry.version.id)!;
    if (!isCurrentVersion(entry) || entry.workout.availability !== "active") {
      history[entry.version.id] = entry.preview.name;
      continue;
    }
    const isStarter = starterVersions.has(entry.version.id);
    previews.push({
      versionId: entry.version.id,
      preview: entry.preview,
      zoneFocus: entry.zoneFocus,
      isStarter,
      bars: sampleBars(entry.content),
      contentHash: entry.content.contentHash,
      intervalsHash: canonicalSha256(session.intervals, sha256Text),
    });
    if (isStarter) starterSessions[entry.version.id] = session;
  }
  const index = { previews, starterSessions, history, collections, manifestSha256 };

  const rows = entries.map((entry): WorkoutVersionContentRow => {
    const session = sessions.get(entry.version.id)!;
    return {
      workout_version_id: entry.version.id,
      content_schema_version: session.content.contentSchemaVersion,
      segments: session.content.segments,
      timed_instructions: session.content.timedInstructions ?? null,
      ftp_assessment_protocol: session.content.ftpAssessmentProtocol ?? null,
      content_hash: session.content.contentHash,
      interval_data: session.intervals,
    };
  });
  return { bundle, index, rows };
}

const RAMP_DESCRIPTION =
  "Prueba de rampa para estimar tu FTP. Tras un calentamiento de cinco minutos, la carga sube un 6 % cada minuto hasta que no puedas mantenerla.\n\n- Pedalea a tu cadencia habitual.\n- Termina cuando no puedas sostener el objetivo.";
