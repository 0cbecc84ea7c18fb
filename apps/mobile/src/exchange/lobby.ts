import { sha256Text } from "@corvanta/domain";
import type { BoundSession } from "../auth/types";

/** The realtime topic of an invitation code's lobby. */
export function lobbyTopic(code: string): string {
  return `corvanta-lobby-${sha256Text(code.trim())}`;
}

/** What a lobby reports: the riders present, or null when presence is not confirmed. */
export type LobbyListener = (count: number | null) => void;

/** A joined lobby; `leave` removes the channel once. */
export interface Lobby {
  leave(): void;
}

/**
 * Joins the lobby of `code` on the session's realtime client and tracks this rider as ready once
 * subscribed; the listener hears the presence count on every sync and null whenever the
 * subscription or the track fails.
 */
export function joinLobby(session: BoundSession, code: string, listener: LobbyListener): Lobby {
  const client = session.client;
  const channel = client.channel(lobbyTopic(code), {
    config: { private: true, presence: { enabled: true } },
  });
  let live = true;
  const report = (count: number | null) => {
    if (live) listener(count);
  };
  channel.on("presence", { event: "sync" }, () => {
    report(Object.keys(channel.presenceState()).length);
  });
  channel.subscribe((status) => {
    if (status !== "SUBSCRIBED") {
      report(null);
      return;
    }
    channel.track({ ready: true }).then(
      (answer) => {
        if (answer !== "ok") report(null);
      },
      () => report(null),
    );
  });
  return {
    leave() {
      if (!live) return;
      live = false;
      void client.removeChannel(channel).catch(() => undefined);
    },
  };
}
