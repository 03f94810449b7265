import { expect, test } from "@playwright/test";
import { control, kService } from "./fixtures";
import { api, chooseRadio, file, folder, openFiles, pick, visit, tick } from "./drive";

test.describe("downloads", () => {
  test("one file downloads as itself, a file and a folder as a zip", async ({ page }) => {
    const account = await control.account();
    await file(account, "note.txt", "hello from the note");
    await folder(account, "photos");
    await openFiles(page, account);
    await tick(page, "note.txt");
    const bar = page.getByTestId("selection-bar");
    const single = page.waitForEvent("download");
    await bar.getByRole("button", { name: "Download", exact: true }).click();
    const saved = await single;
    expect(saved.suggestedFilename()).toBe("note.txt");
    expect(await (await saved.createReadStream()).toArray().then((parts) => Buffer.concat(parts).toString())).toBe("hello from the note");

    await tick(page, "photos");
    const zip = page.waitForEvent("download");
    await bar.getByRole("button", { name: "Download as zip" }).click();
    expect((await zip).suggestedFilename()).toBe("download.zip");
    await expect(page.getByTestId("files-banner")).toHaveText("Your zip download started.");
  });

  test("a zip that leaves out infected files says how many; a failed download names the file", async ({ page }) => {
    const account = await control.account();
    const note = await file(account, "note.txt", "x");
    await folder(account, "photos");
    await control.fault({
      accountId: account.accountId, method: "POST", path: `/v1/namespaces/${account.personalId}/archives`, status: 200,
      body: { url: `${kService}/v1/archives/gone`, token: "gone", infectedSkipped: 2 },
    });
    await openFiles(page, account);
    await tick(page, "photos");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Download as zip" }).click();
    await expect(page.getByTestId("files-banner")).toHaveText("2 files were left out of the zip because they contain malware.");

    await control.fault({ accountId: account.accountId, method: "GET", path: `/v1/namespaces/${account.personalId}/revisions/${(note as unknown as { revision: { id: string } }).revision.id}/manifest`, status: 403, body: { code: "forbidden" } });
    await tick(page, "photos");
    await tick(page, "note.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Download", exact: true }).click();
    await expect(page.getByTestId("files-banner")).toHaveText(/^“note.txt” couldn't be downloaded: /);
  });
});

test.describe("an item's details", () => {
  test("at the least window size the panel, under the listing, comes into view when it opens", async ({ page }) => {
    const account = await control.account();
    for (const name of ["a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"]) await file(account, name, name);
    await page.setViewportSize({ width: 800, height: 560 });
    await openFiles(page, account);
    await tick(page, "a.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Details" }).click();
    await expect(page.getByTestId("details-panel").getByRole("heading", { name: "a.txt" })).toBeInViewport();
  });

  test("tags filter the folder, and a sixth tag cannot join the filter", async ({ page }) => {
    const account = await control.account();
    const call = api(account);
    const a = await file(account, "a.txt", "a");
    await file(account, "b.txt", "b");
    for (const name of ["red", "green", "blue", "cyan", "gold", "pink"]) {
      await call("POST", `/v1/namespaces/${account.personalId}/nodes/${a.id}/tags`, { name });
    }
    await openFiles(page, account);
    await tick(page, "b.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Details" }).click();
    const details = page.getByTestId("details-panel");
    await details.getByLabel("New tag").fill("red");
    await details.getByRole("button", { name: "Add tag" }).click();
    await expect(details.getByTestId("details-tags").getByRole("listitem")).toHaveText(["red"]);
    // The details are a dialog over the folder: closed, the filter is in reach.
    await details.getByRole("button", { name: "Close" }).click();

    const filter = (name: string) => pick(page, "Filter by tag", name);
    await filter("red");
    await expect(page.getByTestId("item-count")).toHaveText("2 items");
    await filter("green");
    await expect(page.getByTestId("item-count")).toHaveText("1 item");
    await expect(page.getByRole("button", { name: "a.txt" })).toBeVisible();
    for (const name of ["blue", "cyan", "gold"]) await filter(name);
    const box = page.getByRole("button", { name: /Filter by tag$/ });
    await expect(box).toBeDisabled();
    await expect(page.getByTestId("tag-filter")).toContainText("You can filter by at most 5 tags.");
    expect(await page.getByTestId("tag-filter").locator(".tag-chip").count()).toBe(5);
    await page.getByRole("button", { name: "Remove filter green" }).click();
    await expect(box).toBeEnabled();
  });

  test("versions restore, the short link is copied, comments carry mentions", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const account = await control.account({ name: "Ada Lovelace" });
    const notes = await file(account, "notes.txt", "first");
    await file(account, "notes.txt", "second");
    await openFiles(page, account);
    await tick(page, "notes.txt");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Details" }).click();
    const details = page.getByTestId("details-panel");

    const versions = details.getByTestId("details-versions").getByRole("listitem");
    await expect(versions).toHaveCount(2);
    await versions.nth(1).getByRole("button", { name: "Restore" }).click();
    await expect(versions).toHaveCount(3);
    await expect(versions.nth(0)).toContainText("Current");

    await details.getByRole("button", { name: "Copy link" }).click();
    await expect(details.getByTestId("details-note")).toHaveText("Link copied.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(new RegExp(`^${kService}/f/`));

    const field = details.getByLabel("Write a comment");
    await field.pressSequentially("thanks @Ad");
    await page.getByTestId("mention-picker").getByRole("option", { name: "Ada Lovelace" }).click();
    await expect(field).toHaveValue("thanks @Ada Lovelace ");
    await details.getByRole("button", { name: "Send" }).click();
    const comment = details.getByTestId("details-comments").getByRole("listitem");
    await expect(comment.locator(".mention")).toHaveText("@Ada Lovelace");
    const sent = await api(account)<{ items: Array<{ text: string }> }>("GET", `/v1/namespaces/${account.personalId}/nodes/${notes.id}/comments`);
    expect(sent.items[0]!.text).toBe(`thanks @[${account.accountId}]`);

    await details.getByRole("button", { name: "Send" }).click();
    await expect(details.getByTestId("details-comments").getByRole("alert")).toHaveText("Write something first.");
    await comment.getByRole("button", { name: "Resolve" }).click();
    await expect(comment).toContainText("Resolved");
    await expect(details.getByTestId("details-activity")).toContainText("Commented");
  });
});

test("in the trash with an organization retention of 14 days, only 7 days and off can be chosen", async ({ page }) => {
  const account = await control.account();
  await control.post("trash-retention", { organizationId: account.organizationId, days: 14 });
  await openFiles(page, account);
  await visit(page, "/trash");
  const period = page.getByTestId("trash-period");
  await expect(period).toContainText("Your organization keeps items for 14 days.");
  await expect(period.getByRole("radio", { name: "After 14 days" })).toBeDisabled();
  await expect(period.getByRole("radio", { name: "After 30 days" })).toBeDisabled();
  await expect(period.getByRole("radio", { name: "Off" })).toBeChecked();
  await chooseRadio(period, "After 7 days");
  await expect(period).toContainText("Your items are deleted after 7 days.");
  await expect(period.getByRole("radio", { name: "After 7 days" })).toBeChecked();
});
