// @vitest-environment node
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, expect, it } from "vitest";
import {
  activities,
  elevation,
  ExchangeError,
  pickFile,
  pickText,
} from "@corvanta/mobile/exchange";
import { describeWith, harness, startHostRig, type HostRig } from "@corvanta/test-support";
import { createDesktopFiles } from "./files";

const rigs: HostRig[] = [];
afterEach(async () => {
  for (const rig of rigs.splice(0)) await rig.stop();
});

/** A harness whose open dialog answers `name` in a fresh directory, and a writer of that file. */
async function openDialogOn(name: string) {
  const file = join(mkdtempSync(join(tmpdir(), "corvanta-open-")), name);
  writeFileSync(file, "");
  const rig = await startHostRig({ args: ["--open-file", file] });
  rigs.push(rig);
  return {
    files: createDesktopFiles(rig.invoke),
    write: (text: string) => writeFileSync(file, text),
  };
}

/** An ordinary GPX track of exactly `length` bytes, padded inside a comment. */
function gpxOf(length: number): string {
  const head = '<?xml version="1.0"?><gpx><trk><trkseg>';
  const tail = "--></trkseg></trk></gpx>";
  const points: string[] = [];
  let size = head.length + tail.length + 4;
  for (let i = 0; ; i += 1) {
    const point = `<trkpt lat="${(45 + i * 0.0001).toFixed(5)}" lon="7.00000"><ele>100.0</ele><time>2025-03-30T10:00:00Z</time></trkpt>\n`;
    if (size + point.length > length) break;
    points.push(point);
    size += point.length;
  }
  const body = `${head}${points.join("")}<!--`;
  return body + " ".repeat(length - body.length - tail.length) + tail;
}

describeWith("files picked through the host's open dialog", harness(), () => {
  it("imports a GPX of exactly 5,000,000 bytes and refuses one byte more", async () => {
    const { files, write } = await openDialogOn("route.gpx");
    write(gpxOf(5_000_000));
    const text = await pickText(files.File);
    expect(text).toHaveLength(5_000_000);
    expect(elevation(text!).length).toBeGreaterThan(40_000);

    write(gpxOf(5_000_001));
    await expect(pickText(files.File)).rejects.toBe("invalid");
  });

  it("reads a .ZWO file, whose contents no reader accepts", async () => {
    const { files, write } = await openDialogOn("workout.ZWO");
    write(
      '<workout_file><workout><SteadyState Duration="600" Power="0.6"/></workout></workout_file>',
    );
    const picked = await pickFile(files.File);
    expect(picked?.name).toBe("workout.ZWO");
    let failure: unknown = null;
    try {
      activities(picked!.text(), "Strava");
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(ExchangeError);
    expect((failure as ExchangeError).code).toBe("TCX");
  });

  it("answers null when the open dialog is dismissed", async () => {
    const rig = await startHostRig();
    rigs.push(rig);
    expect(await pickText(createDesktopFiles(rig.invoke).File)).toBeNull();
  });
});
