import { useState, useSyncExternalStore } from "react";
import { StyleSheet, View } from "react-native-web";
import { useVoiceCoachDocument } from "../../coach/document";
import { ConsumptionCenter, WelcomeControl } from "../../coach/hub";
import type { ProgramRide } from "../../program/calendar";
import type { DayKey } from "../../program/dates";
import type { Reviews } from "../../program/plan";
import { report } from "../../program/report";
import {
  PREFERENCE_MAX,
  styles as coachStyles,
  voices,
  type CoachStyle,
  type TrainingProgram,
} from "../../program/schema";
import { ActionButton, Chip, Choice } from "../../ui/buttons";
import { useCopy, type CopyPick } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { useUsage, type StudioCoachPorts } from "./coachPorts";
import { useLabels } from "./labels";

const MEMORY_DAYS = 30;
const HARD_RPE = 8;
const RECORD_SECONDS = 300;

/** What the coach remembers of the rides since `since` in the last 30 days. */
export interface CoachMemory {
  readonly count: number;
  readonly shortened: number;
  readonly ftp: { readonly oldest: number; readonly newest: number } | null;
  readonly fiveMinutes: number | null;
  readonly hard: number;
  readonly advice: "hard" | "shorter" | "repeat" | "none";
}

/** The memory card's figures: rides started at or after `since` within the 30 days ending today. */
export function coachMemory(
  rides: readonly ProgramRide[],
  reviews: Reviews,
  since: string,
  today: DayKey,
): CoachMemory {
  const from = since === "" ? -Infinity : Date.parse(since);
  const counted = rides.filter((ride) => Date.parse(ride.startedAt) >= from);
  const period = report(counted, [], reviews, today, MEMORY_DAYS);
  const list = [...period.list].sort((a, b) => Date.parse(a.startedAt) - Date.parse(b.startedAt));
  const shortened = list.filter((ride) => ride.activeSeconds < ride.plannedSeconds).length;
  const hard = list.filter((ride) => (reviews.get(ride.rideId)?.rpe ?? 0) >= HARD_RPE).length;
  return {
    count: list.length,
    shortened,
    ftp: list.length === 0 ? null : { oldest: list[0]!.ftpWatts, newest: list.at(-1)!.ftpWatts },
    fiveMinutes: period.records.find((r) => r.seconds === RECORD_SECONDS)?.watts ?? null,
    hard,
    advice: hard >= 2 ? "hard" : shortened > 1 ? "shorter" : list.length > 0 ? "repeat" : "none",
  };
}

const STYLE_LABELS = {
  technical: ["Técnico", "Technical"],
  encouraging: ["Motivador", "Motivating"],
  professional: ["Profesional", "Professional"],
  friendly: ["Conversacional", "Conversational"],
  minimal: ["Minimalista", "Minimal"],
} as const satisfies { [S in CoachStyle]: readonly [string, string] };

const ADVICE = {
  hard: [
    "Varios esfuerzos altos. Revisa la próxima semana del plan.",
    "Repeated high effort. Review your upcoming training week.",
  ],
  shorter: [
    "Prueba un bloque de tiempo más corto en Para hoy.",
    "Try a shorter duration in Today.",
  ],
  repeat: [
    "Puedes repetir una referencia y comparar los intervalos.",
    "Repeat a reference workout to compare intervals.",
  ],
  none: ["Aún faltan referencias.", "No reference rides yet."],
} as const satisfies { [A in CoachMemory["advice"]]: readonly [string, string] };

const pair = (copy: CopyPick, [spanish, english]: readonly [string, string]) =>
  copy(spanish, english);

