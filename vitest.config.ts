import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// A safety net against hangs, not a timing goal: a loaded CI machine runs the crash matrices slowly.
const testTimeout = 30_000;

// Suites of calendar days run in a pinned time zone.
const localTimeSuites = [
  "apps/mobile/src/program/**/*.test.{ts,tsx}",
  "apps/mobile/src/exchange/**/*.test.{ts,tsx}",
  "apps/mobile/src/screens/studio/**/*.test.{ts,tsx}",
];

export default defineConfig({
  test: {
    globalSetup: ["tools/catalog/write.ts"],
    projects: [
      {
        test: {
          name: "packages",
          include: [
            "packages/*/src/**/*.test.ts",
            "test-support/src/**/*.test.ts",
            "tools/**/*.test.ts",
          ],
          environment: "node",
          testTimeout,
        },
      },
      {
        plugins: [react()],
        test: {
          name: "apps",
          include: ["apps/**/*.test.{ts,tsx}"],
          exclude: ["**/node_modules/**", "apps/desktop/tests/**", ...localTimeSuites],
          environment: "happy-dom",
          testTimeout,
        },
      },
      {
        plugins: [react()],
        test: {
          name: "local-time",
          include: localTimeSuites,
          setupFiles: ["test-support/src/madridTime.ts"],
          environment: "happy-dom",
          testTimeout,
        },
      },
    ],
  },
});
