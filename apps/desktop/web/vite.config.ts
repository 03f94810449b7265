// The page build: `dist` beside the desktop sources. The three service
// origins are build-time constants: the environment first, then the CMake
// cache of the default preset, then the contract service's fixed port.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

function cacheValue(name: string): string | undefined {
  try {
    const text = readFileSync(resolve(__dirname, "../../../build/default/CMakeCache.txt"), "utf8");
    const line = text.split("\n").find((l) => l.startsWith(`${name}:`));
    return line?.slice(line.indexOf("=") + 1).trim() || undefined;
  } catch {
    return undefined;
  }
}

function origin(name: string, fallback: string): string {
  return (process.env[name] ?? cacheValue(name) ?? fallback).replace(/\/+$/, "");
}

export default defineConfig({
  plugins: [react()],
  define: {
    __API_ORIGIN__: JSON.stringify(origin("DRIVE_PAGE_API_ORIGIN", "http://127.0.0.1:47801")),
    __GATEWAY_ORIGIN__: JSON.stringify(origin("DRIVE_PAGE_GATEWAY_ORIGIN", "http://127.0.0.1:47801")),
    __EDITOR_ORIGIN__: JSON.stringify(origin("DRIVE_PAGE_EDITOR_ORIGIN", "http://127.0.0.1:47802")),
  },
  build: {
    outDir: resolve(__dirname, "../dist"),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
});
