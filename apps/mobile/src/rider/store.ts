// The one rider store of the process.
import { createRiderStore, type RiderStoreState } from "./riderStore";

const riderStore = createRiderStore();

export const {
  initRiderStore,
  getRiderStoreState,
  subscribeRiderStore,
  connectInterfaceLocale,
  reopenRiderStore,
  quarantineAndReopen,
  eraseRiderData,
  wipeAndReopen,
  saveProfile,
  setManualFtp,
} = riderStore;

export function reopenIfFailed(state: RiderStoreState): Promise<RiderStoreState> | null {
  return state.kind === "failed" ? reopenRiderStore() : null;
}
