/// <reference types="vite/client" />
import "@corvanta/mobile/page.css";
import { startDesktop } from "./entry";
import { invoke } from "./ipc";

const root = () => document.getElementById("root");

void startDesktop({
  invoke,
  crypto: globalThis.crypto,
  global: globalThis,
  root,
  language: navigator.language,
  async loadApplication() {
    const { startApplication } = await import("./application");
    await startApplication(root);
  },
});
