import { rideIdParser } from "@corvanta/domain";
import type { LocalRide } from "../rider/schemas";
import { hexOf } from "../storage/failures";
import { partitionDirectory } from "../storage/layout";
import type { Clock, LocalFileSystem, RandomSource } from "../storage/ports";

export type FitFileStatus = "intact" | "altered" | "missing" | "unreadable";
export type FitFileRead =
  | { readonly kind: "intact"; readonly bytes: Uint8Array }
  | { readonly kind: "altered" }
  | { readonly kind: "missing" }
  | { readonly kind: "unreadable" };

export interface RideFitFiles {
  write(ride: LocalRide, bytes: Uint8Array): Promise<boolean>;
  status(ride: LocalRide): Promise<FitFileStatus>;
  uri(ride: LocalRide): string;
  read(ride: LocalRide): Promise<FitFileRead>;
  removeAll(rideIds: readonly string[]): Promise<boolean>;
}

export interface RideFitFilesDependencies {
  readonly fileSystem: LocalFileSystem;
  readonly partitionId: string;
  readonly random: RandomSource;
  readonly clock: Clock;
  readonly sha256Bytes: (bytes: Uint8Array) => string;
}

const TEMP_FIT = /^\..+\.fit\.tmp-[0-9a-f]{16}$/;
const isRideId = (id: unknown): id is string => rideIdParser(id, "$").ok;

/** Whether a file name is the ride's file or one of its temporary or conflict copies. */
export function belongsToRide(name: string, rideId: string): boolean {
  const bare = name.startsWith(".") ? name.slice(1) : name;
  const stem = `${rideId}.fit`;
  return bare === stem || bare.startsWith(`${stem}.`);
}

export function createRideFitFiles(deps: RideFitFilesDependencies): RideFitFiles {
  const fs = deps.fileSystem;
  const directory = `${partitionDirectory(deps.partitionId)}/rides`;
  const fileOf = (rideId: string) => `${directory}/${rideId}.fit`;

  async function digestOf(path: string): Promise<string> {
    return deps.sha256Bytes(await fs.readBytes(path));
  }

  async function write(ride: LocalRide, bytes: Uint8Array): Promise<boolean> {
    if (!isRideId(ride.rideId)) return false;
    const expected = ride.fit.sha256;
    const target = fileOf(ride.rideId);
    try {
      await fs.ensureDirectory(directory);
      for (const name of await fs.list(directory)) {
        if (TEMP_FIT.test(name)) await fs.remove(`${directory}/${name}`);
      }
      if (await fs.exists(target)) {
        if ((await digestOf(target)) === expected) return true;
        const conflict = `${target}.conflict-${deps.clock.nowMs()}-${hexOf(deps.random.randomBytes(4))}`;
        if (!(await fs.moveIfAbsent(target, conflict))) return false;
      }
      const temp = `${directory}/.${ride.rideId}.fit.tmp-${hexOf(deps.random.randomBytes(8))}`;
      await fs.writeBytes(temp, bytes);
      if ((await digestOf(temp)) !== expected) {
        await fs.remove(temp);
        return false;
      }
      if (await fs.moveIfAbsent(temp, target)) return true;
      await fs.remove(temp);
      return (await fs.exists(target)) && (await digestOf(target)) === expected;
    } catch {
      return false;
    }
  }

  async function read(ride: LocalRide): Promise<FitFileRead> {
    if (!isRideId(ride.rideId)) return { kind: "unreadable" };
    const path = fileOf(ride.rideId);
    try {
      if (!(await fs.exists(path))) return { kind: "missing" };
      const bytes = await fs.readBytes(path);
      return deps.sha256Bytes(bytes) === ride.fit.sha256
        ? { kind: "intact", bytes }
        : { kind: "altered" };
    } catch {
      return { kind: "unreadable" };
    }
  }

  async function removeAll(rideIds: readonly string[]): Promise<boolean> {
    if (!rideIds.every(isRideId)) return false;
    const owned = (name: string) => rideIds.some((id) => belongsToRide(name, id));
    try {
      if (!(await fs.exists(directory))) return true;
      for (const name of await fs.list(directory)) {
        if (owned(name)) await fs.remove(`${directory}/${name}`);
      }
      return !(await fs.list(directory)).some(owned);
    } catch {
      return false;
    }
  }

  return Object.freeze({
    write,
    read,
    status: async (ride: LocalRide) => (await read(ride)).kind,
    uri: (ride: LocalRide) => fs.fileUri(fileOf(ride.rideId)),
    removeAll,
  });
}
