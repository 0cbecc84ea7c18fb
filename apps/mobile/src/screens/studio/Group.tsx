import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native-web";
import { join, invite, type Invitation } from "../../exchange/invitation";
import type { LocalOptions } from "../../program/options";
import { useInterfaceLocale } from "../../strings/index";
import { ActionButton, Choice } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { localDetail, preflightPath, type StudioPorts, type StudioSource } from "./ports";
import { Presence, type PresencePorts } from "./Presence";

const LEADS = [2, 5, 15, 30] as const;
const MAX_CODE = 200;

export type GroupProps = {
  source: StudioSource;
  local: LocalOptions;
  open: (path: string) => void;
  ports: Pick<StudioPorts, "Share" | "now" | "randomUUID">;
  presence?: PresencePorts;
};

/** The invitation ride: join a code or create a room, with a countdown and the optional lobby. */
export function Group({ source, local, open, ports, presence }: GroupProps) {
  const copy = useCopy();
  const locale = useInterfaceLocale();
  const [code, setCode] = useState("");
  const [joined, setJoined] = useState<Invitation | null>(null);
  const [failed, setFailed] = useState(false);
  const [lead, setLead] = useState<number>(5);
  const [now, setNow] = useState(() => ports.now());

  useEffect(() => {
    if (joined === null) return;
    setNow(ports.now());
    const timer = setInterval(() => setNow(ports.now()), 1000);
    return () => clearInterval(timer);
  }, [joined, ports]);

  const joinCode = async (text: string): Promise<Invitation | null> => {
    try {
      const invitation = join(text, ports.now());
      const detail = await localDetail(source, invitation.version);
      return detail !== null && detail.content.contentHash === invitation.hash ? invitation : null;
    } catch {
      return null;
    }
  };

  const onJoin = async () => {
    const invitation = await joinCode(code);
    setJoined(invitation);
    setFailed(invitation === null);
  };

  const onInvite = async (versionId: string) => {
    const detail = await localDetail(source, versionId);
    if (detail === null) {
      setFailed(true);
      return;
    }
    const room = ports.randomUUID().replaceAll("-", "");
    const text = invite(versionId, detail.content.contentHash, ports.now() + 60_000 * lead, room);
    const invitation = await joinCode(text);
    setCode(text);
    setJoined(invitation);
    setFailed(invitation === null);
    if (invitation !== null) await ports.Share.share({ message: text }).catch(() => undefined);
  };

  const seconds = joined === null ? 0 : Math.max(0, Math.ceil((joined.start - now) / 1000));
  const offers = local.suggestions.filter((s) => s.item.isGenerated !== true);
  return (
    <View style={styles.sheet}>
      <Card>
        <TextField
          label={copy("Código de invitación", "Invitation code")}
          value={code}
          maxLength={MAX_CODE}
          autoCapitalize="none"
          autoCorrect={false}
          onChangeText={(text: string) => {
            setCode(text);
            setJoined(null);
            setFailed(false);
          }}
        />
        <ActionButton
          label={copy("Unirme", "Join")}
          disabled={code.trim() === ""}
          onPress={() => void onJoin()}
        />
        {failed ? (
          <ThemedText themeColor="danger" testID="group-error">
            {copy(
              "Código vencido, inválido o sesión sin descargar.",
              "Expired code, invalid code or session not downloaded.",
            )}
          </ThemedText>
        ) : null}
        {joined !== null ? (
          <View style={styles.joined}>
            <ThemedText variant="smallBold" testID="group-countdown">
              {`${new Date(joined.start).toLocaleString(locale)} · ${seconds} s`}
            </ThemedText>
            {joined.start > now ? <Presence invitation={code} ports={presence} /> : null}
            <ActionButton
              label={copy("Preparar", "Prepare")}
              onPress={() => open(preflightPath(joined.version, joined.start))}
            />
          </View>
        ) : null}
      </Card>
      <Card title={copy("Crear sala · inicio en", "Create room · start in")}>
        <View style={styles.row}>
          {LEADS.map((minutes) => (
            <Choice
              key={minutes}
              kind="segment"
              label={`${minutes} min`}
              selected={lead === minutes}
              onPress={() => setLead(minutes)}
            />
          ))}
        </View>
        {offers.map(({ item }) => (
          <View key={item.versionId} style={styles.offer}>
            <ThemedText style={styles.name}>{item.preview.name}</ThemedText>
            <ActionButton
              tone="secondary"
              density="compact"
              label={`${copy("Invitar", "Invite")} · ${Math.ceil(item.preview.durationSeconds / 60)} min`}
              onPress={() => void onInvite(item.versionId)}
            />
          </View>
        ))}
      </Card>
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  joined: { gap: 8 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  offer: { flexDirection: "row", alignItems: "center", gap: 8 },
  name: { flex: 1 },
});
