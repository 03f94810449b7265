import { fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { ConflictsScreen } from "../../src/conflicts/ConflictsScreen";
import { SyncScreen } from "../../src/sync/SyncScreen";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

// Both screens in one page, sharing one query cache, as the sidebar does.
function Switcher({ first }: { first: "sync" | "conflicts" }) {
  const [shown, setShown] = useState(first);
  return (
    <>
      <button type="button" onClick={() => setShown(shown === "sync" ? "conflicts" : "sync")}>switch</button>
      {shown === "sync" ? <SyncScreen /> : <ConflictsScreen />}
    </>
  );
}

// One open conflict with neither its device nor its author known.
async function accountWithConflict() {
  const account = await service.control.account();
  await service.control.post("conflicts", { namespaceId: account.personalId, deviceId: account.otherDeviceId, name: "notes.txt", original: "a\n", copy: "b\n", device: "" });
  return account;
}

const showsCount = () => screen.findByText("Open conflicts: 1", {}, { timeout: 30_000 });
async function showsConflict() {
  const card = await screen.findByTestId("conflict-card", {}, { timeout: 30_000 });
  expect(card.textContent).toMatch(/Conflicted copy made on \W?another device\W?/);
}

describe("the sync and conflicts screens over one cache", () => {
  // There and back again: each screen reads the entry the other stored.
  it.each([
    ["sync", [showsCount, showsConflict, showsCount]],
    ["conflicts", [showsConflict, showsCount, showsConflict]],
  ] as const)("show the same open conflict, opened first from %s", async (first, steps) => {
    const account = await accountWithConflict();
    await renderWithService(<Switcher first={first} />, service.address, account.session.accessToken);
    for (const [i, shows] of steps.entries()) {
      if (i > 0) fireEvent.click(screen.getByRole("button", { name: "switch" }));
      await shows();
    }
  });
});
