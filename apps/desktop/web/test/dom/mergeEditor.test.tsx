import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MergeEditor } from "../../src/conflicts/Compare";
import { startTranslations } from "../../src/i18n/i18n";

async function mount(save: (text: string, saved: boolean) => Promise<void>, settle: () => Promise<void>) {
  const i18n = await startTranslations("en");
  const onFailure = vi.fn();
  render(
    <I18nextProvider i18n={i18n}>
      <MergeEditor initial="merged text" save={save} settle={settle} onFailure={onFailure} />
    </I18nextProvider>,
  );
  return { onFailure, button: screen.getByRole("button", { name: "Save merge and keep it" }) };
}

describe("the merge editor", () => {
  afterEach(cleanup);

  it("does not upload again when only the settle failed", async () => {
    const save = vi.fn(async (_text: string, _saved: boolean) => undefined);
    const settle = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValueOnce(undefined);
    const { onFailure, button } = await mount(save, settle);
    fireEvent.click(button);
    await screen.findByText("Merged copy saved, but resolution failed. Retry or resolve the saved copy.");
    expect(onFailure).toHaveBeenCalledTimes(1);
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).readOnly).toBe(true);
    fireEvent.click(button);
    await waitFor(() => expect(settle).toHaveBeenCalledTimes(2));
    expect(save.mock.calls.map((c) => c[1])).toEqual([false, true]);
  });

  it("says something went wrong when the upload failed, and allows a new upload", async () => {
    const save = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce(undefined);
    const settle = vi.fn(async () => undefined);
    const { button } = await mount(save, settle);
    fireEvent.click(button);
    await screen.findByText("Something went wrong");
    expect(settle).not.toHaveBeenCalled();
    fireEvent.click(button);
    await waitFor(() => expect(settle).toHaveBeenCalledTimes(1));
    expect(save.mock.calls.map((c) => c[1])).toEqual([false, false]);
  });

  it("cannot save a text over 256,000 bytes of UTF-8", async () => {
    const { button } = await mount(vi.fn(), vi.fn());
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "é".repeat(128_001) } });
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });
});
