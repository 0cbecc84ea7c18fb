// @vitest-environment node
import fc from "fast-check";
import { XMLParser } from "fast-xml-parser";
import { describe, expect, it } from "vitest";
import { elevation, routeBlocks, routeProfile, type ElevationPoint } from "./gpx";
import { expectCode, gpx } from "./testing";

const RAD = Math.PI / 180;
function metresBetween(a: [number, number], b: [number, number]): number {
  const h =
    Math.sin(((b[0] - a[0]) * RAD) / 2) ** 2 +
    Math.cos(a[0] * RAD) * Math.cos(b[0] * RAD) * Math.sin(((b[1] - a[1]) * RAD) / 2) ** 2;
  return 2 * 6_371_000 * Math.asin(Math.sqrt(Math.min(1, h)));
}

// What an XML parser reads: the points of each segment, in order.
const xml = new XMLParser({
  ignoreAttributes: false,
  removeNSPrefix: true,
  parseTagValue: false,
  parseAttributeValue: false,
  isArray: (name) => ["trk", "trkseg", "trkpt"].includes(name.toLowerCase()),
});
type Node = Record<string, unknown>;
const children = (node: Node, name: string): Node[] =>
  Object.entries(node)
    .filter(([key]) => key.toLowerCase() === name)
    .flatMap(([, value]) => (Array.isArray(value) ? value : [value])) as Node[];

function oracle(text: string): ElevationPoint[] | "Point" | "Track" {
  const root = xml.parse(text) as Node;
  const points: ElevationPoint[] = [];
  let m = 0;
  for (const trk of children(root, "gpx").flatMap((g) => children(g, "trk"))) {
    for (const seg of children(trk, "trkseg")) {
      let previous: [number, number] | null = null;
      for (const pt of children(seg, "trkpt")) {
        const lat = Number(pt["@_lat"]);
        const lon = Number(pt["@_lon"]);
        const ele =
          typeof pt.ele === "string" && pt.ele.trim() !== "" ? Number(pt.ele) : Number.NaN;
        if (![lat, lon, ele].every(Number.isFinite)) return "Point";
        if (previous !== null) m += metresBetween(previous, [lat, lon]);
        points.push({ m, alt: ele });
        previous = [lat, lon];
      }
    }
  }
  return m < 100 ? "Track" : points;
}

const point = fc.record({
  lat: fc.integer({ min: -89_000_000, max: 89_000_000 }).map((v) => (v / 1e6).toFixed(6)),
  lon: fc.integer({ min: -179_000_000, max: 179_000_000 }).map((v) => (v / 1e6).toFixed(6)),
  ele: fc.integer({ min: -4000, max: 80_000 }).map((v) => (v / 10).toFixed(1)),
  selfClosing: fc.integer({ min: 0, max: 9 }).map((v) => v === 0),
  decoy: fc.boolean(),
});
const file = fc.record({
  prefix: fc.constantFrom("", "gpx:"),
  name: fc.constantFrom("trkpt", "TRKPT", "TrkPt"),
  quote: fc.constantFrom('"', "'"),
  blank: fc.constantFrom("", " ", " \t"),
  segments: fc.array(fc.array(point, { minLength: 1, maxLength: 6 }), {
    minLength: 1,
    maxLength: 4,
  }),
});

type GpxFile = typeof file extends fc.Arbitrary<infer T> ? T : never;

function written(f: GpxFile): string {
  const { prefix: p, name, quote: q, blank: b } = f;
  const eq = `${b}=${b}`;
  const segments = f.segments
    .map((points) => {
      const body = points
        .map((pt) => {
          const open = `<${p}${name} lat${eq}${q}${pt.lat}${q} lon${eq}${q}${pt.lon}${q}`;
          if (pt.selfClosing) return `${open}/>`;
          const decoy = pt.decoy ? `<x:elevation>9999</x:elevation><${p}time>t</${p}time>` : "";
          return `${open}>${decoy}<${p}ele>${pt.ele}</${p}ele></${p}${name}>`;
        })
        .join("\n");
      return `<${p}trkseg>${body}</${p}trkseg>`;
    })
    .join("");
  return `<?xml version="1.0"?><${p}gpx xmlns:x="urn:x"><${p}trk>${segments}</${p}trk></${p}gpx>`;
}

