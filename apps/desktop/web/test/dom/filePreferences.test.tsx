import { fireEvent, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import { useMe } from "../../src/state/queries/common";
import { useFilePreferences } from "../../src/files/filePreferences";
import { createNotice } from "../../src/session/notice";
import { createSession } from "../../src/session/session";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

function Probe() {
  const me = useMe();
  const [failures, setFailures] = useState(0);
  const { preferences, change } = useFilePreferences(() => setFailures((n) => n + 1));
  return (
    <>
      <pre data-testid="shown" data-ready={String(me.data !== undefined)} data-failures={failures}>{`${preferences.view} ${preferences.sort} ${preferences.order}`}</pre>
      <button type="button" onClick={() => change({ view: "list" })}>list</button>
      <button type="button" onClick={() => change({ sort: "size", order: "desc" })}>size</button>
    </>
  );
}

describe("file view preferences", () => {
  it("show a change at once, keep it when the service takes it and go back when it refuses", async () => {
    const account = await service.control.account();
    // Each PATCH waits until the test lets it go.
    const held: Array<() => void> = [];
    const fetchHeld = (async (input: RequestInfo | URL, init?: RequestInit) => {
      if (init?.method === "PATCH") await new Promise<void>((r) => held.push(r));
      return fetch(input, init);
    }) as typeof fetch;
    const api = createApi({ baseUrl: service.address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false, fetch: fetchHeld });
    // The account query runs for a signed-in session only.
    const session = { ...createSession({ notice: createNotice(), localStorage: () => window.localStorage }), isAuthenticated: () => true };
    await renderWithService(<Probe />, service.address, account.session.accessToken, { api, session });
    const shown = () => screen.getByTestId("shown");
    await waitFor(() => expect(shown().dataset.ready).toBe("true"));
    expect(shown().textContent).toBe("grid name asc");

    await service.control.fault({ path: "/v1/me", method: "PATCH", accountId: account.accountId, status: 500, body: { code: "internal" } });
    fireEvent.click(screen.getByRole("button", { name: "list" }));
    await waitFor(() => expect(held).toHaveLength(1));
    expect(shown().textContent).toBe("list name asc");
    held.shift()!();
    await waitFor(() => expect(shown().dataset.failures).toBe("1"));
    expect(shown().textContent).toBe("grid name asc");

    // Two changes in a row: the second carries the first along, and goes
    // out once the first is answered.
    fireEvent.click(screen.getByRole("button", { name: "list" }));
    fireEvent.click(screen.getByRole("button", { name: "size" }));
    await waitFor(() => expect(held).toHaveLength(1));
    expect(shown().textContent).toBe("list size desc");
    held.shift()!();
    await waitFor(() => expect(held).toHaveLength(1));
    expect(shown().textContent).toBe("list size desc");
    held.shift()!();
    const me = async () => (await (await fetch(`${service.address}/v1/me`, { headers: { Authorization: `Bearer ${account.session.accessToken}` } })).json()) as { filePreferences: unknown };
    await waitFor(async () => expect((await me()).filePreferences).toEqual({ view: "list", sort: "size", order: "desc" }));
    expect(shown().textContent).toBe("list size desc");
    expect(shown().dataset.failures).toBe("1");
  });
});
