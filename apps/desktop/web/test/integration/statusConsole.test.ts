import { describe, expect, inject, it } from "vitest";
import { createApi } from "../../src/api/client";
import type { FullStatus, StatusEntry } from "../../src/status/statusView";
import type { PlatformOrganization } from "../../src/state/queries/platform";
import { Control } from "../service";

const address = inject("serviceAddress");
const control = new Control(address);

function apiFor(token: string | null) {
  return createApi({ baseUrl: address, tokenSource: () => token, onUnauthorized: async () => false, onReauth: async () => false });
}

async function staffApi() {
  const account = await control.account({ staff: true });
  return { account, api: apiFor(account.session.accessToken) };
}

const texts = (en: string) => ({ en, ar: `${en} بالعربية` });

describe("service status", () => {
  it("an incident degrades its components until resolved, then moves to the past days", async () => {
    const { api } = await staffApi();
    const publicApi = apiFor(null);
    const opened = await api.check(api.POST<StatusEntry>("/v1/platform/status/incidents", {
      body: { kind: "incident", impact: "major", components: ["links", "search"], title: texts("Links down"), message: texts("Looking into it") },
    }));
    expect(opened).toMatchObject({ status: "investigating", titleEn: "Links down", titleAr: "Links down بالعربية" });

    const live = await publicApi.check(publicApi.GET<FullStatus>("/v1/public/status"));
    expect(live.components?.find((c) => c.id === "links")?.state).toBe("outage");
    expect(live.incidents?.map((i) => i.id)).toContain(opened.id);

    const update = (status: string) => api.check(api.POST<StatusEntry>("/v1/platform/status/incidents/{incidentId}/updates", {
      params: { incidentId: opened.id }, body: { status, message: texts(status) },
    }));
    await expect(update("completed")).rejects.toMatchObject({ status: 400 });
    await update("identified");
    const closed = await update("resolved");
    expect(closed.closedAt).toBeTruthy();
    expect(closed.updates?.map((u) => u.status)).toEqual(["resolved", "identified", "investigating"]);
    await expect(update("monitoring")).rejects.toMatchObject({ status: 409, code: "status_entry_closed" });

    const after = await publicApi.check(publicApi.GET<FullStatus>("/v1/public/status"));
    expect(after.incidents?.map((i) => i.id)).not.toContain(opened.id);
    expect(after.history?.map((i) => i.id)).toContain(opened.id);
  });

  it("refuses texts over 2,000 characters, a missing language, and callers who are not staff", async () => {
    const { api } = await staffApi();
    const open = (body: Record<string, unknown>) => api.check(api.POST("/v1/platform/status/incidents", {
      body: { kind: "incident", impact: "minor", components: ["web"], title: texts("t"), message: texts("m"), ...body },
    }));
    await expect(open({ message: { en: "a".repeat(2001), ar: "م" } })).rejects.toMatchObject({ status: 400 });
    await expect(open({ message: { en: "only English" } })).rejects.toMatchObject({ status: 400 });
    await expect(open({ kind: "maintenance" })).rejects.toMatchObject({ status: 400 });
    await expect(open({ message: { en: "😀".repeat(2000), ar: "م" } })).resolves.toBeTruthy();

    const member = await control.account();
    const plain = apiFor(member.session.accessToken);
    await expect(plain.check(plain.POST("/v1/platform/status/incidents", { body: {} }))).rejects.toMatchObject({ status: 403 });
    await expect(plain.check(plain.GET("/v1/platform/rollouts"))).rejects.toMatchObject({ status: 403 });
  });
});

