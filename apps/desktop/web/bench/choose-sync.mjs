// One toggle plus the space change in the choice of what syncs, on a drive
// of 10,000 known folders with 500 left out, against the same on 100
// folders with 5 left out, in the same run. Targets: the large drive
// within 20 times the small one, and each under one frame (16 ms), on the
// median of 200 runs after 20 warm-up runs.
import { createServer } from "vite";

const server = await createServer({ root: new URL("..", import.meta.url).pathname, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
const tree = await server.ssrLoadModule("/src/sync/chooseTree.ts");
const view = await server.ssrLoadModule("/src/sync/chooseSyncView.ts");
await server.close();

const kFrameMs = 16;
const kRatio = 20;

// root → top folders → their subfolders, `count` folders in all.
function drive(count, excludedCount) {
  const root = "root";
  let t = tree.emptyTree(root);
  const tops = Math.ceil(Math.sqrt(count));
  const ids = [];
  const topFolders = [];
  for (let i = 0; i < tops && ids.length < count; i++) {
    const id = `t${i}`;
    topFolders.push({ id, name: id, size: 1000, hasFolders: true });
    ids.push(id);
  }
  t = tree.recordListing(t, root, topFolders, 1e9);
  for (let i = 0; ids.length < count; i = (i + 1) % tops) {
    const parent = `t${i}`;
    const id = `${parent}s${ids.length}`;
    t = tree.recordListing(t, parent, [{ id, name: id, size: 10, hasFolders: false }], 1000);
    ids.push(id);
  }
  const leaves = ids.filter((id) => id.includes("s"));
  const stored = new Set(leaves.slice(0, excludedCount));
  const d = { namespaceId: root, organizationId: "o", organizationName: "O", kind: "personal", driveName: null, folder: "", enabled: true, kept: false, removing: false, notice: false, uploads: 0, pending: 0, excluded: stored.size };
  return { t, stored, d, target: leaves[leaves.length - 1] };
}

function measure({ t, stored, d, target }) {
  const times = [];
  for (let i = 0; i < 220; i++) {
    const start = performance.now();
    const edited = tree.toggle(t, stored, target);
    view.spaceChange([d], { root: t }, { root: edited }, { root: stored }, false);
    if (i >= 20) times.push(performance.now() - start); // after the warm-up
  }
  times.sort((a, b) => a - b);
  return { median: times[100], max: times[times.length - 1] };
}

const small = measure(drive(100, 5));
const large = measure(drive(10_000, 500));
const ratio = large.median / Math.max(small.median, 1e-3);
console.log(`choose-sync toggle + space: 100 folders median ${small.median.toFixed(3)} ms (max ${small.max.toFixed(3)}), 10,000 folders median ${large.median.toFixed(3)} ms (max ${large.max.toFixed(3)})`);
console.log(`ratio ${ratio.toFixed(1)}x (target ≤ ${kRatio}x), frame budget ${kFrameMs} ms`);
process.exit(ratio <= kRatio && large.median < kFrameMs && small.median < kFrameMs ? 0 : 1);
