'use strict';
// The command benchmark's page (command_bench.cpp): batches of ten calls in
// a row, since the page's clock is too coarse for one.
const shell = window.__ULO_BRIDGE__;
const kDrives = 50;
const kBatches = 300;
const kBatch = 10;
async function perCall(call) {
  const out = [];
  for (let b = 0; b < kBatches; b++) {
    const start = performance.now();
    for (let i = 0; i < kBatch; i++) await call();
    out.push((performance.now() - start) / kBatch);
  }
  return out;
}
const asset = () => fetch('small.txt').then((r) => r.text());
const noop = () => shell.invoke('bench_noop', {});
const status = () => shell.invoke('sync_status', {});
async function main() {
  // Until setup has run the rows reject; then sync attaches the drives.
  for (;;) {
    const s = await shell.invoke('sync_status', {}).catch(() => ({}));
    if ((s.namespaces || []).length >= kDrives) break;
    await new Promise((r) => setTimeout(r, 200));
  }
  await perCall(asset);
  await perCall(noop);
  await shell.invoke('bench_report', { asset: await perCall(asset), noop: await perCall(noop),
                                       status: await perCall(status) });
}
main().catch((e) => shell.invoke('bench_report', { error: String(e) }));
