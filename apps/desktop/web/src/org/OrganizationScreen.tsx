// The organization screen: seats and members (role, suspension, removal,
// storage limit), invitations, the IP allowlist, branding and the admin
// sections. Sections show only to the roles that may use them; the service
// decides the rest.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Link } from "../ui/formParts";
import type { Organization } from "../routes/organization";
import { uploadToAddress } from "../account/uploadAddress";
import { addEntry, leavesMeOut } from "./allowlist";
import { accentReport, checkBrandName, normaliseColour } from "./branding";
import { limitInGb, parseLimit } from "./storageLimit";
import { FailureText, useAction, useCurrentOrganization } from "../ui/orgParts";
import { AdminSections } from "./admin/AdminSections";
import { CloseIcon } from "../ui/icons";
import { organizationsQuery } from "../state/queries/common";
import { orgInvitationsQuery, orgMembersQuery, orgSettingQuery, type OrgMember as Member } from "../state/queries/organization";


const kRoles = ["owner", "admin", "member", "billing", "guest"] as const;
const kPlainRoles = ["member", "billing", "guest"];

// The roles the caller may give a member whose role is `current`.
function rolesFor(myRole: string, current: string): readonly string[] {
  if (myRole === "owner") return kRoles;
  if (myRole === "admin" && kPlainRoles.includes(current)) return kPlainRoles;
  return [];
}

export function OrganizationScreen() {
  const { t } = useTranslation();
  const org = useCurrentOrganization();
  if (!org) return <section className="screen" data-screen="organization"><h1>{t("pages.organization.title")}</h1></section>;
  const role = typeof org.role === "string" ? org.role : "member";
  const manages = role === "owner" || role === "admin";
  return (
    <section className="screen" data-screen="organization">
      <h1>{t("pages.organization.title")}</h1>
      {manages ? (
        <nav className="org-links">
          <Link route={{ name: "audit" }}>{t("routes.audit")}</Link> <Link route={{ name: "orgReports" }}>{t("routes.orgReports")}</Link>{" "}
          <Link route={{ name: "fileTypes" }}>{t("routes.fileTypes")}</Link> <Link route={{ name: "orgTakedowns" }}>{t("routes.orgTakedowns")}</Link>
        </nav>
      ) : null}
      <MembersSection org={org} myRole={role} />
      {manages ? <InviteSection org={org} myRole={role} /> : null}
      {manages ? <AllowlistSection org={org} /> : null}
      {manages ? <BrandingSection org={org} /> : null}
      <AdminSections org={org} role={role} />
    </section>
  );
}


