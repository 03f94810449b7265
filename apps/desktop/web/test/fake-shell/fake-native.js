// The fake shell's model of the native sync manager, tray, alert hub and
// updater: the commands the desktop screens call, with the native rules
// (overall-state precedence, limit validation, fixed failure texts, the
// cache report and what may be cleared, notice and setup flags, update
// phases). Load before fake-shell.js, which merges these commands in when
// its config has a `native` member. The model is reachable as
// `shell.native` to change state and publish it.
(function () {
  var kUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
  var kPrecedence = ["signed_out", "syncing", "offline", "error", "paused", "starting", "up_to_date"];
  var kReasoned = { signed_out: true, paused: true };

  function clone(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

  function createNativeModel(config, emit) {
    var n = config.native || {};
    var m = {
      session: n.session === undefined ? true : n.session,
      stoppedReason: n.stoppedReason || null, // sign-out reason the manager stopped with
      paused: Boolean(n.paused),
      setUp: n.setUp === undefined ? true : n.setUp,
      syncNewTeamDrives: n.syncNewTeamDrives === undefined ? true : n.syncNewTeamDrives,
      base: n.base || "/home/user/Ulo Drive",
      freeSpace: n.freeSpace === undefined ? 100 * 1073741824 : n.freeSpace,
      // bindings: {namespaceId, organizationId, organizationName, kind, driveName, enabled, kept, removing, notice, status}
      drives: (n.drives || []).map(function (d) {
        return Object.assign({ organizationId: d.namespaceId, kind: "personal", driveName: null, enabled: true, kept: false, removing: false, notice: false, status: {} }, clone(d));
      }),
      exclusions: clone(n.exclusions) || {}, // namespaceId -> [ExcludedFolder]
      limits: clone(n.limits) || { upload: 0, download: 0 },
      overlays: n.overlays === undefined ? false : n.overlays,
      streaming: Object.assign({ supported: false, bundled: false, enabled: false, migrating: null, cacheBytes: 0, cacheLimit: null, waiting: 0 }, clone(n.streaming)),
      caches: clone(n.caches) || {
        stores: { bytes: 4096, items: 1 }, unusedStores: { bytes: 0, items: 0, held: 0 }, statistics: { bytes: 0, items: 0 },
        keptFolders: { bytes: 0, items: 0, partial: false }, webView: { bytes: 0, partial: false },
      },
      switches: Object.assign({ conflicts: true, errors: true, quota: true, updates: true, server: true }, clone(n.switches)),
      writable: n.writable === undefined ? true : n.writable, // the sync configuration file can be written
      shown: [], // notice ids the alert hub accepted, newest last
      about: Object.assign({ version: "0.1.0", channel: "stable", sessionStorage: "keychain", launchAtLogin: false, updatesEnabled: true, selfUpdating: false }, clone(n.about)),
      launchFails: Boolean(n.launchFails),
      update: Object.assign({ currentVersion: "0.1.0", channel: "stable", lastCheckedAt: null, phase: "idle" }, clone(n.update)),
      nextCheck: clone(n.nextCheck) || { phase: "upToDate" }, // what a check ends with
      labels: null, // the last tray record
      opened: [], // folders handed to the file manager
    };

    function nsStatus(d) {
      var s = Object.assign({
        namespaceId: d.namespaceId, organizationId: d.organizationId, organizationName: d.organizationName, kind: d.kind,
        driveName: d.driveName, folder: m.base + "/" + d.organizationName + (d.driveName ? " – " + d.driveName : ""),
        state: "up_to_date", reason: null, message: null, uploads: 0, downloads: 0, pending: 0, blocked: 0, conflicts: 0, errors: [],
        lastSyncedAt: null, excluded: (m.exclusions[d.namespaceId] || []).length, removing: d.removing, cleared: false, stats: null,
      }, clone(d.status));
      if (!d.enabled && !d.removing) s.state = "not_synced";
      return s;
    }

    function overall(list) {
      if (m.stoppedReason) return { state: "signed_out", reason: m.stoppedReason };
      if (list.length && list.every(function (s) { return s.state === "not_synced"; })) return { state: "not_synced", reason: null };
      if (m.paused) return { state: "paused", reason: "user" };
      if (!list.length) return { state: "starting", reason: null };
      var live = list.filter(function (s) { return s.state !== "not_synced"; });
      for (var i = 0; i < kPrecedence.length; i++) {
        var hit = live.filter(function (s) { return s.state === kPrecedence[i]; });
        if (hit.length) return { state: kPrecedence[i], reason: kReasoned[kPrecedence[i]] ? hit[0].reason : null };
      }
      return { state: "removed", reason: "access_removed" };
    }

    function status() {
      var signedIn = m.session && !m.stoppedReason;
      var list = signedIn || m.stoppedReason ? m.drives.filter(function (d) { return d.enabled || d.kept || d.removing || d.status.state; }).map(nsStatus) : [];
      list.sort(function (a, b) { return a.namespaceId < b.namespaceId ? -1 : a.namespaceId > b.namespaceId ? 1 : 0; });
      var o = overall(list);
      var speeds = {};
      list.forEach(function (s) { speeds[s.namespaceId] = Object.assign({ upload: 0, download: 0, averageUpload: 0, averageDownload: 0 }, (n.speeds || {})[s.namespaceId]); });
      return {
        state: o.state, reason: o.reason, paused: m.paused, namespaces: list,
        setupNeeded: Boolean(signedIn && m.drives.length && !m.setUp),
        newDrives: signedIn ? m.drives.filter(function (d) { return d.notice; }).map(function (d) {
          return { namespaceId: d.namespaceId, organizationName: d.organizationName, driveName: d.driveName, syncing: d.enabled };
        }) : [],
        speeds: speeds, streaming: m.streaming.enabled, migrating: m.streaming.migrating,
      };
    }

    function publish() { emit("sync://status", status()); }
    function needSession() { if (!m.session) throw "signed out: no session"; }
    function needId(id) { if (typeof id !== "string" || !kUuid.test(id)) throw "invalid id: " + id; }
    function binding(id) {
      var d = m.drives.find(function (x) { return x.namespaceId === id; });
      if (!d) throw "not found: " + id;
      return d;
    }
    function write(text) { if (!m.writable) throw text; }
    function excluded(id, ids) {
      return ids.map(function (f) { return { id: f, name: null, path: [] }; });
    }
    function cacheEntries() {
      var c = m.caches;
      var list = [
        { kind: "stores", bytes: c.stores.bytes, items: c.stores.items, partial: false, clearable: false, held: 0 },
        { kind: "unusedStores", bytes: c.unusedStores.bytes, items: c.unusedStores.items, partial: false, clearable: c.unusedStores.held < c.unusedStores.items, held: c.unusedStores.held },
        { kind: "statistics", bytes: c.statistics.bytes, items: c.statistics.items, partial: false, clearable: c.statistics.items > 0, held: 0 },
        { kind: "keptFolders", bytes: c.keptFolders.bytes, items: c.keptFolders.items, partial: Boolean(c.keptFolders.partial), clearable: false, held: 0 },
      ];
      if (c.webView) list.push({ kind: "webView", bytes: c.webView.bytes, items: 0, partial: Boolean(c.webView.partial), clearable: false, held: 0 });
      return list;
    }
    function cleanText(text, max) {
      var s = String(text).replace(/[\u0000-\u001f\u007f-\u009f]/g, " ").split(/\s+/).filter(Boolean).join(" ");
      var chars = Array.from(s);
      return chars.length > max ? chars.slice(0, max - 1).join("") + "…" : s;
    }
    function setPhase(next) {
      m.update = Object.assign({ currentVersion: m.update.currentVersion, channel: m.update.channel, lastCheckedAt: m.update.lastCheckedAt }, next);
      emit("update://status", clone(m.update));
    }

    var commands = {
      sync_status: function () { return status(); },
      sync_pause: function () { m.paused = true; publish(); return null; },
      sync_resume: function () { m.paused = false; publish(); return null; },
      sync_retry: function () { return null; },
      sync_refresh: function () { return null; },
      sync_drives: function () {
        if (!m.session) return { setUp: false, syncNewTeamDrives: m.syncNewTeamDrives, base: m.base, drives: [] };
        return {
          setUp: m.setUp, syncNewTeamDrives: m.syncNewTeamDrives, base: m.base,
          drives: m.drives.map(function (d) {
            var s = nsStatus(d);
            return {
              namespaceId: d.namespaceId, organizationId: d.organizationId, organizationName: d.organizationName, kind: d.kind,
              driveName: d.driveName, folder: s.folder, enabled: d.enabled, kept: d.kept, removing: d.removing, notice: d.notice,
              uploads: s.uploads, pending: s.pending, excluded: s.excluded,
            };
          }),
        };
      },
      sync_set_drive: function (a) {
        needSession();
        needId(a.namespaceId);
        (a.exclusions || []).forEach(needId);
        var d = binding(a.namespaceId);
        if (a.enabled) {
          Object.assign(d, { enabled: true, kept: false, removing: false, notice: false });
          if (a.exclusions) m.exclusions[d.namespaceId] = excluded(d.namespaceId, a.exclusions);
        } else if (a.keep === false) {
          Object.assign(d, { enabled: false, notice: false, kept: false, removing: true });
        } else {
          Object.assign(d, { enabled: false, notice: false, kept: true, removing: false });
        }
        publish();
        return null;
      },
      sync_exclusions: function (a) {
        needId(a.namespaceId);
        return m.session ? clone(m.exclusions[a.namespaceId] || []) : [];
      },
      sync_set_exclusions: function (a) {
        needSession();
        needId(a.namespaceId);
        a.exclusions.forEach(needId);
        m.exclusions[a.namespaceId] = excluded(a.namespaceId, a.exclusions);
        return a.exclusions.slice();
      },
      sync_set_new_team_drives: function (a) { m.syncNewTeamDrives = a.enabled; write("sync.json could not be written"); publish(); return null; },
      sync_dismiss_notices: function (a) {
        if (m.session) m.drives.forEach(function (d) { if (a.namespaceIds == null || a.namespaceIds.indexOf(d.namespaceId) >= 0) d.notice = false; });
        write("sync.json could not be written");
        publish();
        return null;
      },
      sync_finish_setup: function () { needSession(); write("sync.json could not be written"); m.setUp = true; publish(); return null; },
      sync_free_space: function () { return m.freeSpace; },
      sync_open_folder: function (a) {
        var d = a.namespaceId == null ? null : m.drives.find(function (x) { return x.namespaceId === a.namespaceId; });
        m.opened.push(d ? nsStatus(d).folder : m.base);
        return null;
      },
      sync_bandwidth: function () { return clone(m.limits); },
      sync_set_bandwidth: function (a) {
        var l = a.limits || {};
        var ok = [l.upload, l.download].every(function (v) { return Number.isInteger(v) && v >= 0 && v <= 1000000000; });
        if (!ok || !m.writable) throw "bandwidth settings could not be saved";
        m.limits = { upload: l.upload, download: l.download };
        return null;
      },
      sync_overlays: function () { return { enabled: m.overlays, supported: false }; },
      sync_set_overlays: function (a) { m.overlays = a.enabled; if (!m.writable) throw "overlay settings could not be saved"; return null; },
      sync_streaming: function () { return clone(m.streaming); },
      sync_set_streaming: function (a) {
        if (a.enabled || !m.writable) throw "streaming could not be changed";
        if (m.streaming.enabled || m.streaming.migrating !== null) m.streaming.migrating = false;
        publish();
        return null;
      },
      sync_set_stream_cache: function (a) {
        if ((a.limit !== null && a.limit < 0) || !m.writable) throw "cache limit could not be saved";
        m.streaming.cacheLimit = a.limit;
        return null;
      },
      cache_report: function () { return cacheEntries(); },
      cache_clear: function (a) {
        var c = m.caches;
        if (a.kind === "unusedStores") {
          var held = c.unusedStores.held, cleared = c.unusedStores.items - held;
          c.unusedStores = { bytes: held ? c.unusedStores.bytes : 0, items: held, held: held };
          return { kind: "unusedStores", cleared: cleared, held: held };
        }
        if (a.kind === "statistics") {
          var count = c.statistics.items;
          c.statistics = { bytes: 0, items: 0 };
          return { kind: "statistics", cleared: count, held: 0 };
        }
        if (a.kind === "webView") {
          emit("native-warning", "cache.clear");
          throw "unsupported";
        }
        throw "this data cannot be cleared";
      },
      notifications_get: function () { return clone(m.switches); },
      notifications_set: function (a) {
        var s = a.switches || {};
        ["conflicts", "errors", "quota", "updates", "server"].forEach(function (k) { m.switches[k] = s[k] === undefined ? true : Boolean(s[k]); });
        if (!m.writable) throw "notification settings could not be saved";
        return null;
      },
      notification_show: function (a) {
        var id = String(a.id || "");
        var bytes = new TextEncoder().encode(id).length;
        var title = cleanText(a.title || "", 120);
        if (!m.switches.server || bytes < 1 || bytes > 64 || m.shown.indexOf(id) >= 0 || !title) return false;
        m.shown.push(id);
        if (m.shown.length > 500) m.shown.shift();
        return true;
      },
      tray_set_labels: function (a) { m.labels = clone(a.labels); return null; },
      app_about: function () { return clone(m.about); },
      app_info: function () { return { coreVersion: "0.1.0", dataDir: "/home/user/.local/share/ulo-drive" }; },
      launch_at_login_set: function (a) {
        if (m.launchFails) throw "launch at login could not be changed";
        m.about.launchAtLogin = Boolean(a.enabled);
        return m.about.launchAtLogin;
      },
      update_status: function () { return clone(m.update); },
      update_check: function () {
        var p = m.update.phase;
        if (p === "disabled" || p === "ready" || p === "installing" || p === "checking") return null;
        setPhase({ phase: "checking" });
        setTimeout(function () {
          m.update.lastCheckedAt = Date.now();
          setPhase(clone(m.nextCheck));
        }, 0);
        return null;
      },
      update_install: function () {
        if (m.update.phase !== "ready") return null;
        setPhase({ phase: "installing", version: m.update.version });
        return null;
      },
      update_set_channel: function (a) {
        if (a.channel !== "stable" && a.channel !== "beta") throw "unknown channel";
        m.about.channel = a.channel;
        m.update.channel = a.channel;
        if (m.update.phase !== "disabled" && m.update.phase !== "installing") setPhase({ phase: "idle" });
        else emit("update://status", clone(m.update));
        commands.update_check();
        return null;
      },
    };

    return { state: m, commands: commands, status: status, publish: publish };
  }

  globalThis.__createNativeModel = createNativeModel;
})();
