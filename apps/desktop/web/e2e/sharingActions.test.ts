import { expect, test } from "@playwright/test";
import { api, file, folder, openFiles, tick } from "./drive";
import { control, kService } from "./fixtures";
import { choose } from "./kitControls";

test("several items are shared at once, and a second share reports them unchanged", async ({ page }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const guest = await control.account({ name: "Bea Guest" });
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  await file(owner, "a.txt", "a");
  await file(owner, "b.txt", "b");

  await openFiles(page, owner);
  await tick(page, "a.txt");
  await tick(page, "b.txt");
  const dialog = page.getByTestId("bulk-share-dialog");
  for (const expected of ["Shared: 2 done, 0 already shared.", "Shared: 0 done, 2 already shared."]) {
    await page.getByTestId("selection-bar").getByRole("button", { name: "Share" }).click();
    await expect(dialog.getByRole("heading", { name: "Share 2 items" })).toHaveText("Share 2 items");
    await dialog.getByLabel("Search people").fill("Bea");
    await dialog.getByRole("button", { name: /Bea Guest/ }).click();
    await choose(dialog, "Role", "Commenter");
    await dialog.getByRole("button", { name: "Share", exact: true }).click();
    await expect(dialog.getByTestId("bulk-share-outcome")).toHaveText(expected);
    await dialog.getByRole("button", { name: "Close" }).click();
  }
  const shared = await api(guest)<{ items: Array<{ nodeName: string; role: string }> }>("GET", "/v1/shared-with-me");
  expect(shared.items.map((i) => [i.nodeName, i.role]).sort()).toEqual([["a.txt", "commenter"], ["b.txt", "commenter"]]);
});

test("a request's received files are listed newest first with their marks, and one goes to the trash", async ({ page }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const inbox = await folder(owner, "Inbox");
  const drive = `/v1/namespaces/${owner.personalId}`;
  const request = await api(owner)<{ id: string }>("POST", `${drive}/file-requests`, {
    folderId: inbox.id, title: "Photos please", deadline: new Date(Date.now() - 3_600_000).toISOString(),
  });
  const first = await file(owner, "beach.jpg", "sand", inbox.id);
  const second = await file(owner, "hills.jpg", "grass", inbox.id);
  await control.post("file-request-upload", { namespaceId: owner.personalId, requestId: request.id, nodeId: first.id, uploaderName: "Cleo" });
  await control.post("file-request-upload", { namespaceId: owner.personalId, requestId: request.id, nodeId: second.id });

  await openFiles(page, owner, "/file-requests");
  const row = page.getByTestId("request-row");
  await expect(row).toContainText("2 files");
  await row.getByRole("button", { name: "Received files" }).click();
  const received = row.getByTestId("received-row");
  await expect(received).toHaveCount(2);
  await expect(received.nth(0)).toContainText("hills.jpg");
  await expect(received.nth(0)).toContainText("From Someone");
  await expect(received.nth(1)).toContainText("From Cleo");
  await expect(received.nth(1)).toContainText("Late");
  await received.nth(1).getByRole("button", { name: "Move to the trash" }).click();
  await expect(received.nth(1)).toContainText("In the trash");
  await expect(received.nth(1).getByRole("button", { name: "Move to the trash" })).toHaveCount(0);
  const listing = await api(owner)<{ items: Array<{ name: string }> }>("GET", `${drive}/nodes/${inbox.id}/children`);
  expect(listing.items.map((i) => i.name)).toEqual(["hills.jpg"]);
});

test("an editor changes items inside a shared folder and copies a file's link from the preview", async ({ page, context }) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const owner = await control.account({ name: "Olive Owner" });
  const guest = await control.account({ name: "Bea Guest" });
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  const plans = await folder(owner, "Plans");
  const drafts = await folder(owner, "Drafts", plans.id);
  await file(owner, "notes.txt", "first notes", plans.id);
  const drive = `/v1/namespaces/${owner.personalId}`;
  await api(owner)("POST", `${drive}/nodes/${plans.id}/people`, { userIds: [guest.accountId], role: "editor", notify: false });

  await openFiles(page, guest, "/shared");
  await page.getByTestId("shared-row").getByRole("link", { name: "Plans" }).click();
  const items = page.getByTestId("shared-items");
  await expect(items.getByRole("button", { name: "notes.txt" })).toBeVisible();

  await items.getByRole("button", { name: "notes.txt" }).click();
  const overlay = page.getByTestId("preview-overlay");
  await overlay.getByRole("button", { name: "Copy link" }).click();
  await expect(overlay.getByTestId("preview-copy-link")).toHaveText("Link copied.");
  expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(new RegExp(`^${kService}/f/`));
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "New folder" }).click();
  await page.getByRole("dialog", { name: "New folder" }).getByLabel("Folder name").fill("Ideas");
  await page.getByRole("dialog", { name: "New folder" }).getByRole("button", { name: "Create" }).click();
  await expect(items.getByRole("button", { name: "Ideas" })).toBeVisible();

  const notes = items.getByRole("listitem").filter({ hasText: "notes.txt" });
  await notes.getByRole("button", { name: "Rename" }).click();
  await page.getByRole("dialog", { name: "Rename" }).getByLabel("New name").fill("plan.txt");
  await page.getByRole("dialog", { name: "Rename" }).getByRole("button", { name: "Save" }).click();
  const plan = items.getByRole("listitem").filter({ hasText: "plan.txt" });
  await plan.getByRole("button", { name: "Move" }).click();
  const move = page.getByRole("dialog", { name: "Move to folder" });
  await move.getByRole("button", { name: /Move to folder/ }).click();
  await page.getByRole("listbox").getByRole("option", { name: "Drafts", exact: true }).click();
  await move.getByRole("button", { name: "Move", exact: true }).click();
  await expect(plan).toHaveCount(0);

  await items.getByRole("listitem").filter({ hasText: "Ideas" }).getByRole("button", { name: "Delete" }).click();
  await page.getByTestId("delete-dialog").getByRole("button", { name: "Delete" }).click();
  await expect(items.getByRole("button", { name: "Ideas" })).toHaveCount(0);

  const inDrafts = await api(owner)<{ items: Array<{ name: string }> }>("GET", `${drive}/nodes/${drafts.id}/children`);
  expect(inDrafts.items.map((i) => i.name)).toEqual(["plan.txt"]);
  const inPlans = await api(owner)<{ items: Array<{ name: string }> }>("GET", `${drive}/nodes/${plans.id}/children`);
  expect(inPlans.items.map((i) => i.name)).toEqual(["Drafts"]);
});

