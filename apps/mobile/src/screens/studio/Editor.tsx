import { useState } from "react";
import { Pressable, StyleSheet, View } from "react-native-web";
import { block, templates, validBlocks, type IntervalBlock } from "../../exchange/blocks";
import { elevation, routeProfile, type ElevationPoint } from "../../exchange/gpx";
import { pickText, type FilePicker } from "../../exchange/pickText";
import type { TrainingProgram } from "../../program/schema";
import { ActionButton, Chip } from "../../ui/buttons";
import { clock, ProfileBars } from "../../ui/charts";
import { useCopy } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";

const NAME_MAX = 120;
const COPY_NAME_MAX = 113;
const FIELD_MAX = 5;
const RAMP_STEPS = 8;
const PROFILE_POINTS = 90;

/** A workout as the editor hands it over to be built. */
export interface WorkoutDraft {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly segments: readonly IntervalBlock[];
  readonly timedInstructions: readonly never[];
}

/** The rider's own workouts as the editor uses them. */
export interface EditorWorkouts {
  /** Generated workouts whose blocks can be copied. */
  readonly existing: readonly {
    readonly name: string;
    readonly segments: readonly IntervalBlock[];
  }[];
  /** The built workout's content hash, or null when the draft does not build. */
  build(draft: WorkoutDraft): { readonly hash: string; readonly workout: unknown } | null;
  /** Stores a built workout; true once written. */
  save(workout: unknown): Promise<boolean>;
  newId(): string;
}

export type EditorProps = {
  saveProgram: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  route: boolean;
  workouts: EditorWorkouts;
  files: { readonly File: FilePicker };
};

type Route = { points: ElevationPoint[]; grades: number[] | null };

const digits = (text: string) => text.replace(/[^0-9]/g, "").slice(0, FIELD_MAX);

/** Percent steps a block draws: a ramp as eight steps. */
const stepsOf = (b: IntervalBlock) =>
  b.startFtpPercent === b.endFtpPercent
    ? [b.startFtpPercent]
    : Array.from(
        { length: RAMP_STEPS },
        (_, i) =>
          b.startFtpPercent + ((b.endFtpPercent - b.startFtpPercent) * (i + 0.5)) / RAMP_STEPS,
      );

