import { asError, transport, type BleTransport, type RandomUuid } from "@corvanta/mobile/ble";
import { Channel } from "../ipc";
import { defaultInvoke, type Invoke } from "./invoke";

const randomUuid: RandomUuid = () => globalThis.crypto.randomUUID().toLowerCase();

/** Opens a host Bluetooth owner (`ble_open` with a new channel); `destroy` closes the owner and the channel. */
export async function createTransport(invoke: Invoke = defaultInvoke, uuid: RandomUuid = randomUuid): Promise<BleTransport> {
  const owner = uuid();
  let deliver: (message: unknown) => void = () => undefined;
  const events = new Channel<unknown>((message) => deliver(message));
  const base = transport(
    (request) => invoke("ble_operation", { owner, request }),
    (handler) => {
      deliver = handler;
    },
    uuid,
  );
  try {
    await invoke("ble_open", { owner, events });
  } catch (reason) {
    events.close();
    throw asError(reason);
  }
  let destroyed: Promise<void> | null = null;
  return {
    ...base,
    destroy() {
      destroyed ??= base.destroy().finally(() => events.close());
      return destroyed;
    },
  };
}