type Save = (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;

export type CoachProps = {
  program: TrainingProgram;
  save: Save;
  rides: readonly ProgramRide[];
  reviews: Reviews;
  today: DayKey;
  /** The instant a cleared memory counts from. */
  now: () => Date;
  partitionId: string;
  ports: StudioCoachPorts;
};

/** The coach preferences sheet: the AI welcome, the coach memory and the ride cues. */
export function Coach({
  program,
  save,
  rides,
  reviews,
  today,
  now,
  partitionId,
  ports,
}: CoachProps) {
  const copy = useCopy();
  const labels = useLabels();
  const document = useVoiceCoachDocument(ports.voiceCoach);
  const { usage } = useUsage(ports);
  const [preference, setPreference] = useState<string | null>(null);
  const flag = (key: "memory" | "cues" | "comments" | "ghost", label: string) => (
    <Chip
      label={label}
      selected={program[key] === 1}
      onPress={() => void save((current) => ({ ...current, [key]: current[key] === 1 ? 0 : 1 }))}
    />
  );
  const memory = program.memory === 1 ? coachMemory(rides, reviews, program.since, today) : null;

  return (
    <View style={styles.sheet}>
      <WelcomeControl
        welcomeOn={document.welcome}
        usage={usage}
        sessionValid={ports.sessionValid}
        setWelcome={(on) => ports.voiceCoach.setWelcome(on, partitionId)}
        confirm={ports.confirm}
      />
      <Card title={copy("Memoria del coach", "Coach memory")}>
        {flag("memory", copy("Usar memoria", "Use memory"))}
        {memory !== null ? (
          <View style={styles.column} testID="coach-memory">
            <ThemedText>
              {`${labels.goals[program.goal]}${program.event === "" ? "" : ` · ${program.event}`} · 30 d`}
            </ThemedText>
            <ThemedText>
              {copy(
                `${memory.count} rodadas · ${memory.shortened} acortadas · ${memory.hard} con RPE ≥ 8`,
                `${memory.count} rides · ${memory.shortened} shortened · ${memory.hard} at RPE ≥ 8`,
              )}
            </ThemedText>
            {memory.ftp !== null ? (
              <ThemedText>{`FTP · ${memory.ftp.oldest} → ${memory.ftp.newest} W`}</ThemedText>
            ) : null}
            {memory.fiveMinutes !== null ? (
              <ThemedText>{`5 min · ${memory.fiveMinutes} W`}</ThemedText>
            ) : null}
            <ThemedText testID="coach-advice">{pair(copy, ADVICE[memory.advice])}</ThemedText>
          </View>
        ) : null}
        <TextField
          label={copy("Preferencias y avisos útiles", "Preferences and useful cues")}
          value={preference ?? program.preference}
          maxLength={PREFERENCE_MAX}
          multiline
          onChangeText={setPreference}
        />
        <ActionButton
          tone="secondary"
          density="compact"
          label={copy("Guardar preferencias", "Save preferences")}
          disabled={preference === null}
          onPress={() =>
            void save((current) => ({
              ...current,
              preference: (preference ?? current.preference).slice(0, PREFERENCE_MAX),
            })).then((saved) => {
              if (saved) setPreference(null);
            })
          }
        />
        <ActionButton
          tone="secondary"
          density="compact"
          label={copy(
            "Borrar memoria y excluir historial anterior",
            "Clear memory and exclude prior history",
          )}
          onPress={() =>
            void save((current) => ({
              ...current,
              memory: 0,
              preference: "",
              since: now().toISOString(),
            })).then((saved) => {
              if (saved) setPreference(null);
            })
          }
        />
      </Card>
      <Card title={copy("Avisos en la rodada", "Ride cues")}>
        <View style={styles.row}>
          {coachStyles.map((style) => (
            <Choice
              key={style}
              kind="segment"
              label={pair(copy, STYLE_LABELS[style])}
              selected={program.style === style}
              onPress={() => void save((current) => ({ ...current, style }))}
            />
          ))}
        </View>
        <View style={styles.row}>
          {voices.map((voice) => (
            <Choice
              key={voice}
              kind="segment"
              label={voice === "marin" ? "Marin" : "Alloy"}
              selected={program.voice === voice}
              onPress={() => void save((current) => ({ ...current, voice }))}
            />
          ))}
        </View>
        <View style={styles.row}>
          {flag("cues", copy("Cambio de intervalo", "Interval changes"))}
          {flag("comments", copy("Inicio e instrucciones", "Start and instructions"))}
          {flag("ghost", "Ghost Rider")}
        </View>
      </Card>
    </View>
  );
}

export type UsageProps = { ports: StudioCoachPorts; coach: () => void };

/** The usage sheet: the signed-in account's usage centre. */
export function Usage({ ports, coach }: UsageProps) {
  const accountId = useSyncExternalStore(ports.subscribe, ports.account);
  return (
    <ConsumptionCenter
      load={accountId === null ? null : ports.loadUsage}
      accountId={accountId}
      coach={coach}
    />
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  column: { gap: 4 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
});
