'use strict';
// The panic probe's page (panic_probe.cpp): listens for the program's
// fatal-error event, calls a command whose job fails, and reports what it
// received of both.
const shell = window.__ULO_BRIDGE__;
async function main() {
  let received;
  const event = new Promise((resolve) => { received = resolve; });
  // The shell has the listener before the failing call is made.
  await shell.listen('native-error', (e) => received(e.payload));
  const rejection = await shell.invoke('device_name', {}).then(() => null, (e) => e);
  shell.invoke('probe_report', { event: await event, rejection });
}
main().catch((e) => shell.invoke('probe_report', { error: String(e) }));
