import { readFileSync, writeFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  encodeFlatRoadSimulation,
  encodePause,
  encodeRequestControl,
  encodeRoadGrade,
  encodeSetTargetPower,
  encodeStartResume,
  encodeStop,
} from "./encoders";
import {
  createControlPointTransactionMachine,
  type AwaitingTransactionMachine,
} from "./transaction";

const bytes = (b: Uint8Array | null) => (b === null ? null : Array.from(b));
const range = (minimumWatts: number, maximumWatts: number, minimumIncrementWatts: number) => ({
  minimumWatts,
  maximumWatts,
  minimumIncrementWatts,
});

describe("control commands", () => {
  it("encodes the fixed commands", () => {
    expect(bytes(encodeRequestControl())).toEqual([0x00]);
    expect(bytes(encodeStartResume())).toEqual([0x07]);
    expect(bytes(encodeStop())).toEqual([0x08, 0x01]);
    expect(bytes(encodePause())).toEqual([0x08, 0x02]);
    expect(bytes(encodeFlatRoadSimulation())).toEqual([0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33]);
  });

  it.each<[number, number[] | null]>([
    [-2.5, [0x11, 0, 0, 0x06, 0xff, 0x28, 0x33]],
    [6, [0x11, 0, 0, 0x58, 0x02, 0x28, 0x33]],
    [-4, [0x11, 0, 0, 0x70, 0xfe, 0x28, 0x33]],
    [0.285, [0x11, 0, 0, 0x1d, 0x00, 0x28, 0x33]],
    [-0.005, [0x11, 0, 0, 0x00, 0x00, 0x28, 0x33]],
    [-0.015, [0x11, 0, 0, 0xff, 0xff, 0x28, 0x33]],
    [6.01, null],
    [-4.01, null],
    [Number.NaN, null],
    [Infinity, null],
  ])("road grade %s", (grade, expected) => {
    expect(bytes(encodeRoadGrade(grade))).toEqual(expected);
  });

  it.each<[number, ReturnType<typeof range>, number[] | string]>([
    [200, range(0, 2000, 5), [0x05, 0xc8, 0x00]],
    [2000, range(0, 2000, 1), [0x05, 0xd0, 0x07]],
    [205, range(5, 2000, 10), [0x05, 0xcd, 0x00]],
    [7, range(0, 2000, 0), [0x05, 0x07, 0x00]],
    [201, range(0, 2000, 5), "target power does not align to the supported increment"],
    [2001, range(0, 2000, 1), "target power is outside the supported range"],
    [-1, range(0, 2000, 1), "target power is outside the supported range"],
    [-50, range(-100, 2000, 1), "target power is outside the supported range"],
    [-1, range(-32768, 32767, 1), "target power is outside the supported range"],
    [0, range(-100, 2000, 1), [0x05, 0x00, 0x00]],
    [20, range(-100, 2000, 40), [0x05, 0x14, 0x00]],
    [10, range(-100, 2000, 40), "target power does not align to the supported increment"],
    [200.5, range(0, 2000, 1), "target power must be an integer number of watts"],
    [75, range(100, 50, 1), "supported power range is inconsistent"],
    [75, range(0, 50, -1), "supported power range is inconsistent"],
    [75, range(0, 50.5, 1), "supported power range is inconsistent"],
    [40000, range(0, 65535, 1), "supported power range is inconsistent"],
  ])("target %s W", (watts, r, expected) => {
    const result = encodeSetTargetPower(watts, r);
    if (typeof expected === "string") {
      expect(result.ok ? null : result.issues[0]?.message).toBe(expected);
    } else {
      expect(result.ok ? bytes(result.value) : result).toEqual(expected);
    }
  });
});

interface ControlPointWrite {
  readonly command: string;
  readonly bytes: readonly number[];
}

const TARGET_POWER_SAMPLES = [
  -32768, -1, 0, 1, 100, 127, 128, 200, 255, 256, 1000, 2000, 4095, 32767,
];

/**
 * The control point writes the encoders can emit: every fixed command, every road grade at
 * its 0.01 % resolution (grade 0 is the flat road), and target powers at the byte boundaries of the watts field
 * under the widest range a trainer can report.
 */
