import { useEffect, useState, type ReactNode } from "react";
import { ScrollView, StyleSheet, TextInput, View, type LayoutEvent } from "react-native-web";
import { AnalysisRequest, type AnalysisRequestPorts } from "../../analysis/AnalysisRequest";
import { readReview, saveReview, type RideReview } from "../../finalizer/index";
import type { Partition } from "../../rider/partition";
import type { LocalRide } from "../../rider/schemas";
import { formatClock, ZONE_PALETTE, zoneColor } from "../../theme/index";
import {
  ActionButton,
  Chip,
  Meter,
  Section,
  Surface,
  ThemedText,
  useCopy,
  useKeyedLoad,
  useTheme,
} from "../../ui/index";
import { Favorite } from "../studio/Favorite";
import {
  CHART_HEIGHT,
  chartBars,
  DIMMED_BAR,
  initialInterval,
  percentOf,
  type ChartMetric,
} from "./analysis";

const NOTE_MAX = 1000;
const RPE_VALUES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] as const;

type ReviewLoad =
  { readonly kind: "ready"; readonly review: RideReview } | { readonly kind: "unreadable" };

export type AnalysisProps = {
  ride: LocalRide;
  partition: Partition;
  /** Seconds of the best effort to highlight. */
  effort: number | null;
  /** The workout's name; null when unknown, which leaves out the favourite toggle. */
  name: string | null;
  /** What the AI ride analysis after the best efforts reaches. */
  requestPorts: AnalysisRequestPorts;
};

/** The workout's favourite toggle, the ride's chart, coverage, intervals, zones, best efforts, AI analysis and the rider's effort and note. */
export function Analysis({ ride, partition, effort, name, requestPorts }: AnalysisProps) {
  const copy = useCopy();
  const favorite =
    name === null ? null : (
      <Favorite partition={partition} version={ride.workoutVersionId} name={name} />
    );
  const { state } = useKeyedLoad<ReviewLoad>(
    async () => ({ kind: "ready", review: await readReview(partition, ride.rideId) }),
    ride.rideId,
    { kind: "unreadable" },
    partition,
  );
  if (state === null) return null;
  if (state.kind === "unreadable") {
    return (
      <View>
        {favorite}
        <ThemedText variant="small">⚠</ThemedText>
      </View>
    );
  }
  const { summary } = state.review;
  return (
    <View style={styles.stack}>
      {favorite}
      {summary === null ? (
        <ThemedText variant="small">
          {copy(
            "No hay datos detallados para graficar esta rodada.",
            "There are no detailed samples to chart for this ride.",
          )}
        </ThemedText>
      ) : (
        <Charted
          summary={summary}
          ride={ride}
          effort={effort}
          request={
            <AnalysisRequest
              summary={summary}
              activeSeconds={ride.activeSeconds}
              ports={requestPorts}
            />
          }
        />
      )}
      <Feeling partition={partition} rideId={ride.rideId} review={state.review} />
    </View>
  );
}

