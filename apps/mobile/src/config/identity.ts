import app from "../../../desktop/config/app.json";

export interface NativeIdentity {
  name: string;
  nativeId: string;
  scheme: string;
}

// The desktop identity; the argument is ignored.
export function nativeIdentity(_ignored?: unknown): NativeIdentity {
  return { name: app.identity.productName, nativeId: app.identity.identifier, scheme: app.identity.scheme };
}
