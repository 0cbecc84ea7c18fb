import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import type { ProgramRide } from "../../program/calendar";
import { weeklyProgress } from "../../program/report";
import type { Partition } from "../../rider/partition";
import { goalStep, maxGoal } from "../../rider/schemas";
import type { StringTable } from "../../strings/table";
import { ActionButton } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { useTheme } from "../../theme/scope";

const TICKS = 40;

export type WeekCardProps = {
  rides: readonly ProgramRide[];
  initial: number;
  partition: Partition;
  strings: StringTable["home"];
  now: Date;
};

/** The week's ring of progress against the weekly goal, with its streak and a goal editor. */
export function WeekCard({ rides, initial, partition, strings, now }: WeekCardProps) {
  const copy = useCopy();
  const palette = useTheme();
  const [goal, setGoal] = useState(initial);
  const [draft, setDraft] = useState<number | null>(null);
  const [failed, setFailed] = useState(false);
  const progress = weeklyProgress(rides, goal, now);
  const lit = Math.round(0.4 * progress.percent);

  const save = async (minutes: number) => {
    const written = await partition.weeklyGoal.update(() => ({ minutes }));
    setFailed(!written.ok);
    if (written.ok) {
      setGoal(minutes);
      setDraft(null);
    }
  };

  return (
    <Card title={strings.week}>
      <View style={styles.ring} role="img" aria-label={`${progress.percent}%`}>
        {Array.from({ length: TICKS }, (_, i) => (
          <View
            key={i}
            testID={i < lit ? "tick-lit" : "tick"}
            style={[
              styles.tick,
              {
                backgroundColor: i < lit ? palette.brand : palette.border,
                transform: [{ rotate: `${(360 * i) / TICKS}deg` }],
              },
            ]}
          />
        ))}
        <ThemedText variant="title" testID="week-percent">{`${progress.percent}%`}</ThemedText>
      </View>
      <ThemedText testID="week-minutes">{`${Math.floor(progress.seconds / 60)} / ${goal} min`}</ThemedText>
      <ThemedText testID="week-line">
        {rides.length === 0
          ? copy(
              "Tu primera salida contará para tu meta semanal.",
              "Your first ride will count toward your weekly goal.",
            )
          : `${strings.rides(progress.count)} · ${strings.streak(progress.streak)}`}
      </ThemedText>
      {draft === null ? (
        <ActionButton
          tone="secondary"
          density="compact"
          label={strings.edit}
          onPress={() => setDraft(goal)}
        />
      ) : (
        <View style={styles.row}>
          <ActionButton
            tone="secondary"
            density="compact"
            label="−"
            accessibilityLabel={strings.less}
            disabled={draft <= goalStep}
            onPress={() => setDraft(draft - goalStep)}
          />
          <ThemedText testID="week-draft">{`${draft} min`}</ThemedText>
          <ActionButton
            tone="secondary"
            density="compact"
            label="+"
            accessibilityLabel={strings.more}
            disabled={draft >= maxGoal}
            onPress={() => setDraft(draft + goalStep)}
          />
          <ActionButton density="compact" label={strings.save} onPress={() => void save(draft)} />
          <ActionButton
            tone="secondary"
            density="compact"
            label={copy("Cancelar", "Cancel")}
            onPress={() => setDraft(null)}
          />
        </View>
      )}
      {failed ? <ThemedText themeColor="danger">{strings.failed}</ThemedText> : null}
    </Card>
  );
}

const styles = StyleSheet.create({
  ring: { width: 120, height: 120, alignItems: "center", justifyContent: "center" },
  tick: {
    position: "absolute",
    width: 3,
    height: 10,
    top: 0,
    left: 58.5,
    transformOrigin: "1.5px 60px",
  },
  row: { flexDirection: "row", alignItems: "center", gap: 8 },
});
