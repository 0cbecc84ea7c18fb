import { describe, expect, it, vi } from "vitest";

import app from "../../../desktop/config/app.json";
import {
  APP_VERSION,
  authEndpoint,
  createDevLogger,
  expectedEnvironment,
  getRuntimeConfig,
  isDevToolsVariant,
  nativeIdentity,
  parseRuntimeEnvironment,
  runtimeFromBuildKeys,
} from ".";

const valid = () => structuredClone(getRuntimeConfig()) as unknown as Record<string, unknown>;

describe("runtime configuration", () => {
  it("is the production record of the functional phase", () => {
    expect(getRuntimeConfig()).toEqual({
      variant: "production",
      environment: "production",
      releaseChannel: "production",
      policyVersion: "functional-v3",
      features: { offline: true, backend: true, telemetry: false },
      services: {
        api: { enabled: true },
        auth: { enabled: true },
        diagnostics: { enabled: false },
        analytics: { enabled: false },
      },
      manifests: { config: 1, catalog: 1, privacy: 0 },
    });
    expect(getRuntimeConfig()).not.toBe(getRuntimeConfig());
  });

  it.each([
    ["development", "development", true],
    ["internal", "preview", true],
    ["beta", "preview", false],
    ["production", "production", false],
  ] as const)("variant %s needs environment %s", (variant, environment, devTools) => {
    expect(expectedEnvironment(variant)).toBe(environment);
    expect(isDevToolsVariant(variant)).toBe(devTools);
    const record = { ...valid(), variant, environment, releaseChannel: variant };
    expect(parseRuntimeEnvironment(record)).toMatchObject({ variant, environment, releaseChannel: variant });
  });

  it.each<[string, (record: Record<string, unknown>) => unknown, RegExp]>([
    ["not an object", () => null, /^Missing Corvanta runtime configuration\.$/],
    ["an array", () => [], /^Missing Corvanta runtime configuration\.$/],
    ["unknown variant", (r) => ({ ...r, variant: "staging" }), /EXPO_PUBLIC_APP_VARIANT.*development, internal, beta, production/],
    ["unknown environment", (r) => ({ ...r, environment: "qa" }), /EXPO_PUBLIC_APP_ENV.*development, preview, production/],
    ["mismatched environment", (r) => ({ ...r, environment: "preview" }), /^Runtime variant and environment do not match\.$/],
    ["other release channel", (r) => ({ ...r, releaseChannel: "beta" }), /^Runtime release identity is invalid\.$/],
    ["other policy", (r) => ({ ...r, policyVersion: "functional-v2" }), /^Runtime release identity is invalid\.$/],
    ["no features", (r) => ({ ...r, features: undefined }), /^Runtime feature availability is missing\.$/],
    ["telemetry on", (r) => ({ ...r, features: { offline: true, backend: true, telemetry: true } }), /^Runtime feature availability violates the functional phase\.$/],
    ["a service that is not an object", (r) => ({ ...r, services: { ...(r.services as object), extra: true } }), /extra/],
    ["diagnostics enabled", (r) => ({ ...r, services: { ...(r.services as object), diagnostics: { enabled: true } } }), /diagnostics/],
    ["auth missing", (r) => ({ ...r, services: { api: { enabled: true } } }), /auth/],
    ["other manifests", (r) => ({ ...r, manifests: { config: 1, catalog: 2, privacy: 0 } }), /^Runtime manifest versions are invalid\.$/],
  ])("refuses %s", (_name, change, message) => {
    expect(() => parseRuntimeEnvironment(change(valid()))).toThrow(message);
  });

  it("builds the record from the two client-public keys and refuses secret-looking ones", () => {
    expect(runtimeFromBuildKeys({ EXPO_PUBLIC_APP_VARIANT: "beta", EXPO_PUBLIC_APP_ENV: "preview" }).variant).toBe("beta");
    expect(() =>
      runtimeFromBuildKeys({ EXPO_PUBLIC_APP_VARIANT: "beta", EXPO_PUBLIC_APP_ENV: "preview", EXPO_PUBLIC_API_SECRET: "x" }),
    ).toThrow(/EXPO_PUBLIC_API_SECRET/);
    expect(() => runtimeFromBuildKeys({ EXPO_PUBLIC_APP_VARIANT: "beta", EXPO_PUBLIC_APP_ENV: "production" })).toThrow(
      /do not match/,
    );
  });
});

describe("dev logger", () => {
  it("writes only in the development and internal variants", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    createDevLogger("[ride]").log("quiet");
    createDevLogger("[ride]", "beta").log("quiet");
    expect(log).not.toHaveBeenCalled();
    createDevLogger("[ride]", "internal").log("loud");
    expect(log).toHaveBeenCalledWith("[ride] loud");
    log.mockRestore();
  });
});

describe("identity and endpoint", () => {
  it("names the desktop app from its configuration", () => {
    expect(nativeIdentity({ ignored: true })).toEqual({ name: "Corvanta", nativeId: "com.corvanta.desktop", scheme: app.identity.scheme });
  });

  it("takes the app version from the desktop package, the same as the host's", () => {
    expect(APP_VERSION).toBe("1.15.1");
    expect(APP_VERSION).toBe(app.identity.version);
  });

  it("points production at an HTTPS origin and development at the local stack", () => {
    const production = authEndpoint("production");
    expect(production.url).toMatch(/^https:\/\/[a-z0-9.-]+$/);
    expect(production.publishableKey).toMatch(/^sb_publishable_[A-Za-z0-9_]{31}$/);
    expect(production.googleWebClientId).toMatch(/^\d{12}-[a-z0-9]{32}\.apps\.googleusercontent\.com$/);
    const development = authEndpoint("development");
    expect(development.url).toBe("http://127.0.0.1:55321");
    expect(development.publishableKey).toMatch(/^sb_publishable_[A-Za-z0-9_]{31}$/);
    expect(development.googleWebClientId).toBe(production.googleWebClientId);
  });
});
