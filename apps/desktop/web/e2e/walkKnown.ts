// Faults the walk still finds on screens being moved onto the kit, by scene
// and check. The table only shrinks: the walk fails when a listed fault is
// no longer found, so each entry goes as soon as its screen is mended.
export type Check = "axe" | "layout";
export interface Look {
  lang: "en" | "ar";
  theme: "light" | "dark";
  size: "default" | "least";
}

export interface KnownFault {
  scene: string;
  check: Check;
  // Where it shows; absent members match every look.
  where?: Partial<Look>;
}

export const kKnownFaults: KnownFault[] = [
  // The grid's cards cut their items' names across their lines.
  { scene: "files", check: "layout" },
  // The bell's panel: a menu with no items.
  { scene: "bell panel", check: "axe" },
  // Drawn inside the content area, which cuts it off at the window's foot.
  { scene: "details panel", check: "layout" },
  // Taller than the window, without scrolling inside.
  { scene: "file request dialog", check: "layout" },
  { scene: "share dialog", check: "layout", where: { size: "least" } },
  // Its result list has no name, and the dialog is taller than the window.
  { scene: "palette", check: "axe" },
  { scene: "palette", check: "layout" },
  // Not an overlay of its own: its texts lie over the screen's.
  { scene: "uploads panel", check: "layout", where: { size: "least" } },
];

export function knownFault(scene: string, check: Check, look: Look): boolean {
  return kKnownFaults.some(
    (k) => k.scene === scene && k.check === check && Object.entries(k.where ?? {}).every(([m, v]) => look[m as keyof Look] === v),
  );
}
