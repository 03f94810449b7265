import { expect, test } from "@playwright/test";
import { api, file, folder, openFiles } from "./drive";
import { control } from "./fixtures";
import { choose } from "./kitControls";

test("what is shared with me is listed, browsed from its shared root and taken off the list", async ({ page }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const guest = await control.account({ name: "Bea Guest" });
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  const plans = await folder(owner, "Plans");
  const drafts = await folder(owner, "Drafts", plans.id);
  await file(owner, "notes.txt", "first notes", drafts.id);
  await folder(owner, "Private");
  await api(owner)("POST", `/v1/namespaces/${owner.personalId}/nodes/${plans.id}/people`, { userIds: [guest.accountId], role: "viewer", notify: false });

  await openFiles(page, guest, "/shared");
  const withMe = page.getByTestId("shared-with-me");
  const row = withMe.getByTestId("shared-row");
  await expect(row).toHaveCount(1);
  await expect(row).toContainText("From \u2068Olive Owner\u2069");
  await choose(withMe, "Kind", "Files");
  await expect(withMe.getByText("Nothing is shared with you yet.")).toBeVisible();
  await choose(withMe, "Kind", "All");

  await row.getByRole("link", { name: "Plans" }).click();
  const items = page.getByTestId("shared-items");
  await expect(items.getByRole("button", { name: "Drafts" })).toBeVisible();
  await items.getByRole("button", { name: "Drafts" }).click();
  await expect(page.getByTestId("shared-breadcrumb")).toHaveText("Shared with me / Drafts");
  await items.getByRole("button", { name: "notes.txt" }).click();
  await expect(page.getByTestId("preview-name")).toHaveText("notes.txt");
  await page.keyboard.press("Escape");
  await page.getByTestId("shared-breadcrumb").getByRole("button", { name: "Shared with me" }).click();
  await expect(items.getByRole("button", { name: "Drafts" })).toBeVisible();
  await expect(page.getByText("Private")).toHaveCount(0);

  await page.goto("/#/shared");
  await page.getByTestId("shared-row").getByRole("button", { name: "Remove from list" }).click();
  await expect(page.getByText("Nothing is shared with you yet.")).toBeVisible();
});

test("what I share is listed by person, group and link, and can be stopped", async ({ page }) => {
  const owner = await control.account({ name: "Olive Owner" });
  const guest = await control.account({ name: "Bea Guest" });
  await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
  const { id: group } = await control.post<{ id: string }>("groups", { organizationId: owner.organizationId, name: "Designers" });
  const plans = await folder(owner, "Plans");
  const drive = `/v1/namespaces/${owner.personalId}`;
  await api(owner)("POST", `${drive}/nodes/${plans.id}/people`, { userIds: [guest.accountId], role: "editor" });
  await api(owner)("POST", `${drive}/nodes/${plans.id}/groups`, { groupIds: [group], role: "viewer" });
  await api(owner)("POST", `${drive}/shares`, { nodeId: plans.id, permission: "view" });

  await openFiles(page, owner, "/shared");
  await page.getByRole("tab", { name: "Shared by me" }).click();
  const rows = page.getByTestId("shared-by-me").getByTestId("shared-row");
  await expect(rows).toHaveCount(3);
  await expect(rows.nth(0)).toContainText("Bea Guest");
  await expect(rows.nth(1)).toContainText("Designers");
  await expect(rows.nth(2)).toContainText("View");
  await rows.nth(0).getByRole("button", { name: "Stop sharing" }).click();
  await expect(rows).toHaveCount(2);
  await expect.poll(async () => (await api(owner)<{ items: unknown[] }>("GET", `${drive}/nodes/${plans.id}/people`)).items.length).toBe(0);
});
