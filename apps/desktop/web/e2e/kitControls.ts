// Driving the kit's controls as a user does: a select opens its list from
// its button, and the option is chosen from the list. The button is named
// by its value and then its label.
import type { FileChooser, Locator, Page } from "@playwright/test";

export const selectNamed = (scope: Locator, label: string) =>
  scope.getByRole("button", { name: new RegExp(`${label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) });

export async function choose(scope: Locator, label: string, option: string): Promise<void> {
  await selectNamed(scope, label).click();
  await scope.page().getByRole("option", { name: option, exact: true }).click();
}

// Hands files to a kit file button through the chooser it opens.
export async function chooseFiles(scope: Page | Locator, button: string, files: Parameters<FileChooser["setFiles"]>[0]): Promise<void> {
  const chooser = ("page" in scope ? scope.page() : scope).waitForEvent("filechooser");
  await scope.getByRole("button", { name: button, exact: true }).click();
  await (await chooser).setFiles(files);
}

// Types into a kit date field part by part, from its first part on: the
// digits in the field's own order (in English month, day, year, then hour,
// minute and "A" or "P").
export async function typeDate(scope: Locator, label: string, keys: string): Promise<void> {
  await scope.getByRole("group", { name: label, exact: true }).getByRole("spinbutton").first().click();
  await scope.page().keyboard.type(keys);
}
