// A model of the desktop shell for tests: defines the same global bridge
// object the shell's document-start script defines, records every call,
// follows the native session rules (store, token, refresh against the
// contract service, clear, wipe marker) and takes scripted answers and
// events. Loaded by vitest (import) and by Playwright (addInitScript); in a
// browser it installs itself when `__FAKE_SHELL_CONFIG__` is set first.
(function () {
  function createFakeShell(config) {
    config = config || {};
    var state = {
      serviceUrl: config.serviceUrl || null,
      session: config.session || null, // {accessToken, refreshToken, expiresAt, userId, deviceId}
      wipe: config.wipe === undefined ? null : config.wipe,
      deviceName: config.deviceName === undefined ? "test-host" : config.deviceName,
      version: config.version === undefined ? "0.1.0" : config.version,
      syncStatus: config.syncStatus || null,
      deepLinks: config.deepLinks || [], // handed out once by deep_link_take
    };
    // Files handed to the program: {name, content (text), size (declared;
    // the content's length when absent)}. The native side refuses reads of
    // files over 1 GiB ("TooLarge") and of ids it never listed ("Unknown").
    var drops = [];
    var taken = new Map();
    var nextDrop = 1;
    function queueDrops(files) {
      (files || []).forEach(function (f) {
        var bytes = new TextEncoder().encode(f.content || "");
        drops.push({ id: String(nextDrop++), name: f.name, size: f.size === undefined ? bytes.length : f.size, bytes: bytes });
      });
    }
    queueDrops(config.drops);
    var calls = [];
    var scripted = {}; // command -> list of one-shot answers
    var handlers = new Map();
    var listeners = new Map(); // eventId -> {event, handler}
    var nextEventId = 1;
    // Events whose listen calls are answered only at releaseListens(): the
    // shell delivers an event only to listeners it has answered.
    var heldListens = config.heldListens || [];
    var releases = [];

    function answer(a) {
      if (a && a.hold) return a.hold; // a promise the test settles
      if (a && "reject" in a) return Promise.reject(a.reject);
      return Promise.resolve(a ? a.resolve : null);
    }

    function emit(event, payload) {
      listeners.forEach(function (l, id) {
        if (l.event !== event) return;
        var h = handlers.get(l.handler);
        if (h) h({ event: event, id: id, payload: payload });
      });
    }

    function endSession(reason) {
      state.session = null;
      emit("session://signed-out", { reason: reason });
    }

    async function refresh(stale) {
      var s = state.session;
      if (!s) return null;
      var near = !s.accessToken || s.accessToken === stale || (s.expiresAt || 0) - Date.now() <= 60000;
      if (!near) return s.accessToken;
      if (!state.serviceUrl) return s.accessToken;
      var response;
      try {
        response = await fetch(state.serviceUrl + "/v1/auth/refresh", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ refreshToken: s.refreshToken }),
        });
      } catch (e) {
        return s.accessToken;
      }
      var body = null;
      try { body = await response.json(); } catch (e) { body = null; }
      if (response.ok && body) {
        state.session = {
          accessToken: body.accessToken,
          refreshToken: body.refreshToken,
          expiresAt: Date.now() + body.expiresIn * 1000,
          userId: body.user.id,
          deviceId: body.deviceId,
        };
        return body.accessToken;
      }
      var code = body && body.code;
      if (response.status === 401) {
        endSession(code === "device_wipe" || code === "device_revoked" || code === "account_suspended" ? code : "refresh_failed");
        return null;
      }
      if (response.status === 403 && code === "account_suspended") {
        endSession("account_suspended");
        return null;
      }
      return s.accessToken;
    }

    var builtIn = {
      "plugin:event|listen": function (a) {
        var id = nextEventId++;
        var answer = function () {
          listeners.set(id, { event: a.event, handler: a.handler });
          return id;
        };
        if (heldListens.indexOf(a.event) < 0) return answer();
        return new Promise(function (resolve) { releases.push(function () { resolve(answer()); }); });
      },
      "plugin:event|unlisten": function (a) {
        listeners.delete(a.eventId);
        return null;
      },
      "plugin:app|version": function () {
        if (state.version === null) throw "version unavailable";
        return state.version;
      },
      "plugin:opener|open_url": function () { return null; },
      device_name: function () { return state.deviceName; },
      session_wipe: function () { return state.wipe; },
      session_has: function () { return state.session !== null; },
      session_token: function () { return state.session ? state.session.accessToken : null; },
      session_adopt: function () { return false; },
      session_refresh: function (a) { return refresh(a.stale == null ? "" : a.stale); },
      session_store: function (a) {
        var s = a.session;
        if (!s || typeof s.accessToken !== "string" || typeof s.refreshToken !== "string" ||
            typeof s.expiresIn !== "number" || typeof s.deviceId !== "string" || !s.user || typeof s.user.id !== "string") {
          throw 'command session_store is missing the required argument "session"';
        }
        if (state.wipe === "started" || state.wipe === "acknowledged") throw "signed out: device_wipe";
        if (state.wipe === "deleted") state.wipe = null;
        state.session = {
          accessToken: s.accessToken, refreshToken: s.refreshToken, expiresAt: Date.now() + s.expiresIn * 1000,
          userId: s.user.id, deviceId: s.deviceId,
        };
        return null;
      },
      session_clear: function () { state.session = null; return null; },
      sync_status: function () { return state.syncStatus; },
      sync_refresh: function () { return null; },
      tray_set_labels: function () { return null; },
      drops_take: function () {
        var listed = drops.map(function (d) { taken.set(d.id, d); return { id: d.id, name: d.name, size: d.size }; });
        drops = [];
        return listed;
      },
      drop_read: function (a) {
        var d = taken.get(a.id);
        if (!d) throw "Unknown";
        taken.delete(a.id);
        if (d.size > 1073741824) throw "TooLarge";
        return d.bytes.buffer.slice(d.bytes.byteOffset, d.bytes.byteOffset + d.bytes.byteLength);
      },
      deep_link_take: function () { var links = state.deepLinks; state.deepLinks = []; return links; },
    };

    var native = config.native && globalThis.__createNativeModel ? globalThis.__createNativeModel(config, emit) : null;
    if (native) Object.assign(builtIn, native.commands);

    var bridge = {
      invoke: function (command, args) {
        calls.push({ command: command, args: JSON.parse(JSON.stringify(args === undefined ? {} : args)) });
        var queue = scripted[command];
        if (queue && queue.length) return answer(queue.shift());
        var fn = builtIn[command];
        if (!fn) return Promise.reject("Command " + command + " not found");
        try {
          return Promise.resolve(fn(args || {}));
        } catch (e) {
          return Promise.reject(e);
        }
      },
      registerHandler: function (handler) {
        var id;
        do { id = Math.floor(Math.random() * 4294967296); } while (handlers.has(id));
        handlers.set(id, handler);
        return id;
      },
      unregisterListener: function (event, eventId) {
        var l = listeners.get(eventId);
        if (l && l.event === event) {
          handlers.delete(l.handler);
          listeners.delete(eventId);
        }
      },
    };

    return {
      bridge: bridge,
      state: state,
      calls: calls,
      commands: function () { return calls.map(function (c) { return c.command; }); },
      script: function (command, a) { (scripted[command] = scripted[command] || []).push(a); },
      emit: emit,
      // Hands files to the program as a drop on its icon would.
      drop: function (files) {
        queueDrops(files);
        emit("app://dropped", null);
      },
      native: native,
      releaseListens: function () {
        heldListens = [];
        releases.splice(0).forEach(function (release) { release(); });
      },
      listening: function (event) {
        var n = 0;
        listeners.forEach(function (l) { if (l.event === event) n++; });
        return n;
      },
    };
  }

  globalThis.__createFakeShell = createFakeShell;
  if (typeof window !== "undefined" && window.__FAKE_SHELL_CONFIG__) {
    var shell = createFakeShell(window.__FAKE_SHELL_CONFIG__);
    window.__ULO_SHELL__ = true;
    window.__ULO_BRIDGE__ = shell.bridge;
    window.__FAKE_SHELL__ = shell;
  }
})();
