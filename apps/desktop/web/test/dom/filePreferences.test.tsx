import { fireEvent, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import { useMe } from "../../src/state/queries/common";
import { useFilePreferences } from "../../src/files/filePreferences";
import { createNotice } from "../../src/session/notice";
import { createSession } from "../../src/session/session";
import { holdingFetch } from "./held";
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
    const patches = holdingFetch((_url, init) => init?.method === "PATCH");
    const api = createApi({ baseUrl: service.address, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false, fetch: patches.fetch });
    // The account query runs for a signed-in session only.
    const session = { ...createSession({ notice: createNotice(), localStorage: () => window.localStorage }), isAuthenticated: () => true };
    await renderWithService(<Probe />, service.address, account.session.accessToken, { api, session });
    const shown = () => screen.getByTestId("shown");
    await waitFor(() => expect(shown().dataset.ready).toBe("true"));
    expect(shown().textContent).toBe("grid name asc");

    await service.control.fault({ path: "/v1/me", method: "PATCH", accountId: account.accountId, status: 500, body: { code: "internal" } });
    fireEvent.click(screen.getByRole("button", { name: "list" }));
    const refused = await patches.next();
    await waitFor(() => expect(shown().textContent).toBe("list name asc"));
    refused.release();
    await waitFor(() => expect(shown().dataset.failures).toBe("1"));
    expect(shown().textContent).toBe("grid name asc");

    // Two changes in a row: the second carries the first along, and goes
    // out once the first is answered.
    fireEvent.click(screen.getByRole("button", { name: "list" }));
    fireEvent.click(screen.getByRole("button", { name: "size" }));
    const first = await patches.next();
    await waitFor(() => expect(shown().textContent).toBe("list size desc"));
    expect(patches.pending()).toBe(0);
    first.release();
    await first.answered;
    const second = await patches.next();
    expect(shown().textContent).toBe("list size desc");
    second.release();
    expect((await second.answered).ok).toBe(true);
    const me = (await (await fetch(`${service.address}/v1/me`, { headers: { Authorization: `Bearer ${account.session.accessToken}` } })).json()) as { filePreferences: unknown };
    expect(me.filePreferences).toEqual({ view: "list", sort: "size", order: "desc" });
    expect(shown().textContent).toBe("list size desc");
    expect(shown().dataset.failures).toBe("1");
  });
});
