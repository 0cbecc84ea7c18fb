// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  SET_TARGET_POWER_OPCODE,
  STOP_PAUSE_OPCODE,
} from "@corvanta/ftms";
import { createVirtualTime } from "@corvanta/test-support";
import { alignedTargetWatts, createTrainerCommands, type TrainerCommand } from "./commands";
import { releaseControl, releaseTrainer, settleReleases } from "./releases";
import { ScriptedBleSession, scriptedCapabilities } from "./testing";

const target = (targetWatts: number): TrainerCommand => ({
  kind: "trainerIntent",
  intent: "set-target-power",
  targetWatts,
});
const pause: TrainerCommand = { kind: "trainerIntent", intent: "pause" };

function queue(options: { simulation?: boolean; permitted?: () => boolean } = {}) {
  const time = createVirtualTime();
  const ble = new ScriptedBleSession(time);
  ble.caps = scriptedCapabilities(undefined, options.simulation ?? false);
  ble.connectTrainer();
  const settled: string[] = [];
  const commands = createTrainerCommands(
    ble,
    options.permitted ?? (() => true),
    (command, result) => settled.push(`${command.intent}:${result}`),
  );
  return { time, ble, commands, settled };
}

describe("trainer command queue", () => {
  it("writes one set-target-power for two identical sends while the first is in flight", async () => {
    const { ble, commands } = queue();
    ble.script(SET_TARGET_POWER_OPCODE, { hold: true });
    const first = commands.send(target(200), 1);
    const second = commands.send(target(200), 1);
    expect(second).toBe(first);
    await Promise.resolve();
    ble.releaseHeld();
    expect(await first).toBe("acknowledged");
    expect(await commands.send(target(200), 1)).toBe("acknowledged");
    expect(ble.opcodes()).toEqual([SET_TARGET_POWER_OPCODE, SET_TARGET_POWER_OPCODE]);
  });

  it("cancels queued commands on invalidation, and a command no longer permitted when it runs", async () => {
    let allowed = true;
    const { ble, commands, settled } = queue({ permitted: () => allowed });
    ble.script(SET_TARGET_POWER_OPCODE, { hold: true });
    const inFlight = commands.send(target(200), 1);
    const queued = commands.send(target(210), 1);
    await Promise.resolve();
    commands.invalidate();
    ble.releaseHeld();
    expect([await inFlight, await queued]).toEqual(["cancelled", "cancelled"]);
    allowed = false;
    expect(await commands.send(target(220), 1)).toBe("cancelled");
    expect(ble.opcodes()).toEqual([SET_TARGET_POWER_OPCODE]);
    expect(settled).toEqual([
      "set-target-power:cancelled",
      "set-target-power:cancelled",
      "set-target-power:cancelled",
    ]);
  });

  it.each<[string, Parameters<ScriptedBleSession["script"]>[1][], string, number[][]]>([
    ["a Pause answered op-not-supported falls back to Stop", [{ result: "op-not-supported" }], "acknowledged", [[0x08, 0x02], [0x08, 0x01]]],
    ["a refused Pause fails", [{ result: "operation-failed" }], "failed", [[0x08, 0x02]]],
    ["a Pause without answer fails", [{ result: "timeout" }], "failed", [[0x08, 0x02]]],
    ["a Pause whose write throws fails", [{ result: "throw" }], "failed", [[0x08, 0x02]]],
  ])("%s", async (_, answers, result, written) => {
    const { ble, commands } = queue();
    ble.script(STOP_PAUSE_OPCODE, ...answers);
    expect(await commands.send(pause, 1)).toBe(result);
    expect(ble.writes.map((w) => w.bytes)).toEqual(written);
  });

  it("answers held when leaving ERG failed before a successful Pause", async () => {
    const { ble, commands } = queue({ simulation: true });
    ble.script(SET_INDOOR_BIKE_SIMULATION_OPCODE, { result: "timeout" });
    expect(await commands.send(pause, 1)).toBe("held");
    expect(ble.opcodes()).toEqual([SET_INDOOR_BIKE_SIMULATION_OPCODE, STOP_PAUSE_OPCODE]);
  });

  it.each<[number, { minimumWatts: number; maximumWatts: number; minimumIncrementWatts: number }, number | null]>([
    [203, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 }, 203],
    [204, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 5 }, 205],
    [202, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 5 }, 200],
    [205, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 10 }, 210],
    [1997, { minimumWatts: 0, maximumWatts: 1998, minimumIncrementWatts: 5 }, 1995],
    [27, { minimumWatts: 25, maximumWatts: 500, minimumIncrementWatts: 10 }, 25],
    [2100, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 }, null],
    [10, { minimumWatts: 25, maximumWatts: 500, minimumIncrementWatts: 10 }, null],
  ])("aligns %i W to %j as %j", (watts, range, aligned) => {
    expect(alignedTargetWatts(watts, range)).toBe(aligned);
  });
});

describe("release routines", () => {
  it("releases with Request Control, a flat road and Stop, and settles every tracked release", async () => {
    const { ble } = queue({ simulation: true });
    ble.script(REQUEST_CONTROL_OPCODE, { hold: true });
    const released = releaseTrainer(ble);
    const stopped = releaseControl(ble);
    let settled = false;
    const settling = settleReleases(ble).then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    ble.releaseHeld();
    expect(await released).toBe(true);
    expect(await stopped).toMatchObject({ result: "success" });
    await settling;
    expect(settled).toBe(true);
    expect(ble.opcodes().sort((a, b) => a - b)).toEqual([
      REQUEST_CONTROL_OPCODE,
      STOP_PAUSE_OPCODE,
      STOP_PAUSE_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
    ]);
  });

  it("answers false when control was not granted, and sends the flat road again after control-not-permitted", async () => {
    const { ble } = queue({ simulation: true });
    ble.script(REQUEST_CONTROL_OPCODE, { result: "control-not-permitted" });
    ble.script(SET_INDOOR_BIKE_SIMULATION_OPCODE, { result: "control-not-permitted" });
    expect(await releaseTrainer(ble)).toBe(false);
    expect(ble.opcodes()).toEqual([
      REQUEST_CONTROL_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
      STOP_PAUSE_OPCODE,
    ]);
  });
});
