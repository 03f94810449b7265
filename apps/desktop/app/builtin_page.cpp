/*
 * Answers three fixed names from documents compiled into the program, and nothing else. The index
 * pulls in the style sheet and the script by relative name, and the script then fills the index's
 * elements by id from shell commands and events. Ids, file names and the lookup therefore have to
 * change together.
 */
#include "app/builtin_page.h"

namespace drive::app {
namespace {

// With 'self' alone for scripts and styles, inline ones are blocked, which is why both are
// separate assets. connect-src leaves ipc: as the one scheme the script may connect to.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src ipc:; "
    "frame-src 'self' blob:";

// `defer` runs the script after parsing, so the ids it looks up exist. The ellipses are
// placeholders that stay when the command behind them fails.
constexpr const char* kIndex = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Ulo Drive</title>
<link rel="stylesheet" href="page.css">
<script src="page.js" defer></script>
</head>
<body>
<h1>Ulo Drive</h1>
<dl>
<dt>Version</dt><dd id="version">…</dd>
<dt>Signed in</dt><dd id="session">…</dd>
<dt>Data folder</dt><dd id="data-dir">…</dd>
<dt>Sync folder</dt><dd id="sync-folder">…</dd>
<dt>Sync</dt><dd id="state">…</dd>
</dl>
<table><thead><tr><th>Drive</th><th>State</th></tr></thead><tbody id="drives"></tbody></table>
<p><button id="finish-setup" type="button">Finish setup</button> <span id="message"></span></p>
<ul id="errors"></ul>
</body>
</html>
)HTML";

constexpr const char* kStyle = R"CSS(body { font: 15px sans-serif; margin: 2em; color: #222; }
dt { font-weight: bold; float: left; width: 9em; }
dd { margin: 0 0 .4em 10em; }
table { border-collapse: collapse; margin: 1em 0; }
td, th { border: 1px solid #bbb; padding: .3em .8em; text-align: left; }
#errors { color: #a00; }
)CSS";

// Listeners are requested before the first poll. Names and errors are written with textContent, so
// markup in them shows as plain text. Each status rebuilds all the rows; one without `namespaces`
// leaves the table empty and sets data-drives to 0, and a null status changes nothing.
constexpr const char* kScript = R"JS('use strict';
const shell = window.__uloShell;
const text = (id, value) => { document.getElementById(id).textContent = value; };

function showStatus(status) {
  if (!status) return;
  text('state', status.state + (status.paused ? ' (paused)' : ''));
  const rows = document.getElementById('drives');
  rows.replaceChildren();
  for (const drive of status.namespaces || []) {
    const tr = document.createElement('tr');
    tr.dataset.namespace = drive.namespaceId || '';
    for (const cell of [drive.driveName || drive.organizationName || drive.namespaceId || '', drive.state || '']) {
      const td = document.createElement('td');
      td.textContent = cell;
      tr.append(td);
    }
    rows.append(tr);
  }
  document.body.dataset.drives = String((status.namespaces || []).length);
}

async function start() {
  if (!shell) { text('version', 'outside the desktop shell'); return; }
  shell.listen('sync://status', (event) => showStatus(event.payload)).catch(() => {});
  shell.listen('native-error', (event) => {
    const li = document.createElement('li');
    li.textContent = event.payload;
    document.getElementById('errors').append(li);
  }).catch(() => {});
  shell.invoke('plugin:app|version').then((v) => text('version', v), () => {});
  shell.invoke('session_has').then((v) => text('session', v ? 'yes' : 'no'), () => {});
  shell.invoke('app_info').then((info) => {
    text('data-dir', info.dataDir);
    text('sync-folder', info.syncFolder);
  }, () => {});
  const poll = () => shell.invoke('sync_status').then(showStatus, () => {});
  poll();
  setInterval(poll, 1000);
  document.getElementById('finish-setup').addEventListener('click', () => {
    shell.invoke('sync_finish_setup').then(() => text('message', ''), (e) => text('message', String(e)));
  });
  document.body.dataset.ready = 'true';
}
start();
)JS";

}  // namespace

std::optional<shell::Asset> builtin_asset(const std::string& path) {
  // The policy travels with the document alone, as it governs what that document loads; the other
  // two leave it blank.
  if (path == "index.html") return shell::Asset{kIndex, "text/html", kPolicy};
  if (path == "page.js") return shell::Asset{kScript, "text/javascript", ""};
  if (path == "page.css") return shell::Asset{kStyle, "text/css", ""};
  return std::nullopt;
}

}  // namespace drive::app
