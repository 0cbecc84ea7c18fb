export { sha256Text, sha256Bytes } from "@corvanta/domain";
export { createMulberry32 } from "./mulberry32";
export type { SeededGenerator } from "./mulberry32";
export { parseScenario } from "./scenario";
export type { ComplianceProfile, Scenario, ScenarioIncident } from "./scenario";
export { runScenario, SCENARIO_START_WALL_MS } from "./run";
export type { LoggedEffect, ScenarioFitStatus, ScenarioRun } from "./run";
export {
  ASSESSMENT_SCENARIO,
  CANONICAL_SCENARIOS,
  DISCONNECT_RECONNECT_SCENARIO,
  ENDED_EARLY_SCENARIO,
  HR_GAPS_SCENARIO,
  PAUSE_RESUME_SCENARIO,
  SMOOTH_COMPLETED_SCENARIO,
  TWO_HOUR_COMPLETED_SCENARIO,
} from "./scenarios";
