import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createApi } from "../../src/api/client";
import type { Chunker } from "../../src/core/chunker";
import { UploadDestination } from "../../src/upload/defaultFolder";
import { UploadQueue } from "../../src/upload/queue";
import { UploadsPanel } from "../../src/upload/UploadsPanel";
import { renderPage } from "./render";

afterEach(cleanup);

const api = createApi({ baseUrl: "http://svc", tokenSource: () => null, onUnauthorized: async () => false, onReauth: async () => false });

// "bad" fails its chunking; every other file stays in hashing.
const chunker: Chunker = {
  chunk: (file) => ((file as File).name === "bad" ? Promise.reject(new Error("chunking: broken")) : new Promise(() => undefined)),
  dispose() {},
};

describe("the uploads panel", () => {
  it("shows the queue; clearing keeps running items and drops the destination line", async () => {
    const queue = new UploadQueue(api, chunker, () => undefined);
    const destination = new UploadDestination();
    const { container } = await renderPage(<UploadsPanel queue={queue} destination={destination} />, {});
    expect(container.querySelector(".uploads-panel")).toBeNull();

    act(() => {
      destination.set({ status: "unset", target: { namespaceId: "n", nodeId: "f", driveKind: "personal" }, folder: { name: "Inbox" } });
      queue.enqueue([new File(["x"], "running"), new File(["y"], "bad"), new File(["z"], "waiting")], "n", "f");
      queue.cancel(queue.items[2]!.id);
    });
    await screen.findByText("Something went wrong");
    expect(screen.getByText("Uploading 2 of 3")).toBeTruthy();
    expect(screen.getByText("Failed: 1")).toBeTruthy();
    expect(screen.getByText("Uploading to \u2068Inbox\u2069 in \u2068My files\u2069")).toBeTruthy();
    expect(screen.getByText("Preparing…")).toBeTruthy();
    expect(screen.getByText("Canceled")).toBeTruthy();
    // A name and its status read as two words.
    expect(container.querySelector('li[data-status="canceled"]')!.textContent).toMatch(/^waiting Canceled/);
    expect(screen.getByLabelText("Retry upload of bad")).toBeTruthy();

    fireEvent.click(screen.getByText("Clear finished uploads"));
    await waitFor(() => expect(container.querySelectorAll("li")).toHaveLength(1));
    expect(screen.getByText("running")).toBeTruthy();
    expect(container.querySelector(".uploads-destination")).toBeNull();
    expect(screen.getByText("Uploading 0 of 1")).toBeTruthy();
  });
});
