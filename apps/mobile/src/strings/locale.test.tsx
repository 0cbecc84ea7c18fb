import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  getInterfaceLocale,
  getStrings,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
  useInterfaceLocale,
  useStrings,
} from "./index";

afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

describe("interface locale", () => {
  it("is es-MX before any provider is installed", async () => {
    vi.resetModules();
    const fresh = await import("./locale");
    expect(fresh.getInterfaceLocale()).toBe("es-MX");
  });

  it("asks the latest provider at every call", () => {
    setInterfaceLocaleProvider(() => "en");
    expect(getInterfaceLocale()).toBe("en");
    let locale: "es-MX" | "en" = "es-MX";
    setInterfaceLocaleProvider(() => locale);
    expect(getInterfaceLocale()).toBe("es-MX");
    locale = "en";
    expect(getInterfaceLocale()).toBe("en");
  });

  it("notifies listeners once each, in the order added", () => {
    const calls: string[] = [];
    const a = () => calls.push("a");
    const b = () => calls.push("b");
    const offB = subscribeInterfaceLocale(b);
    const offA = subscribeInterfaceLocale(a);
    subscribeInterfaceLocale(b);
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["b", "a"]);
    offA();
    offB();
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["b", "a"]);
  });

  it("keeps notifying the others when a listener is removed during the call", () => {
    const calls: string[] = [];
    const offs: (() => void)[] = [];
    offs.push(
      subscribeInterfaceLocale(() => {
        calls.push("first");
        offs[0]?.();
      }),
    );
    offs.push(
      subscribeInterfaceLocale(() => {
        calls.push("second");
        offs[2]?.();
      }),
    );
    offs.push(subscribeInterfaceLocale(() => calls.push("removed by second")));
    offs.push(subscribeInterfaceLocale(() => calls.push("fourth")));
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["first", "second", "fourth"]);
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["first", "second", "fourth", "second", "fourth"]);
    offs.forEach((off) => off());
  });
});

function Probe() {
  const locale = useInterfaceLocale();
  const strings = useStrings();
  return (
    <p data-testid="probe" lang={locale}>
      {strings.tabs.library}
    </p>
  );
}

describe("locale hooks", () => {
  it("re-render mounted components on notification, while earlier texts keep their locale", () => {
    render(<Probe />);
    const built = getStrings(getInterfaceLocale()).preflight.title;
    expect(screen.getByTestId("probe").textContent).toBe("Biblioteca");
    let locale: "es-MX" | "en" = "en";
    setInterfaceLocaleProvider(() => locale);
    expect(screen.getByTestId("probe").textContent).toBe("Biblioteca");
    act(() => notifyInterfaceLocaleChanged());
    expect(screen.getByTestId("probe").textContent).toBe("Library");
    expect(screen.getByTestId("probe").getAttribute("lang")).toBe("en");
    expect(built).toBe("Antes de empezar");
    locale = "es-MX";
    act(() => notifyInterfaceLocaleChanged());
    expect(screen.getByTestId("probe").textContent).toBe("Biblioteca");
  });
});
