import { CANCELLED, defaultInvoke, type Invoke } from "../ports/invoke";

export function createLinking(invoke: Invoke = defaultInvoke) {
  return {
    openURL: (url: string) => invoke("open_link", { url }),
    openSettings: () => invoke("privacy_settings", { device: "bluetooth" }),
  };
}

export type ShareAction =
  { readonly action: "sharedAction" } | { readonly action: "dismissedAction" };

export function createShare(invoke: Invoke = defaultInvoke) {
  return {
    async share(content: { readonly message?: string }): Promise<ShareAction> {
      if (!content.message) throw new Error("Empty message");
      try {
        await invoke("share_invitation", { message: content.message });
        return { action: "sharedAction" };
      } catch (reason) {
        if (reason === CANCELLED) return { action: "dismissedAction" };
        throw reason;
      }
    },
  };
}
