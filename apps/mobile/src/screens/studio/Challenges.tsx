import { StyleSheet, View } from "react-native-web";
import type { ProgramRide } from "../../program/calendar";
import { plus, type DayKey } from "../../program/dates";
import { report } from "../../program/report";
import { challenges, type TrainingProgram } from "../../program/schema";
import { ActionButton, Choice } from "../../ui/buttons";
import { Meter } from "../../ui/charts";
import { useCopy } from "../../ui/copy";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";

const WINDOW_DAYS = 30;

/** The level reached with `days` active days: 3 from 15, 2 from 8, 1 from 3. */
export function challengeLevel(days: number): number {
  return days >= 15 ? 3 : days >= 8 ? 2 : days >= 3 ? 1 : 0;
}

export type ChallengesProps = {
  program: TrainingProgram;
  save: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  rides: readonly ProgramRide[];
  today: DayKey;
};

/** The 30-day consistency challenge: join with a target of active days, follow it, leave it. */
export function Challenges({ program, save, rides, today }: ChallengesProps) {
  const copy = useCopy();
  if (program.challenge === 0) {
    return (
      <Card title={copy("Reto de 30 días", "30-day challenge")}>
        <View style={styles.row}>
          {challenges.map((days) => (
            <Choice
              key={days}
              label={copy(`${days} días`, `${days} days`)}
              onPress={() =>
                void save((current) => ({ ...current, challenge: days, joined: today }))
              }
            />
          ))}
        </View>
      </Card>
    );
  }
  const end = program.joined === "" ? today : plus(program.joined, WINDOW_DAYS - 1);
  const active = report(rides, program.outside, new Map(), end, WINDOW_DAYS).days;
  const state =
    active >= program.challenge
      ? copy("★ Reto logrado", "★ Challenge complete")
      : end < today
        ? copy("Reto finalizado", "Challenge finished")
        : copy("Cada día con actividad cuenta una vez.", "Each active day counts once.");
  return (
    <Card title={copy("Reto de 30 días", "30-day challenge")}>
      <Meter value={active} total={program.challenge} label={`${active} / ${program.challenge}`} />
      <ThemedText testID="challenge-days">{`${active} / ${program.challenge} · ${copy("nivel", "level")} ${challengeLevel(active)}`}</ThemedText>
      <ThemedText testID="challenge-state">{state}</ThemedText>
      <ActionButton
        tone="secondary"
        density="compact"
        label={copy("Dejar reto", "Leave challenge")}
        onPress={() => void save((current) => ({ ...current, challenge: 0, joined: "" }))}
      />
    </Card>
  );
}

const styles = StyleSheet.create({
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
});
