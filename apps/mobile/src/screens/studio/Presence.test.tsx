import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { sha256Text } from "@corvanta/domain";
import type { BoundSession } from "../../auth/types";
import type { BackendClient } from "../../backend/types";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Presence, type PresencePorts } from "./Presence";

// The part of the realtime client the lobby uses, recording what it was asked.
function fakeRealtime() {
  const log: string[] = [];
  let status: ((s: string) => void) | null = null;
  let sync: (() => void) | null = null;
  let state: Record<string, unknown[]> = {};
  let trackAnswer: Promise<string> = Promise.resolve("ok");
  const channel = {
    on: (type: string, filter: { event: string }, callback: () => void) => {
      log.push(`on ${type} ${filter.event}`);
      sync = callback;
      return channel;
    },
    subscribe: (callback: (s: string) => void) => {
      log.push("subscribe");
      status = callback;
      return channel;
    },
    track: (payload: unknown) => {
      log.push(`track ${JSON.stringify(payload)}`);
      return trackAnswer;
    },
    presenceState: () => state,
  };
  const client = {
    channel: (topic: string, options: unknown) => {
      log.push(`channel ${topic} ${JSON.stringify(options)}`);
      return channel;
    },
    removeChannel: async () => {
      log.push("remove");
      return "ok";
    },
  } as unknown as BackendClient;
  return {
    log,
    client,
    status: (s: string) => act(async () => status?.(s)),
    sync: (keys: number) =>
      act(async () => {
        state = Object.fromEntries(Array.from({ length: keys }, (_, i) => [`k${i}`, [{}]]));
        sync?.();
      }),
    failTrack: () => {
      trackAnswer = Promise.resolve("error");
    },
  };
}

function sessionPorts(client: BackendClient) {
  let current = true;
  const listeners = new Set<() => void>();
  const session: BoundSession = { accountId: "a", client, isCurrent: () => current };
  const ports: PresencePorts = {
    session: () => session,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return {
    ports,
    retire: () =>
      act(async () => {
        current = false;
        for (const listener of [...listeners]) listener();
      }),
  };
}

const CODE = "CV1.a.b.1.c";
const status = () => screen.getByTestId("presence-status").textContent;

describe("Presence", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("speaks Spanish by default", () => {
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
    const realtime = fakeRealtime();
    render(<Presence invitation={CODE} ports={sessionPorts(realtime.client).ports} />);
    expect(screen.getByText("Compartir presencia")).toBeTruthy();
    expect(status()).toBe("Sin presencia confirmada");
  });

  it("joins the code's private lobby, tracks once subscribed and counts the riders", async () => {
    const realtime = fakeRealtime();
    const { ports } = sessionPorts(realtime.client);
    render(<Presence invitation={`  ${CODE} `} ports={ports} />);
    expect(realtime.log).toEqual([]);
    expect(status()).toBe("No confirmed presence");
    fireEvent.click(screen.getByText("Share presence"));
    expect(realtime.log).toEqual([
      `channel corvanta-lobby-${sha256Text(CODE)} {"config":{"private":true,"presence":{"enabled":true}}}`,
      "on presence sync",
      "subscribe",
    ]);
    await realtime.status("SUBSCRIBED");
    expect(realtime.log.at(-1)).toBe('track {"ready":true}');
    await realtime.sync(2);
    expect(status()).toBe("In the lobby · 2");
    await realtime.sync(1);
    expect(status()).toBe("In the lobby · 1");
    await realtime.status("CHANNEL_ERROR");
    expect(status()).toBe("No confirmed presence");
    fireEvent.click(screen.getByText("Leave online lobby"));
    expect(realtime.log.at(-1)).toBe("remove");
    expect(screen.getByText("Share presence")).toBeTruthy();
  });

  it("clears the count when the track fails", async () => {
    const realtime = fakeRealtime();
    const { ports } = sessionPorts(realtime.client);
    render(<Presence invitation={CODE} ports={ports} />);
    fireEvent.click(screen.getByText("Share presence"));
    await realtime.sync(1);
    realtime.failTrack();
    await realtime.status("SUBSCRIBED");
    await act(async () => {});
    expect(status()).toBe("No confirmed presence");
  });

  it("leaves and turns off when the session stops being current, and leaves on unmount", async () => {
    const realtime = fakeRealtime();
    const { ports, retire } = sessionPorts(realtime.client);
    const view = render(<Presence invitation={CODE} ports={ports} />);
    fireEvent.click(screen.getByText("Share presence"));
    await realtime.sync(2);
    await retire();
    expect(realtime.log.filter((line) => line === "remove")).toHaveLength(1);
    expect(status()).toBe("No confirmed presence");
    expect(screen.getByText("Share presence")).toBeTruthy();
    view.unmount();

    const again = fakeRealtime();
    const second = sessionPorts(again.client);
    const mounted = render(<Presence invitation={CODE} ports={second.ports} />);
    fireEvent.click(screen.getByText("Share presence"));
    mounted.unmount();
    expect(again.log.at(-1)).toBe("remove");
  });

  it("stays off without a bound session", () => {
    const ports: PresencePorts = { session: () => null, subscribe: () => () => undefined };
    render(<Presence invitation={CODE} ports={ports} />);
    fireEvent.click(screen.getByText("Share presence"));
    expect(status()).toBe("No confirmed presence");
  });
});
