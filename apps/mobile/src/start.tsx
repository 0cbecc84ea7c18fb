import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { nativeIdentity } from "./config";

// The start screen shown until the application's routes are in place.
function StartScreen() {
  const { name } = nativeIdentity();
  return (
    <main
      style={{
        flex: 1,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 12,
        background: "#f0f6f5",
        color: "#073749",
        fontFamily: "var(--font-display)",
      }}
    >
      <h1 style={{ margin: 0, fontSize: 56, fontWeight: 800, letterSpacing: -1 }}>{name}</h1>
      <p style={{ margin: 0, fontSize: 20 }}>Entrenamiento de ciclismo en interiores</p>
    </main>
  );
}

export function mountApp(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <StartScreen />
    </StrictMode>,
  );
}
