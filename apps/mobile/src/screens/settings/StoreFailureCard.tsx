import { useState } from "react";
import { View } from "react-native-web";
import type { RiderStoreState } from "../../rider/riderStore";
import { quarantineAndReopen, reopenRiderStore } from "../../rider/store";
import { useStrings } from "../../strings/index";
import { useTheme } from "../../theme/scope";
import { ActionButton } from "../../ui/buttons";
import { ThemedText } from "../../ui/text";
import { panelStyles } from "./panelStyles";
import { storeFailureAction, storeFailureText } from "./rules";

/** The failed local store: what went wrong and, where it helps, moving the document aside or retrying. */
export function StoreFailureCard({
  state,
}: {
  state: Extract<RiderStoreState, { kind: "failed" }>;
}) {
  const strings = useStrings();
  const palette = useTheme();
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);
  const action = storeFailureAction(state.failure, state.partitionId);
  const run = (work: () => Promise<unknown>) => {
    setRunning(true);
    void work().finally(() => {
      setRunning(false);
      setConfirming(false);
    });
  };
  return (
    <View style={[panelStyles.panel, { backgroundColor: palette.backgroundSelected }]}>
      <ThemedText role="alert">{storeFailureText(state.failure, strings)}</ThemedText>
      {action?.kind === "quarantine" ? (
        confirming ? (
          <>
            <ThemedText variant="small">{strings.settings.quarantineConfirm}</ThemedText>
            <View style={panelStyles.buttonRow}>
              <ActionButton
                label={strings.settings.confirm}
                disabled={running}
                onPress={() => run(() => quarantineAndReopen(action.document))}
              />
              <ActionButton
                tone="secondary"
                label={strings.settings.cancel}
                disabled={running}
                onPress={() => setConfirming(false)}
              />
            </View>
          </>
        ) : (
          <ActionButton label={strings.settings.quarantine} onPress={() => setConfirming(true)} />
        )
      ) : null}
      {action?.kind === "retry" ? (
        <ActionButton
          label={strings.settings.retry}
          disabled={running}
          onPress={() => run(reopenRiderStore)}
        />
      ) : null}
    </View>
  );
}
