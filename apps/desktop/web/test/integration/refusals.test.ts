import { afterEach, describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import { DriveError } from "../../src/api/errors";
import { createNotice } from "../../src/session/notice";
import { createSession } from "../../src/session/session";
import { installShell, removeShell } from "../fake-shell";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);
const noStorage = () => ({ getItem: () => null, setItem() {}, removeItem() {} }) as unknown as Storage;

afterEach(removeShell);

async function signedIn() {
  const account = await control.account();
  const shell = installShell({
    serviceUrl: address,
    session: { ...account.session, expiresAt: Date.now() + account.session.expiresIn * 1000, userId: account.accountId },
  });
  const session = createSession({ notice: createNotice(), localStorage: noStorage });
  await session.init();
  let prompts = 0;
  let answerPrompt: (ok: boolean) => void = () => undefined;
  // What this client was answered, seen on its own fetch: the service's
  // request log also holds the requests of the test files running beside it.
  const sent: string[] = [];
  const api = createApi({
    baseUrl: address,
    tokenSource: () => session.getAccessToken(),
    onUnauthorized: () => session.refresh(),
    onReauth: () => {
      prompts += 1;
      return new Promise<boolean>((r) => (answerPrompt = r));
    },
    fetch: async (input, init) => {
      const answer = await fetch(input, init);
      sent.push(new URL(input instanceof Request ? input.url : String(input)).pathname);
      return answer;
    },
  });
  return { account, shell, session, api, sent, prompts: () => prompts, answer: (ok: boolean) => answerPrompt(ok) };
}

describe("refusals against the contract service", () => {
  it("two concurrent 401s give one session_refresh and two re-sends with the new token", async () => {
    const { account, shell, session, api, sent } = await signedIn();
    const before = session.getAccessToken();
    await control.post("expire-access", { accountId: account.accountId });
    const [a, b] = await Promise.all([api.check(api.GET("/v1/me")), api.check(api.GET("/v1/me"))]);
    expect([a, b]).toMatchObject([{ id: account.accountId }, { id: account.accountId }]);
    expect(shell.commands().filter((c) => c === "session_refresh")).toHaveLength(1);
    expect(session.getAccessToken()).not.toBe(before);
    expect(sent.filter((path) => path === "/v1/me")).toHaveLength(4);
  });

  it("a 401 after the re-send is delivered as a DriveError 401 with no third attempt", async () => {
    const { account, session, api, sent } = await signedIn();
    await control.fault({ accountId: account.accountId, path: "/v1/organizations", status: 401, body: { code: "invalid_token" }, times: 2 });
    const error = await api.check(api.GET("/v1/organizations")).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error).toMatchObject({ status: 401, code: "invalid_token" });
    expect(sent.filter((path) => path === "/v1/organizations")).toHaveLength(2);
    expect(session.isAuthenticated()).toBe(true);
  });

  it("two 403 reauth_required share one prompt and are re-sent once confirmed", async () => {
    const t = await signedIn();
    await control.fault({ accountId: t.account.accountId, path: "/v1/me/activity", status: 403, body: { code: "reauth_required" }, times: 2 });
    const both = Promise.all([t.api.check(t.api.POST("/v1/me/activity")), t.api.check(t.api.POST("/v1/me/activity"))]);
    await expect.poll(() => t.prompts()).toBe(1);
    // The second refusal arrives while the prompt is open; wait for it too.
    await expect.poll(() => t.sent.filter((path) => path === "/v1/me/activity").length).toBeGreaterThanOrEqual(2);
    t.answer(true);
    expect(await both).toEqual([undefined, undefined]);
    expect(t.prompts()).toBe(1);
  });

  it("a dismissed prompt delivers the 403", async () => {
    const t = await signedIn();
    await control.fault({ accountId: t.account.accountId, path: "/v1/me/activity", status: 403, body: { code: "reauth_required" } });
    const pending = t.api.check(t.api.POST("/v1/me/activity")).catch((e: unknown) => e);
    await expect.poll(() => t.prompts()).toBe(1);
    t.answer(false);
    expect(await pending).toMatchObject({ status: 403, key: "errors.reauthRequired" });
  });

  it("a 401 to /v1/auth/login is delivered unchanged, with no renewal", async () => {
    const { account, shell, session } = await signedIn();
    // What this client sent, seen on its own fetch: the service's request log
    // also holds the requests of the other test files running beside this one.
    const sent: Array<{ path: string; authorized: boolean }> = [];
    const api = createApi({
      baseUrl: address,
      tokenSource: () => session.getAccessToken(),
      onUnauthorized: () => session.refresh(),
      onReauth: async () => false,
      fetch: (input, init) => {
        const request = input instanceof Request ? input : undefined;
        const headers = new Headers(request?.headers ?? init?.headers);
        sent.push({ path: new URL(request?.url ?? String(input)).pathname, authorized: headers.has("authorization") });
        return fetch(input, init);
      },
    });
    const result = await api.POST("/v1/auth/login", { body: { email: account.email, password: "wrong", device: { name: "t", platform: "linux" } } });
    expect(result.response.status).toBe(401);
    expect(result.error).toMatchObject({ code: "invalid_credentials" });
    expect(shell.commands()).not.toContain("session_refresh");
    expect(sent).toEqual([{ path: "/v1/auth/login", authorized: false }]);
  });

  it("a refresh the service refuses signs out with the device's reason", async () => {
    const { account, session, api } = await signedIn();
    await control.post("devices/revoke", { deviceId: account.deviceId });
    const reasons: string[] = [];
    session.onSignedOut((r) => reasons.push(r));
    const error = await api.check(api.GET("/v1/me")).catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 401 });
    expect(reasons).toEqual(["device_revoked"]);
    expect(session.isAuthenticated()).toBe(false);
  });

  it("sign-in with a second step: challenge, e-mail code cooldown, verify", async () => {
    const account = await control.account({ mfa: ["passkey", "email"] });
    const api = createApi({ baseUrl: address, tokenSource: () => null, onUnauthorized: async () => false, onReauth: async () => false });
    const refused = await api.POST("/v1/auth/login", { body: { email: account.email, password: account.password, device: { name: "t", platform: "linux" } } });
    expect(refused.response.status).toBe(401);
    const challenge = refused.error as { code: string; challengeToken: string; methods: string[] };
    expect(challenge).toMatchObject({ code: "mfa_required", methods: ["passkey", "email"] });
    await api.check(api.POST("/v1/auth/mfa/email", { body: { challengeToken: challenge.challengeToken } }));
    const again = await api.check(api.POST("/v1/auth/mfa/email", { body: { challengeToken: challenge.challengeToken } })).catch((e: unknown) => e);
    expect(again).toMatchObject({ status: 429, key: "errors.resendCooldown" });
    expect((again as DriveError).retryAfter).toBeGreaterThan(0);
    const session = await api.check(
      api.POST<{ accessToken: string }>("/v1/auth/mfa/verify", { body: { challengeToken: challenge.challengeToken, method: "email", code: " 246810 " } }),
    );
    expect(session.accessToken.split(".")).toHaveLength(3);
  });

  it("unbuilt API routes answer 501 not_implemented", async () => {
    const { api } = await signedIn();
    const error = await api.check(api.GET("/v1/no-such-route")).catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 501, code: "not_implemented", key: "errors.generic" });
  });
});
