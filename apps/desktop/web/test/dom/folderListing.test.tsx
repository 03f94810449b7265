import { useQueryClient } from "@tanstack/react-query";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import { useChildren } from "../../src/files/data";
import { itemOrder, type Item } from "../../src/files/rules";
import { holdingFetch } from "./held";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

// The listing's names on show, and whether the query holds its answer.
function Probe({ namespaceId, folderId }: { namespaceId: string; folderId: string }) {
  const listing = useChildren(namespaceId, folderId);
  const queries = useQueryClient();
  return (
    <>
      <pre data-testid="names" data-answered={String(listing.query.data !== undefined)} data-fetching={String(listing.query.isFetching)}>{listing.items?.map((i) => i.name).join("\n") ?? ""}</pre>
      <button type="button" onClick={() => void queries.invalidateQueries({ queryKey: ["children"] })}>refresh</button>
    </>
  );
}

function shown(): { names: string[]; answered: boolean; fetching: boolean } {
  const pre = screen.getByTestId("names");
  return { names: pre.textContent ? pre.textContent.split("\n") : [], answered: pre.dataset.answered === "true", fetching: pre.dataset.fetching === "true" };
}

describe("a folder listing of several pages", () => {
  it("shows the pages merged so far on a first fetch, and keeps the whole answer on show while a refetch runs", async () => {
    const account = await service.control.account();
    await service.control.post("second-device", { namespaceId: account.personalId, deviceId: account.otherDeviceId, folders: 1200, prefix: "f" });

    // Pages after the first wait until the test lets them go.
    const pages = holdingFetch((url) => url.includes("pageToken="));
    const api = createApi({ baseUrl: service.address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false, fetch: pages.fetch });
    await renderWithService(<Probe namespaceId={account.personalId} folderId={account.personalId} />, service.address, account.session.accessToken, { api });

    const order = itemOrder(new Intl.Collator());
    const sortedNames = (names: string[]) => names.map((name) => ({ name, kind: "folder" }) as Item).sort(order).map((i) => i.name);
    const second = await pages.next();
    await waitFor(() => expect(shown().names).toHaveLength(1000));
    const first = shown();
    expect(first.answered).toBe(false);
    expect(first.names).toEqual(sortedNames(first.names));

    second.release();
    await waitFor(() => expect(shown().answered).toBe(true));
    const whole = shown().names;
    expect(whole).toHaveLength(1200);
    expect(whole).toEqual(sortedNames(whole));
    expect(whole).toEqual(expect.arrayContaining(first.names));

    fireEvent.click(screen.getByRole("button", { name: "refresh" }));
    const again = await pages.next();
    expect(shown().names).toEqual(whole);
    again.release();
    await waitFor(() => expect(shown().fetching).toBe(false));
    expect(shown().names).toEqual(whole);
  });
});
