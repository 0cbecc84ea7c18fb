import { ftpZoneIndex, workoutSteps, type RideContent } from "@corvanta/domain";
import { useMemo, type ReactNode } from "react";
import { useWindowDimensions } from "react-native-web";
import type { CockpitSnapshot, CockpitView } from "../../cockpit/index";
import type { RideIntent } from "../../ride/intents";
import { useInterfaceLocale, useStrings, type StringTable } from "../../strings/index";
import {
  formatClock,
  formatDuration,
  formatTarget,
  metricValue,
  useTheme,
} from "../../theme/index";
import { BRAND_MARK } from "../../ui/index";
import { ControlDock, ControlShelf } from "./ControlDock";
import { ridePlotHeight } from "./layout";
import { ProfileStrip } from "./ProfileStrip";
import "./ride.css";

type Cockpit = StringTable["cockpit"];

function stateText(view: CockpitView, c: Cockpit): string {
  return view.rideStatus.persistence === "saving" ? c.saving : c.states[view.state];
}

function glyph(view: CockpitView): string {
  if (view.state === "reconnecting" || view.trainer === "disconnected") return "◌";
  if (view.state === "paused" || view.state === "ending") return "||";
  if (view.state === "riding" || view.state === "erg-off") return "●";
  return "○";
}

/** The status block: state, failure, seek preview, no-trainer note and the elapsed and remaining times. */
export function StatusLine({ view }: { view: CockpitView }) {
  const c = useStrings().cockpit;
  const palette = useTheme();
  const failure = view.rideStatus.failure;
  const seek = view.seek;
  const distance = seek === null ? "" : formatClock(seek.seconds);
  return (
    <div className="ride-status">
      <div aria-live="polite">
        {`${glyph(view)} ${stateText(view, c)}${view.countdownSecondsLeft !== null ? ` · ${view.countdownSecondsLeft}` : ""}`}
      </div>
      {failure !== null ? <div role="alert">{c.failures[failure]}</div> : null}
      {seek !== null ? (
        <>
          <div>
            {`${c.seekTo} ${formatClock(seek.tick)} · `}
            <span style={seek.back ? { color: palette.danger } : undefined}>
              {seek.back ? c.seekGoesBack(distance) : c.seekSkips(distance)}
            </span>
          </div>
          {seek.back ? (
            <div role="alert" style={{ color: palette.danger }}>
              {c.seekBackNote(formatClock(seek.tick))}
            </div>
          ) : (
            <div>{c.seekForwardNote}</div>
          )}
        </>
      ) : null}
      {view.trainer === "none" ? <div>{c.noPowerRecorded}</div> : null}
      <div>{`${c.elapsed} ${formatDuration(view.elapsedSeconds)} · ${c.remaining} ${formatDuration(view.remainingSeconds)}`}</div>
    </div>
  );
}

/** The shown interval (the seek's while seeking), its time to go and its zone or the state. */
export function RideHeader({ view, coachButton }: { view: CockpitView; coachButton?: ReactNode }) {
  const strings = useStrings();
  const c = strings.cockpit;
  const palette = useTheme();
  const seek = view.seek;
  const interval = seek?.interval ?? view.currentInterval;
  const time =
    seek !== null
      ? formatClock(seek.tick)
      : view.currentInterval === null
        ? "—"
        : formatDuration(view.currentInterval.endsInSeconds);
  const timeColour =
    seek !== null
      ? seek.back
        ? palette.danger
        : palette.accent
      : view.transition !== null
        ? palette.accent
        : undefined;
  const percent = interval?.targetFtpPercent ?? null;
  const subtitle =
    interval === null
      ? c.states[view.state]
      : interval.ramp
        ? c.ramp
        : percent === null
          ? ""
          : (strings.zones[ftpZoneIndex(percent)] ?? "");
  return (
    <div>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <div style={{ flex: 1 }}>
          {interval !== null
            ? `${seek !== null ? `${c.seekTo} · ` : ""}${c.intervalOf(interval.index, interval.count)}`
            : null}
          {view.state === "paused" || view.state === "reconnecting" ? (
            <span
              style={{
                marginLeft: 8,
                padding: "2px 10px",
                borderRadius: 999,
                background: palette.warning,
                color: "#000",
              }}
            >
              {c.states.paused}
            </span>
          ) : null}
        </div>
        <div
          aria-label={`${seek !== null ? c.seekTo : c.remaining} ${time}`}
          style={{ fontWeight: 700, fontSize: 44, lineHeight: "48px", color: timeColour }}
        >
          {time}
        </div>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <div style={{ flex: 1, fontSize: 20 }}>{subtitle}</div>
        <div>
          {seek === null
            ? c.totalRemaining(formatClock(view.remainingSeconds))
            : seek.back
              ? c.seekGoesBack(formatClock(seek.seconds))
              : c.seekSkips(formatClock(seek.seconds))}
        </div>
        {coachButton}
      </div>
    </div>
  );
}

