import { useState } from "react";
import { Pressable, StyleSheet, View } from "react-native-web";
import { addOutdoor, done, schedule, type ProgramRide } from "../../program/calendar";
import { plus, ridden, validDay, weekday, type DayKey } from "../../program/dates";
import type { LocalOptions } from "../../program/options";
import type { CalendarEntry, TrainingProgram } from "../../program/schema";
import { ActionButton } from "../../ui/buttons";
import { useCopy } from "../../ui/copy";
import { TextField } from "../../ui/fields";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { useLabels } from "./labels";
import { preflightPath, ridePath, type StudioSource } from "./ports";

const SEARCH_LIMIT = 12;

export type CalendarProps = {
  program: TrainingProgram;
  save: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  source: StudioSource;
  local: LocalOptions;
  rides: readonly ProgramRide[];
  today: DayKey;
  open: (path: string) => void;
};

type Change = { entry: CalendarEntry; from: DayKey | null };

/** The calendar sheet: a week of bookings, rides and outdoor activities, with every change reviewed first. */
export function Calendar({ program, save, source, local, rides, today, open }: CalendarProps) {
  const copy = useCopy();
  const { weekdays } = useLabels();
  const [selected, setSelected] = useState(today);
  const [minutes, setMinutes] = useState("60");
  const [moveTo, setMoveTo] = useState("");
  const [query, setQuery] = useState("");
  const [review, setReview] = useState<Change | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const previews = source.listPreviews();
  const nameOf = (version: string) =>
    previews.find((p) => p.versionId === version)?.preview.name ??
    copy("Versión retirada", "Retired version");
  const known = (version: string) => previews.some((p) => p.versionId === version);
  const label = (entry: CalendarEntry) =>
    entry.source === "rest" ? copy("Descanso", "Rest") : nameOf(entry.version);
  const bookingOn = (day: DayKey) => program.calendar.find((entry) => entry.day === day) ?? null;

  const monday = plus(selected, -weekday(selected));
  const week = Array.from({ length: 7 }, (_, i) => plus(monday, i));
  const dayRides = rides.filter((ride) => ridden(ride) === selected);
  const dayOutside = program.outside.filter((activity) => activity.day === selected);
  const booking = bookingOn(selected);
  const bookingDone = booking !== null && done(booking, rides);

  const apply = async (
    change: (current: TrainingProgram) => TrainingProgram,
    after?: () => void,
  ) => {
    const saved = await save(change);
    setMessage(saved ? null : copy("No se pudo guardar.", "Save failed."));
    if (saved) after?.();
  };

  const logOutdoor = () => {
    const activity = { day: selected, minutes: Number(minutes), source: "Manual" };
    let merged;
    try {
      merged = addOutdoor(program.outside, [activity], rides);
    } catch {
      setMessage(copy("Minutos inválidos", "Invalid minutes"));
      return;
    }
    if (merged.length === program.outside.length) {
      setMessage(copy("Posible duplicado", "Possible duplicate"));
      return;
    }
    let duplicate = false;
    void apply(
      (current) => {
        const outside = addOutdoor(current.outside, [activity], rides);
        duplicate = outside.length === current.outside.length;
        return { ...current, outside };
      },
      () => {
        if (duplicate) setMessage(copy("Posible duplicado", "Possible duplicate"));
      },
    );
  };

  const target = review === null ? null : bookingOn(review.entry.day);
  const targetDone = target !== null && done(target, rides);
  const confirm = (change: Change) =>
    void apply(
      (current) => ({
        ...current,
        calendar: schedule(current.calendar, change.entry, change.from),
      }),
      () => {
        setReview(null);
        setSelected(change.entry.day);
      },
    );

  const list =
    query.trim() === ""
      ? local.suggestions.map((s) => s.item)
      : previews
          .filter((p) => p.preview.name.toLowerCase().includes(query.toLowerCase()))
          .slice(0, SEARCH_LIMIT);
  const canMove = booking !== null && validDay(moveTo) && moveTo >= today && moveTo !== booking.day;

  return (
    <View style={styles.sheet}>
      <View style={styles.row}>
        <ActionButton
          tone="secondary"
          density="compact"
          label="‹"
          accessibilityLabel={copy("Semana anterior", "Previous week")}
          onPress={() => setSelected(plus(selected, -7))}
        />
        <ActionButton
          tone="secondary"
          density="compact"
          label={copy("Hoy", "Today")}
          onPress={() => setSelected(today)}
        />
        <ActionButton
          tone="secondary"
          density="compact"
          label="›"
          accessibilityLabel={copy("Semana siguiente", "Next week")}
          onPress={() => setSelected(plus(selected, 7))}
        />
      </View>
      <View style={styles.week}>
        {week.map((day, i) => {
          const dot = rides.some((ride) => ridden(ride) === day)
            ? "●"
            : bookingOn(day) !== null
              ? "○"
              : " ";
          return (
            <Pressable
              key={day}
              role="button"
              aria-label={day}
              aria-pressed={day === selected}
              onPress={() => setSelected(day)}
              style={styles.day}
            >
              <ThemedText variant="small">{weekdays[i]}</ThemedText>
              <ThemedText variant={day === selected ? "smallBold" : "small"}>
                {String(Number(day.slice(8)))}
              </ThemedText>
              <ThemedText variant="small">{dot}</ThemedText>
            </Pressable>
          );
        })}
      </View>
      <Card title={selected}>
        {dayRides.map((ride) => (
          <Pressable key={ride.rideId} role="button" onPress={() => open(ridePath(ride.rideId))}>
            <ThemedText>{`✓ ${Math.round(ride.activeSeconds / 60)} min · ${ride.ftpWatts} W FTP`}</ThemedText>
          </Pressable>
        ))}
        {dayOutside.map((activity, i) => (
          <View key={`o${i}`} style={styles.row}>
            <ThemedText>{`${activity.minutes} min · ${activity.source}`}</ThemedText>
            <ActionButton
              tone="secondary"
              density="compact"
              label={copy("Quitar salida", "Remove ride")}
              onPress={() =>
                void apply((current) => ({
                  ...current,
                  outside: current.outside.filter(
                    (a) => !(a.day === activity.day && a.minutes === activity.minutes),
                  ),
                }))
              }
            />
          </View>
        ))}
        {selected <= today ? (
          <View style={styles.row}>
            <TextField
              label={copy("Minutos", "Minutes")}
              value={minutes}
              maxLength={4}
              inputMode="numeric"
              onChangeText={setMinutes}
            />
            <ActionButton
              density="compact"
              label={copy("Registrar salida", "Log outdoor ride")}
              onPress={logOutdoor}
            />
          </View>
        ) : null}
        {booking !== null ? (
          <View style={styles.booking}>
            <ThemedText testID="calendar-booking">
              {`${bookingDone ? "✓ " : selected < today ? copy("Omitida · ", "Missed · ") : copy("Programada · ", "Scheduled · ")}${label(booking)}`}
            </ThemedText>
            {booking.source !== "rest" && known(booking.version) ? (
              <ActionButton
                density="compact"
                label={copy("Preparar", "Prepare")}
                onPress={() => open(preflightPath(booking.version))}
              />
            ) : null}
            {!bookingDone ? (
              <View style={styles.row}>
                <TextField
                  label={copy("Mover a", "Move to")}
                  placeholder="YYYY-MM-DD"
                  value={moveTo}
                  maxLength={10}
                  onChangeText={setMoveTo}
                />
                <ActionButton
                  density="compact"
                  label={copy("Mover", "Move")}
                  disabled={!canMove}
                  onPress={() =>
                    setReview({
                      entry: {
                        day: moveTo,
                        version: booking.version,
                        source: booking.source === "rest" ? "rest" : "manual",
                      },
                      from: booking.day,
                    })
                  }
                />
                <ActionButton
                  tone="danger"
                  density="compact"
                  label={copy("Quitar del calendario", "Remove booking")}
                  onPress={() =>
                    void apply((current) => ({
                      ...current,
                      calendar: current.calendar.filter((e) => e.day !== booking.day),
                    }))
                  }
                />
              </View>
            ) : null}
          </View>
        ) : null}
        {selected >= today && !bookingDone ? (
          <View style={styles.booking}>
            <ActionButton
              tone="secondary"
              density="compact"
              label={copy("Programar descanso", "Schedule rest")}
              onPress={() =>
                setReview({ entry: { day: selected, version: "", source: "rest" }, from: null })
              }
            />
            <TextField label={copy("Buscar", "Search")} value={query} onChangeText={setQuery} />
            {list.map((item) => (
              <Pressable
                key={item.versionId}
                role="button"
                onPress={() =>
                  setReview({
                    entry: { day: selected, version: item.versionId, source: "manual" },
                    from: null,
                  })
                }
              >
                <ThemedText>{item.preview.name}</ThemedText>
              </Pressable>
            ))}
          </View>
        ) : null}
      </Card>
      {review !== null ? (
        <Card title={copy("Revisar cambio", "Review change")}>
          <ThemedText variant="smallBold">{`${review.entry.day} · ${label(review.entry)}`}</ThemedText>
          {targetDone ? (
            <ThemedText themeColor="danger">
              {copy("Ya realizada. Elige otro día.", "Already completed. Pick another day.")}
            </ThemedText>
          ) : target !== null && review.from !== target.day ? (
            <ThemedText>{`${copy("Reemplazaría ", "Would replace ")}${label(target)}`}</ThemedText>
          ) : null}
          {(program.availability[weekday(review.entry.day)] ?? 0) === 0 ? (
            <ThemedText>{copy("Día libre del plan", "Plan rest day")}</ThemedText>
          ) : null}
          <View style={styles.row}>
            <ActionButton
              label={copy("Confirmar", "Confirm")}
              disabled={targetDone}
              onPress={() => confirm(review)}
            />
            <ActionButton
              tone="secondary"
              label={copy("Cancelar", "Cancel")}
              onPress={() => setReview(null)}
            />
          </View>
        </Card>
      ) : null}
      {message !== null ? <ThemedText testID="calendar-message">{message}</ThemedText> : null}
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  row: { flexDirection: "row", flexWrap: "wrap", alignItems: "center", gap: 8 },
  week: { flexDirection: "row", justifyContent: "space-between" },
  day: { alignItems: "center", minWidth: 36, paddingVertical: 4 },
  booking: { gap: 8 },
});
