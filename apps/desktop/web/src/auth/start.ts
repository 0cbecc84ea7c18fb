import { initAuthStore, type AuthStore } from "@corvanta/mobile/auth";
import { createNativeAuthStore, type RideControlPorts } from "./nativeAuthStore";

let started: AuthStore | null = null;

/** Creates, installs and starts the desktop auth store once; later calls return the same store. */
export function startNativeAuth(rideControl: RideControlPorts): AuthStore {
  if (started !== null) return started;
  started = initAuthStore(createNativeAuthStore({ rideControl }));
  void started.start();
  return started;
}
