import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: "packages",
          include: ["packages/*/src/**/*.test.ts", "test-support/src/**/*.test.ts"],
          environment: "node",
        },
      },
      {
        plugins: [react()],
        test: {
          name: "apps",
          include: ["apps/**/*.test.{ts,tsx}"],
          exclude: ["**/node_modules/**", "apps/desktop/tests/**"],
          environment: "happy-dom",
        },
      },
    ],
  },
});
