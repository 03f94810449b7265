'use strict';
// The reply probe's page (reply_probe.cpp): asks for values of several
// sizes at once and for a long rejection, then sends back what it
// received.
const shell = window.__ULO_BRIDGE__;
const sizes = [16, 8000, 9000, 60000, 1048576];
async function main() {
  const values = Promise.all(sizes.map((size) => shell.invoke('probe_value', { size })));
  const rejection = shell.invoke('probe_fail', {}).then(() => null, (e) => e);
  shell.invoke('probe_report', { sizes, values: await values, rejection: await rejection });
}
main().catch((e) => shell.invoke('probe_report', { error: String(e) }));
