import { useWindowDimensions } from "react-native-web";
import {
  arrangeDock,
  controlLosesData,
  type CockpitControl,
  type CockpitView,
} from "../../cockpit/index";
import type { RideIntent } from "../../ride/intents";
import { useStrings } from "../../strings/index";
import { useTheme } from "../../theme/index";
import { AppIcon } from "../../ui/index";
import { labelFor } from "./labels";

type DockProps = {
  view: CockpitView;
  dispatch: (intent: RideIntent) => void;
};

const DISABLED_OPACITY = 0.35;

function useLabel(view: CockpitView) {
  const strings = useStrings();
  return (control: CockpitControl) =>
    labelFor(control, strings, view.confirmationTargetWatts, view.countdownSecondsLeft);
}

function DockButton({
  control,
  label,
  dispatch,
  style,
  children,
}: {
  control: CockpitControl;
  label: string;
  dispatch: (intent: RideIntent) => void;
  style: React.CSSProperties;
  children?: React.ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      aria-disabled={!control.enabled}
      data-control={control.id}
      onClick={() => control.enabled && dispatch(control.intent)}
      style={{
        font: "inherit",
        cursor: control.enabled ? "pointer" : "default",
        opacity: control.enabled ? 1 : DISABLED_OPACITY,
        ...style,
      }}
    >
      {children ?? label}
    </button>
  );
}

/** The cockpit's dock: tuning, secondary pills, and back, main and forward; nothing without controls. */
export function ControlDock({ view, dispatch, inline = false }: DockProps & { inline?: boolean }) {
  const palette = useTheme();
  const c = useStrings().cockpit;
  const label = useLabel(view);
  const { width, fontScale } = useWindowDimensions();
  if (view.controls.length === 0) return null;
  const dock = arrangeDock(view.controls);
  const narrow = (inline ? (width - 64) / 2 : width) < 352 * Math.max(1, fontScale);
  const round = (size: number): React.CSSProperties => ({
    width: size,
    height: size,
    borderRadius: size / 2,
    border: `1.5px solid ${palette.text}`,
    background: "transparent",
    color: palette.text,
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
  });
  const pillColour = (control: CockpitControl) =>
    controlLosesData(control, view.seek)
      ? palette.danger
      : control.id === "end"
        ? palette.warning
        : control.id === "confirm-erg-on" || control.id === "confirm-seek"
          ? palette.accent
          : palette.text;
  const erg = dock.tuning?.erg ?? null;
  const ergOn = erg?.id === "erg-off";
  return (
    <div
      data-testid="control-dock"
      style={{
        display: "flex",
        flexDirection: inline && !narrow ? "row" : "column",
        gap: 16,
        alignItems: "center",
        justifyContent: "center",
        flexWrap: "wrap",
      }}
    >
      {dock.tuning !== null ? (
        <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
          {dock.tuning.down !== null ? (
            <DockButton
              control={dock.tuning.down}
              label={label(dock.tuning.down)}
              dispatch={dispatch}
              style={round(48)}
            >
              −
            </DockButton>
          ) : null}
          <div
            style={{ textAlign: "center" }}
            aria-live="polite"
            aria-label={c.intensity(view.intensityPercent)}
          >
            <div style={{ fontWeight: 700, fontSize: 20 }}>{`${view.intensityPercent} %`}</div>
            <div style={{ fontSize: 12, color: palette.textSecondary }}>{c.intensityLabel}</div>
          </div>
          {dock.tuning.up !== null ? (
            <DockButton
              control={dock.tuning.up}
              label={label(dock.tuning.up)}
              dispatch={dispatch}
              style={round(48)}
            >
              +
            </DockButton>
          ) : null}
          {erg === null ? (
            <span
              style={{
                padding: "6px 12px",
                borderRadius: 999,
                border: `1px solid ${palette.textSecondary}`,
              }}
            >
              {c.noTrainer}
            </span>
          ) : view.countdownSecondsLeft !== null && erg.id === "erg-on" ? (
            <span aria-live="polite">{label(erg)}</span>
          ) : (
            <DockButton
              control={erg}
              label={c.erg}
              dispatch={dispatch}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 8,
                background: "transparent",
                border: "none",
                color: palette.text,
              }}
            >
              <span
                role="switch"
                aria-checked={ergOn}
                aria-label={c.erg}
                style={{
                  width: 44,
                  height: 24,
                  borderRadius: 12,
                  background: ergOn ? palette.accent : palette.backgroundSelected,
                  display: "flex",
                  justifyContent: ergOn ? "flex-end" : "flex-start",
                  padding: 2,
                  boxSizing: "border-box",
                }}
              >
                <span
                  style={{ width: 20, height: 20, borderRadius: 10, background: palette.text }}
                />
              </span>
              {c.erg}
            </DockButton>
          )}
        </div>
      ) : null}
      {dock.secondary.length > 0 ? (
        <div style={{ display: "flex", gap: 12, flexWrap: "wrap", justifyContent: "center" }}>
          {dock.secondary.map((control) => (
            <DockButton
              key={control.id}
              control={control}
              label={label(control)}
              dispatch={dispatch}
              style={{
                height: 56,
                padding: "0 20px",
                borderRadius: 999,
                border: `1.5px solid ${pillColour(control)}`,
                color: pillColour(control),
                background: "transparent",
              }}
            />
          ))}
        </div>
      ) : null}
      <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
        {dock.back !== null ? (
          <DockButton
            control={dock.back}
            label={label(dock.back)}
            dispatch={dispatch}
            style={round(narrow ? 50 : 60)}
          >
            <AppIcon name="previous" size={narrow ? 24 : 28} color={palette.text} />
          </DockButton>
        ) : null}
        {dock.main !== null ? (
          <DockButton
            control={dock.main}
            label={label(dock.main)}
            dispatch={dispatch}
            style={{
              height: 60,
              minWidth: 160,
              padding: "0 28px",
              borderRadius: 999,
              border: "none",
              background: palette.accent,
              color: palette.onAccent,
              fontWeight: 700,
              fontSize: 20,
            }}
          >
            {`${dock.main.id === "pause" ? "❚❚" : "▶"} ${label(dock.main)}`}
          </DockButton>
        ) : null}
        {dock.forward !== null ? (
          <DockButton
            control={dock.forward}
            label={label(dock.forward)}
            dispatch={dispatch}
            style={round(narrow ? 50 : 60)}
          >
            <AppIcon name="next" size={narrow ? 24 : 28} color={palette.text} />
          </DockButton>
        ) : null}
      </div>
    </div>
  );
}

