import { expect, test, type Page } from "@playwright/test";
import { control, emit, heldSession, kService, openInShell, shellCalls } from "./fixtures";

const script = (page: Page, command: string, answer: unknown) =>
  page.evaluate(([c, a]) => (window as unknown as { __FAKE_SHELL__: { script(c: string, a: unknown): void } }).__FAKE_SHELL__.script(c as string, a), [command, answer] as const);
const calls = async (page: Page, name: string) => (await shellCalls(page)).filter((c) => c.command === name);

test("the sync screen follows the state: pause, resume, retry and opening the root", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, {
    session: heldSession(account),
    native: {
      drives: [
        { namespaceId: account.personalId, organizationId: account.organizationId, organizationName: "Acme", kind: "personal", status: { state: "offline", errors: [{ path: "/a/virus.exe", message: "infected", at: new Date().toISOString() }] } },
        { namespaceId: account.teamId, organizationId: account.organizationId, organizationName: "Acme", kind: "team", driveName: "Design", enabled: false, kept: true },
      ],
    },
  });
  await page.getByTestId("sync-indicator").getByRole("link").click();
  const overall = page.getByTestId("sync-overall");
  await expect(overall.getByText("Offline").first()).toBeVisible();
  await overall.getByRole("button", { name: "Try again now" }).click();
  await overall.getByRole("button", { name: "Open Ulo Drive folder" }).click();
  await overall.getByRole("button", { name: "Pause sync" }).click();
  await expect(overall.getByRole("button", { name: "Resume sync" })).toBeVisible();
  await expect(overall.getByText("Sync is paused. Resume it to continue.")).toBeVisible();
  await expect(overall.getByRole("button", { name: "Try again now" })).toBeHidden();
  await overall.getByRole("button", { name: "Resume sync" }).click();
  await expect(overall.getByRole("button", { name: "Pause sync" })).toBeVisible();
  expect(await calls(page, "sync_open_folder")).toEqual([{ command: "sync_open_folder", args: { namespaceId: null } }]);
  for (const c of ["sync_retry", "sync_pause", "sync_resume"]) expect(await calls(page, c)).toHaveLength(1);

  const rows = page.getByTestId("sync-drive");
  await expect(rows).toHaveCount(2);
  await expect(rows.nth(0).getByText("Malware found: not downloaded")).toBeVisible();
  const off = rows.filter({ hasText: "Design" });
  await expect(off.getByText("Not synced")).toBeVisible();
  await expect(off.getByTestId("sync-facts")).toHaveCount(0);
  await expect(page.getByTestId("bandwidth-section")).toBeVisible();
  await expect(page.getByTestId("streaming-unavailable")).toHaveText("Files on demand is not available on Linux: every file syncs to ~/Ulo Drive and stays on this computer.");
  await expect(page.getByRole("switch", { name: /Files on demand/ })).toBeDisabled();
  await expect(page.getByTestId("overlay-section")).toHaveCount(0);

  await page.getByLabel("Upload limit (KB/s)").fill("250");
  await page.getByRole("button", { name: "Save limits" }).click();
  await expect.poll(async () => (await calls(page, "sync_bandwidth")).length).toBe(2);
  expect((await calls(page, "sync_set_bandwidth"))[0]!.args).toEqual({ limits: { upload: 250_000, download: 0 } });
  await expect(page.getByLabel("Upload limit (KB/s)")).toHaveValue("250");
});

