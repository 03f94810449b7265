import { describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);
const kCode = "246810";

function apiFor(token: () => string | null) {
  return createApi({ baseUrl: address, tokenSource: token, onUnauthorized: async () => false, onReauth: async () => false });
}

async function signedIn(options: Record<string, unknown> = {}) {
  const account = await control.account(options);
  return { account, api: apiFor(() => account.session.accessToken) };
}

describe("e-mail change", () => {
  it("waits for the code, and its undo link restores the old address once and signs out", async () => {
    const { account, api } = await signedIn();
    const next = `moved-${account.accountId}@example.test`;
    const pending = await api.check(api.POST<{ email: string; pendingEmail: string | null }>("/v1/me/email/change", { body: { email: next } }));
    expect(pending).toMatchObject({ email: account.email, pendingEmail: next });
    await expect(api.check(api.POST("/v1/me/email/change/confirm", { body: { code: "000000" } }))).rejects.toMatchObject({ status: 400, code: "code_invalid" });
    const changed = await api.check(api.POST<{ email: string; pendingEmail: string | null }>("/v1/me/email/change/confirm", { body: { code: "246-810" } }));
    expect(changed).toMatchObject({ email: next, pendingEmail: null });

    const { token } = await control.post<{ token: string }>("email-undo", { accountId: account.accountId });
    const open = apiFor(() => null);
    await open.check(open.POST("/v1/auth/email/undo", { body: { token } }));
    await expect(open.check(open.POST("/v1/auth/email/undo", { body: { token } }))).rejects.toMatchObject({ status: 410 });
    await expect(api.check(api.GET("/v1/me"))).rejects.toMatchObject({ status: 401 });
  });

  it("is refused for a taken address and can be cancelled", async () => {
    const { api } = await signedIn();
    const other = await control.account();
    await expect(api.check(api.POST("/v1/me/email/change", { body: { email: other.email } }))).rejects.toMatchObject({ status: 409, code: "email_taken" });
    await api.check(api.POST("/v1/me/email/change", { body: { email: "free-address@example.test" } }));
    await api.check(api.DELETE("/v1/me/email/change"));
    expect((await api.check(api.GET<{ pendingEmail: string | null }>("/v1/me"))).pendingEmail).toBeNull();
    await expect(api.check(api.POST("/v1/me/email/change/code", { body: {} }))).rejects.toMatchObject({ status: 409 });
  });
});

describe("two-step verification", () => {
  it("sets up an authenticator, spends a recovery code once to turn it off", async () => {
    const { api } = await signedIn();
    await expect(api.check(api.POST("/v1/me/mfa/totp/confirm", { body: { code: kCode } }))).rejects.toMatchObject({ status: 409 });
    const secret = await api.check(api.POST<{ secret: string; otpauthUri: string }>("/v1/me/mfa/totp", { body: {} }));
    expect(secret.otpauthUri).toContain(secret.secret);
    const on = await api.check(api.POST<{ methods: string[]; recoveryCodes: string[] }>("/v1/me/mfa/totp/confirm", { body: { code: kCode } }));
    expect(on.methods).toEqual(["totp"]);
    expect(on.recoveryCodes).toHaveLength(10);
    expect(on.recoveryCodes[0]).toMatch(/^[a-z0-9]{5}-[a-z0-9]{5}$/);
    const email = await api.check(api.PUT<{ methods: string[] }>("/v1/me/mfa/email", { body: { enabled: true } }));
    expect(email.methods).toEqual(["totp", "email"]);

    const renewed = await api.check(api.POST<{ recoveryCodes: string[] }>("/v1/me/mfa/recovery-codes", { body: {} }));
    const code = renewed.recoveryCodes[3]!;
    await expect(api.check(api.POST("/v1/me/mfa/disable", { body: { code: on.recoveryCodes[0] } }))).rejects.toMatchObject({ code: "code_invalid" });
    const off = await api.check(api.POST<{ enabled: boolean }>("/v1/me/mfa/disable", { body: { code: code.toUpperCase().replace("-", " ") } }));
    expect(off.enabled).toBe(false);
    expect((await api.check(api.GET<{ mfaEnabled: boolean }>("/v1/me"))).mfaEnabled).toBe(false);
  });
});