function MetricTile({
  label,
  value,
  unit,
  highlight = false,
}: {
  label: string;
  value: string;
  unit: string;
  highlight?: boolean;
}) {
  return (
    <div className="corvanta-metric">
      <span className="corvanta-metric-label">{label}</span>
      <span className={`corvanta-metric-value${highlight && value !== "—" ? " live" : ""}`}>
        {value}
      </span>
      <span>{unit}</span>
    </div>
  );
}

/** The four live tiles, the FTP hint without FTP, and NP, IF, TSS and kJ once known. */
export function MetricsBlock({ view, ftpHint }: { view: CockpitView; ftpHint: string }) {
  const c = useStrings().cockpit;
  const s = view.secondary;
  return (
    <>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 12 }}>
        <MetricTile
          label={c.target}
          value={metricValue(view.targetWatts)}
          unit={
            view.targetFtpPercent !== null
              ? `W · ${formatTarget(null, view.targetFtpPercent)}`
              : "W"
          }
        />
        <MetricTile label={c.power3s} value={metricValue(view.power3s)} unit="W" highlight />
        <MetricTile label={c.cadence} value={metricValue(view.cadence)} unit="rpm" />
        <MetricTile label={c.heartRate} value={metricValue(view.heartRate)} unit="bpm" />
      </div>
      {view.state === "no-ftp" ? <p>{ftpHint}</p> : null}
      {s !== null ? (
        <div style={{ display: "flex", gap: 20, marginTop: 12 }} data-testid="secondary-strip">
          <span>{`NP ${metricValue(s.np)} W`}</span>
          <span>{`IF ${metricValue(s.intensityFactor, 2)}`}</span>
          <span>{`TSS ${metricValue(s.tss, 1)}`}</span>
          <span>{`kJ ${metricValue(s.kilojoules, 1)}`}</span>
        </div>
      ) : null}
    </>
  );
}

export type LibraryStateProps = {
  view: CockpitView;
  onLibrary: () => void;
  onResults: (rideId: string) => void;
  onRetryResults: () => void;
};

/** What the ride tab shows once the ride is over or cannot start. */
export function LibraryState({ view, onLibrary, onResults, onRetryResults }: LibraryStateProps) {
  const c = useStrings().cockpit;
  const { persistence, rideId } = view.rideStatus;
  if (persistence === "saving") {
    return (
      <main className="ride-console" style={{ alignItems: "center", justifyContent: "center" }}>
        <div role="progressbar" aria-busy aria-label={c.saving} style={{ fontSize: 48 }}>
          ◌
        </div>
        <p>{c.saving}</p>
      </main>
    );
  }
  const message =
    persistence === "failed"
      ? c.failures.recording
      : persistence === "sealed"
        ? c.resultsFailed
        : view.state === "finalized" || view.state === "discarded"
          ? c.closing
          : view.rideStatus.failure !== null
            ? c.failures[view.rideStatus.failure]
            : c.states[view.state];
  const results = persistence === "finalized" && rideId !== null;
  const retry = persistence === "sealed";
  const button = (label: string, onPress: () => void, primary: boolean) => (
    <button type="button" className={primary ? "ride-primary" : "ride-secondary"} onClick={onPress}>
      {label}
    </button>
  );
  return (
    <main
      className="ride-console"
      style={{ alignItems: "center", justifyContent: "center", textAlign: "center" }}
    >
      <p style={{ fontSize: 22 }} aria-live="polite">
        {message}
      </p>
      {results ? button(c.viewResults, () => onResults(rideId), true) : null}
      {retry ? button(c.retryResults, onRetryResults, true) : null}
      {button(c.chooseWorkout, onLibrary, !results && !retry)}
    </main>
  );
}

