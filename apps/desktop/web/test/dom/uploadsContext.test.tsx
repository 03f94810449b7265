import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Chunker } from "../../src/core/chunker";
import { useUploadActions, useUploads, UploadsProvider, type UploadActions } from "../../src/upload/UploadsContext";
import { renderPage } from "./render";

afterEach(cleanup);

// Every file stays in hashing.
const chunker: Chunker = { chunk: () => new Promise(() => undefined), dispose() {} };

describe("the uploads context", () => {
  it("gives the items to those that read them, while the operations' readers do not render again", async () => {
    const seen: UploadActions[] = [];
    function Starter() {
      seen.push(useUploadActions());
      return null;
    }
    function Items() {
      const { items } = useUploads();
      return <p data-testid="items">{items.map((i) => `${i.name}:${i.status}`).join(",")}</p>;
    }
    await renderPage(
      <UploadsProvider>
        <Starter />
        <Items />
      </UploadsProvider>,
      {},
      { chunker },
    );
    const queue = seen[0]!.queue!;
    act(() => queue.enqueue([new File(["a"], "a"), new File(["b"], "b"), new File(["c"], "c")], "n", "f"));
    expect(screen.getByTestId("items").textContent).toBe("a:hashing,b:hashing,c:queued");
    act(() => queue.cancel(queue.items[2]!.id));
    expect(screen.getByTestId("items").textContent).toBe("a:hashing,b:hashing,c:canceled");
    expect(seen).toHaveLength(1);
  });
});
