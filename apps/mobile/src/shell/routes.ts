import { createElement, Fragment, type ComponentType } from "react";
import { generateRegularRoutes } from "@generouted/react-router/core";
import type { RouteObject } from "react-router";

/** A route file: its default export is the screen (or layout) it forwards to. */
export interface RouteModule {
  readonly default?: ComponentType;
}

const APP_FOLDER = /^(?:.*\/)?app\//;
const ROOT_LAYOUT = "_layout.tsx";

/** The route file's path inside the route folder ("(library)/_layout.tsx"), or null outside it. */
function routePath(key: string): string | null {
  const match = APP_FOLDER.exec(key);
  return match === null ? null : key.slice(match[0].length);
}

/**
 * React Router routes from the route folder's modules (keys as `import.meta.glob` gives them): the
 * root `_layout` becomes the root route, the other files its children by the generator's rules, and
 * any other address shows `unmatched`.
 */
export function buildRoutes(
  modules: Readonly<Record<string, RouteModule>>,
  unmatched: ComponentType,
): RouteObject[] {
  const pages: Record<string, RouteModule> = {};
  let root: RouteModule | undefined;
  for (const [key, module] of Object.entries(modules)) {
    const path = routePath(key);
    if (path === null) continue;
    if (path === ROOT_LAYOUT) root = module;
    else pages[`/src/pages/${path}`] = module;
  }
  const children = generateRegularRoutes<RouteObject, RouteModule>(pages, (module, key) => {
    const index = /\/index\.tsx$/.test(key) && key !== "/src/pages/index.tsx";
    const Screen = module.default ?? Fragment;
    return {
      ...(index ? { index: true } : {}),
      Component: () => createElement(Screen),
    } as RouteObject;
  });
  return [
    {
      id: "_layout",
      Component: root?.default ?? null,
      children: [...children, { id: "404", path: "*", Component: unmatched }],
    },
  ];
}