test("many drives and many file errors: the lists hold the rows in view, and scrolling reaches every one without overlap", async ({ page }) => {
  const account = await control.account();
  const at = new Date().toISOString();
  // Ids in list order (the native side sorts by id); the first drive has 30 errors.
  const id = (i: number) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
  const drives = Array.from({ length: 12 }, (_, i) => ({
    namespaceId: id(i), organizationName: `Org ${i}`, kind: "team", driveName: `Drive ${i}`,
    status: { state: i ? "up_to_date" : "error", errors: i ? [] : Array.from({ length: 30 }, (_, j) => ({ path: `dir/file ${j}.txt`, message: "quota", at })) },
  }));
  await openInShell(page, { session: heldSession(account), native: { drives } });
  await page.goto("/#/sync");
  const rows = page.getByTestId("sync-drive");
  await expect(rows.first()).toHaveAttribute("aria-setsize", "12");
  expect(await rows.count()).toBeLessThan(12);

  const box = page.locator(".file-errors-box");
  const lines = box.getByRole("listitem");
  await expect(lines.first()).toHaveAttribute("aria-setsize", "30");
  expect(await lines.count()).toBeLessThan(30);
  await expect(async () => {
    await box.evaluate((e) => (e.scrollTop = e.scrollHeight));
    await expect(box.getByText("dir/file 29.txt")).toBeVisible({ timeout: 1000 });
  }).toPass();
  await expect(lines.filter({ hasText: "dir/file 29.txt" })).toContainText("Storage is full");

  const list = page.locator(".drive-list");
  await list.scrollIntoViewIfNeeded();
  const last = rows.filter({ hasText: "Org 11 – Drive 11" });
  await expect(async () => {
    await list.evaluate((e) => (e.scrollTop = e.scrollHeight));
    await expect(last).toBeInViewport({ timeout: 1000 });
  }).toPass();
  await expect(last).toHaveAttribute("aria-posinset", "12");
  const boxes = await rows.evaluateAll((els) => els.map((e) => ({ at: Number(e.getAttribute("aria-posinset")), top: e.getBoundingClientRect().top, bottom: e.getBoundingClientRect().bottom })));
  boxes.sort((a, b) => a.at - b.at);
  for (let i = 1; i < boxes.length; i++) {
    expect(boxes[i]!.at).toBe(boxes[i - 1]!.at + 1);
    expect(boxes[i]!.top).toBeGreaterThanOrEqual(boxes[i - 1]!.bottom - 0.5);
  }
});

test("devices: rename, sign out another device, wipe, and sign out this one", async ({ page }) => {
  const account = await control.account();
  const signIn = (name: string, platform: string) =>
    fetch(`${kService}/v1/auth/login`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ email: account.email, password: account.password, device: { name, platform } }) });
  await signIn("Old phone", "android");
  await signIn("Work browser", "web");
  await openInShell(page, { session: heldSession(account), native: {} });
  await page.getByTestId("sync-indicator").getByRole("link").click();
  await page.getByRole("link", { name: "Manage devices" }).click();
  await expect(page.getByRole("heading", { name: "Devices", exact: true })).toBeVisible();
  const row = (name: string) => page.getByTestId("device-row").filter({ hasText: name });
  await expect(row("Work browser").getByRole("button", { name: "Wipe" })).toHaveCount(0);
  await expect(page.getByTestId("history-row").first()).toBeVisible();

  await row("Old phone").getByRole("button", { name: "Rename" }).click();
  const rename = page.getByRole("dialog", { name: "Rename device" });
  await rename.getByLabel("Device name").fill("x".repeat(121));
  await expect(rename.getByText("Use 120 characters or fewer.")).toBeVisible();
  await expect(rename.getByRole("button", { name: "Save" })).toBeDisabled();
  await rename.getByLabel("Device name").fill("  Spare phone ");
  await rename.getByRole("button", { name: "Save" }).click();
  await expect(rename).toBeHidden();
  await expect(row("Spare phone")).toBeVisible();

  await row("Work browser").getByRole("button", { name: "Sign out" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Sign out device" }).click();
  await expect(row("Work browser")).toHaveCount(0);

  await row("Spare phone").getByRole("button", { name: "Wipe" }).click();
  await page.getByRole("dialog", { name: /^Wipe “\u2068Spare phone\u2069”\?$/ }).getByRole("button", { name: "Wipe device" }).click();
  await expect(row("Spare phone").getByText("Wipe pending")).toBeVisible();
  await expect(row("Spare phone").getByTestId("wipe-line")).toContainText("Signed out. Waiting for the device to connect so it can delete its data.");
  await expect(row("Spare phone").getByRole("button")).toHaveCount(0);

  const me = page.getByTestId("device-row").filter({ hasText: "This device" });
  await expect(me.getByRole("button", { name: "Wipe" })).toHaveCount(0);
  await me.getByRole("button", { name: "Sign out" }).click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByText("This is the device you are using now. You will be signed out here.")).toBeVisible();
  await dialog.getByRole("button", { name: "Sign out device" }).click();
  await expect(page.getByRole("button", { name: "Sign in" })).toBeVisible();
  expect(await calls(page, "session_clear")).toHaveLength(1);
});

