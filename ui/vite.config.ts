import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";

/**
 * Packages whose browser build needs a document, which a worker has not:
 * the worker takes their worker build (the parser decodes character
 * references with an element in a page, by a table in a worker).
 */
const workerBuilds: Record<string, string> = {
  "decode-named-character-reference": "decode-named-character-reference/index.js",
};

function workerResolve(): Plugin {
  return {
    name: "larkpen-worker-builds",
    enforce: "pre",
    resolveId(source) {
      const file = workerBuilds[source];
      return file ? fileURLToPath(new URL(`./node_modules/${file}`, import.meta.url)) : null;
    },
  };
}

export default defineConfig(({ mode }) => {
  // Benchmarks time what users run: React's production build and production JSX.
  const bench = mode === "benchmark";
  if (bench) process.env.NODE_ENV = "production";
  return {
    plugins: [react()],
    worker: { format: "es", plugins: () => [workerResolve()] },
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
      // Bounds on a test or hook that hangs, not on how fast it runs: the first
      // test of a file also pays for loading its modules (CodeMirror is large),
      // and a machine running other suites beside these may take many times
      // longer than an idle one.
      testTimeout: 120_000,
      hookTimeout: 120_000,
    },
  };
});
