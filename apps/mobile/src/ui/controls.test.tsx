import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StackNavigationProvider } from "../shell/stackNavigation";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings/index";
import { Colors } from "../theme/tokens";
import {
  ActionButton,
  AppIcon,
  Chip,
  Choice,
  Meter,
  ProfileBars,
  StackBack,
  StatGrid,
  TextField,
  ThemeScope,
  ThemedText,
  useCopy,
} from "./index";

afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

const rgb = (hex: string) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, 1.00)`;
};

describe("ActionButton", () => {
  it("is a labelled button that announces and honours its disabled state", () => {
    const onPress = vi.fn();
    render(
      <>
        <ActionButton label="Guardar" onPress={onPress} />
        <ActionButton label="Borrar" tone="danger" onPress={onPress} disabled />
      </>,
    );
    const enabled = screen.getByRole("button", { name: "Guardar" });
    const disabled = screen.getByRole("button", { name: "Borrar" });
    expect(disabled.getAttribute("aria-disabled")).toBe("true");
    expect(enabled.getAttribute("aria-disabled")).not.toBe("true");
    fireEvent.click(disabled);
    expect(onPress).not.toHaveBeenCalled();
    fireEvent.click(enabled);
    expect(onPress).toHaveBeenCalledTimes(1);
  });
});

describe("Chip and Choice", () => {
  it("tell whether they are selected", () => {
    render(
      <>
        <Chip label="Z2" selected />
        <Chip label="Z3" />
        <Choice kind="segment" label="Métrico" selected />
      </>,
    );
    expect(screen.getByRole("button", { name: "Z2" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Z3" }).getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByRole("button", { name: "Métrico" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });
});

describe("StatGrid", () => {
  it("reads each figure as one element with its spoken value", () => {
    render(
      <StatGrid
        stats={[
          { label: "Duración", value: "45:00", spokenValue: "45 minutos" },
          { label: "TSS", value: "52" },
        ]}
      />,
    );
    expect(screen.getByRole("group", { name: "Duración: 45 minutos" })).toBeTruthy();
    expect(screen.getByRole("group", { name: "TSS: 52" })).toBeTruthy();
  });

  it("renders nothing for no figures", () => {
    const view = render(<StatGrid stats={[]} />);
    expect(view.container.innerHTML).toBe("");
  });
});

describe("TextField and Meter", () => {
  it("label the input and clamp the meter", () => {
    render(
      <>
        <TextField label="Correo" value="" onChangeText={() => undefined} />
        <Meter label="Semana" value={12} total={0} />
        <Meter label="Hoy" value={30} total={20} />
      </>,
    );
    expect(screen.getByLabelText("Correo").tagName).toBe("INPUT");
    expect(screen.getByRole("progressbar", { name: "Semana" }).getAttribute("aria-valuenow")).toBe(
      "0",
    );
    expect(screen.getByRole("progressbar", { name: "Hoy" }).getAttribute("aria-valuenow")).toBe(
      "100",
    );
  });
});

describe("ProfileBars", () => {
  it("scales bars to at least 150 % and never lower than 3 px", () => {
    render(
      <ProfileBars
        percents={[0, 75, 200]}

        height={100}
        label="Perfil"
        ftpLine="FTP"
      />,
    );
    const chart = screen.getByRole("img", { name: "Perfil" });
    const bars = [...chart.children].slice(0, 3) as HTMLElement[];
    expect(bars.map((bar) => Number.parseFloat(bar.style.height).toFixed(2))).toEqual([
      "3.00",
      "35.71",
      "95.24",
    ]);
    expect(Number.parseFloat((chart.children[3] as HTMLElement).style.bottom).toFixed(2)).toBe(
      "47.62",
    );
  });
});

describe("scopes", () => {
  it("colour text from the nearest scope's palette", () => {
    render(
      <>
        <ThemedText>brisa</ThemedText>
        <ThemeScope scope="ride">
          <ThemedText themeColor="textSecondary">ride</ThemedText>
        </ThemeScope>
      </>,
    );
    expect(screen.getByText("brisa").style.color).toBe(rgb(Colors.brisa.text));
    expect(screen.getByText("ride").style.color).toBe(rgb(Colors.ride.textSecondary));
  });

  it("keep icons out of the accessible text", () => {
    render(<AppIcon name="back" />);
    expect(screen.getByText("chevron_left").getAttribute("aria-hidden")).toBe("true");
  });
});

function Pick() {
  const copy = useCopy();
  return <p>{copy("Hola", "Hello")}</p>;
}

describe("useCopy", () => {
  it("follows the interface locale", () => {
    render(<Pick />);
    expect(screen.getByText("Hola")).toBeTruthy();
    setInterfaceLocaleProvider(() => "en");
    act(() => notifyInterfaceLocaleChanged());
    expect(screen.getByText("Hello")).toBeTruthy();
  });
});

describe("StackBack", () => {
  it("replaces the route with its fallback when there is no history", () => {
    render(
      <MemoryRouter initialEntries={["/library/42"]}>
        <Routes>
          <Route path="/library/:id" element={<StackBack fallback="/library" />} />
          <Route path="/library" element={<p>library root</p>} />
        </Routes>
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Atrás" }));
    expect(screen.getByText("library root")).toBeTruthy();
  });

  it("asks the screen's stack to go back, passing its fallback", () => {
    const backs: (string | undefined)[] = [];
    render(
      <MemoryRouter initialEntries={["/history/7"]}>
        <StackNavigationProvider
          value={{
            push: () => undefined,
            replace: () => undefined,
            back: (fallback) => (backs.push(fallback), true),
            hasBelow: true,
            overrideBack: () => () => undefined,
          }}
        >
          <StackBack fallback="/history" />
        </StackNavigationProvider>
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Atrás" }));
    expect(backs).toEqual(["/history"]);
  });
});
