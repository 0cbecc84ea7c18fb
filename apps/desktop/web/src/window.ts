import { Channel, invoke } from "./ipc";

export type UnlistenFn = () => Promise<void>;

// The close request of a window. The host has already held the window open; a handler that does not
// call preventDefault lets the window be destroyed.
export class CloseRequestedEvent {
  private prevented = false;

  preventDefault(): void {
    this.prevented = true;
  }

  isPreventDefault(): boolean {
    return this.prevented;
  }
}

interface EventMessage {
  event: string;
  id: number;
  payload: unknown;
}

export class DesktopWindow {
  constructor(readonly label: string) {}

  // Subscribes to a window event; the returned function unsubscribes.
  async listen(event: string, handler: (payload: unknown) => void): Promise<UnlistenFn> {
    const channel = new Channel<EventMessage>((message) => handler(message.payload));
    const eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: { kind: "Window", label: this.label },
      handler: channel,
    });
    return async () => {
      channel.close();
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  onCloseRequested(
    handler: (event: CloseRequestedEvent) => void | Promise<void>,
  ): Promise<UnlistenFn> {
    return this.listen("close-requested", () => {
      const event = new CloseRequestedEvent();
      void Promise.resolve(handler(event)).then(() =>
        event.isPreventDefault() ? undefined : this.destroy(),
      );
    });
  }

  async destroy(): Promise<void> {
    await invoke("plugin:window|destroy", { label: this.label });
  }
}

const current = new DesktopWindow("main");

export function getCurrentWindow(): DesktopWindow {
  return current;
}
