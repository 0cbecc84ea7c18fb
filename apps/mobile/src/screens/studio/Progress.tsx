import { useState } from "react";
import { Pressable, StyleSheet, View } from "react-native-web";
import { windows } from "../../finalizer/review";
import type { ProgramRide } from "../../program/calendar";
import { plus, ridden, type DayKey } from "../../program/dates";
import type { Reviews } from "../../program/plan";
import { report, type PeriodReport } from "../../program/report";
import type { TrainingProgram } from "../../program/schema";
import { Choice } from "../../ui/buttons";
import { clock } from "../../ui/charts";
import { useCopy } from "../../ui/copy";
import { Card } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { useTheme } from "../../theme/scope";
import { ridePath } from "./ports";

const PERIODS = [7, 30, 90, 365] as const;

/** Cells per row of the activity grid for a period. */
const rowLength = (period: number) => (period === 7 ? 7 : period === 365 ? 20 : 15);

/** A cell's opacity: full from 60 minutes, 0.2 for an empty day. */
export const cellOpacity = (minutes: number) =>
  minutes > 0 ? Math.min(1, 0.5 + minutes / 120) : 0.2;

export type ActivityGridProps = {
  first: DayKey;
  period: number;
  volume: ReadonlyMap<DayKey, number>;
};

/** One cell per day of the period from `first`, shaded by its training minutes. */
export function ActivityGrid({ first, period, volume }: ActivityGridProps) {
  const palette = useTheme();
  const days = Array.from({ length: period }, (_, i) => plus(first, i));
  const width = rowLength(period);
  const rows = Array.from({ length: Math.ceil(period / width) }, (_, r) =>
    days.slice(r * width, (r + 1) * width),
  );
  return (
    <View style={styles.grid}>
      {rows.map((row, r) => (
        <View key={r} style={styles.gridRow}>
          {row.map((day) => {
            const minutes = Math.round(volume.get(day) ?? 0);
            return (
              <View
                key={day}
                role="img"
                aria-label={`${day} · ${minutes} min`}
                style={[
                  styles.cell,
                  { backgroundColor: palette.brand, opacity: cellOpacity(minutes) },
                ]}
              />
            );
          })}
        </View>
      ))}
      <View style={styles.between}>
        <ThemedText variant="small">{first}</ThemedText>
        <ThemedText variant="small">{days.at(-1)}</ThemedText>
      </View>
    </View>
  );
}

export type ProgressProps = {
  program: TrainingProgram;
  rides: readonly ProgramRide[];
  reviews: Reviews;
  today: DayKey;
  open: (path: string) => void;
};

/** The progress sheet: a period's training against the one before, its grid, FTP and power curve. */
export function Progress({ program, rides, reviews, today, open }: ProgressProps) {
  const copy = useCopy();
  const palette = useTheme();
  const [period, setPeriod] = useState<number>(30);
  const now = report(rides, program.outside, reviews, today, period);
  const before = report(rides, program.outside, reviews, plus(today, -period), period);
  const first = plus(today, 1 - period);
  const volume = new Map<DayKey, number>();
  for (const ride of now.list)
    volume.set(ridden(ride), (volume.get(ridden(ride)) ?? 0) + ride.activeSeconds / 60);
  for (const activity of program.outside) {
    if (activity.day >= first && activity.day <= today)
      volume.set(activity.day, (volume.get(activity.day) ?? 0) + activity.minutes);
  }
  const byStart = [...now.list].sort((a, b) => Date.parse(a.startedAt) - Date.parse(b.startedAt));
  const longest = Math.max(
    0,
    ...now.records.map((r) => r.seconds),
    ...before.records.map((r) => r.seconds),
  );
  const curve = windows.filter((seconds) => seconds <= longest);
  const best = Math.max(
    1,
    ...now.records.map((r) => r.watts),
    ...before.records.map((r) => r.watts),
  );
  const recordOf = (result: PeriodReport, seconds: number) =>
    result.records.find((r) => r.seconds === seconds);
  const rows: [string, string, string][] = [
    [copy("Sesiones", "Sessions"), String(now.count), String(before.count)],
    [copy("Días activos", "Active days"), String(now.days), String(before.days)],
    [
      "TSS",
      now.tss === null ? "—" : String(now.tss),
      before.tss === null ? "—" : String(before.tss),
    ],
    [copy("Salidas con TSS", "Rides with TSS"), String(now.loadCount), String(before.loadCount)],
  ];
  return (
    <View style={styles.sheet}>
      <View style={styles.row}>
        {PERIODS.map((days) => (
          <Choice
            key={days}
            kind="segment"
            label={copy(`${days} d`, `${days} d`)}
            selected={period === days}
            onPress={() => setPeriod(days)}
          />
        ))}
      </View>
      <Card>
        <ThemedText variant="title" testID="progress-minutes">{`${now.minutes} min`}</ThemedText>
        <ThemedText themeColor="textSecondary">{`${copy("Antes", "Before")}: ${before.minutes} min`}</ThemedText>
        <ActivityGrid first={first} period={period} volume={volume} />
      </Card>
      <Card>
        {rows.map(([name, a, b]) => (
          <View key={name} style={styles.between}>
            <ThemedText>{name}</ThemedText>
            <ThemedText testID={`progress-${name}`}>{`${a} · ${b}`}</ThemedText>
          </View>
        ))}
        {byStart.length > 0 ? (
          <ThemedText testID="progress-ftp">{`FTP · ${byStart[0]!.ftpWatts} → ${byStart.at(-1)!.ftpWatts} W`}</ThemedText>
        ) : null}
      </Card>
      {curve.length > 0 ? (
        <Card title={copy("Curva de potencia", "Power curve")}>
          {curve.map((seconds) => {
            const record = recordOf(now, seconds);
            const earlier = recordOf(before, seconds);
            return (
              <Pressable
                key={seconds}
                role="button"
                disabled={record === undefined}
                onPress={() => record !== undefined && open(ridePath(record.ride.rideId, seconds))}
                style={styles.between}
              >
                <ThemedText>{clock(seconds)}</ThemedText>
                <View
                  style={[
                    styles.bar,
                    {
                      backgroundColor: palette.brand,
                      width: `${Math.round((100 * (record?.watts ?? 0)) / best)}%`,
                    },
                  ]}
                />
                <ThemedText>{`${record === undefined ? "—" : `${Math.round(record.watts)} W`} · ${earlier === undefined ? "—" : `${Math.round(earlier.watts)} W`}`}</ThemedText>
              </Pressable>
            );
          })}
        </Card>
      ) : null}
      <Card>
        {now.list.map((ride) => (
          <Pressable key={ride.rideId} role="button" onPress={() => open(ridePath(ride.rideId))}>
            <ThemedText>{`${ridden(ride)} · ${clock(ride.activeSeconds)} · ${ride.ftpWatts} W FTP`}</ThemedText>
          </Pressable>
        ))}
      </Card>
    </View>
  );
}

const styles = StyleSheet.create({
  sheet: { gap: 12 },
  row: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  between: { flexDirection: "row", justifyContent: "space-between", alignItems: "center", gap: 8 },
  grid: { gap: 3 },
  gridRow: { flexDirection: "row", gap: 3 },
  cell: { width: 14, height: 14, borderRadius: 3 },
  bar: { height: 6, borderRadius: 3, flexShrink: 1 },
});
