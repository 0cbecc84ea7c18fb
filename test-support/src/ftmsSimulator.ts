// A web-side stand-in for the host's Bluetooth owner with virtual trainers and heart-rate straps:
// it answers `ble_operation` requests as the host does (link registry of two, "invalid", "busy",
// "cancelled" and "ble" where the host gives them) and feeds channel messages on virtual time.
import { sha256Text } from "@corvanta/domain";
import {
  BATTERY_LEVEL_UUID,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  HEART_RATE_MEASUREMENT_UUID,
  HEART_RATE_SERVICE_UUID,
  INDOOR_BIKE_DATA_UUID,
  SUPPORTED_POWER_RANGE_UUID,
} from "@corvanta/ftms";
import type { VirtualTime } from "./virtualTime";

/** Bits of Fitness Machine Feature: cadence and power measurement. */
export const SIM_MACHINE_FEATURES = 0x00004002;
/** Target setting bits: power target (bit 3) and indoor bike simulation (bit 13). */
export const SIM_TARGET_FEATURES = 0x00002008;

/** Control point result codes. */
export const SIM_RESULT = {
  success: 1,
  notSupported: 2,
  invalidParameter: 3,
  failed: 4,
  notPermitted: 5,
} as const;

/** What a scripted control point does with one command: a result code, or no indication at all. */
export type SimControlAnswer = number | "no-indication";

export interface SimDeviceScript {
  /** The platform identifier; the device id is derived from it as the host does. */
  readonly identifier: string;
  readonly role: "trainer" | "heart-rate";
  /** Advertised local name; undefined advertises none. */
  readonly name?: string;
  readonly present?: boolean;
  /** Feature bits; null makes the read fail. */
  readonly feature?: { readonly machine: number; readonly targets: number } | null;
  /** Supported power range; null makes the read fail. */
  readonly powerRange?: {
    readonly min: number;
    readonly max: number;
    readonly increment: number;
  } | null;
  /** Battery level; null has no battery service. */
  readonly battery?: number | null;
  /** Control point properties include indicate (else discover does not subscribe it). */
  readonly controlPointIndicate?: boolean;
  /** Answers a control point command; the default grants control and follows it. */
  readonly control?: (bytes: readonly number[], granted: boolean) => SimControlAnswer;
  /** Delay of each control point indication. */
  readonly indicationDelayMs?: number;
  /** Telemetry period of Indoor Bike Data or Heart Rate Measurement; 0 sends none. */
  readonly telemetryPeriodMs?: number;
  /** Power when not under a target. */
  readonly freePowerWatts?: number;
  readonly heartRateBpm?: number;
  /** Failing connects before one succeeds. */
  readonly failConnects?: number;
  /** Delay of each operation's answer on this device. */
  readonly latencyMs?: number;
  /** Delay between a scan start and the first advertisement. */
  readonly advertiseAfterMs?: number;
}

export interface FtmsSimulatorOptions {
  readonly time: VirtualTime;
  readonly devices?: readonly SimDeviceScript[];
  /** The adapter text "state" answers; defaults to "powered-on". */
  readonly adapter?: string;
}

/** A recorded `ble_operation` request. */
export type SimRequest = Readonly<Record<string, unknown>> & { readonly op: string };

export interface FtmsSimulator {
  /** The operation function a transport sends through. */
  send(request: unknown): Promise<unknown>;
  /** The event feed a transport registers its handler with. */
  feed(deliver: (message: unknown) => void): void;
  /** Every request so far, in order. */
  readonly requests: readonly SimRequest[];
  /** Device id (as the host computes it) of a script's identifier. */
  deviceId(identifier: string): string;
  /** Control point writes that reached a device. */
  writes(identifier: string): readonly (readonly number[])[];
  /** The target power a trainer follows, or null. */
  target(identifier: string): number | null;
  /** Changes the adapter and reports it as a state message. */
  setAdapter(state: string): void;
  /** The device drops its link: the host reports it disconnected. */
  dropLink(identifier: string): void;
  /** Reports the device for the current scan again (a duplicate candidate). */
  advertise(identifier: string): void;
  /** Sends a raw channel message (for stale or malformed messages). */
  emit(message: unknown): void;
  /** Makes reads of a characteristic fail with "ble". */
  failReads(identifier: string, characteristic: string): void;
  /** Replaces a device's script fields. */
  update(identifier: string, script: Partial<SimDeviceScript>): void;
  /** The current scan id, or null. */
  scanId(): string | null;
  /** Token of the device's registered link, or null. */
  linkOf(identifier: string): string | null;
  /** Number of live telemetry timers. */
  timers(): number;
}