/** The ending panel: intensity or the ending state, and a wrapping row of pill choices. */
export function ControlShelf({
  view,
  dispatch,
  rounded = false,
}: DockProps & { rounded?: boolean }) {
  const palette = useTheme();
  const c = useStrings().cockpit;
  const label = useLabel(view);
  if (view.controls.length === 0) return null;
  return (
    <div
      data-testid="control-shelf"
      style={{
        background: palette.backgroundElement,
        minHeight: 80,
        padding: 8,
        borderRadius: rounded ? 16 : 0,
        display: "flex",
        flexDirection: "column",
        gap: 8,
      }}
    >
      {view.state === "riding" || view.state === "erg-off" ? (
        <div>{c.intensity(view.intensityPercent)}</div>
      ) : null}
      {view.state === "ending" ? (
        <div style={{ fontSize: 18, fontWeight: 600 }}>{c.states.ending}</div>
      ) : null}
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
        {view.controls.map((control) => {
          const loses = controlLosesData(control, view.seek);
          return (
            <DockButton
              key={control.id}
              control={control}
              label={label(control)}
              dispatch={dispatch}
              style={{
                minHeight: 48,
                minWidth: 96,
                flexGrow: 1,
                borderRadius: 999,
                border: loses ? `1.5px solid ${palette.danger}` : "none",
                background: control.primary ? palette.accent : palette.backgroundSelected,
                color: loses ? palette.danger : control.primary ? palette.onAccent : palette.text,
              }}
            />
          );
        })}
      </div>
    </div>
  );
}