test("about: phases, channel, launch at login read back, and the about navigation scrolls once ready", async ({ page }) => {
  const account = await control.account();
  await page.addInitScript(() => {
    const w = window as unknown as { __scrolls: number };
    w.__scrolls = 0;
    Element.prototype.scrollIntoView = function () {
      if ((this as Element).getAttribute("data-testid") === "about-section") w.__scrolls += 1;
    };
  });
  await openInShell(page, {
    session: heldSession(account),
    native: { nextCheck: { phase: "ready", version: "2.0.0", notes: "", required: false, rollback: false }, about: { launchAtLogin: false } },
  });
  await expect(page.getByTestId("frame")).toBeVisible();
  let release!: () => Promise<void>;
  await page.evaluate(() => {
    const w = window as unknown as { __FAKE_SHELL__: { script(c: string, a: unknown): void; native: { commands?: unknown } }; __releaseAbout: () => void };
    w.__FAKE_SHELL__.script("app_about", { hold: new Promise((r) => (w.__releaseAbout = () => r({ version: "0.1.0", channel: "stable", sessionStorage: "keychain", launchAtLogin: false, updatesEnabled: true }))) });
  });
  release = () => page.evaluate(() => (window as unknown as { __releaseAbout: () => void }).__releaseAbout());
  await emit(page, "app://navigate", { route: "about" });
  await expect(page.locator('[data-screen="settings"]')).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as { __scrolls: number }).__scrolls)).toBe(0);
  await release();
  const about = page.getByTestId("about-section");
  await expect(about).toBeVisible();
  await expect.poll(() => page.evaluate(() => (window as unknown as { __scrolls: number }).__scrolls)).toBe(1);

  await about.getByRole("button", { name: "Check for updates" }).click();
  await expect(about.getByTestId("update-line")).toHaveText("Version 2.0.0 is ready to install");
  await expect(about.getByRole("button", { name: "Restart now" })).toBeVisible();
  const banner = page.getByTestId("update-banner");
  await expect(banner).toContainText("Version 2.0.0 is ready");
  await banner.getByRole("button", { name: "Later" }).click();
  await expect(banner).toHaveCount(0);

  // Radios and switches are pressed where they are drawn: their labels.
  await about.locator("label", { has: page.getByRole("radio", { name: "Beta" }) }).click();
  await expect(about.getByRole("radio", { name: "Beta" })).toBeChecked();
  expect((await calls(page, "update_set_channel"))[0]!.args).toEqual({ channel: "beta" });

  const launch = about.getByRole("switch", { name: /Open Ulo Drive when you sign in/ });
  const pressLaunch = () => about.locator("label", { has: page.getByRole("switch", { name: /Open Ulo Drive when you sign in/ }) }).click();
  await pressLaunch();
  await expect(launch).toBeChecked();
  await script(page, "launch_at_login_set", { reject: "no autostart folder" });
  await pressLaunch();
  await expect.poll(async () => (await calls(page, "app_about")).length).toBeGreaterThanOrEqual(3);
  await expect(launch).toBeChecked(); // the state read back
});

test("the locked-keychain notice retries the session", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: null, native: { about: { sessionStorage: "locked" } } });
  const notice = page.getByTestId("keychain-notice");
  await expect(notice).toContainText("Unlock your keychain to continue");
  await notice.getByRole("button", { name: "Try again" }).click();
  await expect(notice).toBeVisible(); // still no session
  const held = heldSession(account);
  await page.evaluate((s) => { (window as unknown as { __FAKE_SHELL__: { state: { session: unknown } } }).__FAKE_SHELL__.state.session = s; }, held);
  await notice.getByRole("button", { name: "Try again" }).click();
  await expect(page.getByTestId("keychain-notice")).toHaveCount(0);
});
