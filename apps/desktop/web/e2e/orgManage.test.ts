import { expect, test, type Page } from "@playwright/test";
import { decodeQR } from "qr/decode.js";
import { control, heldSession, kService, openInShell } from "./fixtures";
import { choose, selectNamed, typeDate } from "./kitControls";
import type { TestAccount } from "../test/service";

async function openAs(page: Page, owner: TestAccount, path: string) {
  await openInShell(page, { session: heldSession(owner) }, { "drive.locale": "en", "drive.organization": owner.organizationId });
  await page.goto(`/#${path}`);
}

const api = async (account: TestAccount, path: string) => {
  const r = await fetch(`${kService}${path}`, { headers: { Authorization: `Bearer ${account.session.accessToken}` } });
  return (await r.json()) as Record<string, unknown>;
};

test("groups and team drives are renamed, and a team drive's members added, changed and removed", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Bo Member" }] });
  const bo = owner.members[0]!;
  await openAs(page, owner, "/organization");
  await expect(page.getByTestId(`member-${bo.email}`)).toBeVisible();

  await page.getByLabel("Group name").fill("Design");
  await page.getByRole("button", { name: "Create group" }).click();
  const group = page.getByTestId("group-Design");
  await group.getByRole("button", { name: "Rename" }).click();
  await group.getByLabel("New name for Design").fill("   ");
  await group.getByRole("button", { name: "Save" }).click();
  await expect(group.getByRole("alert")).toHaveText("Type a name.");
  await group.getByLabel("New name for Design").fill(" Brand ");
  await group.getByRole("button", { name: "Save" }).click();
  await expect(page.getByTestId("group-Brand")).toBeVisible();
  await expect(page.getByTestId("group-Design")).toHaveCount(0);

  const drives = page.getByRole("region", { name: "Team drives" });
  const drive = drives.getByTestId("team-drive-Team Drive");
  await drive.getByRole("button", { name: "Rename" }).click();
  await drive.getByLabel("New name for Team Drive").fill("Studio");
  await drive.getByRole("button", { name: "Save" }).click();
  const studio = drives.getByTestId("team-drive-Studio");
  await expect(studio).toBeVisible();
  expect(((await api(owner, `/v1/organizations/${owner.organizationId}/team-drives`)).items as Array<{ name: string }>).map((d) => d.name)).toContain("Studio");

  await studio.getByRole("button", { name: "Members of Studio" }).click();
  const members = studio.getByRole("group", { name: "Members of Studio" });
  await expect(members.getByTestId(`drive-member-${owner.email}`)).toBeVisible();
  await choose(members, "Add a member to Studio", bo.email);
  await choose(members, "Role of the new member", "Viewer");
  await members.getByRole("button", { name: "Add", exact: true }).click();
  const row = members.getByTestId(`drive-member-${bo.email}`);
  await expect(selectNamed(row, `Role of ${bo.email}`)).toContainText("Viewer");
  await choose(row, `Role of ${bo.email}`, "Editor");
  await expect.poll(async () => {
    const list = await api(owner, `/v1/organizations/${owner.organizationId}/team-drives/${owner.teamId}/members`);
    return (list.items as Array<{ email: string; role: string }>).find((m) => m.email === bo.email)?.role;
  }).toBe("editor");
  await row.getByRole("button", { name: `Remove ${bo.email}` }).click();
  await expect(row).toHaveCount(0);
});

test("an alert rule's fields are edited and checked as on creation", async ({ page }) => {
  const owner = await control.account();
  await openAs(page, owner, "/organization/audit/alerts");
  await page.getByLabel("Recipients (e-mail addresses)").fill("sec@example.test");
  await page.getByRole("button", { name: "Create rule" }).click();
  const rule = page.getByTestId("rule-failed_sign_ins");
  await expect(rule).toContainText("at 10 within 15 min");
  await rule.getByRole("button", { name: "Edit" }).click();
  const form = rule.getByRole("form", { name: "Edit the rule" });
  await expect(form.getByLabel("Recipients (e-mail addresses)")).toHaveValue("sec@example.test");
  await form.getByLabel("Window (minutes)").fill("4");
  await form.getByRole("button", { name: "Save rule" }).click();
  await expect(form.getByRole("alert")).toHaveText("The window is 5 to 1440 minutes.");
  await form.getByLabel("Window (minutes)").fill("٣٠");
  await form.getByLabel("Threshold").fill("3");
  await form.getByLabel("Recipients (e-mail addresses)").fill("sec@example.test, soc@example.test");
  await form.getByRole("button", { name: "Save rule" }).click();
  await expect(form).toHaveCount(0);
  await expect(rule).toContainText("at 3 within 30 min");
  await expect(rule).toContainText("sec@example.test, soc@example.test");
});

