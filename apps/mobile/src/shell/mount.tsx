import { StrictMode, useState, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { createMemoryRouter, RouterProvider } from "react-router";
import { AppPortsProvider, type AppPorts } from "./ports";
import { buildRoutes, type RouteModule } from "./routes";
import { UnmatchedRoute } from "./UnmatchedRoute";

const ROUTE_FILES = import.meta.glob<RouteModule>("../../app/**/*.tsx", { eager: true });

/** The router and ports of the application, over the given route modules, starting at `initial`. */
export function AppRoot({
  ports,
  modules = ROUTE_FILES,
  initial = "/",
  unmatched = UnmatchedRoute,
}: {
  ports: AppPorts;
  modules?: Readonly<Record<string, RouteModule>>;
  initial?: string;
  unmatched?: ComponentType;
}) {
  const [router] = useState(() =>
    createMemoryRouter(buildRoutes(modules, unmatched), { initialEntries: [initial] }),
  );
  return (
    <AppPortsProvider ports={ports}>
      <RouterProvider router={router} />
    </AppPortsProvider>
  );
}

/** Renders the application into `root`, starting at "/", with the host's ports. */
export function mountApp(root: HTMLElement, ports: AppPorts): void {
  createRoot(root).render(
    <StrictMode>
      <AppRoot ports={ports} />
    </StrictMode>,
  );
}