/** The interval editor, or the route editor that turns a GPX track into blocks with road grades. */
export function Editor({ saveProgram, route, workouts, files }: EditorProps) {
  const copy = useCopy();
  const [name, setName] = useState(() => copy("Mi entrenamiento", "My workout"));
  const [blocks, setBlocks] = useState<IntervalBlock[]>(() =>
    route ? [] : [templates.warmUp, templates.effort, templates.recover, templates.coolDown],
  );
  const [selected, setSelected] = useState(0);
  const [track, setTrack] = useState<Route | null>(null);
  const [description, setDescription] = useState<string | null>(null);
  const [range, setRange] = useState({ from: "0", to: "100", minutes: "45" });
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const checkFormat = copy("Revisa los datos y el formato.", "Check the values and file format.");

  const change = (next: IntervalBlock[], select: number) => {
    setBlocks(next);
    setSelected(Math.max(0, Math.min(select, next.length - 1)));
    setTrack((current) => (current === null ? null : { ...current, grades: null }));
    setMessage(null);
  };
  const current = blocks[selected];
  const total = blocks.reduce((sum, b) => sum + b.durationSeconds, 0);

  const edit = (field: keyof IntervalBlock, text: string) => {
    if (current === undefined) return;
    const value = Number(digits(text) || "0");
    change(
      blocks.map((b, i) => (i === selected ? { ...b, [field]: value } : b)),
      selected,
    );
  };
  const insert = (added: IntervalBlock[]) =>
    change(
      [...blocks.slice(0, selected + 1), ...added, ...blocks.slice(selected + 1)],
      selected + added.length,
    );

  const chooseGpx = async () => {
    setMessage(null);
    try {
      const text = await pickText(files.File);
      if (text === null) return;
      setTrack({ points: elevation(text), grades: null });
    } catch {
      setMessage(checkFormat);
    }
  };

  const adapt = () => {
    if (track === null) return;
    try {
      const from = Number(range.from);
      const to = Number(range.to);
      const made = routeProfile(track.points, Number(range.minutes), from, to);
      const km = (track.points.at(-1)?.m ?? 0) / 1000;
      setBlocks(made.map((r) => r.block));
      setSelected(0);
      setTrack({ ...track, grades: made.map((r) => r.grade) });
      setDescription(`GPX · ${((km * from) / 100).toFixed(1)}–${((km * to) / 100).toFixed(1)} km`);
      setMessage(null);
    } catch {
      setMessage(checkFormat);
    }
  };

  const saveVersion = async () => {
    setSaving(true);
    setMessage(null);
    try {
      const built = workouts.build({
        id: workouts.newId(),
        name: name.trim(),
        description: description ?? copy("Creado en Corvanta", "Designed in Corvanta"),
        segments: blocks,
        timedInstructions: [],
      });
      if (built === null) {
        setMessage(checkFormat);
        return;
      }
      if (!(await workouts.save(built.workout))) {
        setMessage(copy("No se pudo guardar.", "Save failed."));
        return;
      }
      const grades = track?.grades ?? null;
      const id = (built.workout as { id: string }).id;
      const graded =
        grades === null ||
        (await saveProgram((p) => ({
          ...p,
          courses: [...p.courses, { version: id, hash: built.hash, grades }],
        })));
      setMessage(
        graded
          ? copy("Guardado en Mis entrenamientos.", "Saved in My workouts.")
          : copy("Intervalos guardados sin pendiente.", "Intervals saved without grade."),
      );
    } catch {
      setMessage(checkFormat);
    } finally {
      setSaving(false);
    }
  };

  const points = track?.points ?? [];
  const every = Math.max(1, Math.ceil(points.length / PROFILE_POINTS));
  const altitudes = points.map((p) => p.alt);
  return (
    <View style={styles.sheet}>
      <TextField
        label={copy("Nombre", "Name")}
        value={name}
        maxLength={NAME_MAX}
        onChangeText={setName}
      />
      {route ? (
        <Card>
          <ActionButton
            tone="secondary"
            label={copy("Elegir GPX con elevación", "Choose GPX with elevation")}
            onPress={() => void chooseGpx()}
          />
          {track !== null ? (
            <View style={styles.block}>
              <ProfileBars percents={points.filter((_, i) => i % every === 0).map((p) => p.alt)} />
              <ThemedText testID="editor-track">
                {`${((points.at(-1)?.m ?? 0) / 1000).toFixed(1)} km · ${Math.min(...altitudes)}–${Math.max(...altitudes)} m`}
              </ThemedText>
              <View style={styles.row}>
                <TextField
                  label={copy("Desde (%)", "From (%)")}
                  value={range.from}
                  onChangeText={(t: string) => setRange({ ...range, from: t })}
                />
                <TextField
                  label={copy("Hasta (%)", "To (%)")}
                  value={range.to}
                  onChangeText={(t: string) => setRange({ ...range, to: t })}
                />
                <TextField
                  label="min"
                  value={range.minutes}
                  onChangeText={(t: string) => setRange({ ...range, minutes: t })}
                />
              </View>
              <ActionButton label={copy("Adaptar tramo", "Adapt section")} onPress={adapt} />
              {track.grades !== null ? (
                <ThemedText variant="small" themeColor="textSecondary">
                  {copy(
                    "Las pendientes se simulan con ERG apagado y la pendiente GPX elegida en la cabina, entre -4 % y 6 %.",
                    "Gradients are simulated with ERG off and the GPX grade chosen in the cockpit, limited to -4 % to 6 %.",
                  )}
                </ThemedText>
              ) : null}
            </View>
          ) : null}
        </Card>
      ) : null}
      <ThemedText testID="editor-summary">{`${clock(total)} · ${blocks.length} ${copy("bloques", "blocks")}`}</ThemedText>
      <ProfileBars percents={blocks.flatMap(stepsOf)} />
      <View style={styles.row}>
        {blocks.map((b, i) => (
          <Chip
            key={i}
            label={`#${i + 1}  ${clock(b.durationSeconds)}`}
            selected={i === selected}
            onPress={() => setSelected(i)}
          />
        ))}
      </View>
      {current !== undefined ? (
        <Card>
          <View style={styles.row}>
            <TextField
              label={copy("Duración (s)", "Duration (s)")}
              inputMode="numeric"
              value={String(current.durationSeconds)}
              onChangeText={(t: string) => edit("durationSeconds", t)}
            />
            <TextField
              label={copy("Inicio % FTP", "Start % FTP")}
              inputMode="numeric"
              value={String(current.startFtpPercent)}
              onChangeText={(t: string) => edit("startFtpPercent", t)}
            />
            <TextField
              label={copy("Fin % FTP", "End % FTP")}
              inputMode="numeric"
              value={String(current.endFtpPercent)}
              onChangeText={(t: string) => edit("endFtpPercent", t)}
            />
          </View>
          <View style={styles.row}>
            <ActionButton
              tone="secondary"
              density="compact"
              label={copy("Repetir", "Repeat")}
              onPress={() => insert([current])}
            />
            {selected > 0 ? (
              <ActionButton
                tone="secondary"
                density="compact"
                label={copy("Repetir par", "Repeat pair")}
                onPress={() => insert([blocks[selected - 1]!, current])}
              />
            ) : null}
            {selected > 0 ? (
              <ActionButton
                tone="secondary"
                density="compact"
                label={copy("Mover antes", "Move earlier")}
                onPress={() =>
                  change(
                    blocks.map((b, i) =>
                      i === selected - 1 ? current : i === selected ? blocks[selected - 1]! : b,
                    ),
                    selected - 1,
                  )
                }
              />
            ) : null}
            <ActionButton
              tone="danger"
              density="compact"
              label={copy("Eliminar", "Remove")}
              onPress={() =>
                change(
                  blocks.filter((_, i) => i !== selected),
                  selected - 1,
                )
              }
            />
          </View>
        </Card>
      ) : null}
      <Card title={copy("Añadir bloque", "Add block")}>
        <View style={styles.row}>
          {(
            [
              [copy("Calentar", "Warm up"), templates.warmUp],
              [copy("Esfuerzo", "Effort"), templates.effort],
              [copy("Recuperar", "Recover"), templates.recover],
              [copy("Enfriar", "Cool down"), templates.coolDown],
            ] as const
          ).map(([label, template]) => (
            <ActionButton
              key={label}
              tone="secondary"
              density="compact"
              label={`+ ${label}`}
              onPress={() => insert([template])}
            />
          ))}
        </View>
      </Card>
      {workouts.existing.length > 0 ? (
        <Card title={copy("Duplicar como sesión nueva", "Duplicate as new workout")}>
          {workouts.existing.map((w, i) => (
            <Pressable
              key={i}
              role="button"
              onPress={() => {
                change(
                  w.segments.map((s) =>
                    block(s.durationSeconds, s.startFtpPercent, s.endFtpPercent),
                  ),
                  0,
                );
                setName(`${w.name.slice(0, COPY_NAME_MAX)} (2)`);
              }}
            >
              <ThemedText>{w.name}</ThemedText>
            </Pressable>
          ))}
        </Card>
      ) : null}
      <ActionButton
        label={copy("Guardar nueva versión", "Save new version")}
        disabled={saving || name.trim() === "" || !validBlocks(blocks)}
        onPress={() => void saveVersion()}
      />
      {message !== null ? <ThemedText testID="editor-message">{message}</ThemedText> : null}
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  block: { gap: 8 },
  row: { flexDirection: "row", flexWrap: "wrap", alignItems: "center", gap: 8 },
});
