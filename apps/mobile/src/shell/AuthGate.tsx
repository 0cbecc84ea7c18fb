import { useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { ActivityIndicator, StyleSheet, View } from "react-native-web";
import { useRiderStore } from "../rider/hooks";
import { DesktopSignInScreen } from "../screens/signIn/DesktopSignInScreen";
import { useStrings } from "../strings/index";
import { BRAND_COLOR } from "../theme/tokens";
import { CenteredMessage } from "../ui/surfaces";
import { ThemedText } from "../ui/text";
import { gateView, type GateView } from "./gate";
import { useAuthSnapshot, useRideNavigationBlocked, useRideSyncGate } from "./hooks";
import { useAppPorts } from "./ports";
import { RideConsentScreen, type ConsentChoice } from "./RideConsentScreen";

/** While held, hides the children from assistive technology and covers them with a modal message. */
export function AccountDeletionShield({
  held,
  text,
  hint,
  children,
}: {
  held: boolean;
  text: string;
  hint: string;
  children?: ReactNode;
}) {
  return (
    <View style={styles.fill}>
      <div style={under} inert={held} aria-hidden={held ? true : undefined}>
        {children}
      </div>
      {held ? (
        <View role="dialog" aria-modal aria-label={text} style={styles.cover}>
          <CenteredMessage
            message={text}
            variant="subtitle"
            illustration={<ActivityIndicator size="large" color={BRAND_COLOR} />}
            actions={
              <ThemedText variant="small" themeColor="textSecondary">
                {hint}
              </ThemedText>
            }
          />
        </View>
      ) : null}
    </View>
  );
}

/** Decides between the sign-in screen, the consent screen, a waiting message and the tabs. */
export function AuthGate({ children }: { children?: ReactNode }) {
  const { auth, rideSync } = useAppPorts();
  const strings = useStrings();
  const session = useAuthSnapshot();
  const rider = useRiderStore();
  const rideBlocks = useRideNavigationBlocked();
  const sync = useRideSyncGate();
  const tabsShown = useRef(false);
  const view: GateView = gateView({
    status: session.status,
    riderKind: rider.kind,
    rideBlocks,
    consent: sync?.consent ?? "unknown",
    declined: sync?.declined ?? false,
    choicePending: sync !== null && (sync.pending !== null || sync.choice === "pending"),
    holdGate: sync?.holdGate ?? false,
    tabsShown: tabsShown.current,
  });
  useEffect(() => {
    if (view === "tabs") tabsShown.current = true;
    if (view === "signIn") tabsShown.current = false;
  }, [view]);

  switch (view) {
    case "tabs":
      return (
        <AccountDeletionShield
          held={session.accountDeletion.kind === "deleting"}
          text={strings.auth.deleteAccount.deleting}
          hint={strings.auth.deleteAccount.deletingHint}
        >
          {children}
        </AccountDeletionShield>
      );
    case "signIn":
      return <DesktopSignInScreen />;
    case "wait":
      return <CenteredMessage message={strings.auth.checkingSession} />;
    case "consent": {
      const choice = sync?.choice;
      const shown: ConsentChoice =
        choice === "saving" || choice === "failed" || choice === "session" ? choice : "idle";
      return (
        <RideConsentScreen
          choice={shown}
          email={session.account?.email ?? null}
          onAffirm={(locale) => void rideSync.affirm(locale)}
          onDecline={() => void rideSync.decline()}
          onSignOut={() => void auth.actions.signOut()}
          signingOut={session.signingOut}
          signOutFailed={session.notice === "signOutIncomplete"}
        />
      );
    }
  }
}

const under: CSSProperties = { display: "flex", flex: 1, height: "100%" };

const styles = StyleSheet.create({
  fill: { flex: 1, width: "100%", height: "100%", position: "relative" },
  cover: { position: "absolute", top: 0, left: 0, right: 0, bottom: 0 },
});
