export { Channel, installTransport, invoke, webViewTransport } from "./ipc";
export type { IpcArgs, IpcTransport } from "./ipc";
export { CloseRequestedEvent, DesktopWindow, getCurrentWindow } from "./window";
export type { UnlistenFn } from "./window";
export { clientPlatform, desktop, ensureRandomUuid, isDesktopPlatform, publishPlatform } from "./platform";
export type { DesktopPlatform } from "./platform";
export { FALLBACK_EN, FALLBACK_ES, startDesktop } from "./entry";
export type { EntryDependencies } from "./entry";
export { base64ToBytes, bytesToBase64 } from "./base64";
