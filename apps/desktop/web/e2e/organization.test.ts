import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, kService, openInShell, shellCalls, signInWithForm } from "./fixtures";
import { choose, chooseFiles } from "./kitControls";

// An owner with one member, Bo, on the organization screen in English.
async function ownerWithBo(page: Page) {
  const owner = await control.account({ members: [{ name: "Bo Member", role: "member" }] });
  const bo = owner.members[0]!;
  await openInShell(page, { session: heldSession(owner) }, { "drive.locale": "en", "drive.organization": owner.organizationId });
  await page.goto("/#/organization");
  return { owner, bo, row: page.getByTestId(`member-${bo.email}`) };
}

test("an owner changes a member's role and is warned before locking out its own address", async ({ page }) => {
  const { owner, bo, row } = await ownerWithBo(page);
  await choose(row, "Role", "Billing");
  await expect.poll(async () => {
    const r = await fetch(`${kService}/v1/organizations/${owner.organizationId}/members`, { headers: { Authorization: `Bearer ${owner.session.accessToken}` } });
    return ((await r.json()) as { items: Array<{ userId: string; role: string }> }).items.find((m) => m.userId === bo.accountId)?.role;
  }).toBe("billing");
  await expect(page.getByTestId("seats")).toHaveText("2 of 10 seats used");

  const entry = page.getByLabel("Address or range");
  await entry.fill("10.1.2.3/8");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await expect(page.locator("code")).toHaveText(["10.0.0.0/8"]);
  await entry.fill("10.9.9.9/8");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await expect(page.getByRole("alert")).toHaveText("This entry is already in the list.");
  const seq = await control.lastSeq();
  await page.getByRole("button", { name: "Save allowlist" }).click();
  await expect(page.getByTestId("allowlist-warning")).toContainText("Your current address (127.0.0.1)");
  expect((await control.requests(seq)).some((r) => r.path.endsWith("/ip-allowlist"))).toBe(false);
  await entry.fill("127.0.0.1/32");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await page.getByRole("button", { name: "Save allowlist" }).click();
  await expect(page.getByText("Saved.")).toBeVisible();
  await expect(page.getByTestId("allowlist-warning")).toHaveCount(0);
});

test("a member's storage limit mended after a refusal is saved by the same click", async ({ page }) => {
  const { owner, bo, row } = await ownerWithBo(page);
  await row.getByLabel("Storage limit (GB)").fill("0");
  await row.getByRole("button", { name: "Save limit of Bo Member" }).click();
  await expect(row.getByText("The limit must be at least 1 MB.")).toBeVisible();
  await row.getByLabel("Storage limit (GB)").fill("2");
  await row.getByRole("button", { name: "Save limit of Bo Member" }).click();
  await expect.poll(async () => {
    const r = await fetch(`${kService}/v1/organizations/${owner.organizationId}/members`, { headers: { Authorization: `Bearer ${owner.session.accessToken}` } });
    return ((await r.json()) as { items: Array<{ userId: string; quotaBytes: number | null }> }).items.find((m) => m.userId === bo.accountId)?.quotaBytes;
  }).toBe(2 * 1024 ** 3);
});

test("a 60-minute staff view ends by itself and returns to the console", async ({ page }) => {
  const staff = await control.account({ name: "Sam Staff", staff: true });
  const member = await control.account({ name: "Mia Member", organization: `Mia Org ${Date.now()}` });
  await page.clock.install();
  await openInShell(page, { session: heldSession(staff) });
  await page.goto("/#/admin");
  await page.getByLabel("Find an organization").fill("Mia Org");
  await page.getByRole("button", { name: "Search", exact: true }).click();
  await page.getByText(/Mia Org/).click();
  await expect(page.getByRole("radio", { name: /Mia Org/ })).toBeChecked();
  await page.getByLabel("Member's e-mail").fill(member.email);
  await choose(page.locator("[data-screen=admin]"), "Length", "60 minutes");
  await page.getByRole("button", { name: "Start viewing" }).click();
  await expect(page.getByRole("alert")).toHaveText("Give a ticket or a reason.");
  await page.getByLabel("Ticket").fill("T-42");
  await page.getByRole("button", { name: "Start viewing" }).click();
  await expect(page.getByTestId("staff-bar")).toContainText("\u2068Sam Staff\u2069 is viewing \u2068Mia Org");
  await expect(page.getByTestId("greeting")).toHaveText("Hello, Mia");
  expect(await page.evaluate(() => JSON.parse(sessionStorage.getItem("drive.impersonation")!).token)).toBeTruthy();

  await page.clock.fastForward("59:00");
  await expect(page.getByTestId("staff-bar")).toBeVisible();
  await page.clock.fastForward("01:01");
  await expect(page.getByTestId("staff-bar")).toHaveCount(0);
  await expect(page.locator("[data-screen=admin]")).toBeVisible();
  expect(await page.evaluate(() => sessionStorage.getItem("drive.impersonation"))).toBeNull();
  await page.goto("/#/");
  await expect(page.getByTestId("greeting")).toHaveText("Hello, Sam");
});

