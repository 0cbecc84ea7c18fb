export { createClient } from "./client";
export { desktopFetch } from "./desktopFetch";
export { createPresenceSocketClass, PresenceSocket } from "./presenceSocket";
export type { PresenceSocketLike } from "./presenceSocket";
export { defaultTransportPorts } from "./ports";
export type { HostChannel, TransportPorts } from "./ports";