export type WideCockpitProps = {
  name: string | null;
  content: RideContent;
  ftpWatts: number | null;
  ftpHint: string;
  snapshot: CockpitSnapshot;
  view: CockpitView;
  dispatch: (intent: RideIntent) => void;
  onLibrary: () => void;
  onResults: (rideId: string) => void;
  onRetryResults: () => void;
  coachButton?: ReactNode;
  coachBand?: ReactNode;
  coachNotice?: ReactNode;
};

/** The full-window ride console, or the terminal state once the ride is over. */
export function WideCockpit(props: WideCockpitProps) {
  const { name, content, ftpWatts, ftpHint, snapshot, view, dispatch } = props;
  const c = useStrings().cockpit;
  const locale = useInterfaceLocale();
  const { height } = useWindowDimensions();
  const starts = useMemo(() => workoutSteps(content).map((step) => step.startTick), [content]);
  if (view.terminal) return <LibraryState {...props} />;
  const enabled = (id: string) =>
    view.controls.some((control) => control.id === id && control.enabled);
  const next = view.nextInterval;
  return (
    <main className="ride-console">
      <header className="ride-title">
        <img src={BRAND_MARK} alt="" width={56} height={56} />
        <h1>{name ?? c.title}</h1>
        <StatusLine view={view} />
      </header>
      <div className="ride-layout">
        <section className="ride-plan">
          <RideHeader view={view} coachButton={props.coachButton} />
          {next !== null ? (
            <div className="ride-next">
              <strong>{c.next}</strong>
              <span>{`${formatTarget(next.targetWatts, next.targetFtpPercent)} · ${formatDuration(next.durationSeconds)}`}</span>
            </div>
          ) : null}
          {view.instruction.text !== "" ? (
            <div
              style={{
                fontSize: 16,
                lineHeight: "22px",
                background: "rgb(255 255 255 / 8%)",
                borderRadius: 14,
                padding: 12,
              }}
            >
              {view.instruction.text}
            </div>
          ) : null}
          {props.coachBand}
        </section>
        <section className="ride-data">
          <MetricsBlock view={view} ftpHint={ftpHint} />
        </section>
      </div>
      <div className="ride-profile">
        <ProfileStrip
          content={content}
          ftpWatts={ftpWatts}
          actualByTick={snapshot.actualByTick}
          actualVersion={snapshot.actualVersion}
          elapsedSeconds={view.elapsedSeconds}
          remainingSeconds={view.remainingSeconds}
          seek={view.seek}
          seekable={view.seekable}
          intervalStarts={starts}
          plotHeight={ridePlotHeight(height)}
          onPreviewSeek={(tick) => dispatch({ kind: "previewSeek", tick })}
        />
      </div>
      <footer className="ride-controls">
        {view.state === "ending" ? (
          <ControlShelf view={view} dispatch={dispatch} rounded />
        ) : (
          <ControlDock view={view} dispatch={dispatch} inline />
        )}
        {enabled("pause") ? (
          <div className="ride-keys">
            <kbd>{locale === "es-MX" ? "Espacio" : "Space"}</kbd>
            <span>{c.controls.pause}</span>
            {enabled("intensity-up") ? (
              <>
                <kbd>−</kbd>
                <kbd>+</kbd>
                <span>{locale === "es-MX" ? "Intensidad" : "Intensity"}</span>
              </>
            ) : null}
          </div>
        ) : null}
      </footer>
      {props.coachNotice}
    </main>
  );
}
