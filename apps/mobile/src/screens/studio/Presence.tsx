import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native-web";
import { boundAuthSession, subscribeAuth } from "../../auth/facade";
import type { BoundSession } from "../../auth/types";
import { joinLobby } from "../../exchange/lobby";
import { ActionButton } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { ThemedText } from "../../ui/text";

/** Where the presence block finds the signed-in session and hears it change. */
export interface PresencePorts {
  session(): BoundSession | null;
  subscribe(listener: () => void): () => void;
}

const facadePorts: PresencePorts = { session: boundAuthSession, subscribe: subscribeAuth };

/**
 * The lobby of an invitation code while `on`: the presence count (null when not confirmed) and
 * whether it is still on; it turns off when the bound session stops being current.
 */
export function usePresence(
  code: string,
  on: boolean,
  ports: PresencePorts = facadePorts,
): { count: number | null; on: boolean } {
  const [count, setCount] = useState<number | null>(null);
  const [retired, setRetired] = useState<BoundSession | null>(null);
  useEffect(() => {
    setCount(null);
    if (!on) return;
    const session = ports.session();
    if (session === null || session === retired) return;
    const lobby = joinLobby(session, code, setCount);
    const stop = ports.subscribe(() => {
      if (session.isCurrent()) return;
      lobby.leave();
      setCount(null);
      setRetired(session);
    });
    if (!session.isCurrent()) {
      lobby.leave();
      setRetired(session);
    }
    return () => {
      stop();
      lobby.leave();
    };
  }, [code, on, ports, retired]);
  const active = on && retired === null;
  return { count: active ? count : null, on: active };
}

export type PresenceProps = { invitation: string; ports?: PresencePorts };

/** The optional lobby of an invitation ride: a toggle, its explanation and the presence count. */
export function Presence({ invitation, ports = facadePorts }: PresenceProps) {
  const copy = useCopy();
  const [wanted, setWanted] = useState(false);
  const presence = usePresence(invitation, wanted, ports);
  const on = wanted && presence.on;
  useEffect(() => {
    if (wanted && !presence.on) setWanted(false);
  }, [wanted, presence.on]);
  return (
    <View style={styles.block}>
      <ThemedText variant="small" themeColor="textSecondary">
        {copy(
          "Opcional. Comparte solo tu presencia en la sala hasta abrir la preparación. Sin conexión, usa la cuenta regresiva.",
          "Optional. Share only your presence in the lobby until you open preparation. Offline, use the countdown.",
        )}
      </ThemedText>
      <ActionButton
        tone="secondary"
        density="compact"
        label={
          on
            ? copy("Salir de la sala en línea", "Leave online lobby")
            : copy("Compartir presencia", "Share presence")
        }
        onPress={() => setWanted(!on)}
      />
      <ThemedText variant="smallBold" testID="presence-status">
        {presence.count === null
          ? copy("Sin presencia confirmada", "No confirmed presence")
          : `${copy("En la sala · ", "In the lobby · ")}${presence.count}`}
      </ThemedText>
    </View>
  );
}

const styles = StyleSheet.create({
  block: { gap: 8 },
});