test("reports draw their rows as bars, the longest full width", async ({ page }) => {
  const owner = await control.account();
  await control.post("org-admin", {
    organizationId: owner.organizationId,
    audit: [{ action: "sign_in" }, { action: "sign_in" }, { action: "sign_in" }, { action: "file_download" }],
  });
  await control.post("files", { namespaceId: owner.personalId, deviceId: owner.otherDeviceId, name: "big.bin", content: "x".repeat(2048) });
  await openAs(page, owner, "/organization/reports");
  const activity = page.getByRole("img", { name: "Chart of activity by action" });
  await expect(activity.locator("[data-bar=sign_in]")).toHaveAttribute("data-width", "480");
  await expect(activity.locator("[data-bar=file_download]")).toHaveAttribute("data-width", "160");
  await expect(activity.locator("[data-bar=sign_in] text")).toHaveText("Signed in · 3");
  const usage = page.getByRole("img", { name: "Chart of storage by member" });
  await expect(usage.locator(`[data-bar="${owner.accountId}"]`)).toHaveAttribute("data-width", "480");
  await expect(usage.locator(`[data-bar="${owner.accountId}"] text`)).toContainText(`${owner.email} · 2`);
});

test("in Arabic the bars' labels start at the chart's right edge and stay inside it", async ({ page }) => {
  const owner = await control.account();
  await control.post("org-admin", { organizationId: owner.organizationId, audit: [{ action: "sign_in" }, { action: "file_download" }] });
  await openInShell(page, { session: heldSession(owner) }, { "drive.locale": "ar", "drive.organization": owner.organizationId });
  await page.goto("/#/organization/reports");
  const chart = page.getByRole("img", { name: "رسم النشاط حسب الإجراء" });
  await expect(chart.locator("[data-bar=sign_in] text")).toBeVisible();
  const box = (await chart.boundingBox())!;
  for (const label of await chart.locator("text").all()) {
    const b = (await label.boundingBox())!;
    expect(b.x).toBeGreaterThanOrEqual(box.x - 1);
    expect(b.x + b.width).toBeLessThanOrEqual(box.x + box.width + 1);
    expect(b.x + b.width).toBeGreaterThan(box.x + box.width - 8);
  }
});

test("the member page shows a device's camera backup; the upload folder answer follows the choice", async ({ page }) => {
  const owner = await control.account();
  await control.post("org-admin", {
    organizationId: owner.organizationId,
    cameraBackups: [{ deviceId: owner.otherDeviceId, state: "up_to_date", done: 12, waiting: 3, failed: 1 }],
  });
  await openAs(page, owner, `/organization/members/${owner.accountId}`);
  await expect(page.getByTestId("member-device-Other computer").getByTestId("backup-line"))
    .toHaveText("Camera backup: Up to date · 12 backed up · 3 waiting · 1 not backed up");
  await expect(page.getByTestId("member-device-This computer").getByTestId("backup-line")).toHaveCount(0);

  await page.goto("/#/organization");
  const section = page.getByRole("region", { name: "Upload folder" });
  await expect(section.getByTestId("upload-folder-current")).toHaveText("Uploading to \u2068My files\u2069");
  await choose(section, "Drive", "Team Drive");
  await section.getByLabel("Folder name").fill("Inbox");
  await section.getByRole("button", { name: "Save" }).click();
  await expect(section.getByTestId("upload-folder-current")).toHaveText("Uploading to \u2068Inbox\u2069 in \u2068Team Drive\u2069");
  const answer = await api(owner, `/v1/organizations/${owner.organizationId}/upload-folder`);
  expect(answer).toMatchObject({ status: "set", target: { namespaceId: owner.teamId, name: "Inbox", driveKind: "team" } });
  await section.getByRole("button", { name: "Use each member's own drive" }).click();
  await expect(section.getByTestId("upload-folder-current")).toHaveText("Uploading to \u2068My files\u2069");
});

