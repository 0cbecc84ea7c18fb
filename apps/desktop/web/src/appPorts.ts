import {
  LOADING_AUTH,
  RIDE_CLOUD_V1,
  type AppPorts,
  type AuthPort,
  type RideNavigationPort,
  type RideSyncPort,
} from "@corvanta/mobile/shell";

const ignore = () => () => undefined;

/** The session facade before a session store is installed: loading, and every action does nothing. */
export const NO_SESSION_STORE: AuthPort = {
  getSnapshot: () => LOADING_AUTH,
  subscribe: ignore,
  actions: {
    signIn: async () => undefined,
    signInWithGoogle: async () => undefined,
    signInWithApple: async () => undefined,
    requestEmailCode: async () => false,
    confirmEmailCode: async () => false,
    clearSignInNotice: () => undefined,
    signOut: async () => undefined,
    changePassword: async () => undefined,
    clearPasswordChange: () => undefined,
    deleteAccount: async () => undefined,
    clearAccountDeletion: () => undefined,
    passwordChange: () => LOADING_AUTH.passwordChange,
    accountDeletion: () => LOADING_AUTH.accountDeletion,
  },
};

/** The ride as the shell sees it while no ride screen exists: nothing ever blocks navigation. */
export const NO_RIDE_NAVIGATION: RideNavigationPort = {
  subscribe: ignore,
  blocksNavigation: () => false,
  hidesTabBar: () => false,
};

/** The ride sync while no queue exists. */
export const NO_RIDE_SYNC: RideSyncPort = {
  subscribe: ignore,
  getSnapshot: () => null,
  affirm: async () => "failed",
  decline: async () => undefined,
  policy: (locale) => RIDE_CLOUD_V1[locale],
};

export type { AppPorts };
