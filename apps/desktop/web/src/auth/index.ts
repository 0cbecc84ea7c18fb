export { createNativeAuthStore, documentLifecycle, erasePhone } from "./nativeAuthStore";
export type { EraseDependencies, NativeAuthDependencies, RideControlPorts } from "./nativeAuthStore";
export { createProviders } from "./providers";
export type { KeyTarget } from "./providers";
export { startNativeAuth } from "./start";
