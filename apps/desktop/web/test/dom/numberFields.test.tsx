// The numbers typed on the billing, organization and staff screens show in
// the page's digits and reach the service as the numbers they are.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { useLocale } from "react-aria-components";
import { useTranslation } from "react-i18next";
import { describe, expect, it } from "vitest";
import { BillingScreen } from "../../src/account/BillingScreen";
import { OrganizationScreen } from "../../src/org/OrganizationScreen";
import { Rollouts } from "../../src/platform/Rollouts";
import { ShareDialog } from "../../src/sharing/ShareDialog";
import { switchLanguage } from "../../src/i18n/i18n";
import { LocaleProvider } from "../../src/state/preferences";
import { renderWithService, serviceForFile } from "./render";

const service = serviceForFile();

// Types as the user does: focus, the text, then leaving the field commits it.
function typeInto(input: HTMLElement, text: string) {
  act(() => input.focus());
  fireEvent.input(input, { target: { value: text } });
  act(() => input.blur());
}

async function read<T>(token: string, path: string): Promise<T> {
  const answer = await fetch(`${service.address}${path}`, { headers: { authorization: `Bearer ${token}` } });
  expect(answer.status).toBe(200);
  return (await answer.json()) as T;
}

// The page's locale, as the app's root gives it; the screen mounts once the
// locale is Arabic, as a page opened in Arabic does.
function WhenArabic({ children }: { children: ReactNode }) {
  return useLocale().locale.startsWith("ar") ? children : null;
}

function InLocale({ children }: { children: ReactNode }) {
  return <LocaleProvider i18n={useTranslation().i18n}><WhenArabic>{children}</WhenArabic></LocaleProvider>;
}

async function inArabic(ui: ReactElement, token: string) {
  const view = await renderWithService(<InLocale>{ui}</InLocale>, service.address, token);
  expect(await switchLanguage(view.i18n, "ar")).toBe(true);
  return view;
}

