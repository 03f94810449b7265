import { expect, test, type Page } from "@playwright/test";
import { choose, selectNamed, typeDate } from "./kitControls";
import { api, tick, type Node } from "./drive";
import { control, heldSession, openInShell } from "./fixtures";
import type { TestAccount } from "../test/service";

const folder = (a: TestAccount, name: string, parentId?: string) =>
  api(a)("POST", `/v1/namespaces/${a.personalId}/folders`, { id: crypto.randomUUID(), parentId: parentId ?? a.personalId, name });
const file = (a: TestAccount, name: string, parentId: string) =>
  control.post<Node>("files", { namespaceId: a.personalId, deviceId: a.otherDeviceId, name, content: "hello", parentId });
const slug = async (a: TestAccount, nodeId: string) => (await api(a)<{ slug: string }>("POST", `/v1/namespaces/${a.personalId}/nodes/${nodeId}/slug`)).slug;

async function open(page: Page, account: TestAccount, path: string) {
  await openInShell(page, { session: heldSession(account) });
  await page.goto("about:blank");
  await page.goto(`/#${path}`);
}

async function select(page: Page, name: string) {
  await tick(page, name);
}

test("the share dialog shares with people and groups, and links follow the plan", async ({ page }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const guest = await control.account({ name: "Bea Guest" });
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  await control.post("groups", { organizationId: owner.organizationId, name: "Designers", accountIds: [guest.accountId] });
  const reports = await folder(owner, "Reports");
  await open(page, owner, "/files");
  await select(page, "Reports");
  await page.getByTestId("selection-bar").getByRole("button", { name: "Share" }).click();
  const dialog = page.getByTestId("share-dialog");

  const people = dialog.getByTestId("share-people");
  await people.getByLabel("Search people").fill("bea");
  await people.getByRole("button", { name: /Bea Guest/ }).click();
  await choose(people, "Role", "Commenter");
  await people.getByRole("button", { name: "Share", exact: true }).click();
  const row = people.getByTestId("share-access-row");
  await expect(row).toContainText("Bea Guest");
  await choose(row, "Role", "Editor");
  await expect.poll(async () => (await api(owner)<{ items: Array<{ role: string }> }>("GET", `/v1/namespaces/${owner.personalId}/nodes/${reports.id}/people`)).items.map((i) => i.role)).toEqual(["editor"]);
  await row.getByRole("button", { name: "Remove" }).click();
  await expect(people.getByText("Not shared with anyone yet.")).toBeVisible();

  const groups = dialog.getByTestId("share-groups");
  await groups.getByLabel("Search groups").fill("Design");
  await groups.getByRole("button", { name: "Designers" }).click();
  await groups.getByRole("button", { name: "Share", exact: true }).click();
  await expect(groups.getByTestId("share-access-row")).toContainText("Designers");

  const links = dialog.getByTestId("share-links");
  await links.getByRole("button", { name: "New link" }).click();
  const editor = links.getByTestId("link-editor");
  await choose(editor, "Permission", "Edit");
  await editor.getByRole("button", { name: "Create link" }).click();
  await expect(editor.getByTestId("link-problem")).toHaveText("An edit link needs a password or an expiry.");
  await choose(editor, "Expires", "In an hour");
  // A limit mended after a refusal is taken by the same click that leaves the field.
  await editor.getByLabel("Download limit").fill("0");
  await editor.getByRole("button", { name: "Create link" }).click();
  await expect(editor.getByTestId("link-problem")).toHaveText("The download limit must be a whole number from 1 to 1,000,000.");
  await editor.getByLabel("Download limit").fill("25");
  await editor.getByRole("button", { name: "Create link" }).click();
  await expect(links.getByTestId("link-row")).toContainText("Edit");
  await expect.poll(async () => (await api(owner)<{ items: Array<{ maxDownloads?: number | null }> }>("GET", `/v1/namespaces/${owner.personalId}/shares?nodeId=${reports.id}`)).items.map((l) => l.maxDownloads)).toEqual([25]);

  // Saving an unchanged edit asks nothing; a new permission warns first.
  await links.getByRole("button", { name: "Edit", exact: true }).click();
  await links.getByTestId("link-editor").getByLabel("Message for visitors").fill("Hi");
  await links.getByRole("button", { name: "Save link" }).click();
  await expect(links.getByTestId("link-editor")).toHaveCount(0);
  await links.getByRole("button", { name: "Edit", exact: true }).click();
  await choose(links.getByTestId("link-editor"), "Permission", "View");
  await links.getByRole("button", { name: "Save link" }).click();
  await expect(links.getByTestId("signs-out")).toBeVisible();
  await links.getByRole("button", { name: "Save anyway" }).click();
  await expect(links.getByTestId("link-row")).toContainText("View");

  // Without the plan's link features the form offers none of them.
  await control.post("plan", { organizationId: owner.organizationId, features: [] });
  await open(page, owner, `/files?select=${reports.id}`);
  await page.getByTestId("selection-bar").getByRole("button", { name: "Share" }).click();
  await page.getByRole("button", { name: "New link" }).click();
  const plain = page.getByTestId("link-editor");
  await selectNamed(plain, "Permission").click();
  await expect(page.getByRole("listbox").getByRole("option")).toHaveText(["View", "View and download"]);
  await page.keyboard.press("Escape");
  await expect(plain.getByLabel("Password")).toHaveCount(0);
  await expect(plain.getByLabel("Expires")).toHaveCount(0);
  await expect(plain.getByLabel("Download limit")).toHaveCount(0);
  await expect(plain.getByLabel("Private note")).toHaveCount(0);
});

