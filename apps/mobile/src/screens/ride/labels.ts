import type { CockpitControl } from "../../cockpit/index";
import type { StringTable } from "../../strings/index";
import { ABSENT_FIGURE, formatClock } from "../../theme/index";

/** The label of a dock control, with the countdown's seconds while one runs. */
export function labelFor(
  control: Pick<CockpitControl, "id" | "intent">,
  strings: Pick<StringTable, "cockpit">,
  confirmationTargetWatts: number | null,
  countdownSecondsLeft: number | null,
): string {
  const c = strings.cockpit;
  const target = confirmationTargetWatts === null ? ABSENT_FIGURE : `${confirmationTargetWatts} W`;
  const counting = countdownSecondsLeft !== null;
  switch (control.id) {
    case "resume":
      return counting ? c.resumeCountdown(countdownSecondsLeft) : c.controls.resume;
    case "confirm-resume":
      return counting
        ? c.resumeCountdown(countdownSecondsLeft)
        : c.controls["confirm-resume"](target);
    case "erg-on":
      return counting ? c.ergOnCountdown(countdownSecondsLeft) : c.controls["erg-on"];
    case "confirm-erg-on":
      return counting
        ? c.ergOnCountdown(countdownSecondsLeft)
        : c.controls["confirm-erg-on"](target);
    case "confirm-seek": {
      const tick = control.intent.kind === "seekTo" ? control.intent.tick : null;
      return c.controls["confirm-seek"](tick === null ? ABSENT_FIGURE : formatClock(tick));
    }
    default:
      return c.controls[control.id];
  }
}
