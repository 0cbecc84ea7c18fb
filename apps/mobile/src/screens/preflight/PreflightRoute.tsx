import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native-web";
import {
  createPreflightNavigation,
  createPreflightRouteLifecycle,
  parsePreflightVersionId,
  type PreflightController,
  type PreflightRouter,
  type PreflightRow,
  type PreflightTarget,
} from "../../preflight/index";
import { useStrings } from "../../strings/index";
import { ActionButton, CenteredMessage, ThemedText } from "../../ui/index";
import { groupStartSeconds } from "./candidates";
import { CheckRow } from "./parts";
import { PreflightScreen } from "./PreflightScreen";

/** Milliseconds between redraws of the invitation ride's countdown. */
export const GROUP_START_REDRAW_MS = 500;

/** Makes the controller for a version id; the product loads it as its own script chunk. */
export type PreflightControllerLoader = (
  versionId: string,
  navigate: (target: PreflightTarget) => void,
) => Promise<PreflightController>;

/** The product's loader: the controller module is fetched only when a preflight opens. */
export const loadNativePreflightController: PreflightControllerLoader = async (
  versionId,
  navigate,
) => {
  const { createNativePreflightController } = await import("../../preflight/current");
  return createNativePreflightController(versionId, navigate);
};

export type PreflightRouteProps = {
  versionId: unknown;
  groupStart?: string;
  router: PreflightRouter;
  /** The rider store's kind once it has loaded, else null. */
  riderKind: string | null;
  catalogReady: boolean;
  ftpKey?: string | null;
  loadController?: PreflightControllerLoader;
  wallNow?: () => number;
};

type Active = { readonly key: string; readonly controller: PreflightController | null };

/** The preflight route: one controller at a time for the version id and rider store it was made for. */
export function PreflightRoute({
  versionId: param,
  groupStart,
  router,
  riderKind,
  catalogReady,
  ftpKey = null,
  loadController = loadNativePreflightController,
  wallNow = Date.now,
}: PreflightRouteProps) {
  const strings = useStrings();
  const p = strings.preflight;
  const versionId = parsePreflightVersionId(param);
  const [lifecycle] = useState(createPreflightRouteLifecycle);
  const [active, setActive] = useState<Active | null>(null);
  const key =
    versionId !== null && riderKind !== null && catalogReady ? `${versionId}#${riderKind}` : null;

  useEffect(() => {
    if (key === null || versionId === null) return;
    const navigate = createPreflightNavigation(router);
    return lifecycle.activate(
      () => loadController(versionId, navigate),
      (controller) => setActive({ key, controller }),
    );
  }, [key, versionId, router, lifecycle, loadController]);

  if (versionId === null) {
    const row: PreflightRow = {
      id: "content",
      status: "blocked",
      reason: "invalid-version",
      recovery: "back-to-library",
      title: p.checks.content,
      shownStatus: "blocked",
      statusLabel: p.statuses.blocked,
      detail: p.reasons["invalid-version"],
      actionLabel: p.actions["back-to-library"],
    };
    return (
      <View style={styles.invalid}>
        <CheckRow
          row={row}
          primaryRecovery
          onRecover={() => router.replace({ pathname: "/library" })}
        />
      </View>
    );
  }
  const current = active !== null && active.key === key ? active : null;
  if (current === null) return <CenteredMessage message={strings.loading} />;
  if (current.controller === null) {
    return (
      <CenteredMessage
        message={p.sessionUnavailable}
        variant="subtitle"
        actions={
          <ActionButton
            label={p.actions["back-to-library"]}
            onPress={() => router.replace({ pathname: "/library" })}
          />
        }
      />
    );
  }
  return (
    <View style={styles.fill}>
      <GroupStartCountdown groupStart={groupStart} wallNow={wallNow} />
      <PreflightScreen controller={current.controller} ftpKey={ftpKey} />
    </View>
  );
}

/** "Corvanta · N s" to an invitation ride's start, redrawn every 500 ms while it applies. */
export function GroupStartCountdown({
  groupStart,
  wallNow,
}: {
  groupStart?: string;
  wallNow: () => number;
}) {
  const [now, setNow] = useState(wallNow);
  const shown = groupStartSeconds(groupStart, now);
  const counting = groupStart !== undefined;
  useEffect(() => {
    if (!counting) return;
    const redraw = setInterval(() => setNow(wallNow()), GROUP_START_REDRAW_MS);
    return () => clearInterval(redraw);
  }, [counting, wallNow]);
  if (shown === null) return null;
  return (
    <ThemedText variant="subtitle" style={styles.group} aria-live="polite">
      {`Corvanta · ${shown} s`}
    </ThemedText>
  );
}

const styles = StyleSheet.create({
  fill: { flex: 1 },
  invalid: { padding: 24 },
  group: { textAlign: "center", paddingTop: 12 },
});
