import { describe, expect, it } from "vitest";
import { Encoder } from "@garmin/fitsdk";
import { writeMessage, type MesgName, type ProfileFields } from "./profile";
import { validateFitFile } from "./validator";
import { cyclingSessions } from "./sessions";

const T0 = new Date(Date.UTC(2025, 0, 2, 3, 4, 5));
const at = (s: number) => new Date(T0.getTime() + 1000 * s);

type Message = [MesgName, ProfileFields];

/** A minimal valid activity: timer start at 0, two records, terminal stop at 2. */
function baseMessages(): Message[] {
  return [
    ["file_id", { type: "activity", manufacturer: "development", time_created: T0 }],
    ["zones_target", { functional_threshold_power: 250 }],
    ["event", { timestamp: T0, event: "timer", event_type: "start", event_group: 0 }],
    ["record", { timestamp: at(1), power: 100 }],
    ["record", { timestamp: at(2), power: 200 }],
    ["event", { timestamp: at(2), event: "timer", event_type: "stop_all", event_group: 0 }],
    [
      "lap",
      {
        message_index: 0,
        timestamp: at(2),
        event: "lap",
        event_type: "stop",
        start_time: T0,
        total_elapsed_time: 2,
        total_timer_time: 2,
        sport: "cycling",
        lap_trigger: "session_end",
      },
    ],
    [
      "session",
      {
        message_index: 0,
        timestamp: at(2),
        event: "session",
        event_type: "stop",
        start_time: T0,
        sport: "cycling",
        sub_sport: "virtual_activity",
        total_elapsed_time: 2,
        total_timer_time: 2,
        first_lap_index: 0,
        num_laps: 1,
        trigger: "activity_end",
        avg_power: 150,
        max_power: 200,
      },
    ],
    [
      "activity",
      {
        timestamp: at(2),
        total_timer_time: 2,
        num_sessions: 1,
        type: "manual",
        event: "activity",
        event_type: "stop",
      },
    ],
  ];
}

function encode(messages: Message[], raw: [number, Record<string, unknown>][] = []): Uint8Array {
  const encoder = new Encoder();
  for (const [mesg, fields] of messages) writeMessage(encoder, mesg, fields);
  for (const [num, fields] of raw) encoder.onMesg(num, fields as never);
  return encoder.close();
}

function edit(index: number, fields: ProfileFields): Message[] {
  const messages = baseMessages();
  messages[index] = [messages[index]![0], { ...messages[index]![1], ...fields }];
  return messages;
}

describe("validateFitFile", () => {
  it("accepts the minimal activity", () => {
    expect(validateFitFile(encode(baseMessages()))).toEqual({
      ok: true,
      value: { recordCount: 2, totalElapsedSeconds: 2, totalTimerSeconds: 2, ftpWatts: 250 },
    });
  });

  const withCrcFlipped = (): Uint8Array => {
    const bytes = encode(baseMessages());
    bytes[bytes.length - 1] = bytes[bytes.length - 1]! ^ 0xff;
    return bytes;
  };
  const withTrailing = (): Uint8Array => {
    const bytes = encode(baseMessages());
    const out = new Uint8Array(bytes.length + 3);
    out.set(bytes);
    return out;
  };

  it.each<[string, () => unknown, string, string]>([
    ["empty bytes", () => new Uint8Array(0), "type", "expected non-empty Uint8Array"],
    ["bad CRC", withCrcFlipped, "integrity", "FIT header or CRC check failed"],
    ["trailing bytes", withTrailing, "sdk", "Garmin FIT decoder reported errors"],
    [
      "a position field",
      () => encode(baseMessages(), [[20, { timestamp: at(2), positionLat: 5 }]]),
      "privacy",
      "forbidden identity, location, speed, or distance field",
    ],
    [
      "a device message",
      () => encode(baseMessages(), [[23, { timestamp: at(2), serialNumber: 7 }]]),
      "privacy",
      "message type is outside the minimized allowlist",
    ],
    [
      "a record before the timer start",
      () => {
        const m = baseMessages();
        m.splice(
          2,
          2,
          ["record", { timestamp: T0, power: 100 }],
          ["event", { timestamp: T0, event: "timer", event_type: "start", event_group: 0 }],
        );
        return encode(m);
      },
      "record-outside-timer",
      "record timestamp falls outside a running timer bracket",
    ],
    [
      "a marker outside the namespace",
      () => {
        const m = baseMessages();
        m.splice(4, 0, [
          "event",
          {
            timestamp: at(1),
            event: "user_marker",
            event_type: "marker",
            data: 0x12340001,
            event_group: 1,
          },
        ]);
        return encode(m);
      },
      "privacy",
      "marker is outside the Corvanta namespace",
    ],
    [
      "records out of order",
      () => encode(edit(4, { timestamp: at(1) })),
      "order",
      "record timestamps must increase strictly",
    ],
    [
      "a second terminal stop",
      () => {
        const m = baseMessages();
        m.splice(6, 0, [
          "event",
          { timestamp: at(2), event: "timer", event_type: "stop_all", event_group: 0 },
        ]);
        return encode(m);
      },
      "consistency",
      "timer has more than one terminal stop",
    ],
    [
      "wrong power aggregate",
      () => encode(edit(7, { avg_power: 151 })),
      "consistency",
      "power aggregates disagree",
    ],
    [
      "cadence aggregate without cadence",
      () => encode(edit(7, { avg_cadence: 90, max_cadence: 90 })),
      "consistency",
      "optional aggregates disagree",
    ],
    [
      "session timer time off",
      () => encode(edit(7, { total_timer_time: 3 })),
      "consistency",
      "record count, timer time, and elapsed time disagree",
    ],
    [
      "foreign manufacturer",
      () => encode(edit(0, { manufacturer: undefined })),
      "consistency",
      "unexpected file identity",
    ],
  ])("refuses %s", (_name, bytes, code, message) => {
    const result = validateFitFile(bytes());
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.issues[0]).toMatchObject({ code, message });
  });
});

describe("cyclingSessions", () => {
  const sessionAt = (fields: ProfileFields): Message[] => {
    const m = baseMessages();
    m[7] = ["session", { ...m[7]![1], ...fields }];
    return m;
  };
  it.each<[string, () => Uint8Array, string | { startMs: number; seconds: number }[]]>([
    ["a cycling session", () => encode(baseMessages()), [{ startMs: T0.getTime(), seconds: 2 }]],
    ["too short", () => new Uint8Array(13), "Invalid size"],
    ["too long", () => new Uint8Array(5_000_001), "Invalid size"],
    ["not FIT", () => new Uint8Array(20), "Invalid FIT"],
    ["zero timer time", () => encode(sessionAt({ total_timer_time: 0 })), "Invalid session"],
    ["over a day", () => encode(sessionAt({ total_timer_time: 86401 })), "Invalid session"],
    ["no cycling session", () => encode(sessionAt({ sport: 1 })), "Missing cycling session"],
  ])("%s", (_name, bytes, expected) => {
    if (typeof expected === "string") expect(() => cyclingSessions(bytes())).toThrow(expected);
    else expect(cyclingSessions(bytes())).toEqual(expected);
  });
});
