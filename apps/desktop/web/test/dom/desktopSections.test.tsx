import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { makeDesktopService, makeSyncService } from "../../src/bridge/services";
import { DesktopSwitches } from "../../src/desktop/DesktopSwitches";
import { StorageSection } from "../../src/desktop/StorageSection";
import { useTrayLabels } from "../../src/desktop/useTrayLabels";
import { BandwidthForm } from "../../src/sync/SyncSettings";
import { installShell, removeShell } from "../fake-shell";
import { renderPage } from "./render";

afterEach(() => {
  cleanup();
  removeShell();
});

function services(native: Record<string, unknown>) {
  const shell = installShell({ native } as never);
  return { shell, extra: { sync: makeSyncService(), desktop: makeDesktopService(async () => false) } };
}

describe("bandwidth form", () => {
  it("shows stored bytes as KB/s and saves the fields times 1,000", async () => {
    const saved: unknown[] = [];
    await renderPage(<BandwidthForm limits={{ upload: 1_500_000, download: 0 }} onSave={async (l) => void saved.push(l)} />, {});
    const upload = screen.getByLabelText("Upload limit (KB/s)") as HTMLInputElement;
    expect(upload.value).toBe("1500");
    expect((screen.getByLabelText("Download limit (KB/s)") as HTMLInputElement).value).toBe("0");
    // A value is taken on Enter (or on leaving the field), kept at most 1000000.
    act(() => upload.focus());
    fireEvent.change(upload, { target: { value: "2000000" } });
    fireEvent.keyDown(upload, { key: "Enter" });
    expect(upload.value).toBe("1000000");
    fireEvent.change(upload, { target: { value: "250" } });
    fireEvent.keyDown(upload, { key: "Enter" });
    fireEvent.submit(screen.getByTestId("bandwidth-form"));
    await waitFor(() => expect(saved).toEqual([{ upload: 250_000, download: 0 }]));
  });
});

describe("storage section", () => {
  it("a clear that keeps 2 warns on its row, and the report is asked again", async () => {
    const { shell, extra } = services({
      caches: { stores: { bytes: 2048, items: 1 }, unusedStores: { bytes: 9000, items: 3, held: 2 }, statistics: { bytes: 0, items: 0 },
        keptFolders: { bytes: 10, items: 1, partial: true }, webView: { bytes: 0, partial: false } },
    });
    await renderPage(<StorageSection />, {}, extra);
    const row = await screen.findByText("Databases of drives no longer synced");
    expect(screen.getByTestId("storage-total").textContent).toContain("at least");
    const unused = row.closest("li")!;
    fireEvent.click(within(unused as HTMLElement).getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(within(unused as HTMLElement).getByText(/Some were kept \(\u2068?2\u2069?\)|Some were kept \(2\)/)).toBeTruthy());
    expect(shell.commands().filter((c) => c === "cache_report")).toHaveLength(2);
    expect(screen.queryByText("Statistics of drives that are off")).toBeNull();
    expect(within(screen.getByText("Kept folders").closest("li") as HTMLElement).getByText("Not cleared here")).toBeTruthy();
  });

  it("a failed clear shows its notice on the row of that kind", async () => {
    const { shell, extra } = services({ caches: { stores: { bytes: 1, items: 1 }, unusedStores: { bytes: 0, items: 0, held: 0 }, statistics: { bytes: 5, items: 1 }, keptFolders: { bytes: 0, items: 0 } } });
    shell.script("cache_clear", { reject: "io" });
    await renderPage(<StorageSection />, {}, extra);
    const row = (await screen.findByText("Statistics of drives that are off")).closest("li") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Clear" }));
    expect(await within(row).findByText("Could not clear this. Try again.")).toBeTruthy();
    expect(screen.queryByText("Thumbnails and previews")).toBeNull(); // no webView entry in this report
  });
});

describe("desktop switches", () => {
  it("disable while saving, send the whole record and read it back; a failure shows the notice", async () => {
    const { shell, extra } = services({});
    let release!: () => void;
    shell.script("notifications_set", { hold: new Promise((r) => (release = () => r(null))) });
    await renderPage(<DesktopSwitches />, {}, extra);
    const quota = (await screen.findByRole("switch", { name: /Storage full/ })) as HTMLInputElement;
    fireEvent.click(quota);
    await waitFor(() => expect(screen.getAllByRole("switch").every((s) => (s as HTMLInputElement).disabled)).toBe(true));
    expect(shell.calls.find((c) => c.command === "notifications_set")!.args).toEqual({
      switches: { conflicts: true, errors: true, quota: false, updates: true, server: true },
    });
    await act(async () => release());
    await waitFor(() => expect(shell.commands().filter((c) => c === "notifications_get")).toHaveLength(2));
    await waitFor(() => expect(screen.getAllByRole("switch").some((s) => (s as HTMLInputElement).disabled)).toBe(false));
    // The held native value did not change (the scripted answer skipped it), so the switch reads back on.
    expect((screen.getByRole("switch", { name: /Storage full/ }) as HTMLInputElement).checked).toBe(true);

    shell.script("notifications_set", { reject: "notification settings could not be saved" });
    fireEvent.click(screen.getByRole("switch", { name: /Conflicts/ }));
    expect(await screen.findByText("The setting could not be saved.")).toBeTruthy();
  });
});

function TrayProbe({ desktop }: { desktop: ReturnType<typeof makeDesktopService> }) {
  useTrayLabels(desktop);
  return null;
}

describe("tray texts", () => {
  it("are sent on mount with braces intact and again, complete, on a language switch", async () => {
    const { shell, extra } = services({});
    const view = await renderPage(<TrayProbe desktop={extra.desktop} />, {});
    const sent = () => shell.calls.filter((c) => c.command === "tray_set_labels").map((c) => c.args.labels as Record<string, unknown>);
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]!.conflicts).toBe("Review conflicts ({count})");
    expect(sent()[0]!.restartToUpdate).toBe("Restart to update to {version}");
    await act(async () => void (await view.i18n.changeLanguage("ar")));
    await waitFor(() => expect(sent()).toHaveLength(2));
    const ar = sent()[1]!;
    expect(ar.conflicts).toBe("مراجعة التعارضات ({count})");
    expect(Object.keys(ar)).toHaveLength(26);
    expect(Object.keys(ar.overlay as object)).toHaveLength(16);
    expect(Object.keys(ar.notifications as object)).toHaveLength(8);
  });
});
