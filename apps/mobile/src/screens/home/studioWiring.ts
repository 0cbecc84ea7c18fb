import { useMemo } from "react";
import { createUuidV7, sha256Text } from "@corvanta/domain";
import {
  buildGeneratedWorkout,
  generatedActions,
  useGeneratedWorkouts,
  type GeneratedActions,
  type GeneratedWorkout,
} from "../../generated/index";
import type { StoredGeneratedWorkout } from "../../generated/store";
import { useAppPorts } from "../../shell/index";
import type { EditorWorkouts, WorkoutDraft } from "../studio/Editor";
import { studioCoachPorts, type StudioCoachPorts } from "../studio/coachPorts";
import type { StudioPorts } from "../studio/ports";
import { useScreenNavigation } from "../navigation";

/** What the editor's workouts are made of: the rider's generated workouts, their actions and sources. */
export interface EditorWorkoutsDependencies {
  readonly workouts: readonly StoredGeneratedWorkout[];
  readonly actions: Pick<GeneratedActions, "save">;
  readonly newId: () => string;
  readonly sha256: (text: string) => string;
}

/** The editor's workouts over the generated store: a built draft is saved as a generated workout. */
export function editorWorkouts(deps: EditorWorkoutsDependencies): EditorWorkouts {
  return {
    existing: deps.workouts
      .filter((w) => w.hiddenAt === null)
      .map((w) => ({
        name: w.name,
        segments: w.content.segments.map((s) => ({
          durationSeconds: s.durationSeconds,
          startFtpPercent: s.startFtpPercent,
          endFtpPercent: s.endFtpPercent,
        })),
      })),
    build(draft: WorkoutDraft) {
      const built = buildGeneratedWorkout(
        {
          name: draft.name,
          description: draft.description,
          segments: draft.segments,
          timedInstructions: draft.timedInstructions,
        },
        { id: draft.id, sha256: deps.sha256 },
      );
      return built.ok ? { hash: built.value.content.contentHash, workout: built.value } : null;
    },
    save: (workout) => deps.actions.save(workout as GeneratedWorkout),
    newId: deps.newId,
  };
}

/** What `Studio` takes from the application: host ports, navigation and the editor's workouts. */
export interface StudioWiring {
  readonly ports: StudioPorts;
  readonly coach: StudioCoachPorts;
  readonly workouts: EditorWorkouts;
  readonly open: (path: string) => void;
}

/** The studio's ports from `useAppPorts()`, its navigation and the generated workouts it saves into. */
export function useStudioWiring(): StudioWiring {
  const app = useAppPorts();
  const navigation = useScreenNavigation();
  const generated = useGeneratedWorkouts();
  const { clock, random } = app.localStore;
  const ports = useMemo<StudioPorts>(
    () => ({
      files: app.files,
      Share: app.Share,
      Linking: app.Linking,
      now: () => clock.nowMs(),
      randomUUID: () =>
        createUuidV7({ nowMs: () => clock.nowMs(), randomBytes: (n) => random.randomBytes(n) }),
    }),
    [app.files, app.Share, app.Linking, clock, random],
  );
  const workouts = useMemo(
    () =>
      editorWorkouts({
        workouts: generated.workouts,
        actions: generatedActions,
        newId: ports.randomUUID,
        sha256: sha256Text,
      }),
    [generated.workouts, ports],
  );
  const coach = useMemo(() => studioCoachPorts({ Alert: app.Alert }), [app.Alert]);
  return { ports, coach, workouts, open: navigation.push };
}
