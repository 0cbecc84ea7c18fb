/// <reference types="vite/client" />
import "./styles/style.css";
import "./styles/global.css";
import { startDesktop } from "./entry";
import { invoke } from "./ipc";

void startDesktop({
  invoke,
  crypto: globalThis.crypto,
  global: globalThis,
  root: () => document.getElementById("root"),
  language: navigator.language,
  async loadApplication() {
    const [{ installShims }, locale] = await Promise.all([import("./shims"), import("@corvanta/mobile/strings")]);
    await installShims({ locale });
    const { mountApp } = await import("@corvanta/mobile/start");
    const root = document.getElementById("root");
    if (!root) throw new Error("No root element");
    mountApp(root);
  },
});