function Charted({
  summary,
  ride,
  effort,
  request,
}: {
  summary: NonNullable<RideReview["summary"]>;
  ride: LocalRide;
  effort: number | null;
  request: ReactNode;
}) {
  const copy = useCopy();
  const palette = useTheme();
  const [metric, setMetric] = useState<ChartMetric>("watts");
  const [width, setWidth] = useState(0);
  const selectedEffort = summary.best.find((b) => b.seconds === effort) ?? null;
  const [selected, setSelected] = useState(() =>
    initialInterval(summary.intervals, selectedEffort),
  );
  const interval = summary.intervals[selected] ?? null;
  const highlight =
    selectedEffort !== null
      ? { start: selectedEffort.start, end: selectedEffort.start + selectedEffort.seconds }
      : interval !== null
        ? { start: interval.start, end: interval.start + interval.duration }
        : null;
  const chart = chartBars(summary.trace, metric, width, highlight);
  const unit = metric === "watts" ? "W" : metric;
  const full = summary.intervals.filter((i) => i.active === i.duration).length;
  const onTarget = percentOf(summary.matched, summary.valid);
  const vi =
    ride.normalizedPowerWatts !== null &&
    ride.averagePowerWatts !== null &&
    ride.averagePowerWatts > 0
      ? (ride.normalizedPowerWatts / ride.averagePowerWatts).toFixed(2)
      : "—";
  const row = (label: string, value: string, meter?: { value: number; total: number }) => (
    <View style={styles.figure} key={label}>
      <ThemedText variant="small">{label}</ThemedText>
      <ThemedText variant="smallBold">{value}</ThemedText>
      {meter !== undefined ? <Meter value={meter.value} total={meter.total} label={label} /> : null}
    </View>
  );
  return (
    <>
      <Surface>
        <ThemedText variant="subtitle" role="heading" aria-level={2}>
          {copy("Análisis de la rodada", "Ride analysis")}
        </ThemedText>
        <View style={styles.chips}>
          {(["watts", "rpm", "bpm"] as const).map((m) => (
            <Chip
              key={m}
              label={m === "watts" ? "W" : m}
              selected={metric === m}
              onPress={() => setMetric(m)}
            />
          ))}
        </View>
        <ThemedText variant="small">
          {copy("Medición", "Measured")}
          {metric === "watts" ? ` · ${copy("Objetivo", "Target")}` : ""}
          {` · ${copy("Escala", "Scale")} · ${Math.round(chart.scale)} ${unit}`}
        </ThemedText>
        {selectedEffort !== null ? (
          <ThemedText variant="small">
            {`${copy("Marca seleccionada", "Selected effort")} · ${Math.round(selectedEffort.watts)} W · ${formatClock(selectedEffort.start)} – ${formatClock(selectedEffort.start + selectedEffort.seconds)}`}
          </ThemedText>
        ) : null}
        <View onLayout={(e: LayoutEvent) => setWidth(e.nativeEvent.layout.width)}>
          <ScrollView horizontal>
            <View style={[styles.chart, { height: CHART_HEIGHT }]} testID="analysis-chart">
              {chart.bars.map((bar, at) => (
                <View key={at} style={[styles.slot, { width: chart.barWidth }]}>
                  <View
                    testID="analysis-bar"
                    style={{
                      height: bar.height,
                      width: Math.max(1, chart.barWidth - 1),
                      opacity: bar.dimmed ? DIMMED_BAR : 1,
                      backgroundColor: bar.highlighted ? palette.accent : palette.brand,
                    }}
                  />
                  {bar.targetHeight !== null ? (
                    <View
                      style={[
                        styles.target,
                        { bottom: bar.targetHeight, backgroundColor: palette.text },
                      ]}
                    />
                  ) : null}
                </View>
              ))}
            </View>
          </ScrollView>
        </View>
        <ThemedText variant="small" themeColor="textSecondary">
          {copy(
            "Cada barra representa 10 s. Los huecos indican pérdida de señal.",
            "Each bar spans 10 s. Gaps indicate missing data.",
          )}
        </ThemedText>
        {row(
          copy("Cobertura de potencia", "Power coverage"),
          `${formatClock(summary.valid)} / ${formatClock(ride.activeSeconds)}`,
          {
            value: summary.valid,
            total: ride.activeSeconds,
          },
        )}
        {row(
          copy("En objetivo (±5%)", "On target (±5%)"),
          `${formatClock(summary.matched)} · ${onTarget === null ? "—" : `${onTarget} %`}`,
          { value: summary.matched, total: summary.valid },
        )}
        {row(copy("Bloques completos", "Full blocks"), `${full} / ${summary.intervals.length}`)}
        {row(copy("Variabilidad (VI)", "Variability (VI)"), vi)}
        {row(
          copy("Desacoplamiento", "Decoupling"),
          summary.drift === null ? "—" : `${summary.drift.toFixed(1)} %`,
        )}
      </Surface>
      {summary.intervals.length > 0 ? (
        <Section title={copy("Intervalos", "Intervals")}>
          <View style={styles.chips}>
            {summary.intervals.map((i, n) => (
              <Chip
                key={n}
                label={`#${n + 1} · ${formatClock(i.start)}`}
                selected={n === selected}
                onPress={() => setSelected(n)}
              />
            ))}
          </View>
          {interval !== null ? (
            <ThemedText variant="small">
              {[
                `${formatClock(interval.active)} / ${formatClock(interval.duration)}`,
                `${interval.target === null ? "—" : Math.round(interval.target)} W → ${interval.watts === null ? "—" : Math.round(interval.watts)} W`,
                `${interval.rpm === null ? "—" : Math.round(interval.rpm)} rpm`,
                `${interval.bpm === null ? "—" : Math.round(interval.bpm)} bpm`,
                `±5% ${formatClock(interval.matched)}`,
                `${copy("Sin señal", "Missing power")} ${formatClock(interval.active - interval.valid)}`,
              ].join(" · ")}
            </ThemedText>
          ) : null}
          <ThemedText variant="smallBold">
            {copy("Cambios de intensidad y ERG", "Intensity and ERG changes")}
          </ThemedText>
          {summary.changes.map((c, n) => (
            <ThemedText key={n} variant="small">
              {`${formatClock(c.tick)} · ${c.intensity}%${c.erg === 1 ? " · ERG" : ""}`}
            </ThemedText>
          ))}
        </Section>
      ) : null}
      <Section title={copy("Tiempo por zona", "Time in zone")}>
        {summary.zones.map((seconds, z) => (
          <View key={z} style={styles.zone}>
            <ThemedText
              variant="smallBold"
              style={{ color: zoneColor(z + 1, ZONE_PALETTE) }}
            >{`Z${z + 1}`}</ThemedText>
            <View style={styles.zoneMeter}>
              <Meter value={seconds} total={summary.valid} label={`Z${z + 1}`} />
            </View>
            <ThemedText variant="small">{formatClock(seconds)}</ThemedText>
          </View>
        ))}
      </Section>
      <Section title={copy("Mejores esfuerzos", "Best efforts")}>
        {summary.best.map((b) => (
          <ThemedText key={b.seconds} variant="small">
            {`${formatClock(b.seconds)} · ${Math.round(b.watts)} W · ${copy("desde", "from")} ${formatClock(b.start)}`}
          </ThemedText>
        ))}
        {summary.best.length === 0 ? <ThemedText variant="small">—</ThemedText> : null}
        <ThemedText variant="small" themeColor="textSecondary">
          {copy(
            "— Datos insuficientes. Desacoplamiento desde 20 min con 90% de potencia y pulso por mitad.",
            "— Insufficient data. Decoupling requires 20 min and 90% paired power and HR in each half.",
          )}
        </ThemedText>
        {request}
      </Section>
    </>
  );
}

