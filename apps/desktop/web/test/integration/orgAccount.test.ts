import { describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import { DriveError } from "../../src/api/errors";
import { uploadToAddress } from "../../src/account/uploadAddress";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);

function apiFor(token: () => string | null) {
  return createApi({ baseUrl: address, tokenSource: token, onUnauthorized: async () => false, onReauth: async () => false });
}

describe("images to handed-out addresses", () => {
  it("go with the upload answer's token, never the session's", async () => {
    const account = await control.account();
    const api = apiFor(() => account.session.accessToken);
    const sent: Array<{ url: string; authorization: string | null }> = [];
    const recording: typeof fetch = (input, init) => {
      sent.push({ url: String(input), authorization: new Headers(init?.headers).get("Authorization") });
      return fetch(input, init);
    };
    await uploadToAddress(api, "/v1/me/avatar/upload", {}, new Blob([new Uint8Array([0xff, 0xd8, 0xff])], { type: "image/jpeg" }), recording);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.authorization).toMatch(/^Bearer up_/);
    expect(sent[0]!.authorization).not.toContain(account.session.accessToken);
    const me = await api.check(api.GET<{ avatar: string | null }>("/v1/me"));
    expect(me.avatar).toContain("/uploads/images/");

    await uploadToAddress(api, "/v1/organizations/{organizationId}/branding/{slot}/upload", { organizationId: account.organizationId, slot: "logo" },
      new Blob([new Uint8Array([0x89, 0x50])], { type: "image/png" }));
    const branding = await api.check(api.GET<{ logo: string | null }>("/v1/organizations/{organizationId}/branding", { params: { organizationId: account.organizationId } }));
    expect(branding.logo).toContain("/uploads/images/");
  });

  it("the address itself refuses the session's token", async () => {
    const account = await control.account();
    const api = apiFor(() => account.session.accessToken);
    const answer = await api.check(api.POST<{ uploadUrl: string; token: string }>("/v1/me/avatar/upload", { body: {} }));
    const put = (token: string) => fetch(answer.uploadUrl, { method: "PUT", headers: { Authorization: `Bearer ${token}` }, body: "x" });
    expect((await put(account.session.accessToken)).status).toBe(401);
    expect((await put(answer.token)).status).toBe(204);
    expect((await put(answer.token)).status).toBe(409);
  });
});

describe("organization rules of the service", () => {
  it("keeps the last owner and limits what an admin may change", async () => {
    const owner = await control.account({ members: [{ name: "Ada", role: "admin" }, { name: "Bo", role: "member" }] });
    const [ada, bo] = owner.members;
    const asOwner = apiFor(() => owner.session.accessToken);
    const role = (api: ReturnType<typeof apiFor>, userId: string, r: string) =>
      api.check(api.PUT("/v1/organizations/{organizationId}/members/{userId}/role", { params: { organizationId: owner.organizationId, userId }, body: { role: r } }));
    await expect(role(asOwner, owner.accountId, "member")).rejects.toMatchObject({ status: 409, code: "last_owner" });
    await role(asOwner, bo!.accountId, "billing");
    const adaSession = await fetch(`${address}/v1/auth/login`, {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ email: ada!.email, password: "correct-horse-battery", device: { name: "t" } }),
    }).then((r) => r.json() as Promise<{ accessToken: string }>);
    const asAdmin = apiFor(() => adaSession.accessToken);
    await role(asAdmin, bo!.accountId, "guest");
    await expect(role(asAdmin, bo!.accountId, "admin")).rejects.toMatchObject({ status: 403, code: "owner_required" });
    const list = await asOwner.check(asOwner.GET<{ items: Array<{ userId: string; role: string }> }>("/v1/organizations/{organizationId}/members", { params: { organizationId: owner.organizationId } }));
    expect(list.items.find((m) => m.userId === bo!.accountId)?.role).toBe("guest");
  });

  it("answers a reset token once", async () => {
    const account = await control.account();
    const { token } = await control.post<{ token: string }>("reset-token", { accountId: account.accountId });
    const api = apiFor(() => null);
    await api.check(api.POST("/v1/auth/password/reset", { body: { token, password: "a-new-password" } }));
    const again = api.check(api.POST("/v1/auth/password/reset", { body: { token, password: "a-new-password" } }));
    await expect(again).rejects.toBeInstanceOf(DriveError);
    await expect(again).rejects.toMatchObject({ status: 410, key: "errors.resetInvalid" });
  });
});