const HEX64 = /^[0-9A-Fa-f]{64}$/;
const SCAN_SERVICES = [FITNESS_MACHINE_SERVICE_UUID, HEART_RATE_SERVICE_UUID];

interface Link {
  token: string;
  connected: boolean;
  discovered: boolean;
  subscribed: string[];
  telemetry: unknown;
}

interface DeviceState {
  script: SimDeviceScript;
  readonly id: string;
  link: Link | null;
  granted: boolean;
  target: number | null;
  connectFailures: number;
  readonly failingReads: Set<string>;
  readonly writes: number[][];
}

/** The host's control point allow-list. */
export function isAllowedControlPointWrite(bytes: readonly number[]): boolean {
  const [opcode, a = -1, b = -1, c = -1, d = -1, e = -1, f = -1] = bytes;
  switch (bytes.length) {
    case 1:
      return opcode === 0x00 || opcode === 0x07;
    case 2:
      return opcode === 0x08 && (a === 0x01 || a === 0x02);
    case 3:
      return opcode === 0x05 && b < 0x80;
    case 7:
      return (
        opcode === 0x11 &&
        a === 0 &&
        b === 0 &&
        ((c | (d << 8)) + 400) % 65536 <= 1000 &&
        e === 0x28 &&
        f === 0x33
      );
    default:
      return false;
  }
}

const READABLE = new Set([
  FITNESS_MACHINE_FEATURE_UUID,
  SUPPORTED_POWER_RANGE_UUID,
  BATTERY_LEVEL_UUID,
]);

const u16 = (value: number): number[] => [value & 0xff, (value >> 8) & 0xff];
const u32 = (value: number): number[] => [
  value & 0xff,
  (value >> 8) & 0xff,
  (value >> 16) & 0xff,
  (value >>> 24) & 0xff,
];

