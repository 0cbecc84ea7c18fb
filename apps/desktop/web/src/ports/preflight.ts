import { getRideFinalizer } from "@corvanta/mobile/finalizer";
import type { NativePreflightPorts } from "@corvanta/mobile/preflight";
import { createLinking } from "../shims/links";
import type { LocalFileSystem } from "./fileSystem";
import { defaultInvoke, type Invoke } from "./invoke";

interface Vibrating {
  vibrate?: (pattern: number | number[]) => boolean;
}

/** A visually hidden live region that screen readers speak; made on first use. */
export function createAnnouncer(doc: Document = document): (text: string) => void {
  let region: HTMLElement | null = null;
  return (text) => {
    if (region === null || !region.isConnected) {
      region = doc.createElement("div");
      region.setAttribute("aria-live", "assertive");
      region.setAttribute("role", "status");
      region.style.cssText = "position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap";
      doc.body.appendChild(region);
    }
    region.textContent = text;
  };
}

/** The preflight's desktop ports: free space through the file store, the finalizer, the privacy pane. */
export function createPreflightPorts({
  fileSystem,
  catalog = () => null,
  invoke = defaultInvoke,
  nav = typeof navigator === "undefined" ? {} : (navigator as Vibrating),
  doc = document,
}: {
  readonly fileSystem: Pick<LocalFileSystem, "availableBytes">;
  readonly catalog?: NativePreflightPorts["catalog"];
  readonly invoke?: Invoke;
  readonly nav?: Vibrating;
  readonly doc?: Document;
}): NativePreflightPorts {
  const linking = createLinking(invoke);
  return {
    catalog,
    availableBytes: () => fileSystem.availableBytes(),
    finalizer: getRideFinalizer,
    openOsSettings: async () => {
      await linking.openSettings();
    },
    vibrate: (pattern) => {
      nav.vibrate?.(typeof pattern === "number" ? pattern : [...pattern]);
    },
    announce: createAnnouncer(doc),
  };
}
