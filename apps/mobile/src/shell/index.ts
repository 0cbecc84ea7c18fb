export { mountApp, AppRoot } from "./mount";
export { AppPortsProvider, useAppPorts } from "./ports";
export type {
  AppPorts,
  AppStarters,
  BackHandlerPort,
  RideCloudPolicyText,
  RideNavigationPort,
  RideSyncGateState,
  RideSyncPort,
} from "./ports";
export { buildRoutes } from "./routes";
export type { RouteModule } from "./routes";
export { gateView } from "./gate";
export type { ConsentValue, GateInputs, GateView, SessionStatus } from "./gate";
export {
  TABS,
  routeHidesTabBar,
  shortcutHint,
  shortcutTab,
  tabBarEntries,
  tabOfRouteId,
} from "./tabs";
export type { ShortcutKey, ShortcutPlatform, TabEntry, TabName } from "./tabs";
export { useStackNavigation } from "./stackNavigation";
export type { StackNavigation } from "./stackNavigation";
export { ScreenFocusProvider } from "../ui/hooks";
export {
  useAuthSnapshot,
  useRideNavigationBlocked,
  useRideSyncGate,
  useTabBarHidden,
} from "./hooks";
export { AuthGate, AccountDeletionShield } from "./AuthGate";
export { DesktopTabLayout } from "./DesktopTabLayout";
export { LibraryStackLayout, HistoryStackLayout } from "./StackLayout";
export { RideConsentScreen } from "./RideConsentScreen";
export { PrivacyPolicyLink, privacyPolicyUrl } from "./PrivacyPolicyLink";
export { RootLayout } from "./RootLayout";
export { UnmatchedRoute } from "./UnmatchedRoute";
export { RIDE_CLOUD_V1, RIDE_CONSENT_POLICY } from "./rideCloudPolicy";
export { CODE_RESEND_SECONDS, LOADING_AUTH, MIN_PASSWORD_LENGTH, validEmail } from "./auth";
export type * from "./auth";