test("the reset token is read once from the fragment and removed from the address", async ({ page }) => {
  const account = await control.account();
  const { token } = await control.post<{ token: string }>("reset-token", { accountId: account.accountId });
  await openInShell(page);
  await page.goto(`/#/reset-password#token=${token}`);
  await expect(page.getByRole("heading", { name: "Set a new password" })).toBeVisible();
  await expect.poll(() => page.evaluate(() => location.hash)).toBe("#/reset-password");
  const seq = await control.lastSeq();
  await page.getByLabel("New password", { exact: true }).fill("short");
  await page.getByLabel("Confirm new password").fill("short");
  await page.getByRole("button", { name: "Set password" }).click();
  await expect(page.locator("#field-password")).toHaveAttribute("aria-invalid", "true");
  expect((await control.requests(seq)).some((r) => r.path === "/v1/auth/password/reset")).toBe(false);
  await page.getByLabel("New password", { exact: true }).fill("a-brand-new-password");
  await page.getByLabel("Confirm new password").fill("a-brand-new-password");
  await page.getByRole("button", { name: "Set password" }).click();
  await expect(page.getByText("Your password was changed.")).toBeVisible();
  await page.getByRole("link", { name: "Sign in" }).click();
  await signInWithForm(page, account.email, "a-brand-new-password");
  await expect(page.getByTestId("frame")).toBeVisible();
});

test("a reset link without a token says it is invalid", async ({ page }) => {
  await openInShell(page);
  await page.goto("/#/reset-password");
  await expect(page.getByRole("alert")).toHaveText("This password reset link is not valid. Ask for a new one.");
});

test("an invitation opened signed out is accepted after signing in", async ({ page }) => {
  const inviter = await control.account({ organization: `Acme ${Date.now()}` });
  const invitee = await control.account({ name: "Ivy Invitee" });
  const { token } = await control.post<{ token: string }>("invitations", { organizationId: inviter.organizationId, email: invitee.email, role: "member" });
  await openInShell(page);
  await page.goto(`/#/invite#token=${token}`);
  await expect(page.getByTestId("invite-preview")).toContainText("invites you to Acme");
  await expect.poll(() => page.evaluate(() => location.hash)).toBe("#/invite");
  await page.getByRole("link", { name: "Sign in to accept" }).click();
  await signInWithForm(page, invitee.email, invitee.password);
  await expect(page.getByTestId("pending-invitation")).toContainText("pending invitation to Acme");
  await page.getByRole("button", { name: "Accept" }).click();
  await expect(page.getByText(/You joined Acme/)).toBeVisible();
  expect(await page.evaluate(() => sessionStorage.getItem("drive.invitation"))).toBeNull();
  const orgs = await fetch(`${kService}/v1/organizations`, { headers: { Authorization: `Bearer ${invitee.session.accessToken}` } }).then((r) => r.json() as Promise<Array<{ id: string; role: string }>>);
  expect(orgs.find((o) => o.id === inviter.organizationId)?.role).toBe("member");
});

