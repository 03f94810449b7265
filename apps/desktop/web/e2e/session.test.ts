import { expect, test } from "@playwright/test";
import { control, emit, heldSession, openInShell, shellCalls, signInWithForm } from "./fixtures";

test("sign-in hands the service's answer to session_store unchanged and the frame renders", async ({ page }) => {
  const account = await control.account({ name: "Grace Hopper" });
  await openInShell(page);
  const login = page.waitForResponse((r) => r.url().endsWith("/v1/auth/login"));
  await signInWithForm(page, `  ${account.email} `, account.password);
  const answer = await (await login).json();
  await expect(page.getByTestId("frame")).toBeVisible();
  await expect(page.getByTestId("greeting")).toContainText("Grace");
  const stored = (await shellCalls(page)).filter((c) => c.command === "session_store");
  expect(stored).toEqual([{ command: "session_store", args: { session: answer } }]);
  const body = JSON.parse((await login).request().postData()!);
  expect(body).toMatchObject({ email: account.email, password: account.password, device: { name: "test-host", platform: "linux", appVersion: "0.1.0" } });
});

test("a device_revoked sign-out shows its notice", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("frame")).toBeVisible();
  await emit(page, "session://signed-out", { reason: "device_revoked" });
  await expect(page.getByTestId("signed-out-notice")).toHaveText(
    "This device was signed out from another device. Sign in again to continue.",
  );
});

test("a wipe stage at start signs out before any other session call", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account), wipe: "acknowledged" });
  await expect(page.getByTestId("signed-out-notice")).toContainText("This device was wiped remotely.");
  const sessionCalls = (await shellCalls(page)).map((c) => c.command).filter((c) => c.startsWith("session_"));
  expect(sessionCalls).toEqual(["session_wipe"]);
});

test("a refused session_store shows Something went wrong and stays signed out", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { wipe: "started" });
  await signInWithForm(page, account.email, account.password);
  await expect(page.getByRole("alert")).toHaveText("Something went wrong");
  await expect(page.getByTestId("frame")).toHaveCount(0);
});

test("the 401 gate gives way to a normal frame after a new sign-in", async ({ page }) => {
  const account = await control.account({ name: "Ada Byron" });
  // Every try of the account query, with its re-send and its one retry.
  await control.fault({ accountId: account.accountId, path: "/v1/me", method: "GET", status: 401, body: { code: "invalid_token" }, times: 4 });
  await openInShell(page, { session: heldSession(account) });
  await expect(page.locator(".error-code")).toHaveText("401");
  await page.getByRole("button", { name: "Sign in again" }).click();
  await signInWithForm(page, account.email, account.password);
  await expect(page.getByTestId("greeting")).toContainText("Ada");
  await expect(page.locator(".error-code")).toHaveCount(0);
});

test("outside the shell the page makes no bridge call", async ({ page }) => {
  await page.addInitScript(() => {
    const calls: string[] = [];
    (window as unknown as { __calls: string[] }).__calls = calls;
    (window as unknown as { __ULO_BRIDGE__: unknown }).__ULO_BRIDGE__ = {
      invoke: (c: string) => { calls.push(c); return Promise.resolve(null); },
      registerHandler: () => { calls.push("registerHandler"); return 1; },
      unregisterListener: () => calls.push("unregisterListener"),
    };
  });
  await page.goto("/");
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("تسجيل الدخول");
  expect(await page.evaluate(() => (window as unknown as { __calls: string[] }).__calls)).toEqual([]);
});
