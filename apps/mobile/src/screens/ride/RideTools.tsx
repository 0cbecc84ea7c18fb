import type { RideContent } from "@corvanta/domain";
import { useEffect, useState } from "react";
import type { CockpitControl, CockpitView } from "../../cockpit/index";
import type { CockpitCoach } from "../../coach/current";
import { reference, shortcut, sustainedDrop } from "../../coach/rideTools";
import type { RideController } from "../../ride/controller";
import type { RideIntent } from "../../ride/intents";
import { useProgram } from "../../program/index";
import type { Partition } from "../../rider/partition";
import { metricValue, useTheme } from "../../theme/index";
import { Choice, clock, useCopy, type CopyPick } from "../../ui/index";
import { ControlDock } from "./ControlDock";
import {
  ADJUST_FLOOR_PERCENT,
  ADJUST_STEPS,
  adjustable,
  courseFor,
  cuePreferencesOf,
  loadGhost,
  toolsShown,
  type Ghost,
  type GhostSource,
} from "./tools";

/** The ride host's road mode as the tools use it. */
export type RoadPort = Pick<RideController, "roadSupported" | "enableRoad" | "roadGrade">;

export type RideToolsProps = {
  view: CockpitView;
  content: RideContent;
  dispatch: (intent: RideIntent) => void;
  /** The rider store's ready partition; the tools are keyed by it and the content. */
  partition: Partition;
  road: RoadPort;
  ghosts: GhostSource;
  coach: Pick<CockpitCoach, "setCuePreferences">;
};

type Sheet = "adjust" | "compact";

const enabledControl = (view: CockpitView, id: string): CockpitControl | null =>
  view.controls.find((control) => control.id === id && control.enabled) ?? null;

const sheetTitle = (sheet: Sheet, copy: CopyPick) =>
  sheet === "adjust" ? copy("Ajustar", "Adjust") : copy("Modo compacto", "Compact mode");

/** The grade offer, the active grade, the ghost line, and the adjust and compact choices with their sheets. */
export function RideTools({
  view,
  content,
  dispatch,
  partition,
  road,
  ghosts,
  coach,
}: RideToolsProps) {
  const copy = useCopy();
  const { program } = useProgram(partition);
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [muted, setMuted] = useState(false);
  const [kept, setKept] = useState<number | null>(null);
  const [ghost, setGhost] = useState<Ghost | null>(null);

  useEffect(() => {
    coach.setCuePreferences(program === null ? undefined : cuePreferencesOf(program, muted));
  }, [coach, program, muted]);
  useEffect(() => () => coach.setCuePreferences(undefined), [coach]);

  const wantsGhost = program?.ghost === 1;
  useEffect(() => {
    if (!wantsGhost) return;
    let live = true;
    void loadGhost(ghosts, content).then((found) => live && setGhost(found));
    return () => {
      live = false;
    };
  }, [wantsGhost, ghosts, content]);

  const shown = toolsShown(view);
  const seeking = view.seek !== null;
  useEffect(() => {
    if (!shown || seeking) setSheet(null);
  }, [shown, seeking]);

  if (!shown) return null;

  const assessment = content.ftpAssessmentProtocol !== undefined;
  const interval = view.currentInterval?.index ?? null;
  const drop =
    adjustable(view) &&
    view.power3s !== null &&
    sustainedDrop(view.trace) &&
    !(kept !== null && kept === interval);
  const course = courseFor(program, content);
  const grade = road.roadGrade();
  const offerGrade =
    course !== null &&
    road.roadSupported() &&
    view.state === "erg-off" &&
    grade === null &&
    !seeking;
  const ghostAt =
    wantsGhost && ghost !== null ? reference(ghost.summary, view.elapsedSeconds) : null;

  return (
    <div className="ride-tools">
      {offerGrade ? (
        <Choice
          label={copy("Activar pendiente GPX · −4% a 6%", "Enable GPX grade · −4% to 6%")}
          icon="route"
          onPress={() => road.enableRoad(course.hash, course.grades)}
        />
      ) : null}
      {grade !== null ? (
        <div className="ride-tools-line">{`GPX · ${grade}% · ${copy("Pausa para salir", "Pause to leave")}`}</div>
      ) : null}
      {ghostAt !== null && ghost !== null ? (
        <div className="ride-tools-line" data-testid="ghost-line">
          {`Ghost · ${metricValue(ghostAt.watts)} / ${metricValue(ghostAt.target)} W · FTP ${ghost.ftpWatts} W · ${copy("Ahora", "Now")} ${metricValue(view.power3s)} / ${metricValue(view.targetWatts)} W`}
        </div>
      ) : null}
      <div className="ride-tools-row">
        <Choice
          label={
            drop
              ? copy("20 s bajo objetivo · ajustar", "20 s below target · adjust")
              : copy("Ajustar", "Adjust")
          }
          icon="filters"
          selected={drop}
          half
          disabled={!adjustable(view) || seeking || assessment}
          onPress={() => setSheet("adjust")}
        />
        <Choice
          label={copy("Modo compacto", "Compact mode")}
          icon="ride"
          half
          disabled={seeking}
          onPress={() => setSheet("compact")}
        />
      </div>
      {sheet !== null && !seeking ? (
        <ToolSheet
          sheet={sheet}
          view={view}
          content={content}
          dispatch={dispatch}
          cuesOffered={program !== null && (program.cues === 1 || program.comments === 1)}
          muted={muted}
          onMute={() => setMuted((now) => !now)}
          onKeep={() => setKept(interval)}
          onClose={() => setSheet(null)}
        />
      ) : null}
    </div>
  );
}

