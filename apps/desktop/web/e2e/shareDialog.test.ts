// The share dialog as a user meets it: over a backdrop that covers the
// window, every field with a label one can see, Escape closing it, and the
// whole dialog inside the window in both languages at the default and the
// least window size.
import { expect, test } from "@playwright/test";
import { api, folder } from "./drive";
import { control, heldSession, openInShell } from "./fixtures";
import { layoutFaults } from "./layout";

for (const lang of ["en", "ar"] as const) {
  for (const size of [{ width: 1200, height: 800 }, { width: 800, height: 560 }]) {
    test(`in ${lang} at ${size.width}×${size.height} the share dialog has a backdrop and visible labels`, async ({ page }, info) => {
      await page.setViewportSize(size);
      const owner = await control.account({ name: "Olive Owner" });
      const guest = await control.account({ name: "Bea Guest" });
      await control.post("people", { organizationId: owner.organizationId, accountId: guest.accountId });
      const reports = await folder(owner, "Reports");
      await api(owner)("POST", `/v1/namespaces/${owner.personalId}/nodes/${reports.id}/people`, { userIds: [guest.accountId], role: "viewer" });
      await openInShell(page, { session: heldSession(owner) }, { "drive.locale": lang });
      await page.goto("about:blank");
      await page.goto(`/#/files?select=${reports.id}`);
      const words = lang === "en"
        ? { share: "Share", people: "Search people", groups: "Search groups", role: "Role", link: "New link", permission: "Permission" }
        : { share: "مشاركة", people: "ابحث عن أشخاص", groups: "ابحث عن مجموعات", role: "الدور", link: "رابط جديد", permission: "الصلاحية" };
      await page.getByTestId("selection-bar").getByRole("button", { name: words.share }).click();
      const dialog = page.getByTestId("share-dialog");
      await expect(dialog.getByTestId("share-access-row")).toHaveCount(1);

      // Labels one can see, each naming its field.
      for (const label of [words.people, words.groups]) {
        await expect(dialog.getByText(label, { exact: true })).toBeVisible();
        await expect(dialog.getByRole("textbox", { name: label })).toBeVisible();
      }
      await expect(dialog.getByTestId("share-access-row").getByRole("button", { name: new RegExp(words.role) })).toBeVisible();

      // The backdrop covers the window under the dialog, which fits inside it.
      const backdrop = (await page.locator(".kit-backdrop").boundingBox())!;
      expect([backdrop.x, backdrop.y, backdrop.width, backdrop.height]).toEqual([0, 0, size.width, size.height]);
      expect(await page.locator(".kit-backdrop").evaluate((e) => getComputedStyle(e).backgroundColor)).not.toBe("rgba(0, 0, 0, 0)");
      expect(await layoutFaults(page, { within: ".kit-backdrop" })).toEqual([]);
      await page.screenshot({ path: info.outputPath(`share-${lang}-${size.width}x${size.height}.png`) });

      // The link form makes the dialog taller; it then scrolls inside the window.
      await dialog.getByRole("button", { name: words.link }).click();
      await expect(dialog.getByTestId("link-editor").getByText(words.permission, { exact: true })).toBeVisible();
      const modal = (await page.locator(".kit-modal").boundingBox())!;
      expect(modal.y).toBeGreaterThanOrEqual(0);
      expect(modal.y + modal.height).toBeLessThanOrEqual(size.height);
      await page.screenshot({ path: info.outputPath(`share-link-${lang}-${size.width}x${size.height}.png`) });

      await page.keyboard.press("Escape");
      await expect(dialog).toHaveCount(0);
    });
  }
}
