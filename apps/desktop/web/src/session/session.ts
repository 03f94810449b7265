// The page's one sign-in state: the access token (memory only), the
// signed-in flag, the one refresh in flight, and whether a request of this
// session has been refused with HTTP 401 for good (the frame's `unauthorized`
// gate). Inside the shell the native side holds the session; the page asks
// it for tokens. Runs on the page's script thread.
import { inShell, invoke, listen } from "../bridge/bridge";
import type { Notice } from "./notice";
import { isFresh } from "./token";
import { readKey, writeKey } from "./storage";

export const kLegacyKey = "drive.refreshToken";

export interface HandedSession {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
  deviceId: string;
  user: { id: string; [member: string]: unknown };
  [member: string]: unknown;
}

export interface SessionDeps {
  notice: Notice;
  localStorage: () => Storage;
  now?: () => number;
}

type Listener = () => void;
type SignedOutListener = (reason: string) => void;

export function createSession(deps: SessionDeps) {
  const now = deps.now ?? Date.now;
  let accessToken: string | null = null;
  let signedIn = false;
  let unauthorized = false;
  let inFlight: Promise<boolean> | null = null;
  let signOuts = 0;
  const subscribers = new Set<Listener>();
  const signedOutListeners = new Set<SignedOutListener>();

  const notify = () => {
    for (const l of [...subscribers]) l();
  };
  const nativeToken = () => invoke<string | null>("session_token").catch(() => null);
  const nativeHas = () => invoke<boolean>("session_has").then((v) => v === true);

  function signOutFor(reason: string): void {
    signOuts += 1;
    accessToken = null;
    signedIn = false;
    if (reason !== "signed_out") deps.notice.set(reason);
    for (const l of [...signedOutListeners]) l(reason);
    notify();
  }

  async function adoptLegacy(): Promise<void> {
    const legacy = readKey(deps.localStorage, kLegacyKey);
    if (!legacy) return;
    const has = await nativeHas(); // a failure keeps the key for the next start
    if (!has) await invoke("session_adopt", { refreshToken: legacy }).catch(() => false);
    writeKey(deps.localStorage, kLegacyKey, null);
  }

  async function readNative(): Promise<void> {
    signedIn = await nativeHas().catch(() => false);
    if (signedIn) {
      const token = await nativeToken();
      accessToken = token || null;
      if (!accessToken) signedIn = false;
    }
  }

  async function init(): Promise<void> {
    if (!inShell()) return;
    await listen<{ reason?: unknown }>("session://signed-out", (e) => {
      const reason = e.payload && typeof e.payload.reason === "string" ? e.payload.reason : "refresh_failed";
      signOutFor(reason);
    }).catch(() => undefined);
    const wipe = await invoke<unknown>("session_wipe").catch(() => null);
    if (wipe !== null && wipe !== undefined) {
      signOutFor("device_wipe");
      return;
    }
    await adoptLegacy().catch(() => undefined);
    await readNative();
    notify();
  }

  async function runRefresh(): Promise<boolean> {
    if (!inShell()) {
      signOutFor("refresh_failed");
      return false;
    }
    const before = signOuts;
    const token = await invoke<string | null>("session_refresh", { stale: accessToken }).catch(() => null);
    if (typeof token === "string" && token !== "") {
      accessToken = token;
      signedIn = true;
      notify();
      return true;
    }
    // The native side that refused the renewal has already said why
    // ("session://signed-out"); that reason stays the notice.
    if (signOuts === before) signOutFor("refresh_failed");
    return false;
  }

  function refresh(): Promise<boolean> {
    if (inFlight) return inFlight;
    const running = runRefresh().finally(() => {
      if (inFlight === running) inFlight = null;
    });
    inFlight = running;
    return running;
  }

  return {
    init,
    getAccessToken: () => accessToken,
    isAuthenticated: () => signedIn,
    // True once a request of this session was refused with 401 for good.
    isUnauthorized: () => unauthorized,
    markUnauthorized() {
      if (unauthorized) return;
      unauthorized = true;
      notify();
    },
    refresh,
    ensureFresh: (): Promise<boolean> => (isFresh(accessToken, now()) ? Promise.resolve(true) : refresh()),
    async reload(): Promise<boolean> {
      if (!inShell()) return false;
      await readNative();
      if (signedIn) unauthorized = false;
      notify();
      return signedIn;
    },
    async store(session: HandedSession): Promise<void> {
      if (inShell()) await invoke("session_store", { session });
      accessToken = session.accessToken;
      signedIn = true;
      unauthorized = false;
      deps.notice.clear();
      notify();
    },
    async clear(): Promise<void> {
      accessToken = null;
      signedIn = false;
      if (inShell()) await invoke("session_clear").catch(() => undefined);
      notify();
    },
    subscribe(listener: Listener) {
      subscribers.add(listener);
      return () => void subscribers.delete(listener);
    },
    onSignedOut(listener: SignedOutListener) {
      signedOutListeners.add(listener);
      return () => void signedOutListeners.delete(listener);
    },
  };
}

export type Session = ReturnType<typeof createSession>;
