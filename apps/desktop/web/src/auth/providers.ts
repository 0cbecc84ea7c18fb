import { isPlainRecord } from "@corvanta/domain";
import type { ProviderResult, SignInProvider } from "@corvanta/mobile/auth";
import { defaultTransportPorts, type TransportPorts } from "../backend/ports";

/** Where the Escape key of the window is heard. */
export interface KeyTarget {
  addEventListener(type: "keydown", listener: (event: { key: string }) => void): void;
  removeEventListener(type: "keydown", listener: (event: { key: string }) => void): void;
}

function replyOf(reply: unknown): ProviderResult {
  if (!isPlainRecord(reply)) return { kind: "failed" };
  if (reply.kind === "cancelled" || reply.kind === "unavailable") return { kind: reply.kind };
  if (reply.kind === "session" && typeof reply.access_token === "string" && typeof reply.refresh_token === "string") {
    return { kind: "session", access_token: reply.access_token, refresh_token: reply.refresh_token };
  }
  return { kind: "failed" };
}

/** Google and Apple sign-in through the host's `provider_sign_in`; Escape or an abort cancels the call. */
export function createProviders(
  ports: Pick<TransportPorts, "invoke" | "randomUUID"> = defaultTransportPorts,
  keys: KeyTarget | null = typeof window === "undefined" ? null : window,
): { google: SignInProvider; apple: SignInProvider } {
  const provider = (name: "google" | "apple"): SignInProvider => ({
    async request(signal) {
      if (signal.aborted) return { kind: "cancelled" };
      const id = ports.randomUUID();
      const cancel = () => {
        ports.invoke("cancel_call", { id }).catch(() => undefined);
      };
      const onKey = (event: { key: string }) => {
        if (event.key === "Escape") cancel();
      };
      keys?.addEventListener("keydown", onKey);
      signal.addEventListener("abort", cancel);
      try {
        const reply = await ports.invoke("provider_sign_in", { id, provider: name });
        return signal.aborted ? { kind: "cancelled" } : replyOf(reply);
      } catch {
        return signal.aborted ? { kind: "cancelled" } : { kind: "failed" };
      } finally {
        keys?.removeEventListener("keydown", onKey);
        signal.removeEventListener("abort", cancel);
      }
    },
  });
  return { google: provider("google"), apple: provider("apple") };
}
