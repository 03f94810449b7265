// The page's folders form layers, read from the import specifiers of every
// module in src/:
//   foundation (api, bridge, core, feed, format, i18n, routes, session, theme)
//   < state < ui < feature folders < app (the composition root, with main.tsx).
// A module imports its own layer or one below. A feature folder lends other
// features only the modules named in kLent; everything else in it is its
// own. No two modules import each other, directly or around a circle.
import { readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { kSrc, sourceModules } from "../sourceModules";

const kFoundation = new Set(["api", "bridge", "core", "feed", "format", "generated", "i18n", "routes", "session", "theme"]);
const kRank: Record<string, number> = { foundation: 0, state: 1, ui: 2, feature: 3, app: 4 };

// What each feature lends the others. A module joins this list by review:
// most of what a screen needs from elsewhere belongs in state/ or ui/.
const kLent: Record<string, string[]> = {
  account: ["account/AccountSections.tsx", "account/BillingScreen.tsx", "account/uploadAddress.ts"],
  conflicts: ["conflicts/ConflictsScreen.tsx"],
  desktop: ["desktop/DesktopSettings.tsx", "desktop/KeychainNotice.tsx"],
  devices: ["devices/DevicesScreen.tsx", "devices/devicesView.ts"],
  files: [
    "files/RowList.tsx", "files/data.ts", "files/details/DetailsPanel.tsx", "files/dialogs.tsx", "files/listData.ts",
    "files/preview/Overlay.tsx", "files/rules.ts", "files/savedSearchRules.ts", "files/uploadSeam.ts",
  ],
  org: ["org/admin/alertRule.ts"],
  platform: ["platform/AbuseReports.tsx", "platform/OrganizationPanel.tsx", "platform/Rollouts.tsx", "platform/ServiceUsage.tsx"],
  sharing: [
    "sharing/BulkShareDialog.tsx", "sharing/FileRequestDialog.tsx", "sharing/ShareDialog.tsx", "sharing/copyItemLink.ts",
    "sharing/requestTypes.ts", "sharing/sharedLists.ts", "sharing/sharedWithMe.ts",
  ],
  upload: ["upload/FolderUpload.tsx", "upload/UploadsContext.tsx", "upload/UploadsPanel.tsx", "upload/defaultFolder.ts", "upload/download.ts"],
};

type Edge = readonly [from: string, to: string];

function folderOf(path: string): string {
  return path.includes("/") ? path.slice(0, path.indexOf("/")) : "";
}

function layerOf(path: string): string {
  const folder = folderOf(path);
  if (folder === "" || folder === "app") return "app";
  if (folder === "state" || folder === "ui") return folder;
  return kFoundation.has(folder) ? "foundation" : "feature";
}

// The imports of the page's own modules, as paths relative to src/.
function importEdges(): Edge[] {
  const files = sourceModules().map((m) => join(kSrc, m));
  const known = new Set(files);
  const specifier = /\b(?:import|export)\b[^"'`;]*?\bfrom\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)|^\s*import\s*["']([^"']+)["']/gm;
  const edges: Edge[] = [];
  for (const file of files) {
    for (const match of readFileSync(file, "utf8").matchAll(specifier)) {
      const imported = match[1] ?? match[2] ?? match[3]!;
      // Packages, and assets (styles, the engine's WebAssembly) that hold no imports.
      if (!imported.startsWith(".") || /\.(css|wasm|json|svg|png)(\?\w+)?$/.test(imported)) continue;
      const base = resolve(dirname(file), imported);
      const target = [base, `${base}.ts`, `${base}.tsx`, `${base}.js`, `${base}/index.ts`].find((p) => known.has(p));
      if (!target) throw new Error(`${relative(kSrc, file)} imports ${imported}, which is no module of the page`);
      edges.push([relative(kSrc, file), relative(kSrc, target)]);
    }
  }
  return edges;
}

// Each import that breaks the layering, as "from -> to: why".
function layerFaults(edges: readonly Edge[]): string[] {
  const faults: string[] = [];
  for (const [from, to] of edges) {
    const [a, b] = [layerOf(from), layerOf(to)];
    const [fa, fb] = [folderOf(from), folderOf(to)];
    if (kRank[b]! > kRank[a]!) faults.push(`${from} -> ${to}: ${a} imports ${b === "app" ? "the composition root" : b}`);
    else if (a === "feature" && b === "feature" && fa !== fb && !(kLent[fb] ?? []).includes(to))
      faults.push(`${from} -> ${to}: ${fb}/ does not lend this module`);
  }
  return faults;
}

// Every circle of imports, each as its modules in order.
function importCircles(edges: readonly Edge[]): string[][] {
  const next = new Map<string, string[]>();
  for (const [from, to] of edges) next.set(from, [...(next.get(from) ?? []), to]);
  // Tarjan's strongly connected components; a component of two or more
  // modules holds a circle.
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const circles: string[][] = [];
  const visit = (v: string) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of next.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) === index.get(v)) {
      const component: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        component.push(w);
      } while (w !== v);
      if (component.length > 1 || (next.get(v) ?? []).includes(v)) circles.push(component.reverse());
    }
  };
  for (const v of next.keys()) if (!index.has(v)) visit(v);
  return circles;
}

describe("the page's layers", () => {
  const edges = importEdges();

  it("hold for every import in src/", () => {
    expect(edges.length).toBeGreaterThan(0);
    expect(layerFaults(edges)).toEqual([]);
  });

  it("have no import circle", () => {
    expect(importCircles(edges)).toEqual([]);
  });

  it("name only modules that exist among what features lend", () => {
    const modules = new Set(edges.flatMap(([from, to]) => [from, to]));
    expect(Object.values(kLent).flat().filter((m) => !modules.has(m))).toEqual([]);
  });

  it.each<[string, Edge[], string[]]>([
    ["a feature importing the composition root", [["files/FilesScreen.tsx", "app/Frame.tsx"]], ["files/FilesScreen.tsx -> app/Frame.tsx: feature imports the composition root"]],
    ["state importing a feature", [["state/sections.ts", "sync/statusView.ts"]], ["state/sections.ts -> sync/statusView.ts: state imports feature"]],
    ["ui importing a feature", [["ui/hooks.ts", "files/rules.ts"]], ["ui/hooks.ts -> files/rules.ts: ui imports feature"]],
    ["the foundation importing state", [["api/client.ts", "state/context.tsx"]], ["api/client.ts -> state/context.tsx: foundation imports state"]],
    ["a feature reaching into another's own module", [["sharing/ShareDialog.tsx", "files/ItemList.tsx"]], ["sharing/ShareDialog.tsx -> files/ItemList.tsx: files/ does not lend this module"]],
    ["a feature using what another lends", [["sharing/ShareDialog.tsx", "files/dialogs.tsx"]], []],
    ["the composition root importing anything", [["app/Frame.tsx", "sync/statusView.ts"], ["main.tsx", "app/Root.tsx"]], []],
  ])("tell %s", (_, given, faults) => {
    expect(layerFaults(given)).toEqual(faults);
  });

  it("find a circle around three modules and one importing itself", () => {
    expect(importCircles([["a.ts", "b.ts"], ["b.ts", "c.ts"], ["c.ts", "a.ts"], ["c.ts", "d.ts"], ["d.ts", "d.ts"]])).toEqual([["d.ts"], ["a.ts", "b.ts", "c.ts"]]);
  });
});
