import { describe, expect, it } from "vitest";
import { formatBytes } from "../../src/format/format";
import { driveSpace, netSpace, spaceLine, tooBig } from "../../src/sync/space";
import {
  cacheChoice, drivesInView, fieldsToLimits, lastFullSync, limitsToFields, periodTotals, speedOf, streamingPollMs, streamingSection,
} from "../../src/sync/settingsView";
import type { Stats, StreamingView } from "../../src/bridge/records";
import { drive, status } from "./syncFixtures";

const GiB = 1_073_741_824;

describe("space change", () => {
  it("frees 3 GiB on one drive and needs 5 GiB on another: needs 2 GB, too big with 1 GiB free", () => {
    const change = netSpace([
      driveSpace({ counted: true, storedLeftOut: 0, editedLeftOut: 3 * GiB }),
      driveSpace({ counted: true, storedLeftOut: 5 * GiB, editedLeftOut: 0 }),
    ]);
    expect(change).toEqual({ frees: 0, needs: 2 * GiB });
    expect(spaceLine(change)).toEqual({ key: "chooseSync.bar.needs", size: 2 * GiB });
    expect(formatBytes("en", change.needs)).toBe("2 GB");
    expect(tooBig(change, GiB)).toBe(true);
    expect(tooBig(change, null)).toBe(false);
  });

  it.each([
    ["a drive that is off counts nothing", [{ counted: false, storedLeftOut: 9, editedLeftOut: 0 }], { frees: 0, needs: 0 }, "chooseSync.bar.none"],
    ["equal sides net to nothing", [{ counted: true, storedLeftOut: 4, editedLeftOut: 0 }, { counted: true, storedLeftOut: 0, editedLeftOut: 4 }], { frees: 0, needs: 0 }, "chooseSync.bar.none"],
    ["leaving out more frees", [{ counted: true, storedLeftOut: 1, editedLeftOut: 7 }], { frees: 6, needs: 0 }, "chooseSync.bar.frees"],
  ])("%s", (_n, drives, want, line) => {
    const change = netSpace(drives.map(driveSpace));
    expect(change).toEqual(want);
    expect(spaceLine(change).key).toBe(line);
  });
});

function stats(uploadBytes: number, lastFull: number | null): Stats {
  const c = { uploadBytes, downloadBytes: 1, uploadFiles: 2, downloadFiles: 3, conflicts: 1 };
  return { today: c, week: c, total: c, lastFullSync: lastFull };
}

describe("bandwidth and statistics", () => {
  it("limits in bytes show as KB/s and save back times 1,000", () => {
    expect(limitsToFields({ upload: 1_500_000, download: 0 })).toEqual({ upload: 1500, download: 0 });
    expect(fieldsToLimits({ upload: 250, download: 0 })).toEqual({ upload: 250_000, download: 0 });
    expect(fieldsToLimits({ upload: 1_000_000, download: 1 })).toEqual({ upload: 1_000_000_000, download: 1000 });
  });

  it("last full sync needs every drive in view; the chosen drive alone shows its own", () => {
    const a = drive({ namespaceId: "a", stats: stats(10, 5000) });
    const b = drive({ namespaceId: "b", stats: stats(20, null) });
    const s = status({ namespaces: [a, b] });
    expect(lastFullSync(drivesInView(s, ""))).toBeNull();
    expect(lastFullSync(drivesInView(s, "a"))).toBe(5000);
    expect(lastFullSync(drivesInView(s, "b"))).toBeNull();
    expect(lastFullSync([drive({ stats: stats(0, 9000) }), drive({ stats: stats(0, 7000) })])).toBe(7000);
    expect(lastFullSync([])).toBeNull();
  });

  it("a drive without stats adds nothing", () => {
    const s = status({ namespaces: [drive({ namespaceId: "a", stats: stats(10, 1) }), drive({ namespaceId: "c" })] });
    expect(periodTotals(drivesInView(s, ""), "week")).toEqual({ uploadBytes: 10, downloadBytes: 1, uploadFiles: 2, downloadFiles: 3, conflicts: 1 });
  });

  it("speeds sum over the drives in view, never below 0, in KB/s", () => {
    const s = status({
      namespaces: [drive({ namespaceId: "a" }), drive({ namespaceId: "b" }), drive({ namespaceId: "c" })],
      speeds: { a: { upload: 2500, download: -9000, averageUpload: 0, averageDownload: 0 }, b: { upload: 1000, download: 4000, averageUpload: 0, averageDownload: 0 } },
    });
    expect(speedOf(s, s.namespaces, "upload")).toBe(3.5);
    expect(speedOf(s, s.namespaces, "download")).toBe(0);
    expect(speedOf(s, drivesInView(s, "b"), "download")).toBe(4);
  });
});

describe("files on demand", () => {
  const view = (over: Partial<StreamingView> = {}): StreamingView => ({ supported: false, bundled: false, enabled: false, migrating: null, waiting: 0, cacheBytes: 0, cacheLimit: null, ...over });

  it.each([
    ["unsupported: off and disabled", view(), false, { availability: "unsupported", phase: "idle", on: false, disabled: true, showCache: false }],
    ["supported but not bundled", view({ supported: true }), false, { availability: "needsBuild", phase: "idle", on: false, disabled: true, showCache: false }],
    ["available and enabled", view({ supported: true, bundled: true, enabled: true }), false, { availability: "available", phase: "idle", on: true, disabled: false, showCache: true }],
    ["moving to on demand", view({ supported: true, bundled: true, migrating: true }), false, { availability: "available", phase: "toStreaming", on: true, disabled: true, showCache: false }],
    ["moving back", view({ supported: true, bundled: true, enabled: true, migrating: false }), false, { availability: "available", phase: "toMirror", on: false, disabled: true, showCache: false }],
    ["busy", view({ supported: true, bundled: true }), true, { availability: "available", phase: "idle", on: false, disabled: true, showCache: false }],
  ])("%s", (_n, v, busy, want) => expect(streamingSection(v, busy)).toEqual(want));

  it("polls every 2 s during a migration; an unknown limit choice sends null", () => {
    expect(streamingPollMs(view({ migrating: false }))).toBe(2000);
    expect(streamingPollMs(view())).toBe(30_000);
    expect(cacheChoice("none")).toBeNull();
    expect(cacheChoice(String(10 * GiB))).toBe(10 * GiB);
    expect(cacheChoice("12345")).toBeNull();
  });
});
