import { useEffect, useState } from "react";
import { getRuntimeConfig } from "../config/runtime";
import { loadFonts } from "../ui/fonts";
import { AuthGate } from "./AuthGate";
import { DesktopTabLayout } from "./DesktopTabLayout";
import { useAppPorts, type AppPorts } from "./ports";

const started = new WeakSet<AppPorts>();

/** Runs the application's starters once per ports record, in their fixed order. */
export function runStarters(ports: AppPorts): void {
  if (started.has(ports)) return;
  started.add(ports);
  const { riderStore, session, rideSync } = ports.starters;
  riderStore();
  session();
  rideSync?.();
}

function useFontsSettled(): boolean {
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    let live = true;
    void loadFonts()
      .catch(() => false)
      .then(() => {
        if (live) setSettled(true);
      });
    return () => {
      live = false;
    };
  }, []);
  return settled;
}

/** The root of every route: starts the stores, waits for the fonts, then the gate around the tabs. */
export function RootLayout() {
  const ports = useAppPorts();
  runStarters(ports);
  useState(getRuntimeConfig);
  if (!useFontsSettled()) return null;
  return (
    <AuthGate>
      <DesktopTabLayout />
    </AuthGate>
  );
}
