import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// A safety net against hangs, not a timing goal: a loaded CI machine runs the crash matrices slowly.
const testTimeout = 30_000;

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
          exclude: ["**/node_modules/**", "apps/desktop/tests/**"],
          environment: "happy-dom",
          testTimeout,
        },
      },
    ],
  },
});
