import type { RideContent } from "@corvanta/domain";
import type { CockpitView } from "../../cockpit/index";
import type { CuePreferences } from "../../coach/cues";
import type { RideListing, RideReview, ReviewSummary } from "../../finalizer/index";
import type { Course, TrainingProgram } from "../../program/index";

/** The lowest intensity the adjust sheet offers. */
export const ADJUST_FLOOR_PERCENT = 50;
/** The intensity reductions of the adjust sheet. */
export const ADJUST_STEPS = [5, 10] as const;

/** The states in which the ride tools are drawn. */
export function toolsShown(view: CockpitView): boolean {
  return view.state === "riding" || view.state === "erg-off" || view.state === "paused";
}

/** Whether the rider can intervene (adjust, shorten) now: riding or ERG off. */
export const adjustable = (view: CockpitView): boolean =>
  view.state === "riding" || view.state === "erg-off";

/** The program's course for the workout: same version id and content hash. */
export function courseFor(program: TrainingProgram | null, content: RideContent): Course | null {
  return (
    program?.courses.find(
      (course) =>
        course.version === content.workoutVersionId && course.hash === content.contentHash,
    ) ?? null
  );
}

/** What the coach speaks during this ride: the program's choices, cues and comments off while muted. */
export function cuePreferencesOf(program: TrainingProgram, muted: boolean): CuePreferences {
  return {
    style: program.style,
    voice: program.voice === "alloy" ? "alloy" : null,
    cues: program.cues === 1 && !muted,
    comments: program.comments === 1 && !muted,
  };
}

/** The last ride of the same workout to ride against: its review summary and FTP. */
export interface Ghost {
  readonly summary: ReviewSummary;
  readonly ftpWatts: number;
}

/** Where the ghost comes from: the partition's finalized rides and a ride's review. */
export interface GhostSource {
  readonly rides: () => Promise<RideListing>;
  readonly review: (rideId: string) => Promise<RideReview>;
}

/** The ghost of the latest ride (by start) of this content hash and version id; null when none or unreadable. */
export async function loadGhost(source: GhostSource, content: RideContent): Promise<Ghost | null> {
  try {
    const listing = await source.rides();
    if (!listing.ok) return null;
    let latest: (typeof listing.value.rides)[number] | null = null;
    for (const ride of listing.value.rides) {
      if (
        ride.workoutVersionId !== content.workoutVersionId ||
        ride.contentHash !== content.contentHash
      )
        continue;
      if (latest === null || Date.parse(ride.startedAt) > Date.parse(latest.startedAt))
        latest = ride;
    }
    if (latest === null) return null;
    const summary = (await source.review(latest.rideId)).summary;
    return summary === null ? null : { summary, ftpWatts: latest.ftpWatts };
  } catch {
    return null;
  }
}