function MembersSection({ org, myRole }: { org: Organization; myRole: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const members = useQuery(orgMembersQuery(api, org.id));
  const action = useAction();
  // A removal leaves the member's drive among the retained ones.
  const refresh = () => Promise.all([
    queries.invalidateQueries({ queryKey: orgMembersQuery(api, org.id).queryKey }),
    queries.invalidateQueries({ queryKey: orgSettingQuery(api, org.id, "retained-drives").queryKey }),
  ]);
  const act = (method: "PUT" | "POST" | "DELETE", path: string, userId: string, body?: unknown) =>
    action.run(async () => {
      await api.check(api.request(method, `/v1/organizations/{organizationId}/members/{userId}${path}`, { params: { organizationId: org.id, userId }, body }));
      await refresh();
    });
  const manages = myRole === "owner" || myRole === "admin";
  const data = members.data;
  return (
    <section aria-label={t("pages.organization.members")}>
      <h2>{t("pages.organization.members")}</h2>
      {data ? (
        <p data-testid="seats">
          {data.seats.limit === -1
            ? t("pages.organization.seatsUnlimited", { used: String(data.seats.used) })
            : t("pages.organization.seatsUsed", { used: String(data.seats.used), limit: String(data.seats.limit) })}
        </p>
      ) : null}
      <FailureText error={members.error ?? action.error} />
      <ul className="members">
        {data?.items.map((m) => {
          const choices = rolesFor(myRole, m.role);
          return (
            <li key={m.userId} data-testid={`member-${m.email}`}>
              {manages ? <Link route={{ name: "orgMember", userId: m.userId }}>{m.displayName}</Link> : <span>{m.displayName}</span>} <span>{m.email}</span>{" "}
              {m.suspended ? <span>{t("pages.organization.suspended")}</span> : null}
              {choices.length && manages ? (
                <select aria-label={t("pages.organization.role")} value={m.role} disabled={action.busy}
                  onChange={(e) => void act("PUT", "/role", m.userId, { role: e.target.value })}>
                  {(choices.includes(m.role) ? choices : [m.role, ...choices]).map((r) => (
                    <option key={r} value={r}>{t(`pages.organization.roles.${r}`)}</option>
                  ))}
                </select>
              ) : (
                <span>{t(`pages.organization.roles.${m.role}`, { defaultValue: m.role })}</span>
              )}
              {manages ? (
                <>
                  <button type="button" onClick={() => void act("POST", m.suspended ? "/unsuspend" : "/suspend", m.userId, {})}>
                    {t(m.suspended ? "pages.organization.unsuspend" : "pages.organization.suspend")}
                  </button>
                  <button type="button" onClick={() => void act("DELETE", "", m.userId)}>{t("pages.organization.remove")}</button>
                  <LimitEditor member={m} planMax={data.planMaxBytes} onSave={(bytes) => act("PUT", "/quota", m.userId, { quotaBytes: bytes })} />
                </>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function LimitEditor({ member, planMax, onSave }: { member: Member; planMax: number; onSave: (bytes: number | null) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [text, setText] = useState(member.quotaBytes === null ? "" : String(limitInGb(member.quotaBytes)));
  const [key, setKey] = useState<string | null>(null);
  return (
    <span className="limit">
      <input aria-label={`${t("pages.organization.limit.title")} ${member.email}`} value={text} onChange={(e) => { setText(e.target.value); setKey(null); }} />
      <button type="button" onClick={() => {
        const parsed = parseLimit(text, planMax);
        if (!parsed.ok) return setKey(parsed.key);
        void onSave(parsed.bytes);
      }}>{t("pages.organization.limit.save")}</button>
      <button type="button" onClick={() => { setText(""); void onSave(null); }}>{t("pages.organization.limit.none")}</button>
      {key ? <span role="alert">{t(key)}</span> : null}
    </span>
  );
}

function InviteSection({ org, myRole }: { org: Organization; myRole: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("member");
  const action = useAction();
  const params = { organizationId: org.id };
  const list = useQuery(orgInvitationsQuery(api, org.id));
  const refresh = () => Promise.all([
    queries.invalidateQueries({ queryKey: orgInvitationsQuery(api, org.id).queryKey }),
    queries.invalidateQueries({ queryKey: orgMembersQuery(api, org.id).queryKey }),
  ]);
  const roles = myRole === "owner" ? ["admin", ...kPlainRoles] : kPlainRoles;
  return (
    <section aria-label={t("pages.organization.invite.title")}>
      <h2>{t("pages.organization.invite.title")}</h2>
      <form onSubmit={(e) => {
        e.preventDefault();
        void action.run(async () => {
          await api.check(api.POST("/v1/organizations/{organizationId}/invitations", { params, body: { email: email.trim(), role } }));
          setEmail("");
          await refresh();
        });
      }}>
        <input aria-label={t("pages.organization.invite.email")} type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        <select aria-label={t("pages.organization.role")} value={role} onChange={(e) => setRole(e.target.value)}>
          {roles.map((r) => <option key={r} value={r}>{t(`pages.organization.roles.${r}`)}</option>)}
        </select>
        <button type="submit" disabled={action.busy}>{t("pages.organization.invite.send")}</button>
      </form>
      <FailureText error={action.error} />
      <h3>{t("pages.organization.invite.pending")}</h3>
      <ul>
        {list.data?.items.map((i) => (
          <li key={i.id}>
            {i.email} {t(`pages.organization.roles.${i.role}`, { defaultValue: i.role })}
            <button type="button" onClick={() => void action.run(() => api.check(api.POST("/v1/organizations/{organizationId}/invitations/{invitationId}/resend", { params: { ...params, invitationId: i.id }, body: {} })))}>
              {t("pages.organization.invite.resend")}
            </button>
            <button type="button" onClick={() => void action.run(async () => {
              await api.check(api.DELETE("/v1/organizations/{organizationId}/invitations/{invitationId}", { params: { ...params, invitationId: i.id } }));
              await refresh();
            })}>{t("pages.organization.invite.revoke")}</button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function AllowlistSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const stored = Array.isArray(org.ipAllowlist) ? (org.ipAllowlist as string[]) : [];
  const [list, setList] = useState<string[]>(stored);
  const [entry, setEntry] = useState("");
  const [key, setKey] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const action = useAction();
  const clientIp = typeof org.clientIp === "string" ? org.clientIp : null;
  const save = () => action.run(async () => {
    await api.check(api.PUT("/v1/organizations/{organizationId}/ip-allowlist", { params: { organizationId: org.id }, body: { entries: list } }));
    setConfirming(false);
    await queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
  });
  return (
    <section aria-label={t("pages.organization.allowlist.title")}>
      <h2>{t("pages.organization.allowlist.title")}</h2>
      {list.length === 0 ? <p>{t("pages.organization.allowlist.off")}</p> : null}
      <ul>
        {list.map((e) => (
          <li key={e}>
            <code>{e}</code>{" "}
            <button type="button" aria-label={t("pages.organization.allowlist.removeEntry", { entry: e })} onClick={() => { setList(list.filter((x) => x !== e)); setConfirming(false); }}><CloseIcon /></button>
          </li>
        ))}
      </ul>
      <form onSubmit={(ev) => {
        ev.preventDefault();
        const added = addEntry(list, entry);
        if (!added.ok) return setKey(added.key);
        setList(added.list);
        setEntry("");
        setConfirming(false);
      }}>
        <input aria-label={t("pages.organization.allowlist.entry")} value={entry} onChange={(e) => { setEntry(e.target.value); setKey(null); }} />
        <button type="submit">{t("pages.organization.allowlist.add")}</button>
      </form>
      {key ? <p role="alert">{t(key)}</p> : null}
      {confirming ? (
        <div role="alertdialog" className="banner warning" data-testid="allowlist-warning">
          {t("pages.organization.allowlist.mineMissing", { ip: clientIp ?? "" })}
          <button type="button" onClick={() => void save()}>{t("pages.organization.allowlist.saveAnyway")}</button>
        </div>
      ) : null}
      <button type="button" disabled={action.busy} onClick={() => (leavesMeOut(list, clientIp) ? setConfirming(true) : void save())}>
        {t("pages.organization.allowlist.save")}
      </button>
      {action.done ? <p role="status">{t("pages.organization.saved")}</p> : null}
      <FailureText error={action.error} />
    </section>
  );
}

function BrandingSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const params = { organizationId: org.id };
  const branding = useQuery(orgSettingQuery<{ displayName: string; accentColor: string; logo: string | null }>(api, org.id, "branding"));
  const [name, setName] = useState<string | null>(null);
  const [colour, setColour] = useState<string | null>(null);
  const action = useAction();
  const shownName = name ?? branding.data?.displayName ?? "";
  const shownColour = colour ?? branding.data?.accentColor ?? "";
  const nameKey = name !== null ? checkBrandName(name) : undefined;
  const normal = normaliseColour(shownColour);
  const report = normal ? accentReport(normal) : null;
  return (
    <section aria-label={t("pages.organization.branding.title")}>
      <h2>{t("pages.organization.branding.title")}</h2>
      <label>{t("pages.organization.branding.name")} <input value={shownName} onChange={(e) => setName(e.target.value)} /></label>
      {nameKey ? <p role="alert">{t(nameKey)}</p> : null}
      <label>{t("pages.organization.branding.colour")} <input value={shownColour} onChange={(e) => setColour(e.target.value)} /></label>
      {!normal && shownColour !== "" ? <p role="alert">{t("pages.organization.branding.colourInvalid")}</p> : null}
      {report ? (
        <p data-testid="contrast" style={{ background: normal!, color: report.textColour }}>
          {t("pages.organization.branding.contrast", { text: report.text.toFixed(2), light: report.light.toFixed(2), dark: report.dark.toFixed(2) })}
          {report.passes ? "" : ` ${t("pages.organization.branding.contrastLow")}`}
        </p>
      ) : null}
      <button type="button" disabled={action.busy || !!nameKey || !normal} onClick={() => void action.run(() =>
        api.check(api.PUT("/v1/organizations/{organizationId}/branding", { params, body: { displayName: shownName.trim(), accentColor: normal } })))}>
        {t("pages.organization.branding.save")}
      </button>
      <label>
        {t("pages.organization.branding.logo")}{" "}
        <input type="file" accept="image/png,image/jpeg" onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) void action.run(async () => {
            await uploadToAddress(api, "/v1/organizations/{organizationId}/branding/{slot}/upload", { ...params, slot: "logo" }, file);
            await branding.refetch();
          });
        }} />
      </label>
      {branding.data?.logo ? <img src={branding.data.logo} alt="" width={48} height={48} /> : null}
      {action.done ? <p role="status">{t("pages.organization.saved")}</p> : null}
      <FailureText error={action.error} />
    </section>
  );
}
