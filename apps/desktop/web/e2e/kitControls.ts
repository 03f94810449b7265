// Driving the kit's controls as a user does: a select opens its list from
// its button, and the option is chosen from the list. The button is named
// by its value and then its label.
import type { Locator } from "@playwright/test";

export const selectNamed = (scope: Locator, label: string) =>
  scope.getByRole("button", { name: new RegExp(`${label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) });

export async function choose(scope: Locator, label: string, option: string): Promise<void> {
  await selectNamed(scope, label).click();
  await scope.page().getByRole("option", { name: option, exact: true }).click();
}
