import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["ui/test/**/*.test.ts", "supabase/tests/**/*.test.mjs", "tools/**/*.test.mjs", "bench/**/*.test.mjs"],
    environment: "node",
    passWithNoTests: true,
    // A hang guard, not a speed check: suites that build the whole window take seconds on a loaded machine.
    testTimeout: 30_000,
  },
});
