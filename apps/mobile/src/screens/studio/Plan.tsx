import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import type { ProgramRide } from "../../program/calendar";
import { daysBetween, validDay, type DayKey } from "../../program/dates";
import type { LocalOptions } from "../../program/options";
import { propose, type Proposal, type Reviews } from "../../program/plan";
import { goals, type Goal, type TrainingProgram } from "../../program/schema";
import { ActionButton, Choice } from "../../ui/buttons";
import { Meter } from "../../ui/charts";
import { useCopy } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { useLabels } from "./labels";
import type { StudioSource } from "./ports";

const MINUTE_CHOICES = [0, 20, 30, 45, 60, 90, 120] as const;
const METER_MAX = 120;

export type PlanProps = {
  program: TrainingProgram;
  save: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  source: StudioSource;
  local: LocalOptions;
  rides: readonly ProgramRide[];
  reviews: Reviews;
  today: DayKey;
};

/** Whether an event date may be planned for: empty (except for a race) or a day within the next 365. */
export function eventAccepted(goal: Goal, event: string, today: DayKey): boolean {
  if (event === "") return goal !== "race";
  return validDay(event) && event > today && daysBetween(today, event) <= 365;
}

/** The plan sheet: goal, event and weekly availability, a proposal to preview and accept. */
export function Plan({ program, save, source, local, rides, reviews, today }: PlanProps) {
  const copy = useCopy();
  const labels = useLabels();
  const [goal, setGoal] = useState<Goal>(program.goal);
  const [event, setEvent] = useState(program.event);
  const [availability, setAvailability] = useState<readonly number[]>(program.availability);
  const [editing, setEditing] = useState<number | null>(null);
  const [preview, setPreview] = useState<Proposal | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const edited = (apply: () => void) => {
    apply();
    setPreview(null);
    setMessage(null);
  };
  const accepted = eventAccepted(goal, event, today);
  const names = new Map(source.listPreviews().map((p) => [p.versionId, p.preview.name]));

  const runPreview = () =>
    setPreview(
      propose(
        { ...program, goal, event, availability: [...availability] },
        local.suggestions.map((s) => s.item),
        rides,
        reviews,
        today,
      ),
    );

  const accept = async (proposal: Proposal) => {
    const saved = await save((current) => ({
      ...current,
      goal,
      event,
      availability: [...availability],
      calendar: [...proposal.calendar],
    }));
    setMessage(
      saved ? copy("Plan guardado", "Plan saved") : copy("No se pudo guardar.", "Save failed."),
    );
    if (saved) setPreview(null);
  };

  return (
    <View style={styles.sheet}>
      <Card>
        <View style={styles.row}>
          {goals.map((g) => (
            <Choice
              key={g}
              kind="segment"
              label={labels.goals[g]}
              selected={goal === g}
              onPress={() => edited(() => setGoal(g))}
            />
          ))}
        </View>
        <TextField
          label={
            goal === "race"
              ? copy("Fecha de la carrera", "Race date")
              : copy("Fecha del evento (opcional)", "Event date (optional)")
          }
          placeholder="YYYY-MM-DD"
          value={event}
          maxLength={10}
          onChangeText={(text: string) => edited(() => setEvent(text))}
        />
        {!accepted ? (
          <ThemedText themeColor="danger" testID="plan-date">
            {copy(
              "Elige una fecha en los próximos 365 días.",
              "Choose a date within the next 365 days.",
            )}
          </ThemedText>
        ) : null}
      </Card>
      <Card>
        {availability.map((minutes, day) => (
          <View key={day} style={styles.day}>
            <ActionButton
              tone="secondary"
              density="compact"
              label={`${labels.weekdays[day]} · ${minutes === 0 ? copy("Descanso", "Rest") : `${minutes} min`}`}
              onPress={() => setEditing(editing === day ? null : day)}
            />
            <Meter value={minutes} total={METER_MAX} />
            {editing === day ? (
              <View style={styles.row}>
                {MINUTE_CHOICES.map((choice) => (
                  <Choice
                    key={choice}
                    kind="segment"
                    label={`${choice}`}
                    selected={minutes === choice}
                    onPress={() =>
                      edited(() => {
                        setAvailability(availability.map((m, i) => (i === day ? choice : m)));
                        setEditing(null);
                      })
                    }
                  />
                ))}
              </View>
            ) : null}
          </View>
        ))}
      </Card>
      <ActionButton
        label={copy("Revisar ajustes", "Preview adjustments")}
        disabled={!accepted}
        onPress={runPreview}
      />
      {preview !== null ? (
        <Card
          title={copy(
            "Propuesta · reemplaza sesiones futuras del plan",
            "Preview · replaces future plan sessions",
          )}
        >
          <ThemedText testID="plan-summary">
            {copy(
              `${preview.draft.length} sesiones · ${preview.missed} omitidas la semana previa`,
              `${preview.draft.length} sessions · ${preview.missed} missed over the last week`,
            )}
          </ThemedText>
          {preview.hard || preview.missed > 0 ? (
            <ThemedText>
              {copy("La primera semana será más ligera.", "The first week will be lighter.")}
            </ThemedText>
          ) : null}
          <ThemedText variant="small" themeColor="textSecondary">
            {copy(
              "Cada cuarta semana es de descarga; los días tras un esfuerzo alto son suaves.",
              "Every fourth week is lighter; days after a hard effort are easy.",
            )}
          </ThemedText>
          {preview.missing.length > 0 ? (
            <ThemedText>
              {`${copy("Sin sesión local compatible. Crea una en el editor.", "No compatible local workout. Use the editor.")} ${preview.missing.join(", ")}`}
            </ThemedText>
          ) : null}
          {preview.draft.map((entry) => (
            <ThemedText
              key={entry.day}
            >{`${entry.day} ${names.get(entry.version) ?? entry.version}`}</ThemedText>
          ))}
          <View style={styles.row}>
            <ActionButton
              label={copy("Aceptar plan", "Accept plan")}
              disabled={preview.draft.length === 0}
              onPress={() => void accept(preview)}
            />
            <ActionButton
              tone="secondary"
              label={copy("Rechazar", "Reject")}
              onPress={() => setPreview(null)}
            />
          </View>
        </Card>
      ) : null}
      {message !== null ? <ThemedText testID="plan-message">{message}</ThemedText> : null}
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  day: { gap: 4 },
});