describe("number fields in Arabic", () => {
  it("billing seats show Arabic-Indic digits and the typed count is what the plan change sends", async () => {
    const account = await service.control.account();
    window.localStorage.setItem("drive.organization", account.organizationId);
    const view = await inArabic(<BillingScreen />, account.session.accessToken);
    const seats = await screen.findByRole("textbox", { name: view.i18n.t("accountSettings.billing.seats") }, { timeout: 30_000 }) as HTMLInputElement;
    const billing = await read<{ seats: { limit: number } }>(account.session.accessToken, `/v1/organizations/${account.organizationId}/billing`);
    expect(seats.value).toBe(String(billing.seats.limit).replace(/\d/g, (d) => String.fromCharCode(0x0660 + Number(d))));
    typeInto(seats, "٤٠٠");
    fireEvent.click(screen.getByRole("button", { name: view.i18n.t("accountSettings.billing.preview") }));
    expect(await screen.findByText(view.i18n.t("accountSettings.billing.seatsInvalid"))).toBeTruthy();
    typeInto(seats, "12");
    expect(seats.value).toBe("١٢");
    fireEvent.click(screen.getByRole("button", { name: view.i18n.t("accountSettings.billing.preview") }));
    fireEvent.click(await screen.findByRole("button", { name: view.i18n.t("accountSettings.billing.apply") }, { timeout: 30_000 }));
    await waitFor(async () => expect((await read<{ seats: { limit: number } }>(account.session.accessToken, `/v1/organizations/${account.organizationId}/billing`)).seats.limit).toBe(12), { timeout: 30_000 });
  });

  it("trash days and a member's storage limit show Arabic-Indic digits and save the typed numbers", async () => {
    const owner = await service.control.account({ name: "Odette Owner", members: [{ name: "Bo Member", role: "member" }] });
    window.localStorage.setItem("drive.organization", owner.organizationId);
    const token = owner.session.accessToken;
    const view = await inArabic(<OrganizationScreen />, token);
    const t = view.i18n.t;

    const trash = await screen.findByRole("region", { name: t("orgAdmin.trash.title") }, { timeout: 30_000 });
    const days = within(trash).getByRole("textbox", { name: t("orgAdmin.trash.days") }) as HTMLInputElement;
    const stored = await read<{ retentionDays: number }>(token, `/v1/organizations/${owner.organizationId}/trash-settings`);
    await waitFor(() => expect(days.value).toBe(String(stored.retentionDays).replace(/\d/g, (d) => String.fromCharCode(0x0660 + Number(d)))), { timeout: 30_000 });
    typeInto(days, "٤٠٠٠");
    fireEvent.click(within(trash).getByRole("button", { name: t("orgAdmin.save") }));
    expect(within(trash).getByRole("alert").textContent).toBe(t("orgAdmin.trash.invalid", { min: 1, max: 3650 }));
    typeInto(days, "45");
    expect(days.value).toBe("٤٥");
    fireEvent.click(within(trash).getByRole("button", { name: t("orgAdmin.save") }));
    await waitFor(async () => expect((await read<{ retentionDays: number }>(token, `/v1/organizations/${owner.organizationId}/trash-settings`)).retentionDays).toBe(45), { timeout: 30_000 });

    const member = owner.members[0]!;
    const row = await screen.findByRole("group", { name: member.name }, { timeout: 30_000 });
    const limit = within(row).getByRole("textbox", { name: t("pages.organization.limit.title") }) as HTMLInputElement;
    typeInto(limit, "0");
    fireEvent.click(within(row).getByRole("button", { name: t("pages.organization.limit.saveWho", { name: member.name }) }));
    expect(await within(row).findByText(t("pages.organization.limit.tooSmall"))).toBeTruthy();
    typeInto(limit, "١٫٥");
    expect(limit.value).toBe("١٫٥");
    fireEvent.click(within(row).getByRole("button", { name: t("pages.organization.limit.saveWho", { name: member.name }) }));
    await waitFor(async () => {
      const members = await read<{ items: Array<{ userId: string; quotaBytes: number | null }> }>(token, `/v1/organizations/${owner.organizationId}/members`);
      expect(members.items.find((m) => m.userId === member.accountId)?.quotaBytes).toBe(1.5 * 1024 ** 3);
    }, { timeout: 30_000 });
  });

  it("a rollout's percentage shows Arabic-Indic digits and the typed percent is what is created", async () => {
    const staff = await service.control.account({ name: "Sam Staff", staff: true });
    const token = staff.session.accessToken;
    const view = await inArabic(<Rollouts organizationId={null} />, token);
    const t = view.i18n.t;
    const key = `dark_mode_${Date.now()}`;
    fireEvent.change(await screen.findByRole("textbox", { name: t("platformConsole.rolloutKey") }), { target: { value: key } });
    const percent = screen.getByRole("textbox", { name: t("platformConsole.rolloutPercent") }) as HTMLInputElement;
    expect(percent.value).toBe("٠");
    typeInto(percent, "١٥٠");
    fireEvent.click(screen.getByRole("button", { name: t("platformConsole.createRollout") }));
    expect((await screen.findByRole("alert")).textContent).toBe(t("platformConsole.percentInvalid"));
    typeInto(percent, "35");
    expect(percent.value).toBe("٣٥");
    fireEvent.click(screen.getByRole("button", { name: t("platformConsole.createRollout") }));
    await waitFor(async () => {
      const list = await read<{ items: Array<{ key: string; percent: number }> }>(token, "/v1/platform/rollouts");
      expect(list.items.find((r) => r.key === key)?.percent).toBe(35);
    }, { timeout: 30_000 });
    const row = await waitFor(() => {
      const shown = document.querySelector<HTMLElement>(`[data-rollout="${key}"]`);
      expect(shown).not.toBeNull();
      return shown!;
    }, { timeout: 30_000 });
    const field = within(row).getByRole("textbox") as HTMLInputElement;
    expect(field.value).toBe("٣٥");
  });

  it("a link's download limit shows Arabic-Indic digits and the typed limit is what the link keeps", async () => {
    const owner = await service.control.account();
    const token = owner.session.accessToken;
    const made = await fetch(`${service.address}/v1/namespaces/${owner.personalId}/folders`, {
      method: "POST", headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: JSON.stringify({ id: crypto.randomUUID(), parentId: owner.personalId, name: "Reports" }),
    });
    expect(made.status).toBeLessThan(300);
    const folder = (await made.json()) as { id: string; name: string };
    const view = await inArabic(<ShareDialog namespaceId={owner.personalId} organizationId={owner.organizationId} item={folder} onClose={() => undefined} />, token);
    const t = view.i18n.t;
    const newLink = await screen.findByRole("button", { name: t("dialogs.share.newLink") }, { timeout: 30_000 }) as HTMLButtonElement;
    await waitFor(() => expect(newLink.disabled).toBe(false), { timeout: 30_000 });
    fireEvent.click(newLink);
    const editor = await screen.findByTestId("link-editor");
    const cap = within(editor).getByRole("textbox", { name: t("dialogs.share.maxDownloads") }) as HTMLInputElement;
    expect(cap.value).toBe("");
    typeInto(cap, "0");
    fireEvent.click(within(editor).getByRole("button", { name: t("dialogs.share.createLink") }));
    expect((await within(editor).findByTestId("link-problem")).textContent).toBe(t("dialogs.share.invalidCap"));
    typeInto(cap, "25");
    expect(cap.value).toBe("٢٥");
    fireEvent.click(within(editor).getByRole("button", { name: t("dialogs.share.createLink") }));
    await waitFor(async () => {
      const links = await read<{ items: Array<{ maxDownloads?: number | null }> }>(token, `/v1/namespaces/${owner.personalId}/shares?nodeId=${folder.id}`);
      expect(links.items.map((l) => l.maxDownloads)).toEqual([25]);
    }, { timeout: 30_000 });
    fireEvent.click(await screen.findByRole("button", { name: t("dialogs.share.edit") }, { timeout: 30_000 }));
    expect((within(await screen.findByTestId("link-editor")).getByRole("textbox", { name: t("dialogs.share.maxDownloads") }) as HTMLInputElement).value).toBe("٢٥");
  });
});