test("an editor uploads into a shared folder and its subfolder and the owner sees the files; a viewer is offered no upload", async ({ page, browser }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const editor = await control.account({ name: "Bea Guest" });
  const viewer = await control.account({ name: "Vic Viewer" });
  for (const guest of [editor, viewer]) await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  const plans = await folder(owner, "Plans");
  const drafts = await folder(owner, "Drafts", plans.id);
  const drive = `/v1/namespaces/${owner.personalId}`;
  for (const [guest, role] of [[editor, "editor"], [viewer, "viewer"]] as const)
    await api(owner)("POST", `${drive}/nodes/${plans.id}/people`, { userIds: [guest.accountId], role, notify: false });
  const shared = `/shared/${owner.personalId}/${plans.id}`;

  await openFiles(page, editor, shared);
  const items = page.getByTestId("shared-items");
  const panel = page.locator(".uploads-panel");
  await expect(items.getByRole("button", { name: "Drafts" })).toBeVisible();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Upload", exact: true }).click();
  await (await chooser).setFiles({ name: "report.txt", mimeType: "text/plain", buffer: Buffer.from("quarterly report") });
  await expect(items.getByRole("button", { name: "report.txt" })).toBeVisible();
  // Its uploads done, the panel has folded; opened, it lists the upload.
  const finished = async (name: string) => {
    await expect(panel.getByRole("heading")).toHaveText("Uploads finished");
    await panel.getByRole("button", { name: "Expand uploads" }).click();
    await expect(panel.locator("li", { hasText: name })).toContainText("Uploaded");
  };
  await finished("report.txt");

  // A file dropped onto a subfolder's items lands in that subfolder.
  await items.getByRole("button", { name: "Drafts" }).click();
  await expect(page.getByTestId("shared-breadcrumb")).toContainText("Drafts");
  await expect(items.getByRole("listitem")).toHaveCount(0);
  const dropped = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(["first draft"], "draft.txt", { type: "text/plain" }));
    return transfer;
  });
  await page.getByTestId("drop-zone").dispatchEvent("drop", { dataTransfer: dropped });
  await expect(items.getByRole("button", { name: "draft.txt" })).toBeVisible();
  await finished("draft.txt");

  // The owner, in a browser of their own, finds both files in their folders.
  const ownerPage = await (await browser.newContext()).newPage();
  await openFiles(ownerPage, owner, `/folders/${plans.id}`);
  await expect(ownerPage.getByTestId("item-list").getByRole("button", { name: "report.txt" })).toBeVisible();
  await ownerPage.getByTestId("item-list").getByRole("button", { name: "Drafts" }).click();
  await expect(ownerPage.getByTestId("item-list").getByRole("button", { name: "draft.txt" })).toBeVisible();
  const inDrafts = await api(owner)<{ items: Array<{ name: string; revision?: { size?: number } }> }>("GET", `${drive}/nodes/${drafts.id}/children`);
  expect(inDrafts.items.map((i) => [i.name, i.revision?.size])).toEqual([["draft.txt", 11]]);

  // The viewer browses the same folders and is offered no upload or change;
  // the role is read while the folders load, long before the subfolder shows.
  const viewerPage = await (await browser.newContext()).newPage();
  await openFiles(viewerPage, viewer, shared);
  const seen = viewerPage.getByTestId("shared-items");
  await seen.getByRole("button", { name: "Drafts" }).click();
  await expect(seen.getByRole("button", { name: "draft.txt" })).toBeVisible();
  await expect(viewerPage.getByRole("button", { name: "Upload", exact: true })).toHaveCount(0);
  await expect(viewerPage.getByRole("button", { name: "New folder" })).toHaveCount(0);
  await expect(seen.getByRole("button", { name: "Rename" })).toHaveCount(0);
});