/** Creates a simulator; every timer it sets runs on `time`. */
export function createFtmsSimulator(options: FtmsSimulatorOptions): FtmsSimulator {
  const { time } = options;
  let adapter = options.adapter ?? "powered-on";
  let closed = false;
  let scan: { id: string; service: string } | null = null;
  const requests: SimRequest[] = [];
  const deliverers: ((message: unknown) => void)[] = [];
  const byIdentifier = new Map<string, DeviceState>();
  const byId = new Map<string, DeviceState>();
  let liveTimers = 0;

  const deviceId = (identifier: string) => sha256Text(`corvanta:ble:${identifier}`);
  for (const script of options.devices ?? []) {
    const state: DeviceState = {
      script,
      id: deviceId(script.identifier),
      link: null,
      granted: false,
      target: null,
      connectFailures: script.failConnects ?? 0,
      failingReads: new Set(),
      writes: [],
    };
    byIdentifier.set(script.identifier, state);
    byId.set(state.id, state);
  }

  const emit = (message: unknown) => {
    if (closed) return;
    const copy = JSON.parse(JSON.stringify(message)) as unknown;
    for (const deliver of deliverers) deliver(copy);
  };
  const later = <T>(ms: number, work: () => T): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      time.timers.setTimeout(() => {
        try {
          resolve(work());
        } catch (reason) {
          reject(reason);
        }
      }, ms);
    });
  const answer = <T>(device: DeviceState | undefined, work: () => T): Promise<T> => {
    const latency = device?.script.latencyMs ?? 0;
    return latency > 0 ? later(latency, work) : Promise.resolve().then(work);
  };
  const present = (device: DeviceState) => device.script.present ?? true;
  const serviceOf = (device: DeviceState) =>
    device.script.role === "trainer" ? FITNESS_MACHINE_SERVICE_UUID : HEART_RATE_SERVICE_UUID;

  const candidate = (device: DeviceState) => {
    if (scan === null || !present(device) || serviceOf(device) !== scan.service) return;
    const entry: Record<string, unknown> = { id: device.id, serviceUuids: [scan.service] };
    if (device.script.name !== undefined) entry.name = device.script.name;
    emit({ device: entry, kind: "candidate", scan: scan.id });
  };

  const stopTelemetry = (link: Link) => {
    if (link.telemetry !== null) {
      time.timers.clearInterval(link.telemetry);
      liveTimers -= 1;
    }
    link.telemetry = null;
  };
  const removeLink = (device: DeviceState) => {
    if (device.link !== null) stopTelemetry(device.link);
    device.link = null;
    device.granted = false;
    device.target = null;
  };

  const telemetryValue = (device: DeviceState): number[] => {
    if (device.script.role === "heart-rate") return [0x00, device.script.heartRateBpm ?? 121];
    const watts = device.target ?? device.script.freePowerWatts ?? 150;
    const cadence = watts > 0 ? 180 : 0;
    const speed = watts > 0 ? 3000 + watts : 0;
    return [0x44, 0x00, ...u16(speed), ...u16(cadence), ...u16(watts)];
  };
  const startTelemetry = (device: DeviceState, link: Link) => {
    const period =
      device.script.telemetryPeriodMs ?? (device.script.role === "trainer" ? 250 : 1000);
    if (period <= 0) return;
    const characteristic =
      device.script.role === "trainer" ? INDOOR_BIKE_DATA_UUID : HEART_RATE_MEASUREMENT_UUID;
    liveTimers += 1;
    link.telemetry = time.timers.setInterval(() => {
      if (device.link !== link || !link.subscribed.includes(characteristic)) return;
      emit({
        bytes: telemetryValue(device),
        characteristic,
        id: device.id,
        kind: "value",
        link: link.token,
      });
    }, period);
  };

  const defaultControl = (device: DeviceState, bytes: readonly number[]): SimControlAnswer => {
    const [opcode] = bytes;
    if (opcode === 0x00) {
      device.granted = true;
      return SIM_RESULT.success;
    }
    if (!device.granted) return SIM_RESULT.notPermitted;
    switch (opcode) {
      case 0x05:
        device.target = bytes[1]! | (bytes[2]! << 8);
        return SIM_RESULT.success;
      case 0x07:
        return SIM_RESULT.success;
      case 0x08:
        device.target = null;
        if (bytes[1] === 0x01) device.granted = false;
        return SIM_RESULT.success;
      case 0x11: {
        const targets = device.script.feature?.targets ?? SIM_TARGET_FEATURES;
        if ((targets & (1 << 13)) === 0) return SIM_RESULT.notSupported;
        device.target = null;
        return SIM_RESULT.success;
      }
      default:
        return SIM_RESULT.notSupported;
    }
  };

  const characteristicsOf = (device: DeviceState): string[] =>
    device.script.role === "heart-rate"
      ? [HEART_RATE_MEASUREMENT_UUID]
      : [
          INDOOR_BIKE_DATA_UUID,
          ...((device.script.controlPointIndicate ?? true)
            ? [FITNESS_MACHINE_CONTROL_POINT_UUID]
            : []),
          FITNESS_MACHINE_STATUS_UUID,
        ];

  const readValue = (device: DeviceState, characteristic: string): number[] => {
    if (device.failingReads.has(characteristic)) throw "ble";
    const { script } = device;
    if (characteristic === FITNESS_MACHINE_FEATURE_UUID && script.role === "trainer") {
      const feature =
        script.feature === undefined
          ? { machine: SIM_MACHINE_FEATURES, targets: SIM_TARGET_FEATURES }
          : script.feature;
      if (feature === null) throw "ble";
      return [...u32(feature.machine), ...u32(feature.targets)];
    }
    if (characteristic === SUPPORTED_POWER_RANGE_UUID && script.role === "trainer") {
      const range =
        script.powerRange === undefined ? { min: 0, max: 2000, increment: 1 } : script.powerRange;
      if (range === null) throw "ble";
      return [...u16(range.min), ...u16(range.max), ...u16(range.increment)];
    }
    if (characteristic === BATTERY_LEVEL_UUID) {
      const battery = script.battery === undefined ? 100 : script.battery;
      if (battery === null) throw "ble";
      return [battery];
    }
    throw "ble";
  };

  const linked = (device: DeviceState | undefined, link: unknown): DeviceState & { link: Link } => {
    if (closed || device === undefined || device.link === null || device.link.token !== link)
      throw "cancelled";
    return device as DeviceState & { link: Link };
  };

  const run = (request: SimRequest): Promise<unknown> => {
    if (closed) return Promise.reject("cancelled");
    const device = typeof request.id === "string" ? byId.get(request.id) : undefined;
    switch (request.op) {
      case "state":
        return Promise.resolve(adapter);
      case "close":
        closed = true;
        scan = null;
        for (const state of byId.values()) removeLink(state);
        return Promise.resolve(null);
      case "scan": {
        const service = String(request.service).toLowerCase();
        if (!SCAN_SERVICES.includes(service)) return Promise.reject("invalid");
        if (adapter !== "powered-on") return Promise.reject("ble");
        scan = { id: String(request.scan), service };
        const current = scan;
        for (const state of byId.values()) {
          time.timers.setTimeout(() => {
            if (scan === current) candidate(state);
          }, state.script.advertiseAfterMs ?? 100);
        }
        return Promise.resolve(null);
      }
      case "stopScan":
        if (scan !== null && scan.id === request.scan) scan = null;
        return Promise.resolve(null);
      case "connect": {
        const id = String(request.id);
        if (!HEX64.test(id)) return Promise.reject("invalid");
        const links = [...byId.values()].filter((state) => state.link !== null).length;
        if (device?.link != null || links >= 2) return Promise.reject("busy");
        if (device === undefined || !present(device) || adapter !== "powered-on")
          return later(5000, () => {
            throw "ble";
          });
        const link: Link = {
          token: String(request.link),
          connected: false,
          discovered: false,
          subscribed: [],
          telemetry: null,
        };
        device.link = link;
        return answer(device, () => {
          if (device.link !== link) throw "cancelled";
          if (device.connectFailures > 0) {
            device.connectFailures -= 1;
            removeLink(device);
            throw "ble";
          }
          link.connected = true;
          return null;
        });
      }
      case "disconnect":
        if (device !== undefined && device.link?.token === request.link) removeLink(device);
        return Promise.resolve(null);
      case "discover":
        return answer(device, () => {
          const state = linked(device, request.link);
          if (state.link.discovered) throw "busy";
          state.link.discovered = true;
          state.link.subscribed = characteristicsOf(state);
          startTelemetry(state, state.link);
          return [...state.link.subscribed];
        });
      case "read": {
        const characteristic = String(request.characteristic);
        if (!READABLE.has(characteristic)) return Promise.reject("invalid");
        return answer(device, () => {
          const state = linked(device, request.link);
          if (!state.link.discovered) throw "ble";
          return readValue(state, characteristic);
        });
      }
      case "write": {
        const bytes = request.bytes as number[];
        if (
          request.characteristic !== FITNESS_MACHINE_CONTROL_POINT_UUID ||
          !isAllowedControlPointWrite(bytes)
        ) {
          return Promise.reject("invalid");
        }
        return answer(device, () => {
          const state = linked(device, request.link);
          if (!state.link.discovered) throw "ble";
          state.writes.push([...bytes]);
          const result = (state.script.control ?? ((b) => defaultControl(state, b)))(
            bytes,
            state.granted,
          );
          const link = state.link;
          if (
            result !== "no-indication" &&
            link.subscribed.includes(FITNESS_MACHINE_CONTROL_POINT_UUID)
          ) {
            time.timers.setTimeout(() => {
              if (state.link !== link) return;
              emit({
                bytes: [0x80, bytes[0], result],
                characteristic: FITNESS_MACHINE_CONTROL_POINT_UUID,
                id: state.id,
                kind: "value",
                link: link.token,
              });
            }, state.script.indicationDelayMs ?? 20);
          }
          return null;
        });
      }
      default:
        return Promise.reject("invalid");
    }
  };

  const deviceOf = (identifier: string): DeviceState => {
    const device = byIdentifier.get(identifier);
    if (device === undefined) throw new Error(`no simulated device ${identifier}`);
    return device;
  };

  return {
    send(request) {
      const recorded = JSON.parse(JSON.stringify(request)) as SimRequest;
      requests.push(recorded);
      return run(recorded);
    },
    feed(deliver) {
      deliverers.push(deliver);
    },
    requests,
    deviceId,
    writes: (identifier) => deviceOf(identifier).writes,
    target: (identifier) => deviceOf(identifier).target,
    setAdapter(state) {
      adapter = state;
      emit({ kind: "state", state });
    },
    dropLink(identifier) {
      const device = deviceOf(identifier);
      const link = device.link;
      if (link === null || !link.connected) return;
      removeLink(device);
      emit({ id: device.id, kind: "disconnected", link: link.token });
    },
    advertise: (identifier) => candidate(deviceOf(identifier)),
    emit,
    failReads(identifier, characteristic) {
      deviceOf(identifier).failingReads.add(characteristic);
    },
    update(identifier, script) {
      const device = deviceOf(identifier);
      device.script = { ...device.script, ...script };
      if (script.failConnects !== undefined) device.connectFailures = script.failConnects;
    },
    scanId: () => scan?.id ?? null,
    linkOf: (identifier) => deviceOf(identifier).link?.token ?? null,
    timers: () => liveTimers,
  };
}
