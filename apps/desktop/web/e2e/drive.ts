// Drive helpers of the file screens' browser tests: API calls with an
// account's session, files written as another device, and opening the page
// at a route.
import type { Locator, Page } from "@playwright/test";
import { control, heldSession, kService, openInShell } from "./fixtures";
import type { TestAccount } from "../test/service";

export type Node = { id: string; name: string; version: number; parentId?: string };

export function api(account: TestAccount) {
  return async <T = Node>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(`${kService}${path}`, {
      method,
      headers: { Authorization: `Bearer ${account.session.accessToken}`, "Content-Type": "application/json" },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    const text = await response.text();
    return (text ? JSON.parse(text) : undefined) as T;
  };
}

export function file(account: TestAccount, name: string, content: string | Buffer, parentId?: string) {
  const body: Record<string, unknown> = { namespaceId: account.personalId, deviceId: account.otherDeviceId, name, ...(parentId ? { parentId } : {}) };
  if (typeof content === "string") body.content = content;
  else body.base64 = content.toString("base64");
  return control.post<Node>("files", body);
}

export async function folder(account: TestAccount, name: string, parentId?: string): Promise<Node> {
  return api(account)("POST", `/v1/namespaces/${account.personalId}/folders`, { id: crypto.randomUUID(), parentId: parentId ?? account.personalId, name });
}

export async function openFiles(page: Page, account: TestAccount, path = "/files") {
  await openInShell(page, { session: heldSession(account) });
  await visit(page, path);
}

// A fresh load of the page at a route.
export async function visit(page: Page, path: string) {
  await page.goto("about:blank");
  await page.goto(`/#${path}`);
}


// Ticks or clears a check box the way a pointer does, on its label: the
// kit's box hides its input, so a click at the input's own place lands
// beside it.
export async function tick(page: Page, name: string | RegExp) {
  await page.locator("label.kit-checkbox", { has: page.getByRole("checkbox", { name, exact: true }) }).click();
}

// Chooses an option of a kit radio group through its label, as for `tick`.
export async function chooseRadio(scope: Locator, name: string) {
  await scope.locator("label.kit-radio", { has: scope.page().getByRole("radio", { name, exact: true }) }).click();
}

// Chooses an option of a kit select, named by its label, as a pointer does.
export async function pick(page: Page, label: string, option: string) {
  await page.getByRole("button", { name: new RegExp(`${label}$`) }).click();
  await page.getByRole("listbox").getByRole("option", { name: option, exact: true }).click();
}
