import "../page.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../../strings/index";
import { loadFonts } from "../fonts";
import { Gallery } from "./Gallery";

const locale = new URLSearchParams(window.location.search).get("locale") === "en" ? "en" : "es-MX";
setInterfaceLocaleProvider(() => locale);
notifyInterfaceLocaleChanged();
document.documentElement.lang = locale;

const root = document.getElementById("root");
if (root) {
  void loadFonts().then((loaded) => {
    document.documentElement.dataset.fonts = loaded ? "loaded" : "failed";
  });
  createRoot(root).render(
    <StrictMode>
      <Gallery />
    </StrictMode>,
  );
}