function controlPointWrites(): readonly ControlPointWrite[] {
  const writes: ControlPointWrite[] = [
    { command: "request-control", bytes: Array.from(encodeRequestControl()) },
    { command: "start-resume", bytes: Array.from(encodeStartResume()) },
    { command: "stop", bytes: Array.from(encodeStop()) },
    { command: "pause", bytes: Array.from(encodePause()) },
    { command: "flat-road", bytes: Array.from(encodeFlatRoadSimulation()) },
  ];
  for (let hundredths = -400; hundredths <= 600; hundredths++) {
    const grade = hundredths === 0 ? null : encodeRoadGrade(hundredths / 100);
    if (grade !== null) writes.push({ command: "road-grade", bytes: Array.from(grade) });
  }
  const range = { minimumWatts: -32768, maximumWatts: 32767, minimumIncrementWatts: 1 };
  for (const watts of TARGET_POWER_SAMPLES) {
    const power = encodeSetTargetPower(watts, range);
    if (power.ok) writes.push({ command: "set-target-power", bytes: Array.from(power.value) });
  }
  return writes;
}

describe("control point writes fixture", () => {
  const file = new URL("../fixtures/control-point-writes.json", import.meta.url);
  if (process.env.UPDATE_FIXTURES === "1") {
    const lines = controlPointWrites().map((w) => `  ${JSON.stringify(w)}`);
    writeFileSync(file, `[\n${lines.join(",\n")}\n]\n`);
  }

  it("is what the encoders emit", () => {
    expect(JSON.parse(readFileSync(file, "utf8"))).toEqual(controlPointWrites());
  });

  it("holds only writes of the allowed command shapes", () => {
    const allowed = (b: readonly number[]): boolean => {
      if (b.length === 1) return b[0] === 0x00 || b[0] === 0x07;
      if (b.length === 2) return b[0] === 0x08 && (b[1] === 0x01 || b[1] === 0x02);
      if (b.length === 3) return b[0] === 0x05 && b[2]! < 0x80;
      if (b.length !== 7) return false;
      const grade = (b[3]! | (b[4]! << 8)) + 400;
      const fixed = [0x11, 0, 0, b[3], b[4], 0x28, 0x33];
      return b.every((x, i) => x === fixed[i]) && grade % 65536 <= 1000;
    };
    const writes = controlPointWrites();
    expect(writes.every((w) => allowed(w.bytes))).toBe(true);
    expect(new Set(writes.map((w) => w.bytes.join(","))).size).toBe(writes.length);
  });
});

describe("control point transaction machine", () => {
  it("runs one command to its indication", () => {
    const idle = createControlPointTransactionMachine();
    expect(idle.state).toBe("idle");
    const begun = idle.begin(5);
    if (!begun.ok) throw new Error("begin failed");
    expect(begun.value).toMatchObject({ state: "awaiting-indication", pendingOpcode: 5 });
    const settled = begun.value.indication({ requestOpcode: 5, result: "invalid-parameter" });
    expect(settled.ok && settled.value.outcome).toEqual({
      kind: "indication",
      requestOpcode: 5,
      result: "invalid-parameter",
    });
    expect(settled.ok && settled.value.machine.state).toBe("idle");
  });

  it("refuses a mismatched indication and stays awaiting", () => {
    const begun = createControlPointTransactionMachine().begin(5);
    if (!begun.ok) throw new Error("begin failed");
    expect(begun.value.indication({ requestOpcode: 7, result: "success" })).toEqual({
      ok: false,
      issues: [
        {
          path: "$.state",
          code: "state",
          message: "control point indication does not match the pending request opcode",
        },
      ],
    });
    expect(begun.value.pendingOpcode).toBe(5);
    const timedOut = begun.value.timeout();
    expect(timedOut.ok && timedOut.value.outcome).toEqual({ kind: "timeout", requestOpcode: 5 });
    expect(begun.value.reset().state).toBe("idle");
  });

  it.each<
    [
      string,
      (m: ReturnType<typeof createControlPointTransactionMachine>) => unknown,
      string,
      string,
    ]
  >([
    [
      "indication while idle",
      (m) => m.indication({ requestOpcode: 0, result: "success" }),
      "$.state",
      "cannot accept an indication while idle",
    ],
    ["timeout while idle", (m) => m.timeout(), "$.state", "cannot time out while idle"],
    [
      "begin while awaiting",
      (m) => (m.begin(0) as { value: AwaitingTransactionMachine }).value.begin(7),
      "$.state",
      "a control point transaction is already awaiting indication",
    ],
    ["an unknown opcode", (m) => m.begin(21), "$.opcode", "unknown control point request opcode"],
    [
      "a fractional opcode",
      (m) => m.begin(1.5),
      "$.opcode",
      "unknown control point request opcode",
    ],
  ])("refuses %s", (_, act, path, message) => {
    const result = act(createControlPointTransactionMachine()) as {
      ok: boolean;
      issues: { path: string; message: string }[];
    };
    expect(result.ok).toBe(false);
    expect(result.issues).toMatchObject([{ path, message }]);
  });
});
