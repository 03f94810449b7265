import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DriveError } from "../../src/api/errors";
import { TextEditor } from "../../src/files/editors/TextEditor";
import { installUploader, type UploadRequest } from "../../src/files/uploadSeam";
import { startTranslations } from "../../src/i18n/i18n";

const item = { id: "node-1", parentId: "folder-1", name: "notes.txt", kind: "file" as const, version: 3, revision: { id: "rev-0", mimeType: "text/plain" } };
const preview = { status: "ready", previewUrl: "http://gw.test/p?token=1", revisionId: "rev-0" };

async function mount() {
  vi.stubGlobal("fetch", vi.fn(async () => new Response("first text", { headers: { "X-Preview-Encoding": "utf-8" } })));
  const i18n = await startTranslations("en");
  render(
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <TextEditor namespaceId="ns-1" item={item} preview={preview} onClose={() => undefined} />
      </QueryClientProvider>
    </I18nextProvider>,
  );
  return (await screen.findByLabelText("Editing notes.txt")) as HTMLTextAreaElement;
}

describe("the text editor", () => {
  afterEach(() => {
    cleanup();
    installUploader(null);
    vi.unstubAllGlobals();
  });

  it("bases the second save on the revision the first one made", async () => {
    const sent: UploadRequest[] = [];
    installUploader(async (request) => {
      sent.push(request);
      return { revisionId: `rev-${sent.length}` };
    });
    const area = await mount();
    for (const text of ["second text", "third text"]) {
      fireEvent.change(area, { target: { value: text } });
      fireEvent.keyDown(area, { key: "s", ctrlKey: true });
      await waitFor(() => expect(screen.getByTestId("editor-status").textContent).toBe("Saved"));
    }
    expect(sent.map((r) => [r.targetId, r.parentId, r.baseRevisionId])).toEqual([["node-1", "folder-1", "rev-0"], ["node-1", "folder-1", "rev-1"]]);
    expect(await sent[1]!.file.text()).toBe("third text");
  });

  it("shows the conflict strip on a 409 and keeps the draft", async () => {
    installUploader(async () => {
      throw new DriveError("errors.nameTaken", 409, "stale_base");
    });
    const area = await mount();
    fireEvent.change(area, { target: { value: "my edits" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByTestId("editor-conflict");
    expect(area.value).toBe("my edits");
    expect((screen.getByRole("button", { name: "Close editor" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("keeps Escape from the overlay's window listener and passes the other keys on", async () => {
    const area = await mount();
    const heard: string[] = [];
    const listen = (e: KeyboardEvent) => heard.push(e.key);
    window.addEventListener("keydown", listen);
    try {
      for (const key of ["Escape", "ArrowLeft", "k"]) fireEvent.keyDown(area, { key, ctrlKey: key === "k" });
    } finally {
      window.removeEventListener("keydown", listen);
    }
    expect(heard).toEqual(["ArrowLeft", "k"]);
  });
});