describe("links that act on an account", () => {
  it("a sign-in alert's link ends that sign-in's sessions once", async () => {
    const { account, api } = await signedIn();
    const open = apiFor(() => null);
    const other = await open.check(open.POST<{ accessToken: string }>("/v1/auth/login", { body: { email: account.email, password: account.password, device: { name: "Unknown", platform: "linux" } } }));
    const { token } = await control.post<{ token: string }>("sign-in-alert", { accountId: account.accountId });
    await open.check(open.POST("/v1/auth/sign-in-alerts/revoke", { body: { token } }));
    await expect(open.check(open.POST("/v1/auth/sign-in-alerts/revoke", { body: { token } }))).rejects.toMatchObject({ status: 410 });
    const intruder = apiFor(() => other.accessToken);
    await expect(intruder.check(intruder.GET("/v1/me"))).rejects.toMatchObject({ status: 401 });
    await api.check(api.GET("/v1/me"));
  });
});

describe("settings records", () => {
  it("keeps link defaults and privacy, refusing values outside their lists", async () => {
    const { api } = await signedIn();
    const me = await api.check(api.PATCH<{ sharingDefaults: unknown }>("/v1/me", { body: { sharingDefaults: { linkPermission: "edit", linkExpiryDays: 7 } } }));
    expect(me.sharingDefaults).toEqual({ linkPermission: "edit", linkExpiryDays: 7 });
    await expect(api.check(api.PATCH("/v1/me", { body: { sharingDefaults: { linkPermission: "view", linkExpiryDays: 3 } } }))).rejects.toMatchObject({ status: 400 });
    await expect(api.check(api.PUT("/v1/me/privacy", { body: { discoverable: false, emailVisibility: "all" } }))).rejects.toMatchObject({ status: 400 });
    await api.check(api.PUT("/v1/me/privacy", { body: { discoverable: false, emailVisibility: "nobody" } }));
    expect((await api.check(api.GET<{ privacy: unknown }>("/v1/me"))).privacy).toEqual({ discoverable: false, emailVisibility: "nobody" });
  });

  it("lists passkeys only while the feature is on", async () => {
    const { account, api } = await signedIn();
    await expect(api.check(api.GET("/v1/me/passkeys"))).rejects.toMatchObject({ status: 404, code: "feature_disabled" });
    const { items } = await control.post<{ items: Array<{ id: string }> }>("passkeys", { accountId: account.accountId, names: ["Laptop"] });
    const id = items[0]!.id;
    await expect(api.check(api.PATCH("/v1/me/passkeys/{passkeyId}", { params: { passkeyId: id }, body: { name: "  " } }))).rejects.toMatchObject({ status: 400 });
    await api.check(api.PATCH("/v1/me/passkeys/{passkeyId}", { params: { passkeyId: id }, body: { name: "Work laptop" } }));
    expect((await api.check(api.GET<{ items: Array<{ name: string }> }>("/v1/me/passkeys"))).items.map((p) => p.name)).toEqual(["Work laptop"]);
    await api.check(api.DELETE("/v1/me/passkeys/{passkeyId}", { params: { passkeyId: id } }));
    await control.post("passkeys", { accountId: account.accountId, feature: false });
  });
});

describe("subscription", () => {
  it("previews, changes, cancels and resumes; each change adds an invoice with a PDF", async () => {
    const { account, api } = await signedIn();
    const params = { organizationId: account.organizationId };
    const ask = (seats: number) => api.check(api.POST<{ amountDue: number; nextAmount: number }>("/v1/organizations/{organizationId}/subscription/preview", { params, body: { planId: "business", seats } }));
    expect((await ask(12)).nextAmount).toBe(12 * 1500);
    await expect(ask(0)).rejects.toMatchObject({ status: 400, code: "seats_invalid" });
    await api.check(api.PATCH("/v1/organizations/{organizationId}/subscription", { params, body: { planId: "business", seats: 12 } }));
    const billing = await api.check(api.POST<{ planId: string; subscription: { cancelAtPeriodEnd: boolean } }>("/v1/organizations/{organizationId}/subscription/cancel", { params }));
    expect(billing).toMatchObject({ planId: "business", subscription: { cancelAtPeriodEnd: true } });
    await expect(api.check(api.POST("/v1/organizations/{organizationId}/subscription/cancel", { params }))).rejects.toMatchObject({ status: 409 });
    await api.check(api.POST("/v1/organizations/{organizationId}/subscription/resume", { params }));
    const { items } = await api.check(api.GET<{ items: Array<{ id: string; number: string }> }>("/v1/organizations/{organizationId}/invoices", { params }));
    expect(items).toHaveLength(1);
    const pdf = await api.check(api.GET<Blob>("/v1/organizations/{organizationId}/invoices/{invoiceId}/pdf", { params: { ...params, invoiceId: items[0]!.id }, parseAs: "blob" }));
    expect(pdf.type).toBe("application/pdf");
    expect(await pdf.text()).toContain(items[0]!.number);
  });
});
