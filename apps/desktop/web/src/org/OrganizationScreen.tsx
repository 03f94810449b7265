// The organization screen: seats and members (role, suspension, removal,
// storage limit), invitations, the IP allowlist, branding and the admin
// sections. Sections show only to the roles that may use them; the service
// decides the rest.
import { useId, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import X from "lucide-react/icons/x";
import { useDriveApp } from "../state/context";
import type { Organization } from "../routes/organization";
import { uploadToAddress } from "../account/uploadAddress";
import { formatNumber, numberText } from "../format/format";
import { addEntry, leavesMeOut } from "./allowlist";
import { accentReport, checkBrandName, normaliseColour } from "./branding";
import { limitInGb, parseLimit } from "./storageLimit";
import { FailureText, RouteLink, useAction, useCurrentOrganization } from "../ui/orgParts";
import { Banner, Button, Chip, Field, FileButton, IconButton, NumberField, Select } from "../ui/kit";
import { AdminSections } from "./admin/AdminSections";
import { organizationsQuery } from "../state/queries/common";
import { orgInvitationsQuery, orgMembersQuery, orgSettingQuery, type OrgMember as Member } from "../state/queries/organization";
import "./org.css";

const kRoles = ["owner", "admin", "member", "billing", "guest"] as const;
const kPlainRoles = ["member", "billing", "guest"];

// The roles the caller may give a member whose role is `current`.
function rolesFor(myRole: string, current: string): readonly string[] {
  if (myRole === "owner") return kRoles;
  if (myRole === "admin" && kPlainRoles.includes(current)) return kPlainRoles;
  return [];
}

const useLang = () => (useTranslation().i18n.language === "en" ? "en" : "ar");

export function OrganizationScreen() {
  const { t } = useTranslation();
  const org = useCurrentOrganization();
  if (!org) return <section className="screen org-screen" data-screen="organization"><h1>{t("pages.organization.title")}</h1></section>;
  const role = typeof org.role === "string" ? org.role : "member";
  const manages = role === "owner" || role === "admin";
  return (
    <section className="screen org-screen" data-screen="organization">
      <h1>{t("pages.organization.title")}</h1>
      {manages ? (
        <nav className="org-links" aria-label={t("pages.organization.more")}>
          <RouteLink route={{ name: "audit" }}>{t("routes.audit")}</RouteLink>
          <RouteLink route={{ name: "orgReports" }}>{t("routes.orgReports")}</RouteLink>
          <RouteLink route={{ name: "fileTypes" }}>{t("routes.fileTypes")}</RouteLink>
          <RouteLink route={{ name: "orgTakedowns" }}>{t("routes.orgTakedowns")}</RouteLink>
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
    <section className="org-section" aria-label={t("pages.organization.members")}>
      <h2>{t("pages.organization.members")}</h2>
      {data ? (
        <p data-testid="seats">
          {data.seats.limit === -1
            ? t("pages.organization.seatsUnlimited", { count: data.seats.used, used: data.seats.used })
            : t("pages.organization.seatsUsed", { count: data.seats.limit, used: data.seats.used, limit: data.seats.limit })}
        </p>
      ) : null}
      <FailureText error={members.error ?? action.error} />
      <ul className="org-list">
        {data?.items.map((m) => (
          <MemberRow key={m.userId} member={m} myRole={myRole} manages={manages} busy={action.busy} planMax={data.planMaxBytes} act={act} />
        ))}
      </ul>
    </section>
  );
}

// One member: who, the role, and for managers the suspension, removal and
// storage limit. The row is a group named by the member, and every control
// names the member too, so that each reads on its own.
function MemberRow({ member: m, myRole, manages, busy, planMax, act }: {
  member: Member; myRole: string; manages: boolean; busy: boolean; planMax: number;
  act: (method: "PUT" | "POST" | "DELETE", path: string, userId: string, body?: unknown) => Promise<boolean>;
}) {
  const { t } = useTranslation();
  const nameId = useId();
  const who = m.displayName || m.email;
  const choices = manages ? rolesFor(myRole, m.role) : [];
  const roleName = (r: string) => t(`pages.organization.roles.${r}`, { defaultValue: r });
  return (
    <li data-testid={`member-${m.email}`}>
      <div role="group" aria-labelledby={nameId} className="org-row">
      <div className="org-who">
        <span id={nameId}>
          {manages ? <RouteLink route={{ name: "orgMember", userId: m.userId }}><bdi>{m.displayName}</bdi></RouteLink> : <strong><bdi>{m.displayName}</bdi></strong>}
        </span>
        <bdi className="org-muted" dir="ltr">{m.email}</bdi>
        {m.suspended ? <Chip tone="warning">{t("pages.organization.suspended")}</Chip> : null}
        {choices.length ? null : <Chip>{roleName(m.role)}</Chip>}
      </div>
      {manages ? (
        <div className="org-form">
          {choices.length ? (
            <div className="org-narrow">
              <Select label={t("pages.organization.role")} value={m.role} isDisabled={busy}
                options={(choices.includes(m.role) ? choices : [m.role, ...choices]).map((r) => ({ key: r, text: roleName(r) }))}
                onChange={(r) => { if (r !== m.role) void act("PUT", "/role", m.userId, { role: r }); }} />
            </div>
          ) : null}
          <LimitEditor member={m} who={who} planMax={planMax} onSave={(bytes) => act("PUT", "/quota", m.userId, { quotaBytes: bytes })} />
          <div className="org-actions">
            <Button aria-label={t(m.suspended ? "pages.organization.unsuspendWho" : "pages.organization.suspendWho", { name: who })}
              isDisabled={busy} onPress={() => void act("POST", m.suspended ? "/unsuspend" : "/suspend", m.userId, {})}>
              {t(m.suspended ? "pages.organization.unsuspend" : "pages.organization.suspend")}
            </Button>
            <Button variant="danger" aria-label={t("pages.organization.removeWho", { name: who })} isDisabled={busy}
              onPress={() => void act("DELETE", "", m.userId)}>{t("pages.organization.remove")}</Button>
          </div>
        </div>
      ) : null}
      </div>
    </li>
  );
}

// A limit in GB reads as typed, to the three decimals it is stored in.
const kLimitNumber: Intl.NumberFormatOptions = { maximumFractionDigits: 3, useGrouping: false };

function LimitEditor({ member, who, planMax, onSave }: { member: Member; who: string; planMax: number; onSave: (bytes: number | null) => Promise<boolean> }) {
  const { t } = useTranslation();
  const stored = member.quotaBytes === null ? NaN : limitInGb(member.quotaBytes);
  const [limit, setLimit] = useState(stored);
  // A message stays until the next try: the field commits as the pointer
  // leaves it for the button, and clearing the message then would move the
  // button from under the click.
  const [key, setKey] = useState<string | null>(null);
  return (
    <>
      <div className="org-narrow">
        <NumberField label={t("pages.organization.limit.title")} minValue={0} formatOptions={kLimitNumber} value={limit} error={key ? t(key) : undefined}
          onChange={setLimit} />
      </div>
      <div className="org-actions">
        <Button aria-label={t("pages.organization.limit.saveWho", { name: who })} onPress={() => {
          const parsed = parseLimit(numberText(limit), planMax);
          setKey(parsed.ok ? null : parsed.key);
          if (!parsed.ok) return;
          void onSave(parsed.bytes);
        }}>{t("pages.organization.limit.save")}</Button>
        <Button variant="quiet" aria-label={t("pages.organization.limit.noneWho", { name: who })}
          onPress={() => { setLimit(NaN); setKey(null); void onSave(null); }}>{t("pages.organization.limit.none")}</Button>
      </div>
    </>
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
  const roleName = (r: string) => t(`pages.organization.roles.${r}`, { defaultValue: r });
  const items = list.data?.items ?? [];
  return (
    <section className="org-section" aria-label={t("pages.organization.invite.title")}>
      <h2>{t("pages.organization.invite.title")}</h2>
      <form className="org-form" onSubmit={(e) => {
        e.preventDefault();
        void action.run(async () => {
          await api.check(api.POST("/v1/organizations/{organizationId}/invitations", { params, body: { email: email.trim(), role } }));
          setEmail("");
          await refresh();
        });
      }}>
        <Field label={t("pages.organization.invite.email")} type="email" value={email} onChange={setEmail} />
        <div className="org-narrow">
          <Select label={t("pages.organization.role")} value={role} onChange={setRole} options={roles.map((r) => ({ key: r, text: roleName(r) }))} />
        </div>
        <Button type="submit" variant="primary" isDisabled={action.busy}>{t("pages.organization.invite.send")}</Button>
      </form>
      <FailureText error={action.error} />
      {items.length ? (
        <>
          <h3>{t("pages.organization.invite.pending")}</h3>
          <ul className="org-list">
            {items.map((i) => (
              <li key={i.id}>
                <div className="org-who">
                  <bdi dir="ltr">{i.email}</bdi>
                  <Chip>{roleName(i.role)}</Chip>
                </div>
                <div className="org-actions">
                  <Button size="sm" aria-label={t("pages.organization.invite.resendWho", { email: i.email })}
                    onPress={() => void action.run(() => api.check(api.POST("/v1/organizations/{organizationId}/invitations/{invitationId}/resend", { params: { ...params, invitationId: i.id }, body: {} })))}>
                    {t("pages.organization.invite.resend")}
                  </Button>
                  <Button size="sm" variant="danger" aria-label={t("pages.organization.invite.revokeWho", { email: i.email })}
                    onPress={() => void action.run(async () => {
                      await api.check(api.DELETE("/v1/organizations/{organizationId}/invitations/{invitationId}", { params: { ...params, invitationId: i.id } }));
                      await refresh();
                    })}>{t("pages.organization.invite.revoke")}</Button>
                </div>
              </li>
            ))}
          </ul>
        </>
      ) : null}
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
    <section className="org-section" aria-label={t("pages.organization.allowlist.title")}>
      <h2>{t("pages.organization.allowlist.title")}</h2>
      {list.length === 0 ? <p>{t("pages.organization.allowlist.off")}</p> : (
        <ul className="org-sublist">
          {list.map((e) => (
            <li key={e}>
              <code dir="ltr">{e}</code>
              <IconButton size="sm" label={t("pages.organization.allowlist.removeEntry", { entry: e })} icon={X}
                onPress={() => { setList(list.filter((x) => x !== e)); setConfirming(false); }} />
            </li>
          ))}
        </ul>
      )}
      <form className="org-form" onSubmit={(ev) => {
        ev.preventDefault();
        const added = addEntry(list, entry);
        if (!added.ok) return setKey(added.key);
        setList(added.list);
        setEntry("");
        setConfirming(false);
      }}>
        <Field label={t("pages.organization.allowlist.entry")} value={entry} onChange={(v) => { setEntry(v); setKey(null); }} />
        <Button type="submit">{t("pages.organization.allowlist.add")}</Button>
      </form>
      {key ? <p role="alert" className="org-alert">{t(key)}</p> : null}
      {confirming ? (
        <div data-testid="allowlist-warning">
          <Banner tone="warning" actions={<Button size="sm" variant="danger" onPress={() => void save()}>{t("pages.organization.allowlist.saveAnyway")}</Button>}>
            {t("pages.organization.allowlist.mineMissing", { ip: clientIp ?? "" })}
          </Banner>
        </div>
      ) : null}
      <div className="org-actions">
        <Button variant="primary" isDisabled={action.busy} onPress={() => (leavesMeOut(list, clientIp) ? setConfirming(true) : void save())}>
          {t("pages.organization.allowlist.save")}
        </Button>
        {action.done ? <p role="status" className="org-status">{t("pages.organization.saved")}</p> : null}
      </div>
      <FailureText error={action.error} />
    </section>
  );
}

function BrandingSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const lang = useLang();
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
  const ratio = (v: number) => formatNumber(lang, v, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  return (
    <section className="org-section" aria-label={t("pages.organization.branding.title")}>
      <h2>{t("pages.organization.branding.title")}</h2>
      <div className="org-form">
        <Field label={t("pages.organization.branding.name")} value={shownName} onChange={setName} error={nameKey ? t(nameKey) : undefined} />
        <Field label={t("pages.organization.branding.colour")} value={shownColour} onChange={setColour}
          error={!normal && shownColour !== "" ? t("pages.organization.branding.colourInvalid") : undefined} />
      </div>
      {report ? (
        <p data-testid="contrast" className="org-contrast" style={{ background: normal!, color: report.textColour }}>
          {t("pages.organization.branding.contrast", { text: ratio(report.text), light: ratio(report.light), dark: ratio(report.dark) })}
          {report.passes ? "" : ` ${t("pages.organization.branding.contrastLow")}`}
        </p>
      ) : null}
      <div className="org-actions">
        <Button variant="primary" isDisabled={action.busy || !!nameKey || !normal} onPress={() => void action.run(() =>
          api.check(api.PUT("/v1/organizations/{organizationId}/branding", { params, body: { displayName: shownName.trim(), accentColor: normal } })))}>
          {t("pages.organization.branding.save")}
        </Button>
        <FileButton accept={["image/png", "image/jpeg"]} isDisabled={action.busy} onSelect={([file]) => {
          if (file) void action.run(async () => {
            await uploadToAddress(api, "/v1/organizations/{organizationId}/branding/{slot}/upload", { ...params, slot: "logo" }, file);
            await branding.refetch();
          });
        }}>{t("pages.organization.branding.logo")}</FileButton>
        {branding.data?.logo ? <img src={branding.data.logo} alt={t("pages.organization.branding.logoAlt")} width={48} height={48} /> : null}
        {action.done ? <p role="status" className="org-status">{t("pages.organization.saved")}</p> : null}
      </div>
      <FailureText error={action.error} />
    </section>
  );
}