test("the picture goes to the handed-out address with its own token; the password form checks its lengths", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.goto("/#/settings");
  const put = page.waitForRequest((r) => r.method() === "PUT" && r.url().includes("/uploads/images/"));
  const png = await page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 100;
    c.height = 80;
    c.getContext("2d")!.fillRect(0, 0, 100, 80);
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  await chooseFiles(page, "Choose a picture", { name: "me.png", mimeType: "image/png", buffer: Buffer.from(png) });
  const crop = page.getByTestId("picture-crop");
  await crop.getByRole("slider", { name: "Zoom" }).fill("2");
  await expect(crop.locator(".kit-slider-output")).toHaveText("2");
  await crop.getByTestId("crop-preview").press("ArrowRight");
  await crop.getByRole("button", { name: "Use this picture" }).click();
  const request = await put;
  expect(request.headers()["authorization"]).toMatch(/^Bearer up_/);
  expect(request.headers()["authorization"]).not.toContain(account.session.accessToken);
  expect(request.headers()["content-type"]).toBe("application/octet-stream");
  await expect(page.getByTestId("avatar-set")).toBeVisible();

  const small = await page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 63;
    c.height = 400;
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  await chooseFiles(page, "Choose a picture", { name: "tall.png", mimeType: "image/png", buffer: Buffer.from(small) });
  await expect(page.getByText("The picture must be at least 64 by 64 pixels.")).toBeVisible();

  await page.getByLabel("Current password").fill(account.password);
  await page.getByLabel("New password", { exact: true }).fill("x".repeat(9));
  await page.getByLabel("Confirm new password").fill("x".repeat(9));
  await page.getByRole("button", { name: "Change password" }).click();
  await expect(page.locator("#field-newPassword")).toHaveAttribute("aria-invalid", "true");
  await page.getByLabel("New password", { exact: true }).fill("x".repeat(10));
  await page.getByLabel("Confirm new password").fill("x".repeat(10));
  await page.getByRole("button", { name: "Change password" }).click();
  await expect(page.getByText("Saved.").last()).toBeVisible();
});

test("the picture's crop is a modal dialog: focus stays inside, Escape leaves it without a picture", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "en" });
  await page.goto("/#/settings");
  const png = await page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = c.height = 100;
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  await chooseFiles(page, "Choose a picture", { name: "me.png", mimeType: "image/png", buffer: Buffer.from(png) });
  const crop = page.getByRole("dialog", { name: "Crop your picture" });
  await expect(crop).toBeVisible();
  await expect(page.locator(".kit-backdrop")).toBeVisible();
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press("Tab");
    expect(await crop.evaluate((d) => d.contains(document.activeElement))).toBe(true);
  }
  const seq = await control.lastSeq();
  await page.keyboard.press("Escape");
  await expect(crop).toBeHidden();
  await expect(page.getByRole("button", { name: "Choose a picture" })).toBeVisible();
  expect((await control.requests(seq)).some((r) => r.path.includes("avatar"))).toBe(false);
});

test("a checkout deep link shows its outcome on billing", async ({ page }) => {
  const account = await control.account();
  const made = await fetch(`${kService}/v1/organizations/${account.organizationId}/checkout`, {
    method: "POST", headers: { Authorization: `Bearer ${account.session.accessToken}`, "Content-Type": "application/json" }, body: "{}",
  }).then((r) => r.json() as Promise<{ checkoutId: string }>);
  await openInShell(page, { session: heldSession(account), deepLinks: [{ organizationId: account.organizationId, checkoutId: made.checkoutId }] });
  await expect(page.getByTestId("checkout-outcome")).toHaveText("Your payment went through. The new plan is active.");
  await page.getByRole("button", { name: "Change plan" }).click();
  await expect.poll(async () => (await shellCalls(page)).filter((c) => c.command === "plugin:opener|open_url").length).toBe(1);
});

test("the checkout return screen opens the desktop link", async ({ page }) => {
  const org = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  const co = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";
  await openInShell(page);
  await page.goto(`/#/checkout/return?checkout=${co}&organization=${org}&canceled=1`);
  await expect(page.getByRole("button", { name: "Open Ulo Drive" })).toBeVisible();
  const opened = (await shellCalls(page)).filter((c) => c.command === "plugin:opener|open_url").map((c) => c.args.url);
  expect(opened).toEqual([`ulo-drive://billing?organization=${org}&checkout=${co}&canceled=1`]);
});
