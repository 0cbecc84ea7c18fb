/** Where cockpit controls and keyboard shortcuts send the rider's intents. */
export interface CockpitIntentProvider {
  dispatch(intent: unknown): void;
}

let lastIntent: unknown = null;
const rememberOnly: CockpitIntentProvider = {
  dispatch(intent) {
    lastIntent = intent;
  },
};
let provider: CockpitIntentProvider = rememberOnly;

const port: CockpitIntentProvider = {
  dispatch(intent) {
    provider.dispatch(intent);
  },
};

/** The process's intent port; it forwards to the installed provider. */
export const getCockpitIntentPort = (): CockpitIntentProvider => port;

export function setCockpitIntentProvider(next: CockpitIntentProvider): void {
  provider = next;
}

/** Restores the default provider, unless another provider than `installed` was set since. */
export function resetCockpitIntentProvider(installed?: CockpitIntentProvider): void {
  if (installed === undefined || installed === provider) provider = rememberOnly;
}

/** The last intent that reached the default provider. */
export const peekLastIntent = (): unknown => lastIntent;
