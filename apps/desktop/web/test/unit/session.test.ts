import { afterEach, describe, expect, it } from "vitest";
import { createNotice } from "../../src/session/notice";
import { createSession, kLegacyKey } from "../../src/session/session";
import { cutDeviceName, defaultDevice, fillDevice, platformOf } from "../../src/session/device";
import { installShell, removeShell } from "../fake-shell";
import { jwt } from "../helpers";

class MemoryStorage {
  map = new Map<string, string>();
  broken = false;
  getItem(k: string) {
    if (this.broken) throw new Error("storage");
    return this.map.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    if (this.broken) throw new Error("storage");
    this.map.set(k, v);
  }
  removeItem(k: string) {
    if (this.broken) throw new Error("storage");
    this.map.delete(k);
  }
}

function make(storage = new MemoryStorage()) {
  const notice = createNotice();
  const session = createSession({ notice, localStorage: () => storage as unknown as Storage });
  return { notice, session, storage };
}

const held = (accessToken: string) => ({ accessToken, refreshToken: "r", expiresAt: Date.now() + 3600_000, userId: "u", deviceId: "d" });

afterEach(removeShell);

describe("session start-up", () => {
  it("listens first, then asks for a wipe, then the session and its token", async () => {
    const shell = installShell({ session: held("tok") });
    const { session } = make();
    await session.init();
    expect(shell.commands()).toEqual(["plugin:event|listen", "session_wipe", "session_has", "session_token"]);
    expect(shell.calls[0]!.args).toMatchObject({ event: "session://signed-out", target: { kind: "Any" } });
    expect(session.isAuthenticated()).toBe(true);
    expect(session.getAccessToken()).toBe("tok");
  });

  it.each(["started", "acknowledged", "deleted"])("a wipe stage %s signs out with device_wipe before any other session call", async (stage) => {
    const storage = new MemoryStorage();
    storage.setItem(kLegacyKey, "legacy");
    const shell = installShell({ session: held("tok"), wipe: stage });
    const { session, notice } = make(storage);
    const reasons: string[] = [];
    session.onSignedOut((r) => reasons.push(r));
    await session.init();
    expect(shell.commands()).toEqual(["plugin:event|listen", "session_wipe"]);
    expect(session.isAuthenticated()).toBe(false);
    expect(notice.get()).toBe("device_wipe");
    expect(reasons).toEqual(["device_wipe"]);
    expect(storage.getItem(kLegacyKey)).toBe("legacy");
  });

  it.each([
    { label: "no session: adopts, then removes the key", has: false, adopt: true, keyAfter: null },
    { label: "a session already: removes the key without adopting", has: true, adopt: false, keyAfter: null },
  ])("legacy token, $label", async ({ has, adopt, keyAfter }) => {
    const storage = new MemoryStorage();
    storage.setItem(kLegacyKey, "legacy");
    const shell = installShell({ session: has ? held("tok") : null });
    const { session } = make(storage);
    await session.init();
    const adopted = shell.calls.filter((c) => c.command === "session_adopt");
    expect(adopted).toEqual(adopt ? [{ command: "session_adopt", args: { refreshToken: "legacy" } }] : []);
    expect(storage.getItem(kLegacyKey)).toBe(keyAfter);
  });

  it("a failing session_has keeps the legacy key for the next start", async () => {
    const storage = new MemoryStorage();
    storage.setItem(kLegacyKey, "legacy");
    const shell = installShell();
    shell.script("session_has", { reject: "broken" });
    const { session } = make(storage);
    await session.init();
    expect(storage.getItem(kLegacyKey)).toBe("legacy");
    expect(shell.commands()).not.toContain("session_adopt");
  });

  it("unreadable web storage reads as no legacy key", async () => {
    const storage = new MemoryStorage();
    storage.broken = true;
    const shell = installShell({ session: held("tok") });
    const { session } = make(storage);
    await session.init();
    expect(shell.commands()).toEqual(["plugin:event|listen", "session_wipe", "session_has", "session_token"]);
  });

  it("an empty token at start-up starts signed out without a notice", async () => {
    installShell({ session: held("") });
    const { session, notice } = make();
    await session.init();
    expect(session.isAuthenticated()).toBe(false);
    expect(notice.get()).toBeNull();
  });

  it("outside the shell nothing is called", async () => {
    const { session } = make();
    await session.init();
    expect(session.isAuthenticated()).toBe(false);
  });
});

