import { dateKey } from "../program/dates";
import { fail, guard } from "./errors";
import { elementText, nextTag, openingTags } from "./markup";
import { isoDateTimeMs } from "./isoDateTime";
import { strictDecimal } from "./numbers";

/** An outdoor activity read from a file, before it is merged into the program. */
export interface ActivityEntry {
  readonly day: string;
  readonly minutes: number;
  readonly source: string;
}

const CSV_HEADER = "date,minutes";

function tcxActivities(text: string, source: string): ActivityEntry[] {
  const starts = openingTags(text, "Activity").map((tag) => tag.start);
  if (starts.length === 0) fail("TCX");
  return starts.map((start, k) => {
    const end = starts[k + 1] ?? text.length;
    const idTag = nextTag(text, "Id", start, false, end);
    const idText = idTag === null ? null : elementText(text, idTag, end);
    const startMs = idText === null ? Number.NaN : isoDateTimeMs(idText.trim());
    let seconds = 0;
    for (
      let tag = nextTag(text, "TotalTimeSeconds", start, false, end);
      tag !== null;
      tag = nextTag(text, "TotalTimeSeconds", tag.nameEnd, false, end)
    ) {
      const value = elementText(text, tag, end);
      seconds += value === null ? Number.NaN : strictDecimal(value.trim());
    }
    return {
      day: Number.isNaN(startMs) ? "" : dateKey(new Date(startMs)),
      minutes: Math.round(seconds / 60),
      source,
    };
  });
}

function csvActivities(text: string, source: string): ActivityEntry[] {
  const lines = text.split("\n").map((line) => (line.endsWith("\r") ? line.slice(0, -1) : line));
  if ((lines[0] ?? "").trim() !== CSV_HEADER) fail("CSV");
  return lines.slice(1).map((line) => {
    const comma = line.indexOf(",");
    return {
      day: comma < 0 ? line : line.slice(0, comma),
      minutes: comma < 0 ? Number.NaN : strictDecimal(line.slice(comma + 1).trim()),
      source,
    };
  });
}

/**
 * Activities of a TCX text (starting with "<") or of a "date,minutes" CSV, labelled `source`;
 * fails "File", "TCX" or "CSV". Entries are checked when merged: an unreadable one has no valid day
 * or minutes.
 */
export function activities(text: string, source: string): ActivityEntry[] {
  const trimmed = guard(text).trim();
  if (trimmed.length === 0) fail("File");
  return trimmed.startsWith("<") ? tcxActivities(trimmed, source) : csvActivities(trimmed, source);
}
