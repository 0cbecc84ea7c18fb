import app from "../../../desktop/config/app.json";
import desktopPackage from "../../../desktop/web/package.json";

export interface NativeIdentity {
  name: string;
  nativeId: string;
  scheme: string;
}

// The desktop identity. Callers pass their own configuration, which the desktop build ignores.
export function nativeIdentity(...ignored: unknown[]): NativeIdentity {
  void ignored;
  return { name: app.identity.productName, nativeId: app.identity.identifier, scheme: app.identity.scheme };
}

// The app version and client release: the desktop package's version.
export const APP_VERSION: string = desktopPackage.version;
