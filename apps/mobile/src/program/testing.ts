import type { ProgramRide } from "./calendar";
import type { PlanCandidate, ReviewDigest } from "./plan";

let serial = 0;

/** A ride of `minutes` active minutes started at an ISO instant, with a fresh id. */
export function rideAt(
  startedAt: string,
  minutes = 60,
  fields: Partial<ProgramRide> = {},
): ProgramRide {
  serial += 1;
  return {
    rideId: `01890a5d-ac96-7aaa-8bcc-${String(serial).padStart(12, "0")}`,
    workoutVersionId: "01890a5d-ac96-7bbb-8bcc-000000000001",
    startedAt,
    activeSeconds: minutes * 60,
    plannedSeconds: minutes * 60,
    ftpWatts: 250,
    tss: 50,
    ...fields,
  };
}

/** A workout version id whose last digits are `n`. */
export const versionNumber = (n: number): string =>
  `01890a5d-ac96-7bbb-8bcc-${String(n).padStart(12, "0")}`;

/** A plan candidate of `minutes` minutes at intensity factor `factor`. */
export function candidate(n: number, minutes: number, factor: number): PlanCandidate {
  return {
    versionId: versionNumber(n),
    preview: { durationSeconds: minutes * 60, plannedIntensityFactor: factor },
  };
}

/** A review with an RPE and, when given, best efforts and valid seconds. */
export function review(rpe: number | null, summary: ReviewDigest["summary"] = null): ReviewDigest {
  return { rpe, summary };
}
