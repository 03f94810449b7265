// The page build: `dist` beside the desktop sources. The three service
// origins are build-time constants defined once, by the C++ build's
// ULO_*_ORIGIN settings: the build hands them over as DRIVE_PAGE_*_ORIGIN,
// and a page build of its own reads them from the default preset's cache.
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

function origin(part: string): string {
  const value = process.env[`DRIVE_PAGE_${part}_ORIGIN`] ?? cacheValue(`ULO_${part}_ORIGIN`);
  if (!value) throw new Error(`the ${part.toLowerCase()} origin comes from the C++ build: configure it first (cmake --preset default)`);
  return value.replace(/\/+$/, "");
}

// The PDF viewer's resources, served as they come with the library, with
// its licence files; into the build's own output folder (the program's
// build passes one with --outDir).
function pdfjsResources() {
  let outDir = resolve(__dirname, "../dist");
  return {
    name: "pdfjs-resources",
    configResolved(config: { root: string; build: { outDir: string } }) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const from = resolve(__dirname, "node_modules/pdfjs-dist");
      const to = resolve(outDir, "pdfjs");
      for (const folder of ["cmaps", "standard_fonts", "wasm", "iccs"]) cpSync(resolve(from, folder), resolve(to, folder), { recursive: true });
      cpSync(resolve(from, "LICENSE"), resolve(to, "LICENSE"));
    },
  };
}

// The kit's gallery (gallery.html) is a page of its own for the browser
// tests; the program's build ("--mode embedded", apps/desktop/context)
// leaves it out of the shipped assets.
export default defineConfig(({ mode }) => ({
  plugins: [react(), pdfjsResources()],
  define: {
    __API_ORIGIN__: JSON.stringify(origin("API")),
    __GATEWAY_ORIGIN__: JSON.stringify(origin("GATEWAY")),
    __EDITOR_ORIGIN__: JSON.stringify(origin("EDITOR")),
  },
  build: {
    outDir: resolve(__dirname, "../dist"),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        index: resolve(__dirname, "index.html"),
        ...(mode === "embedded" ? {} : { gallery: resolve(__dirname, "gallery.html") }),
      },
    },
  },
}));