test("short links open the item where the user can reach it", async ({ page, browser }) => {
  const owner = await control.account();
  const guest = await control.account();
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  const shared = await folder(owner, "Shared");
  const inner = await folder(owner, "Inner", shared.id);
  const doc = await file(owner, "doc.txt", inner.id);
  await api(owner)("POST", `/v1/namespaces/${owner.personalId}/nodes/${shared.id}/people`, { userIds: [guest.accountId], role: "viewer" });
  const ns = owner.personalId;
  const hashOf = (p: Page) => () => decodeURIComponent(new URL(p.url()).hash);
  const hash = hashOf(page);

  await open(page, owner, `/f/${await slug(owner, doc.id)}`);
  await expect.poll(hash).toBe(`#/folders/${inner.id}?select=${doc.id}&drive=${ns}&preview=${doc.id}`);
  await expect(page.locator(`[data-id="${doc.id}"]`)).toHaveClass(/selected/);

  await open(page, owner, `/f/${await slug(owner, inner.id)}`);
  await expect.poll(hash).toBe(`#/folders/${inner.id}?drive=${ns}`);

  await open(page, owner, `/f/${await slug(owner, doc.id)}?comments=1`);
  await expect.poll(hash).toBe(`#/shared/${ns}/${doc.id}?comments=1`);

  // The guest in a browser of their own, not the owner's storage.
  const other = await (await browser.newContext()).newPage();
  await open(other, guest, `/f/${await slug(owner, doc.id)}`);
  await expect.poll(hashOf(other)).toBe(`#/shared/${ns}/${shared.id}/${doc.id}?preview=1`);

  await open(other, guest, "/f/23456789AB");
  await expect(other.getByText("Not found").first()).toBeVisible();
});

test("file requests are created from a folder, closed and reopened", async ({ page }) => {
  const owner = await control.account();
  const colleague = await control.account({ name: "Cleo Colleague" });
  await control.post("people", { organizationId: owner.organizationId, accountId: colleague.accountId });
  await folder(owner, "Inbox");
  await open(page, owner, "/files");
  await select(page, "Inbox");
  await page.getByRole("button", { name: "Request files" }).click();
  const dialog = page.getByTestId("request-dialog");
  await expect(dialog.getByLabel("Title")).toHaveValue("Inbox");
  await dialog.getByRole("textbox", { name: "Allowed file types" }).fill("EXE, .PDF; docx");
  await dialog.getByRole("button", { name: "Add", exact: true }).click();
  await expect(dialog.getByTestId("request-type-list").locator("li")).toHaveText([/^pdf/, /^docx/]);
  await expect(dialog.getByTestId("types-refused")).toHaveText("Never allowed: exe");

  await dialog.getByLabel("Largest file", { exact: true }).fill("3");
  await choose(dialog, "Largest file unit", "GB");
  await dialog.getByRole("button", { name: "Create request" }).click();
  await expect(dialog.getByTestId("problem-maxFileSize")).toContainText("your plan's largest file");
  await expect(dialog.getByTestId("problem-maxFileSize")).toContainText("2");
  await dialog.getByLabel("Largest file", { exact: true }).fill("2");
  await dialog.getByLabel("Search people to notify").fill("cleo");
  await dialog.getByTestId("request-recipients").getByRole("button", { name: /Cleo Colleague/ }).click();
  await expect(dialog.getByTestId("request-recipients").locator(".chips li")).toHaveText([/^Cleo Colleague/]);
  // A deadline typed without its time is not a deadline, and not left out either.
  await typeDate(dialog, "Deadline", "03012099");
  await dialog.getByRole("button", { name: "Create request" }).click();
  await expect(dialog.getByTestId("problem-deadline")).toHaveText("Not a valid date and time.");
  await typeDate(dialog, "Deadline", "0301209909 30P");
  await expect(dialog.getByTestId("problem-deadline")).toHaveCount(0);
  const sent = page.waitForRequest((r) => r.method() === "POST" && r.url().endsWith("/file-requests"));
  await dialog.getByRole("button", { name: "Create request" }).click();
  const deadline = await page.evaluate(() => new Date(2099, 2, 1, 21, 30).toISOString());
  expect((await sent).postDataJSON()).toMatchObject({ deadline });
  await expect(dialog.getByRole("textbox", { name: "Link to send" })).toHaveValue(/\/r\//);
  await dialog.getByRole("button", { name: "Close" }).click();

  const made = await api(owner)<{ items: Array<{ recipients?: string[] }> }>("GET", `/v1/organizations/${owner.organizationId}/file-requests`);
  expect(made.items[0]?.recipients).toEqual([colleague.accountId]);

  await open(page, owner, "/file-requests");
  const row = page.getByTestId("request-row");
  await expect(row).toHaveAttribute("data-state", "open");
  await expect(row).toContainText("Folder: \u2068Inbox\u2069");
  await row.getByRole("button", { name: "Close", exact: true }).click();
  await expect(row).toHaveCount(0);
  await page.getByRole("tab", { name: "Closed" }).click();
  await expect(row).toHaveAttribute("data-state", "closed");
  await row.getByRole("button", { name: "Reopen" }).click();
  await expect(row).toHaveCount(0);
  await page.getByRole("tab", { name: "Open" }).click();
  await expect(row).toHaveAttribute("data-state", "open");
});