describe("elevation", () => {
  it("reads what an XML parser reads across prefixes, case, quoting, self-closing points and segments", () => {
    fc.assert(
      fc.property(file, (f) => {
        const text = written(f);
        const expected = oracle(text);
        if (typeof expected === "string") {
          expectCode(() => elevation(text), expected);
          return;
        }
        const points = elevation(text);
        expect(points.map((p) => p.alt)).toEqual(expected.map((p) => p.alt));
        points.forEach((p, i) => expect(p.m).toBeCloseTo(expected[i]!.m, 3));
      }),
      { numRuns: 300 },
    );
  });

  it("measures one degree of latitude as 111,194.93 m", () => {
    const points = elevation(
      gpx([
        [
          [0, 0, 10],
          [1, 0, 20],
        ],
      ]),
    );
    expect(points[1]!.m).toBeCloseTo(111_194.93, 2);
  });

  it("adds no distance between two segments far apart", () => {
    const points = elevation(
      gpx([
        [
          [45, 7, 100],
          [45.001, 7, 101],
        ],
        [
          [10, 10, 5],
          [10.001, 10, 6],
        ],
      ]),
    );
    expect(points[2]!.m).toBe(points[1]!.m);
    expect(points[3]!.m).toBeCloseTo(2 * 111.195, 2);
  });

  it.each([
    [
      "a DOCTYPE",
      `<!DOCTYPE gpx>${gpx([
        [
          [0, 0, 1],
          [0.01, 0, 1],
        ],
      ])}`,
      "File",
    ],
    [
      "an ENTITY in any case",
      `<!entity x "y">${gpx([
        [
          [0, 0, 1],
          [0.01, 0, 1],
        ],
      ])}`,
      "File",
    ],
    ["an empty text", "", "File"],
    [
      "an empty ele",
      gpx([
        [
          [0, 0, ""],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "a blank ele",
      gpx([
        [
          [0, 0, " "],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "an ele with an exponent",
      gpx([
        [
          [0, 0, "1e3"],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "an ele above 10,000 m",
      gpx([
        [
          [0, 0, 10_001],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "a latitude above 90",
      gpx([
        [
          [90.5, 0, 1],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "a longitude above 180",
      gpx([
        [
          [0, 180.5, 1],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    [
      "a latitude of two points",
      gpx([
        [
          ["1.2.3" as unknown as number, 0, 1],
          [0.01, 0, 1],
        ],
      ]),
      "Point",
    ],
    ["a point without lon", `<gpx><trkpt lat="1"><ele>1</ele></trkpt></gpx>`, "Point"],
    [
      "a track of 99 m",
      gpx([
        [
          [0, 0, 1],
          [99 / 111_194.93, 0, 1],
        ],
      ]),
      "Track",
    ],
    ["no track points", "<gpx><wpt lat='1' lon='1'/></gpx>", "Track"],
    ["a trkptx tag only", `<gpx><trkptx lat="0" lon="0"><ele>1</ele></trkptx></gpx>`, "Track"],
  ])("fails on %s", (_name, text, code) => {
    expectCode(() => elevation(text), code as "File");
  });

  it("fails with Track above 80,000 points", () => {
    const many = Array.from({ length: 80_001 }, (_, i) => [i * 0.0001, 0, 1] as const);
    expectCode(() => elevation(gpx([many])), "Track");
    expect(elevation(gpx([many.slice(0, 80_000)]))).toHaveLength(80_000);
  });
});

describe("routeProfile", () => {
  // A straight line north with altitudes at given fractions of its length.
  const line = (metres: number, altitudes: number[]): ElevationPoint[] =>
    altitudes.map((alt, i) => ({ m: (metres * i) / (altitudes.length - 1), alt }));

  it("gives one block for 150 m at 45 minutes", () => {
    const blocks = routeProfile(line(150, [0, 0]), 45);
    expect(blocks).toEqual([
      { grade: 0, block: { durationSeconds: 2700, startFtpPercent: 65, endFtpPercent: 65 } },
    ]);
  });

  it.each([
    [45, 90],
    [20, 40],
  ])("gives a 10 km section at %i minutes %i blocks of 30 s", (minutes, count) => {
    const blocks = routeBlocks(line(10_000, [0, 0]), minutes);
    expect(blocks).toHaveLength(count);
    expect(new Set(blocks.map((b) => b.durationSeconds))).toEqual(new Set([30]));
  });

  it.each([
    ["a 5 % climb", 5, 90, 5],
    ["a 12 % climb", 12, 115, 6],
    ["a -6 % descent", -6, 45, -4],
    ["a 1.234 % climb", 1.234, 71, 1.23],
  ])("turns %s into %i %% of FTP shown as %s %%", (_name, grade, power, shown) => {
    const blocks = routeProfile(line(2000, [0, 20 * grade]), 10);
    for (const b of blocks) {
      expect(b.block.startFtpPercent).toBe(power);
      expect(b.grade).toBeCloseTo(shown, 10);
    }
  });

  it("adds durations up to the minutes exactly and follows a section of the track", () => {
    const points = line(3000, [0, 30, 30, 0]); // up 3 %, flat, down 3 %
    const blocks = routeProfile(points, 7, 0, 100);
    expect(blocks.reduce((s, b) => s + b.block.durationSeconds, 0)).toBe(420);
    expect(blocks).toHaveLength(14);
    const middle = routeProfile(points, 5, 40, 60);
    expect(middle.map((b) => b.grade)).toEqual([0, 0, 0, 0, 0, 0]);
    const last = routeProfile(points, 5, 70, 100);
    expect(last.every((b) => b.grade === -3)).toBe(true);
  });

  it("takes the first of two points at the same distance", () => {
    const points: ElevationPoint[] = [
      { m: 0, alt: 0 },
      { m: 100, alt: 0 },
      { m: 100, alt: 50 },
      { m: 200, alt: 50 },
    ];
    // The first block ends at 100 m, on the lower of the two points there.
    expect(routeProfile(points, 5).map((b) => b.grade)).toEqual([0, 6]);
  });

  it.each([
    ["a section under 100 m", line(1000, [0, 0]), 30, 0, 9],
    ["from below 0", line(1000, [0, 0]), 30, -1, 100],
    ["to above 100", line(1000, [0, 0]), 30, 0, 101],
    ["from after to", line(1000, [0, 0]), 30, 60, 40],
    ["4 minutes", line(1000, [0, 0]), 4, 0, 100],
    ["361 minutes", line(1000, [0, 0]), 361, 0, 100],
    ["fractional minutes", line(1000, [0, 0]), 30.5, 0, 100],
    ["a from that is not a number", line(1000, [0, 0]), 30, Number.NaN, 100],
    ["a to that is not a number", line(1000, [0, 0]), 30, 0, Number.NaN],
    ["no points", [], 30, 0, 100],
  ])("fails Range for %s", (_name, points, minutes, from, to) => {
    expectCode(() => routeProfile(points, minutes, from, to), "Range");
  });
});
