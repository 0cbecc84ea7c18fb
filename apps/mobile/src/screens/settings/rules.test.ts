import { describe, expect, it } from "vitest";
import type { StoreFailure } from "../../storage/failures";
import { getStrings } from "../../strings/index";
import {
  avatarLetter,
  parseFtpEntry,
  parseSettingsSection,
  storeFailureAction,
  storeFailureText,
} from "./rules";

describe("parseFtpEntry", () => {
  it.each<[string, number | null, ReturnType<typeof parseFtpEntry>]>([
    ["250", 200, { kind: "accept", watts: 250 }],
    ["270", 200, { kind: "confirm", reason: "big-change", watts: 270 }],
    ["90", 200, { kind: "confirm", reason: "low", watts: 90 }],
    ["45", 200, { kind: "reject", reason: "below-min" }],
    ["250.5", 200, { kind: "reject", reason: "not-integer" }],
    ["abc", 200, { kind: "reject", reason: "not-integer" }],
    ["250.0", 200, { kind: "accept", watts: 250 }],
    ["390", null, { kind: "accept", watts: 390 }],
    ["420", null, { kind: "confirm", reason: "high", watts: 420 }],
    ["", null, { kind: "reject", reason: "not-integer" }],
    ["   ", null, { kind: "reject", reason: "not-integer" }],
    ["1e3", null, { kind: "reject", reason: "not-integer" }],
    ["0x100", null, { kind: "reject", reason: "not-integer" }],
    [" +250 ", null, { kind: "accept", watts: 250 }],
    ["-250", null, { kind: "reject", reason: "below-min" }],
    ["250.", null, { kind: "accept", watts: 250 }],
    [".5", null, { kind: "reject", reason: "not-integer" }],
    ["601", null, { kind: "reject", reason: "above-max" }],
    ["600", null, { kind: "confirm", reason: "high", watts: 600 }],
    ["50", null, { kind: "confirm", reason: "low", watts: 50 }],
    ["260", 200, { kind: "accept", watts: 260 }],
  ])("%j with current %s", (text, current, expected) => {
    expect(parseFtpEntry(text, current)).toEqual(expected);
  });
});

describe("parseSettingsSection", () => {
  it.each([
    ["ftp", "ftp"],
    ["safety", "safety"],
    ["local-data", "local-data"],
    ["FTP", null],
    ["account", null],
    [null, null],
    [undefined, null],
  ])("%j gives %j", (value, section) => {
    expect(parseSettingsSection(value)).toBe(section);
  });
});

describe("store-failure text and action", () => {
  const en = getStrings("en");
  const partition = "0190f3c8-5a1e-7000-8000-000000000001";
  it.each<[StoreFailure, string | null, string, ReturnType<typeof storeFailureAction>]>([
    [
      { kind: "corrupt", document: "profile", path: "p", reason: "checksum" },
      partition,
      "The document profile could not be read.",
      { kind: "quarantine", document: "profile" },
    ],
    [
      { kind: "corrupt", document: "root", path: "local.json", reason: "format" },
      null,
      "The document root could not be read.",
      { kind: "quarantine", document: "root" },
    ],
    [
      { kind: "corrupt", document: "profile", path: "p", reason: "checksum" },
      null,
      "The document profile could not be read.",
      null,
    ],
    [
      { kind: "io", operation: "readText", path: "p" },
      partition,
      "Local storage could not be accessed.",
      { kind: "retry" },
    ],
    [
      { kind: "low-storage", availableBytes: 1, requiredBytes: 2 },
      null,
      "Not enough free space to save.",
      { kind: "retry" },
    ],
    [{ kind: "conflict", document: "profile" }, partition, "The data changed; retried.", null],
    [
      { kind: "unsupported-schema", found: 9, supported: 1 },
      null,
      "Local data comes from a newer app version.",
      null,
    ],
    [{ kind: "invalid-payload", document: "profile" }, partition, "Invalid value.", null],
    [{ kind: "pending-recording", recordingId: "r" }, partition, "A recording is pending.", null],
  ])("%j", (failure, partitionId, text, action) => {
    expect(storeFailureText(failure, en)).toBe(text);
    expect(storeFailureAction(failure, partitionId)).toEqual(action);
  });

  it("puts a document name containing `$&` in as plain text", () => {
    const failure: StoreFailure = {
      kind: "corrupt",
      document: "a$&b",
      path: "p",
      reason: "format",
    };
    expect(storeFailureText(failure, en)).toBe("The document a$&b could not be read.");
  });
});

describe("avatarLetter", () => {
  it.each([
    ["  ana ", "A"],
    ["𝒜lex", "𝒜"],
    ["😀 smile", "😀"],
    ["élan", "É"],
    ["   ", null],
    ["", null],
  ])("%j gives %j", (name, letter) => {
    expect(avatarLetter(name)).toBe(letter);
  });
});
