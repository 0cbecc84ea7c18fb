import { base64ToBytes } from "@corvanta/domain";
import { FIT_URI_PREFIX } from "./fileSystem";
import { CANCELLED, defaultInvoke, type Invoke } from "./invoke";

export interface PickedFile {
  readonly name: string;
  readonly size: number;
  bytes(): Uint8Array;
  text(): string;
}

export type PickResult =
  { readonly canceled: true } | { readonly canceled: false; readonly result: PickedFile };

const CALENDAR_PREFIX = "calendar:";

// Calendars, FIT files and picked files on the desktop: calendar files live in memory until the
// caller saves them through the native dialog.
export function createDesktopFiles(invoke: Invoke = defaultInvoke) {
  const calendars = new Map<string, string>();

  class File {
    readonly uri: string;

    constructor(_directory: unknown, name: string) {
      this.uri = `${CALENDAR_PREFIX}${name}`;
    }

    create(): void {
      calendars.set(this.uri, "");
    }

    write(text: string): void {
      calendars.set(this.uri, text);
    }

    get exists(): boolean {
      return calendars.has(this.uri);
    }

    delete(): void {
      calendars.delete(this.uri);
    }

    static async pickFileAsync(): Promise<PickResult> {
      const reply = (await invoke("import_training")) as { name: string; data: string } | null;
      if (reply === null) return { canceled: true };
      const bytes = base64ToBytes(reply.data);
      return {
        canceled: false,
        result: {
          name: reply.name,
          size: bytes.length,
          bytes: () => bytes,
          text: () => new TextDecoder().decode(bytes),
        },
      };
    }
  }

  async function shareAsync(uri: string): Promise<unknown> {
    const calendar = calendars.get(uri);
    if (calendar !== undefined) return invoke("save_calendar", { calendar });
    if (uri.startsWith(FIT_URI_PREFIX)) {
      try {
        return await invoke("save_fit", { path: uri.slice(FIT_URI_PREFIX.length) });
      } catch (reason) {
        if (reason === CANCELLED) return undefined;
        throw reason;
      }
    }
    throw new Error("Unknown document");
  }

  const isAvailableAsync = async (): Promise<boolean> => true;

  const nativeFileShare = {
    isAvailable: isAvailableAsync,
    share: (...[uri]: [uri: string, title?: string]) => shareAsync(uri),
  };

  return {
    File,
    Paths: { cache: "calendar" } as const,
    shareAsync,
    isAvailableAsync,
    nativeFileShare,
  };
}

export const { File, Paths, shareAsync, isAvailableAsync, nativeFileShare } = createDesktopFiles();
