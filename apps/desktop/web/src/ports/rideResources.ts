import { clientPlatform } from "../platform";
import { defaultInvoke, type Invoke } from "./invoke";

// What a ride needs from the platform on the desktop: no ride notifications, and keep-awake
// through the host. The Bluetooth transport factory is passed through unchanged.
export function createRideResources<T>(createTransport: T, invoke: Invoke = defaultInvoke) {
  return {
    notifications: {
      state: (): "idle" => "idle",
      readPermission: async (): Promise<"active"> => "active",
      requestPermission: async (): Promise<"active"> => "active",
      startRideService: async (): Promise<"idle"> => "idle",
      stopRideService: async (): Promise<void> => undefined,
    },
    get platform() {
      return clientPlatform();
    },
    keepAwake: {
      activateRideKeepAwake: async (): Promise<void> => {
        await invoke("keep_awake", { active: true });
      },
      deactivateRideKeepAwake: async (): Promise<void> => {
        await invoke("keep_awake", { active: false });
      },
    },
    createTransport,
  };
}