describe("sign-out notices", () => {
  it.each([
    ["device_revoked", "device_revoked"],
    ["account_suspended", "account_suspended"],
    ["signed_out", null],
  ])("the event with %s sets the notice %s and tells the listeners", async (reason, expected) => {
    const shell = installShell({ session: held("tok") });
    const { session, notice } = make();
    await session.init();
    const heard: string[] = [];
    session.onSignedOut((r) => heard.push(r));
    shell.emit("session://signed-out", { reason });
    expect(session.isAuthenticated()).toBe(false);
    expect(session.getAccessToken()).toBeNull();
    expect(notice.get()).toBe(expected);
    expect(heard).toEqual([reason]);
  });

  it("clear sets no notice and calls no signed-out listener; store clears the notice", async () => {
    const shell = installShell({ session: held("tok") });
    const { session, notice } = make();
    await session.init();
    const heard: string[] = [];
    session.onSignedOut((r) => heard.push(r));
    notice.set("refresh_failed");
    await session.clear();
    expect(heard).toEqual([]);
    expect(notice.get()).toBe("refresh_failed");
    expect(shell.commands()).toContain("session_clear");
    await session.store({ accessToken: "a2", refreshToken: "r2", expiresIn: 60, deviceId: "d", user: { id: "u" } });
    expect(notice.get()).toBeNull();
    expect(session.getAccessToken()).toBe("a2");
  });

  it("a refused store leaves the page signed out and the notice as it was", async () => {
    const shell = installShell({ wipe: "started" });
    const { session, notice } = make();
    notice.set("device_wipe");
    await expect(
      session.store({ accessToken: "a", refreshToken: "r", expiresIn: 60, deviceId: "d", user: { id: "u" } }),
    ).rejects.toBe("signed out: device_wipe");
    expect(session.isAuthenticated()).toBe(false);
    expect(notice.get()).toBe("device_wipe");
    expect(shell.state.session).toBeNull();
  });
});

describe("refresh", () => {
  it("concurrent callers share one session_refresh", async () => {
    const shell = installShell({ session: held("old") });
    let release!: (v: unknown) => void;
    shell.script("session_refresh", { hold: new Promise((r) => (release = r)) });
    const { session } = make();
    await session.init();
    const both = Promise.all([session.refresh(), session.refresh(), session.ensureFresh()]);
    release("new");
    expect(await both).toEqual([true, true, true]);
    expect(shell.commands().filter((c) => c === "session_refresh")).toHaveLength(1);
    expect(shell.calls.find((c) => c.command === "session_refresh")!.args).toEqual({ stale: "old" });
    expect(session.getAccessToken()).toBe("new");
  });

  it("null from the native side signs out with refresh_failed", async () => {
    const shell = installShell({ session: held("old") });
    shell.script("session_refresh", { resolve: null });
    const { session, notice } = make();
    await session.init();
    expect(await session.refresh()).toBe(false);
    expect(notice.get()).toBe("refresh_failed");
  });

  it("ensureFresh asks nothing while the token is fresh", async () => {
    const token = jwt({ exp: Date.now() / 1000 + 3600 });
    const shell = installShell({ session: held(token) });
    const { session } = make();
    await session.init();
    expect(await session.ensureFresh()).toBe(true);
    expect(shell.commands()).not.toContain("session_refresh");
  });

  it("outside the shell a refresh signs out", async () => {
    const { session, notice } = make();
    expect(await session.refresh()).toBe(false);
    expect(notice.get()).toBe("refresh_failed");
  });
});

describe("a 401 that reached the screens is kept per session", () => {
  it("store clears it", async () => {
    installShell({ session: held("tok") });
    const { session } = make();
    await session.init();
    session.markUnauthorized();
    expect(session.isUnauthorized()).toBe(true);
    await session.store({ accessToken: "a", refreshToken: "r", expiresIn: 60, deviceId: "d", user: { id: "u" } });
    expect(session.isUnauthorized()).toBe(false);
  });

  it("a reload that finds a session clears it; one that finds none keeps it", async () => {
    const shell = installShell({ session: held("tok") });
    const { session } = make();
    await session.init();
    session.markUnauthorized();
    shell.state.session = null;
    expect(await session.reload()).toBe(false);
    expect(session.isUnauthorized()).toBe(true);
    shell.state.session = held("again");
    expect(await session.reload()).toBe(true);
    expect(session.isUnauthorized()).toBe(false);
  });
});

describe("device description", () => {
  const emoji = "😀"; // two UTF-16 units
  it.each([
    ["short names stay", "laptop", "laptop"],
    ["130 characters give the first 120", "a".repeat(130), "a".repeat(120)],
    ["an emoji across unit 120 is left out whole", "a".repeat(119) + emoji + "b", "a".repeat(119)],
    ["an emoji ending at unit 120 stays", "a".repeat(118) + emoji + "b", "a".repeat(118) + emoji],
  ])("%s", (_label, input, expected) => {
    const cut = cutDeviceName(input);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(120);
    expect(/[\uD800-\uDBFF]$/.test(cut)).toBe(false);
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "macos"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "linux"],
  ])("platform of %s is %s", (ua, platform) => {
    expect(platformOf(ua)).toBe(platform);
  });

  it("takes the version and name from the shell; failures keep the defaults", async () => {
    const shell = installShell({ deviceName: "n".repeat(130) });
    const device = defaultDevice("X11; Linux");
    await fillDevice(device);
    expect(device).toEqual({ name: "n".repeat(120), platform: "linux", appVersion: "0.1.0" });
    shell.script("plugin:app|version", { reject: "no" });
    shell.script("device_name", { resolve: "" });
    const other = defaultDevice("X11; Linux");
    await fillDevice(other);
    expect(other).toEqual({ name: "Ulo Zivud Oriraru", platform: "linux" });
    expect(JSON.stringify(other)).not.toContain("appVersion");
  });
});
