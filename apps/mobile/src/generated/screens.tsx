import type { ReactNode } from "react";
import { ScrollView, StyleSheet, View } from "react-native-web";
import { useInterfaceLocale, useStrings, type StringTable } from "../strings";
import {
  ActionButton,
  CenteredMessage,
  ContentColumn,
  Field,
  PinnedAction,
  PinnedActions,
  ThemedText,
  useDeleteRunner,
} from "../ui";
import type { GeneratedWorkout } from "./builder";
import { limitHours, type DesignFailure } from "./calls";
import type { CreateWorkoutFlow, CreateWorkoutState } from "./flow";
import { WORKOUT_GENERATION_V1 } from "./notices";

const REQUEST_MAX_LENGTH = 500;

/** The text a design failure is shown with. */
export function createErrorText(failure: DesignFailure, strings: StringTable): string {
  const g = strings.generated;
  switch (failure.kind) {
    case "scope":
      return g.errorScope;
    case "budget":
      return g.errorBudget;
    case "limit":
      return g.errorLimit(limitHours(failure.retryAfterSeconds));
    case "session":
      return g.errorSession;
    case "not_enabled":
      return g.errorNotEnabled;
    case "no_answer":
      return g.errorNoAnswer;
    case "unavailable":
      return g.errorUnavailable;
  }
}

export type CreateWorkoutScreenProps = {
  actions: Pick<CreateWorkoutFlow, "acknowledge" | "setText" | "design" | "save" | "another">;
  state: CreateWorkoutState;
  /** Renders the designed workout's detail body in the preview; the body scrolls itself. */
  renderDetail: (workout: GeneratedWorkout) => ReactNode;
  onBackToLibrary: () => void;
};

/** The create-workout screen of one flow state. */
export function CreateWorkoutScreen({
  actions,
  state,
  renderDetail,
  onBackToLibrary,
}: CreateWorkoutScreenProps) {
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const g = strings.generated;
  switch (state.step) {
    case "notice": {
      const notice = WORKOUT_GENERATION_V1[locale];
      return (
        <View style={styles.screen}>
          <ScrollView contentContainerStyle={styles.content}>
            <ContentColumn style={styles.column}>
              <ThemedText variant="title" role="heading" aria-level={1}>
                {notice.title}
              </ThemedText>
              {notice.paragraphs.map((paragraph) => (
                <ThemedText key={paragraph}>{paragraph}</ThemedText>
              ))}
            </ContentColumn>
          </ScrollView>
          <PinnedActions
            notice={
              state.failed ? <ThemedText themeColor="danger">{g.noticeFailed}</ThemedText> : null
            }
          >
            <PinnedAction>
              <ActionButton
                stretch
                label={state.saving ? g.noticeSaving : g.noticeAccept}
                disabled={state.saving}
                onPress={actions.acknowledge}
              />
            </PinnedAction>
          </PinnedActions>
        </View>
      );
    }
    case "request":
      return (
        <ScrollView contentContainerStyle={styles.content}>
          <ContentColumn style={styles.column}>
            <Field
              label={g.requestLabel}
              multiline
              maxLength={REQUEST_MAX_LENGTH}
              placeholder={g.requestPlaceholder}
              value={state.text}
              onChangeText={actions.setText}
            />
            <ThemedText variant="small" themeColor="textSecondary">
              {g.requestCount(state.text.length, REQUEST_MAX_LENGTH)}
            </ThemedText>
            {state.error !== null ? (
              <ThemedText themeColor="danger" aria-live="polite">
                {createErrorText(state.error, strings)}
              </ThemedText>
            ) : null}
            <ActionButton
              label={g.design}
              disabled={state.text.trim() === ""}
              onPress={actions.design}
            />
          </ContentColumn>
        </ScrollView>
      );
    case "notEnabled":
      return (
        <CenteredMessage
          heading={state.text !== "" ? state.text : g.featureName}
          message={g.errorNotEnabled}
          actions={<ActionButton label={g.backToLibrary} onPress={onBackToLibrary} />}
        />
      );
    case "designing":
      return (
        <View style={styles.centered} role="progressbar" aria-busy>
          <ThemedText variant="subtitle">{g.designing}</ThemedText>
          <ThemedText variant="small" themeColor="textSecondary">
            {g.designingHint}
          </ThemedText>
        </View>
      );
    case "preview":
      return (
        <View style={styles.screen}>
          <View style={styles.screen}>{renderDetail(state.workout)}</View>
          <PinnedActions
            notice={
              state.saveFailed ? <ThemedText themeColor="danger">{g.saveFailed}</ThemedText> : null
            }
          >
            <PinnedAction>
              <ActionButton
                stretch
                label={g.another}
                tone="secondary"
                disabled={state.saving}
                onPress={actions.another}
              />
            </PinnedAction>
            <PinnedAction>
              <ActionButton
                stretch
                label={state.saving ? g.saving : g.save}
                disabled={state.saving}
                onPress={actions.save}
              />
            </PinnedAction>
          </PinnedActions>
        </View>
      );
  }
}

export type GeneratedCorruptNoticeProps = {
  /** Resets the generated-workouts document; true once done. */
  reset: () => Promise<boolean>;
};

/** The library's notice for an unreadable generated-workouts document, with its confirmed reset. */
export function GeneratedCorruptNotice({ reset }: GeneratedCorruptNoticeProps) {
  const g = useStrings().generated;
  const [state, runner] = useDeleteRunner();
  const run = async () => ((await reset()) ? "done" : "failed");
  return (
    <View style={styles.notice} role="alert">
      <ThemedText>{g.corrupt}</ThemedText>
      {state.phase === "confirming" ? (
        <>
          <ThemedText variant="small">{g.corruptQuestion}</ThemedText>
          <View style={styles.row}>
            <ActionButton label={g.corruptCancel} tone="secondary" onPress={runner.cancel} />
            <ActionButton
              label={g.corruptConfirm}
              tone="danger"
              onPress={() => void runner.confirm(run, () => undefined)}
            />
          </View>
        </>
      ) : (
        <ActionButton
          label={g.corruptAction}
          tone="secondary"
          disabled={state.phase === "deleting"}
          onPress={runner.request}
        />
      )}
      {state.failed ? <ThemedText themeColor="danger">{g.corruptFailed}</ThemedText> : null}
    </View>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1 },
  content: { paddingVertical: 24, paddingHorizontal: 16 },
  column: { gap: 12 },
  centered: { flex: 1, alignItems: "center", justifyContent: "center", gap: 8, padding: 24 },
  notice: { gap: 8, padding: 16 },
  row: { flexDirection: "row", gap: 8 },
});
