// Driving the kit's controls as a user does: a select opens its list from
// its button, and the option is chosen from the list.
import type { Locator } from "@playwright/test";

export async function choose(scope: Locator, label: string | RegExp, option: string): Promise<void> {
  await scope.getByRole("button", { name: label }).click();
  await scope.page().getByRole("option", { name: option, exact: true }).click();
}
