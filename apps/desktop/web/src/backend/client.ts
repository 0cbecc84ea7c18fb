import { createClient as createLibraryClient, type SupabaseClientOptions } from "@supabase/supabase-js";
import type { BackendClient } from "@corvanta/mobile/backend";
import { desktopFetch } from "./desktopFetch";
import { defaultTransportPorts, type TransportPorts } from "./ports";
import { createPresenceSocketClass, PresenceSocket } from "./presenceSocket";

/** A backend client whose requests and realtime frames go only through the host, on the "api" schema. */
export function createClient(
  url: string,
  publishableKey: string,
  options: SupabaseClientOptions<"api"> = {},
  ports: TransportPorts = defaultTransportPorts,
): BackendClient {
  const transport = ports === defaultTransportPorts ? PresenceSocket : createPresenceSocketClass(ports);
  return createLibraryClient(url, publishableKey, {
    ...options,
    db: { ...options.db, schema: "api" },
    global: { ...options.global, fetch: desktopFetch(url, ports) },
    realtime: { ...options.realtime, transport: transport as never, vsn: "1.0.0" },
  });
}
