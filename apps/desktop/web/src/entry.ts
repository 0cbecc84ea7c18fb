import { ensureRandomUuid, isDesktopPlatform, publishPlatform } from "./platform";

export const FALLBACK_ES = "Abre Corvanta desde la aplicación de escritorio.";
export const FALLBACK_EN = "Open Corvanta from the desktop app.";

export interface EntryDependencies {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  crypto: Parameters<typeof ensureRandomUuid>[0];
  global: object;
  root(): HTMLElement | null;
  language: string;
  // Loads the shims and renders the application.
  loadApplication(): Promise<void>;
}

// The desktop entry: runs before any other module of the application. When the page is not inside
// the desktop host, or any step fails, only the fallback text remains.
export async function startDesktop(deps: EntryDependencies): Promise<boolean> {
  try {
    const platform = await deps.invoke("desktop_platform");
    if (!isDesktopPlatform(platform)) throw new Error("Unsupported host");
    ensureRandomUuid(deps.crypto);
    publishPlatform(deps.global, platform);
    await deps.loadApplication();
    return true;
  } catch {
    const root = deps.root();
    if (root) root.textContent = deps.language.startsWith("es") ? FALLBACK_ES : FALLBACK_EN;
    return false;
  }
}
