export { createBleSession, adapterStateOf, RECONNECT_ATTEMPTS, RECONNECT_BACKOFF_MS, SCAN_TIMEOUT_MS } from "./session";
export { CONTROL_REACQUIRE_SPACING_MS, CONTROL_TIMEOUT_MS } from "./controlQueue";
export { asError, transport, TRANSPORT_FAILURES } from "./transport";
export { createRememberedDevicePort, DEVICE_CHOICE_DOCUMENT, rememberedDeviceParser } from "./rememberedDevice";
export type { RememberedDeviceDependencies } from "./rememberedDevice";
export type * from "./types";