type ToolSheetProps = {
  sheet: Sheet;
  view: CockpitView;
  content: RideContent;
  dispatch: (intent: RideIntent) => void;
  cuesOffered: boolean;
  muted: boolean;
  onMute: () => void;
  onKeep: () => void;
  onClose: () => void;
};

function ToolSheet({
  sheet,
  view,
  content,
  dispatch,
  cuesOffered,
  muted,
  onMute,
  onKeep,
  onClose,
}: ToolSheetProps) {
  const copy = useCopy();
  const palette = useTheme();
  const title = sheetTitle(sheet, copy);
  const next = view.nextInterval;
  return (
    <div
      className="ride-sheet"
      role="dialog"
      aria-modal="true"
      aria-label={title}
      style={{ background: palette.background }}
    >
      <header className="ride-sheet-header">
        <h2>{title}</h2>
        <Choice label={copy("Volver", "Back")} icon="back" compact onPress={onClose} />
      </header>
      <div className="ride-sheet-figures" style={{ background: palette.backgroundElement }}>
        <div>
          <span className="ride-sheet-power" style={{ color: palette.brand }}>
            {`${metricValue(view.power3s)} W`}
          </span>
          <span>{` / ${metricValue(view.targetWatts)} W · ${clock(view.remainingSeconds)}`}</span>
        </div>
        <div>{`${metricValue(view.cadence)} rpm · ${metricValue(view.heartRate)} bpm`}</div>
        <div>
          {next === null
            ? "—"
            : `${copy("Siguiente", "Next")} · ${metricValue(next.targetWatts)} W · ${clock(next.durationSeconds)}`}
        </div>
      </div>
      {cuesOffered ? (
        <Choice
          label={
            muted
              ? copy("Reanudar avisos de esta rodada", "Resume ride cues")
              : copy("Silenciar avisos de esta rodada", "Mute ride cues")
          }
          onPress={onMute}
        />
      ) : null}
      {sheet === "adjust" ? (
        <AdjustChoices
          view={view}
          content={content}
          dispatch={dispatch}
          onKeep={onKeep}
          onClose={onClose}
        />
      ) : (
        <p>
          {copy(
            "Usa pantalla dividida o un reproductor flotante compatible.",
            "Use split screen or a compatible floating video player.",
          )}
        </p>
      )}
      <ControlDock view={view} dispatch={dispatch} />
    </div>
  );
}

function AdjustChoices({
  view,
  content,
  dispatch,
  onKeep,
  onClose,
}: Pick<ToolSheetProps, "view" | "content" | "dispatch" | "onKeep" | "onClose">) {
  const copy = useCopy();
  if (!adjustable(view)) return null;
  const intensity = view.intensityPercent;
  const down = enabledControl(view, "intensity-down");
  const pause = enabledControl(view, "pause");
  const choose = (action: () => void) => () => {
    onClose();
    action();
  };
  const skip = (numbers: readonly number[]) => numbers.join(", ");
  const shortcuts = view.seekable
    ? (
        [
          ["short", copy("Me quedan 15 minutos", "I have 15 minutes")],
          ["cool", copy("Ir al enfriamiento", "Cool down")],
        ] as const
      ).flatMap(([mode, label]) => {
        const found = shortcut(content, view.elapsedSeconds, mode);
        return found === null ? [] : [{ mode, label, found }];
      })
    : [];
  return (
    <>
      <p>{`${copy("Elige para aplicar", "Choose to apply")} · ${intensity}% FTP`}</p>
      <div className="ride-tools-row">
        {ADJUST_STEPS.map((step) => (
          <Choice
            key={step}
            label={`−${step}% → ${intensity - step}%`}
            half
            disabled={down === null || intensity - step < ADJUST_FLOOR_PERCENT}
            onPress={choose(() =>
              dispatch(
                step === 5 && down !== null
                  ? down.intent
                  : { kind: "adjustIntensity", deltaPercent: -step },
              ),
            )}
          />
        ))}
      </div>
      <Choice label={copy("Mantener", "Keep")} onPress={choose(onKeep)} />
      {pause !== null ? (
        <Choice
          label={copy("Pausar para recuperar", "Pause to recover")}
          onPress={choose(() => dispatch(pause.intent))}
        />
      ) : null}
      {shortcuts.map(({ mode, label, found }) => (
        <Choice
          key={mode}
          label={`${label} · ${copy("Omitir tramos de ", "Skip parts of ")}${skip(found.skipped)} → ${clock(found.remaining)}`}
          onPress={choose(() => dispatch({ kind: "previewSeek", tick: found.destination }))}
        />
      ))}
      {view.seekable ? (
        <p>
          {copy(
            "Los saltos se confirman en la cabina. Se mantiene el final de la sesión original.",
            "Confirm jumps in the cockpit. The original workout ending is preserved.",
          )}
        </p>
      ) : null}
    </>
  );
}
