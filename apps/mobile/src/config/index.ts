export {
  APP_ENVIRONMENTS,
  APP_ENVIRONMENT_KEY,
  APP_VARIANTS,
  APP_VARIANT_KEY,
  POLICY_VERSION,
  expectedEnvironment,
  getRuntimeConfig,
  isDevToolsVariant,
  parseRuntimeEnvironment,
  runtimeFromBuildKeys,
} from "./runtime";
export type { AppEnvironment, AppVariant, RuntimeConfig } from "./runtime";
export { createDevLogger } from "./logger";
export type { DevLogger } from "./logger";
export { APP_VERSION, nativeIdentity } from "./identity";
export type { NativeIdentity } from "./identity";
export { LINK_HOSTS, authEndpoint } from "./endpoint";
export type { BackendEndpoint } from "./endpoint";
