import { expect } from "vitest";
import { ExchangeError, type ExchangeCode } from "./errors";

/** Asserts that `run` throws the exchange failure `code`. */
export function expectCode(run: () => unknown, code: ExchangeCode): void {
  let thrown: unknown = null;
  try {
    run();
  } catch (error) {
    thrown = error;
  }
  expect(thrown).toBeInstanceOf(ExchangeError);
  expect((thrown as ExchangeError).code).toBe(code);
}

/** A GPX text of one segment per list of [lat, lon, ele] points. */
export function gpx(
  segments: readonly (readonly (readonly [number, number, number | string])[])[],
): string {
  const body = segments
    .map(
      (points) =>
        `<trkseg>${points
          .map(([lat, lon, ele]) => `<trkpt lat="${lat}" lon="${lon}"><ele>${ele}</ele></trkpt>`)
          .join("")}</trkseg>`,
    )
    .join("");
  return `<?xml version="1.0"?><gpx version="1.1"><trk>${body}</trk></gpx>`;
}