test("two-step set-up shows the set-up link as a QR code that decodes to it", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.goto("/#/settings");
  const mfa = page.getByTestId("mfa-section");
  await mfa.getByRole("button", { name: "Set up an authenticator app" }).click();
  const qr = mfa.getByRole("img", { name: "QR code of the authenticator set-up link" });
  await expect(qr).toBeVisible();
  const link = await mfa.getByTestId("totp-setup").locator("p[dir=ltr] code").textContent();
  expect(link).toMatch(/^otpauth:\/\/totp\//);
  // Draw the SVG as the browser renders it and read its pixels back.
  const image = await qr.evaluate(async (svg) => {
    const side = 8 * Number(svg.getAttribute("viewBox")!.split(" ")[2]);
    const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(svg)], { type: "image/svg+xml" }));
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = side;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(img, 0, 0, side, side);
    URL.revokeObjectURL(url);
    return { side, data: Array.from(ctx.getImageData(0, 0, side, side).data) };
  });
  expect(decodeQR({ width: image.side, height: image.side, data: Uint8Array.from(image.data) })).toBe(link);
});

test("the console shows stored bytes, and a plan grant that runs past its end is gone", async ({ page }) => {
  const staff = await control.account({ name: "Sam Staff", staff: true });
  const org = `Grant Org ${Date.now()}`;
  const target = await control.account({ name: "Rae", organization: org });
  await control.post("files", { namespaceId: target.personalId, deviceId: target.otherDeviceId, name: "a.bin", content: "x".repeat(3072) });
  await openInShell(page, { session: heldSession(staff) });
  await page.goto("/#/admin");
  await expect(page.locator("[data-field=serviceUsage]")).toContainText("stored");
  await page.getByLabel("Find an organization").fill(org);
  await page.getByRole("button", { name: "Search", exact: true }).click();
  await page.getByText(new RegExp(org)).click();
  await expect(page.getByRole("radio", { name: new RegExp(org) })).toBeChecked();
  const panel = page.locator(`[data-organization="${target.organizationId}"]`);
  await expect(panel.locator("[data-field=usage]")).toContainText("· 3 KB stored");

  // An hour on in the page's own zone, typed as month, day, year, hour, minute and half of the day.
  const [keys, endsAt] = await page.evaluate(() => {
    const end = new Date(Date.now() + 3_600_000);
    end.setSeconds(0, 0);
    const p = (n: number) => String(n).padStart(2, "0");
    const h = end.getHours();
    return [`${p(end.getMonth() + 1)}${p(end.getDate())}${end.getFullYear()}${p(((h + 11) % 12) + 1)} ${p(end.getMinutes())}${h < 12 ? "A" : "P"}`, end.toISOString()];
  });
  await choose(panel, "Granted plan", "business");
  await typeDate(panel, "Grant ends", keys);
  await panel.getByLabel("Reason for the grant").fill("pilot");
  const sent = page.waitForRequest((r) => r.method() === "PUT" && r.url().endsWith("/grant"));
  await panel.getByRole("button", { name: "Set grant" }).click();
  expect((await sent).postDataJSON()).toEqual({ planId: "business", endsAt, reason: "pilot" });
  await expect(panel.locator("[data-field=effectivePlan]")).toHaveText("business");

  // Two hours on, for this organization alone.
  await control.post("platform-clock", { organizationId: target.organizationId, advanceMs: 7_200_000 });
  await page.reload();
  await page.getByLabel("Find an organization").fill(org);
  await page.getByRole("button", { name: "Search", exact: true }).click();
  await page.getByText(new RegExp(org)).click();
  await expect(page.getByRole("radio", { name: new RegExp(org) })).toBeChecked();
  await expect(panel.locator("[data-field=effectivePlan]")).toHaveText("team");
  await expect(panel.getByText("No grant.")).toBeVisible();
});