type SaveState = "idle" | "saving" | "saved" | "failed";

function Feeling({
  partition,
  rideId,
  review,
}: {
  partition: Partition;
  rideId: string;
  review: RideReview;
}) {
  const copy = useCopy();
  const [rpe, setRpe] = useState<number | null>(review.rpe);
  const [note, setNote] = useState(review.note);
  const [save, setSave] = useState<SaveState>("idle");
  useEffect(() => setSave("idle"), [rpe, note]);
  const submit = async () => {
    setSave("saving");
    const saved = await saveReview(partition, rideId, { rpe, note }).catch(() => false);
    setSave(saved ? "saved" : "failed");
  };
  return (
    <Section title={copy("¿Cómo se sintió? · Opcional", "How did it feel? · Optional")}>
      <ThemedText variant="small">
        {copy("Esfuerzo · 1 suave a 10 máximo", "Effort · 1 easy to 10 maximal")}
      </ThemedText>
      {[RPE_VALUES.slice(0, 5), RPE_VALUES.slice(5)].map((line, n) => (
        <View key={n} style={styles.chips} role="radiogroup">
          {line.map((value) => (
            <Chip
              key={value}
              label={String(value)}
              selected={rpe === value}
              onPress={() => setRpe((current) => (current === value ? null : value))}
            />
          ))}
        </View>
      ))}
      <TextInput
        value={note}
        multiline
        maxLength={NOTE_MAX}
        onChangeText={setNote}
        aria-label={copy("Nota privada", "Private note")}
        style={styles.note}
      />
      <ActionButton
        label={copy("Guardar en este dispositivo", "Save on this device")}
        tone="secondary"
        disabled={save === "saving"}
        onPress={() => void submit()}
      />
      {save === "saved" || save === "failed" ? (
        <ThemedText variant="small" aria-live="polite">
          {save === "saved" ? copy("Guardado", "Saved") : copy("No se pudo guardar", "Save failed")}
        </ThemedText>
      ) : null}
    </Section>
  );
}

const styles = StyleSheet.create({
  stack: { gap: 16 },
  chips: { flexDirection: "row", flexWrap: "wrap", gap: 8 },
  chart: { flexDirection: "row", alignItems: "flex-end" },
  slot: { height: "100%", justifyContent: "flex-end", position: "relative" },
  target: { position: "absolute", left: 0, right: 0, height: 2 },
  figure: { gap: 4, paddingVertical: 4 },
  zone: { flexDirection: "row", alignItems: "center", gap: 8 },
  zoneMeter: { flex: 1 },
  note: { minHeight: 80, borderWidth: 1, borderRadius: 12, padding: 10 },
});
