// Page test helpers: the fake shell injected before the page's scripts, and
// the contract service's control routes.
import type { Page } from "@playwright/test";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Control, type TestAccount } from "../test/service";

export const kService = `http://127.0.0.1:${process.env.E2E_SERVICE_PORT ?? 17801}`;
export const control = new Control(kService);
const kShellScript = resolve(dirname(fileURLToPath(import.meta.url)), "../test/fake-shell/fake-shell.js");
const kNativeScript = resolve(dirname(fileURLToPath(import.meta.url)), "../test/fake-shell/fake-native.js");

export interface ShellConfig {
  session?: { accessToken: string; refreshToken: string; expiresAt: number; userId: string; deviceId: string } | null;
  wipe?: string | null;
  syncStatus?: unknown;
  native?: Record<string, unknown>;
  // Files waiting in the native queue when the page starts.
  drops?: Array<{ name: string; content?: string; size?: number }>;
  deepLinks?: Array<{ organizationId: string; checkoutId: string; canceled?: boolean }>;
  // Events whose listen calls the shell answers only at releaseListens().
  heldListens?: string[];
}

export function heldSession(account: TestAccount) {
  return { ...account.session, expiresAt: Date.now() + account.session.expiresIn * 1000, userId: account.accountId };
}

// Opens the page inside the fake shell, in English unless told otherwise.
export async function openInShell(page: Page, config: ShellConfig = {}, storage: Record<string, string> = { "drive.locale": "en" }) {
  await page.addInitScript(
    ({ config, storage }) => {
      (window as unknown as { __FAKE_SHELL_CONFIG__: unknown }).__FAKE_SHELL_CONFIG__ = config;
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    },
    { config: { serviceUrl: kService, ...config }, storage },
  );
  await page.addInitScript({ path: kNativeScript });
  await page.addInitScript({ path: kShellScript });
  await page.goto("/");
}

export function shellCalls(page: Page): Promise<Array<{ command: string; args: Record<string, unknown> }>> {
  return page.evaluate(() => (window as unknown as { __FAKE_SHELL__: { calls: Array<{ command: string; args: Record<string, unknown> }> } }).__FAKE_SHELL__.calls);
}

// Sends a shell event once the page listens for it: the shell drops an event
// nobody listens to, and the page listens only once its start-up has run.
export async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.waitForFunction((e) => (window as unknown as { __FAKE_SHELL__: { listening(e: string): number } }).__FAKE_SHELL__.listening(e) > 0, event);
  return page.evaluate(([e, p]) => (window as unknown as { __FAKE_SHELL__: { emit(e: string, p: unknown): void } }).__FAKE_SHELL__.emit(e, p), [event, payload] as const);
}

export async function signInWithForm(page: Page, email: string, password: string) {
  await page.getByLabel("E-mail").fill(email);
  await page.getByLabel("Password").fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
}
