// The page build: `dist` beside the desktop sources. The three service
// origins are build-time constants: the environment first, then the CMake
// cache of the default preset, then the contract service's fixed port.
import { cpSync, readFileSync } from "node:fs";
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

// The PDF viewer's resources, served as they come with the library, with
// its licence files.
function pdfjsResources() {
  return {
    name: "pdfjs-resources",
    closeBundle() {
      const from = resolve(__dirname, "node_modules/pdfjs-dist");
      const to = resolve(__dirname, "../dist/pdfjs");
      for (const folder of ["cmaps", "standard_fonts", "wasm", "iccs"]) cpSync(resolve(from, folder), resolve(to, folder), { recursive: true });
      cpSync(resolve(from, "LICENSE"), resolve(to, "LICENSE"));
    },
  };
}

export default defineConfig({
  plugins: [react(), pdfjsResources()],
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
