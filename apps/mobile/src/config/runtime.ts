// The runtime configuration record and its rules. This build carries no runtime record of its own,
// so the built-in production record is validated and returned.

export const APP_VARIANTS = ["development", "internal", "beta", "production"] as const;
export const APP_ENVIRONMENTS = ["development", "preview", "production"] as const;

export type AppVariant = (typeof APP_VARIANTS)[number];
export type AppEnvironment = (typeof APP_ENVIRONMENTS)[number];

export const POLICY_VERSION = "functional-v3";
export const APP_VARIANT_KEY = "EXPO_PUBLIC_APP_VARIANT";
export const APP_ENVIRONMENT_KEY = "EXPO_PUBLIC_APP_ENV";

export interface RuntimeConfig {
  variant: AppVariant;
  environment: AppEnvironment;
  releaseChannel: AppVariant;
  policyVersion: typeof POLICY_VERSION;
  features: { offline: true; backend: true; telemetry: false };
  services: {
    api: { enabled: true };
    auth: { enabled: true };
    diagnostics: { enabled: false };
    analytics: { enabled: false };
  };
  manifests: { config: 1; catalog: 1; privacy: 0 };
}

export function expectedEnvironment(variant: AppVariant): AppEnvironment {
  switch (variant) {
    case "development":
      return "development";
    case "production":
      return "production";
    case "internal":
    case "beta":
      return "preview";
  }
}

export function isDevToolsVariant(variant: AppVariant): boolean {
  return variant === "development" || variant === "internal";
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isVariant(value: unknown): value is AppVariant {
  return typeof value === "string" && (APP_VARIANTS as readonly string[]).includes(value);
}

function isEnvironment(value: unknown): value is AppEnvironment {
  return typeof value === "string" && (APP_ENVIRONMENTS as readonly string[]).includes(value);
}

function record(variant: AppVariant, environment: AppEnvironment): RuntimeConfig {
  return {
    variant,
    environment,
    releaseChannel: variant,
    policyVersion: POLICY_VERSION,
    features: { offline: true, backend: true, telemetry: false },
    services: {
      api: { enabled: true },
      auth: { enabled: true },
      diagnostics: { enabled: false },
      analytics: { enabled: false },
    },
    manifests: { config: 1, catalog: 1, privacy: 0 },
  };
}

function checkServices(services: unknown): void {
  if (!isObject(services)) throw new Error("Runtime services are missing.");
  for (const [name, service] of Object.entries(services)) {
    if (!isObject(service)) throw new Error(`Runtime service ${name} must be an object.`);
    const enabled = name === "api" || name === "auth";
    if (service.enabled !== enabled) {
      throw new Error(`Runtime service ${name} must be ${enabled ? "enabled" : "disabled"}.`);
    }
  }
  for (const required of ["api", "auth"]) {
    if (!(required in services)) throw new Error(`Runtime service ${required} is missing.`);
  }
}

// Validates a runtime record; returns a fresh record with the fixed values of the phase.
export function parseRuntimeEnvironment(value: unknown): RuntimeConfig {
  if (!isObject(value)) throw new Error("Missing Corvanta runtime configuration.");
  const { variant, environment } = value;
  if (!isVariant(variant)) {
    throw new Error(`${APP_VARIANT_KEY} must be one of ${APP_VARIANTS.join(", ")}.`);
  }
  if (!isEnvironment(environment)) {
    throw new Error(`${APP_ENVIRONMENT_KEY} must be one of ${APP_ENVIRONMENTS.join(", ")}.`);
  }
  if (expectedEnvironment(variant) !== environment) throw new Error("Runtime variant and environment do not match.");
  if (value.releaseChannel !== variant || value.policyVersion !== POLICY_VERSION) {
    throw new Error("Runtime release identity is invalid.");
  }
  const features = value.features;
  if (!isObject(features)) throw new Error("Runtime feature availability is missing.");
  if (features.offline !== true || features.backend !== true || features.telemetry !== false) {
    throw new Error("Runtime feature availability violates the functional phase.");
  }
  checkServices(value.services);
  const manifests = value.manifests;
  if (!isObject(manifests) || manifests.config !== 1 || manifests.catalog !== 1 || manifests.privacy !== 0) {
    throw new Error("Runtime manifest versions are invalid.");
  }
  return record(variant, environment);
}

const SECRET_LOOKING = /(SECRET|PRIVATE|PASSWORD|SERVICE_ROLE|TOKEN)/i;
const CLIENT_PUBLIC_PREFIX = "EXPO_PUBLIC_";

// Build-time rule: the record from the two client-public build keys. Refuses any client-public key
// whose name looks secret.
export function runtimeFromBuildKeys(keys: Record<string, string | undefined>): RuntimeConfig {
  for (const name of Object.keys(keys)) {
    if (name.startsWith(CLIENT_PUBLIC_PREFIX) && SECRET_LOOKING.test(name)) {
      throw new Error(`Client-public key ${name} looks like a secret.`);
    }
  }
  const variant = keys[APP_VARIANT_KEY];
  const environment = keys[APP_ENVIRONMENT_KEY];
  const base = isVariant(variant) && isEnvironment(environment) ? record(variant, environment) : undefined;
  return parseRuntimeEnvironment(base ?? { variant, environment });
}

// The application's own runtime record; this build carries none.
const EMBEDDED_RUNTIME: unknown = undefined;

export function getRuntimeConfig(): RuntimeConfig {
  return parseRuntimeEnvironment(EMBEDDED_RUNTIME ?? record("production", "production"));
}
