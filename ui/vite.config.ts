import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig(({ mode }) => {
  // Benchmarks time what users run: React's production build and production JSX.
  const bench = mode === "benchmark";
  if (bench) process.env.NODE_ENV = "production";
  return {
    plugins: [react()],
    base: "/",
    build: {
      outDir: "dist",
      emptyOutDir: true,
      // The shell serves every file from its embedded table, so one folder of
      // plain files with no inlined data URLs keeps that table simple.
      assetsInlineLimit: 0,
      sourcemap: false,
    },
    test: {
      environment: "jsdom",
      globals: true,
      // The test set-up would load React's development build before a benchmark runs.
      ...(bench ? { env: { NODE_ENV: "production" } } : { setupFiles: ["./src/test/setup.ts"] }),
      include: ["src/**/*.test.{ts,tsx}"],
      benchmark: { include: ["bench/**/*.bench.ts"] },
      // The first test of a file also pays for loading its modules (CodeMirror is
      // large), which on a loaded CI machine can pass the 5 s default.
      testTimeout: 20_000,
    },
  };
});