describe("platform console", () => {
  it("grants, overrides and suspensions end, show in the record and leave history", async () => {
    const { api } = await staffApi();
    const target = await control.account();
    const params = { organizationId: target.organizationId };
    const soon = new Date(Date.now() + 3_600_000).toISOString();
    const call = <T = PlatformOrganization>(method: "PUT" | "POST", path: string, body: unknown = {}, extra: Record<string, string> = {}) =>
      api.check(api[method]<T>(`/v1/platform/organizations/{organizationId}${path}`, { params: { ...params, ...extra }, body }));

    await expect(call("PUT", "/grant", { planId: "business", endsAt: new Date(Date.now() - 1000).toISOString(), reason: "x" })).rejects.toMatchObject({ status: 400 });
    let org = await call("PUT", "/grant", { planId: "business", endsAt: soon, reason: "pilot" });
    expect(org).toMatchObject({ planId: "team", effectivePlanId: "business", grant: { planId: "business", reason: "pilot" } });
    org = await call("PUT", "/overrides/{overrideKey}", { value: 25, endsAt: soon }, { overrideKey: "seats" });
    expect(org.overrides).toEqual([{ key: "seats", value: 25, endsAt: expect.any(String) }]);
    await expect(call("POST", "/suspend", { reason: "" })).rejects.toMatchObject({ status: 400 });
    org = await call("POST", "/suspend", { reason: "unpaid" });
    expect(org).toMatchObject({ suspended: true, suspendReason: "unpaid" });
    await expect(call("POST", "/suspend", { reason: "again" })).rejects.toMatchObject({ status: 409 });
    const member = apiFor(target.session.accessToken);
    const own = await member.check(member.GET<Array<{ id: string; suspended: boolean }>>("/v1/organizations"));
    expect(own.find((o) => o.id === target.organizationId)?.suspended).toBe(true);

    await call("POST", "/unsuspend");
    await call("POST", "/grant/end");
    org = await call("POST", "/overrides/{overrideKey}/end", {}, { overrideKey: "seats" });
    expect(org).toMatchObject({ grant: null, overrides: [], suspended: false, effectivePlanId: "team" });
    expect(org.history.map((h) => h.action)).toEqual(["grant", "override", "suspend", "unsuspend", "grant_end", "override_end"]);
  });

  it("rollouts move through their states and take organizations; archived ones change no more", async () => {
    const { api } = await staffApi();
    const target = await control.account();
    const key = `feature_${target.accountId.slice(-8).toLowerCase()}`;
    const r = await api.check(api.POST<{ id: string; state: string; percent: number }>("/v1/platform/rollouts", { body: { key, percent: 10 } }));
    const params = { rolloutId: r.id };
    await expect(api.check(api.PUT("/v1/platform/rollouts/{rolloutId}/percent", { params, body: { percent: 101 } }))).rejects.toMatchObject({ status: 400 });
    await api.check(api.PUT("/v1/platform/rollouts/{rolloutId}/percent", { params, body: { percent: 50 } }));
    await expect(api.check(api.POST("/v1/platform/rollouts/{rolloutId}/resume", { params }))).rejects.toMatchObject({ status: 409 });
    await api.check(api.POST("/v1/platform/rollouts/{rolloutId}/pause", { params }));
    const withOrg = await api.check(api.PUT<{ organizations: string[]; state: string; percent: number }>("/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}", {
      params: { ...params, organizationId: target.organizationId },
    }));
    expect(withOrg).toMatchObject({ state: "paused", percent: 50, organizations: [target.organizationId] });
    await api.check(api.POST("/v1/platform/rollouts/{rolloutId}/organizations/{organizationId}/remove", { params: { ...params, organizationId: target.organizationId } }));
    await api.check(api.POST("/v1/platform/rollouts/{rolloutId}/archive", { params }));
    await expect(api.check(api.PUT("/v1/platform/rollouts/{rolloutId}/percent", { params, body: { percent: 60 } }))).rejects.toMatchObject({ status: 409, code: "rollout_archived" });
    const read = await api.check(api.GET<{ state: string; organizations: string[] }>("/v1/platform/rollouts/{rolloutId}", { params }));
    expect(read).toMatchObject({ state: "archived", organizations: [] });
  });

  it("an abuse report's action closes it, and suspending reaches the organization", async () => {
    const { api } = await staffApi();
    const target = await control.account();
    const { id } = await control.post<{ id: string }>("abuse-reports", { organizationId: target.organizationId, kind: "link", target: "s/abc", reason: "phishing" });
    const open = await api.check(api.GET<{ items: Array<{ id: string }> }>("/v1/platform/abuse/reports", { query: { state: "open" } }));
    expect(open.items.map((r) => r.id)).toContain(id);
    const done = await api.check(api.POST<{ state: string }>("/v1/platform/abuse/reports/{reportId}/actions", { params: { reportId: id }, body: { action: "suspend_organization", note: "confirmed" } }));
    expect(done.state).toBe("actioned");
    await expect(api.check(api.POST("/v1/platform/abuse/reports/{reportId}/actions", { params: { reportId: id }, body: { action: "dismiss" } })))
      .rejects.toMatchObject({ status: 409, code: "report_closed" });
    const org = await api.check(api.GET<PlatformOrganization>("/v1/platform/organizations/{organizationId}", { params: { organizationId: target.organizationId } }));
    expect(org.suspended).toBe(true);
  });
});
