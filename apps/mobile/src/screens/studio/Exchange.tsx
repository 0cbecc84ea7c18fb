import { cyclingSessions } from "@corvanta/fit";
import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import { activities, type ActivityEntry } from "../../exchange/activities";
import { calendarEntries, calendarFile } from "../../exchange/calendarFile";
import { pickFile, pickText } from "../../exchange/pickText";
import { addOutdoor, type ProgramRide } from "../../program/calendar";
import { dateKey, type DayKey } from "../../program/dates";
import type { CalendarEntry, TrainingProgram } from "../../program/schema";
import { ActionButton, Choice } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import type { StudioPorts, StudioSource } from "./ports";

/** The activity sources a rider can label imports with. */
export const ACTIVITY_SOURCES = [
  "Garmin Connect",
  "Strava",
  "Training log",
  "TrainingPeaks",
] as const;

/** The music service's start page, as the host's link allow-list holds it. */
export const MUSIC_LINK = "https://open.spotify.com/";

const MAX_ACTIVITIES = 1000;
const CALENDAR_NAME = "Corvanta.ics";

type Pending = { bookings: CalendarEntry[]; activities: ActivityEntry[] };
type Notice =
  | { kind: "failed" }
  | { kind: "skipped"; activities: boolean; count: number }
  | { kind: "saved" }
  | { kind: "calendar" };

export type ExchangeProps = {
  program: TrainingProgram;
  save: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  rides: readonly ProgramRide[];
  source: StudioSource;
  today: DayKey;
  ports: Pick<StudioPorts, "files" | "Linking" | "now">;
};

const freeBookings = (calendar: readonly CalendarEntry[], bookings: readonly CalendarEntry[]) => {
  const taken = new Set(calendar.map((entry) => entry.day));
  return bookings.filter((entry) => !taken.has(entry.day) && (taken.add(entry.day), true));
};

/** The integrations sheet: activity and calendar import, calendar export and the music link. */
export function Exchange({ program, save, rides, source, today, ports }: ExchangeProps) {
  const copy = useCopy();
  const [label, setLabel] = useState<string>(ACTIVITY_SOURCES[0]);
  const [pending, setPending] = useState<Pending | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);

  const attempt = async (work: () => Promise<void>) => {
    setNotice(null);
    try {
      await work();
    } catch {
      setNotice({ kind: "failed" });
    }
  };

  const importActivities = () =>
    attempt(async () => {
      const file = await pickFile(ports.files.File);
      if (file === null) return;
      const read = /\.fit$/i.test(file.name)
        ? cyclingSessions(file.bytes()).map((s) => ({
            day: dateKey(new Date(s.startMs)),
            minutes: Math.round(s.seconds / 60),
            source: label,
          }))
        : activities(file.text(), label);
      if (read.length > MAX_ACTIVITIES || read.some((a) => a.day > today)) throw new Error("File");
      const known = new Set(program.outside);
      const added = addOutdoor(program.outside, read, rides).filter((a) => !known.has(a));
      setPending({ bookings: [], activities: added });
      setNotice({ kind: "skipped", activities: true, count: read.length - added.length });
    });

  const importCalendar = () =>
    attempt(async () => {
      const text = await pickText(ports.files.File);
      if (text === null) return;
      const entries = calendarEntries(text);
      const versions = new Set(source.listPreviews().map((p) => p.versionId));
      const kept = freeBookings(
        program.calendar,
        entries.filter((e) => e.day >= today && (e.source === "rest" || versions.has(e.version))),
      );
      setPending({ bookings: kept, activities: [] });
      setNotice({ kind: "skipped", activities: false, count: entries.length - kept.length });
    });

  const confirm = (imports: Pending) =>
    attempt(async () => {
      const saved = await save((current) => ({
        ...current,
        calendar: [...current.calendar, ...freeBookings(current.calendar, imports.bookings)].sort(
          (a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0),
        ),
        outside: addOutdoor(current.outside, imports.activities, rides),
      }));
      if (!saved) throw new Error("Save failed");
      setPending(null);
      setNotice({ kind: "saved" });
    });

  const saveCalendar = () =>
    attempt(async () => {
      const file = new ports.files.File(ports.files.Paths.cache, CALENDAR_NAME);
      try {
        file.create();
        file.write(calendarFile(program.calendar, ports.now()));
        await ports.files.shareAsync(file.uri);
      } finally {
        file.delete();
      }
      setNotice({ kind: "calendar" });
    });

  const openMusic = () =>
    attempt(async () => {
      await ports.Linking.openURL(MUSIC_LINK);
    });

  const names = new Map(source.listPreviews().map((p) => [p.versionId, p.preview.name]));
  return (
    <View style={styles.sheet}>
      <Card>
        <View style={styles.row}>
          {ACTIVITY_SOURCES.map((name) => (
            <Choice
              key={name}
              kind="segment"
              label={name}
              selected={label === name}
              onPress={() => setLabel(name)}
            />
          ))}
        </View>
        <ActionButton
          label={copy("Importar actividades", "Import activities")}
          onPress={() => void importActivities()}
        />
        <ActionButton
          tone="secondary"
          label={copy("Importar ICS", "Import ICS")}
          onPress={() => void importCalendar()}
        />
        <ActionButton
          tone="secondary"
          label={copy("Guardar ICS", "Save ICS")}
          disabled={program.calendar.length === 0}
          onPress={() => void saveCalendar()}
        />
        <ActionButton
          tone="secondary"
          label={copy("Abrir Spotify", "Open Spotify")}
          onPress={() => void openMusic()}
        />
      </Card>
      {pending !== null ? (
        <Card>
          {pending.bookings.map((entry) => (
            <ThemedText
              key={`b${entry.day}`}
            >{`${entry.day} ${names.get(entry.version) ?? entry.version}`}</ThemedText>
          ))}
          {pending.activities.map((activity, i) => (
            <ThemedText key={`a${i}`}>{`${activity.day} · ${activity.minutes} min`}</ThemedText>
          ))}
          <View style={styles.row}>
            <ActionButton
              label={copy("Confirmar", "Confirm")}
              onPress={() => void confirm(pending)}
            />
            <ActionButton
              tone="secondary"
              label={copy("Cancelar", "Cancel")}
              onPress={() => setPending(null)}
            />
          </View>
        </Card>
      ) : null}
      {notice !== null ? (
        <ThemedText
          testID="exchange-notice"
          themeColor={notice.kind === "failed" ? "danger" : "text"}
        >
          {notice.kind === "failed"
            ? copy(
                "Revisa el formato o la disponibilidad de la aplicación.",
                "Check the file format or app availability.",
              )
            : notice.kind === "saved"
              ? copy("Guardado", "Saved")
              : notice.kind === "calendar"
                ? copy("Calendario guardado.", "Calendar saved.")
                : `${
                    notice.activities
                      ? copy("Posibles duplicados omitidos", "Possible duplicates skipped")
                      : copy(
                          "Omitidas por fecha, conflicto o versión",
                          "Skipped by date, conflict or version",
                        )
                  } · ${notice.count}`}
        </ThemedText>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
});
