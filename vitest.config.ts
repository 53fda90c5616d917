import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["ui/test/**/*.test.ts", "supabase/tests/**/*.test.mjs", "tools/**/*.test.mjs"],
    environment: "node",
    passWithNoTests: true,
  },
});
