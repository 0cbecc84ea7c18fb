export type DesktopPlatform = "macos" | "windows";

declare global {
  // The host platform, published once by the desktop entry.
  var corvantaPlatform: DesktopPlatform | undefined;
}

export function isDesktopPlatform(value: unknown): value is DesktopPlatform {
  return value === "macos" || value === "windows";
}

interface CryptoLike {
  getRandomValues<T extends ArrayBufferView>(array: T): T;
  randomUUID?: () => string;
}

// Gives the crypto object a version 4 randomUUID when it has none of its own.
export function ensureRandomUuid(crypto: CryptoLike): void {
  if (typeof crypto.randomUUID === "function") return;
  Object.defineProperty(crypto, "randomUUID", {
    configurable: true,
    writable: true,
    value: () => {
      const bytes = crypto.getRandomValues(new Uint8Array(16));
      bytes[6] = (bytes[6]! & 0x0f) | 0x40;
      bytes[8] = (bytes[8]! & 0x3f) | 0x80;
      const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
      return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
    },
  });
}

// Publishes the platform as a read-only, hidden, permanent global.
export function publishPlatform(target: object, platform: DesktopPlatform): void {
  Object.defineProperty(target, "corvantaPlatform", {
    value: platform,
    writable: false,
    enumerable: false,
    configurable: false,
  });
}

export function clientPlatform(): DesktopPlatform | undefined {
  return globalThis.corvantaPlatform;
}

export const desktop = true;
