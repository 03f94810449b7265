// The organization screen's admin sections: groups, team drives, retained
// drives, the two-step requirement, trash retention with the legal hold,
// content search, the upload folder, and leaving. Each section reads its own
// part from the service and shows its refusal.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import type { Organization } from "../../routes/organization";
import { asciiNumber } from "../storageLimit";
import { FailureText, useAction } from "../../ui/orgParts";
import { clearLeaving, markLeaving } from "../leaving";
import { useTeamDriveMembers } from "../../files/listData";
import type { UploadFolder } from "../../upload/defaultFolder";
import { destinationText } from "../../upload/UploadsPanel";
import { checkRename, kGroupNameMax, kTeamDriveNameMax } from "./names";
import X from "lucide-react/icons/x";
import { Banner, Button, Checkbox, Field, IconButton, NumberField, Select, Switch } from "../../ui/kit";
import { useFormats } from "../../ui/desktopParts";
import { isolate, numberText } from "../../format/format";
import { namespacesQuery, organizationsQuery } from "../../state/queries/common";
import { orgMembersQuery, orgSettingQuery } from "../../state/queries/organization";
import { teamDriveKeys, teamDrivesQuery, type TeamDrive } from "../../state/queries/teamDrives";

interface Group { id: string; name: string; members: string[] }
interface Retained { namespaceId: string; email: string; displayName: string; purgeAt: string }
interface TrashSettings { retentionDays: number; legalHold: boolean }
interface SearchIndex { enabled: boolean; state: string }

export const kRetentionDays = { min: 1, max: 3650 } as const;

// Retention typed as whole days, Arabic-Indic digits read as ASCII.
export function parseRetention(text: string): number | null {
  const plain = asciiNumber(text);
  if (!/^\d{1,4}$/.test(plain)) return null;
  const n = Number(plain);
  return n >= kRetentionDays.min && n <= kRetentionDays.max ? n : null;
}

function useOrgQuery<T>(org: Organization, part: string) {
  return useQuery(orgSettingQuery<T>(useDriveApp().api, org.id, part));
}

// One call then a fresh read of what the section shows: its setting by
// name, or the entries under a key.
function useOrgAction(org: Organization, part: string | readonly unknown[]) {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const action = useAction();
  const stale = typeof part === "string" ? orgSettingQuery(api, org.id, part).queryKey : part;
  const call = (method: "POST" | "PUT" | "PATCH" | "DELETE", path: string, params: Record<string, string> = {}, body?: unknown) =>
    action.run(async () => {
      await api.check(api.request(method, `/v1/organizations/{organizationId}${path}`, { params: { organizationId: org.id, ...params }, body }));
      await queries.invalidateQueries({ queryKey: stale });
    });
  return { ...action, call };
}

export function AdminSections({ org, role }: { org: Organization; role: string }) {
  const manages = role === "owner" || role === "admin";
  return (
    <>
      {manages ? <GroupsSection org={org} /> : null}
      {manages ? <TeamDrivesSection org={org} /> : null}
      {manages ? <RetainedSection org={org} /> : null}
      {role === "owner" ? <SecuritySection org={org} /> : null}
      {role === "owner" ? <TrashSection org={org} /> : null}
      {manages ? <SearchSection org={org} /> : null}
      {manages ? <UploadFolderSection org={org} /> : null}
      <LeaveSection org={org} />
    </>
  );
}

// A "Rename" button that opens a name box; an unchanged name sends nothing.
function Rename({ current, max, label, busy, onSave }: { current: string; max: number; label: string; busy: boolean; onSave: (name: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState<string | null>(null);
  const [problem, setProblem] = useState<{ problem: string; max?: number } | null>(null);
  if (typed === null) return <Button size="sm" aria-label={t("orgAdmin.rename.buttonWho", { name: current })} onPress={() => setTyped(current)}>{t("orgAdmin.rename.button")}</Button>;
  return (
    <form className="org-form" onSubmit={(e) => {
      e.preventDefault();
      const checked = checkRename(typed, current, max);
      if ("problem" in checked) return setProblem(checked);
      if ("unchanged" in checked) return setTyped(null);
      void onSave(checked.name).then((ok) => ok && setTyped(null));
    }}>
      <Field label={label} value={typed} autoFocus onChange={(v) => { setTyped(v); setProblem(null); }} />
      <Button type="submit" variant="primary" isDisabled={busy}>{t("orgAdmin.save")}</Button>
      <Button onPress={() => { setTyped(null); setProblem(null); }}>{t("orgAdmin.cancel")}</Button>
      {problem ? <p role="alert" className="org-alert">{t(problem.problem, problem.max === undefined ? {} : { count: problem.max })}</p> : null}
    </form>
  );
}

function GroupsSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const groups = useOrgQuery<{ items: Group[] }>(org, "groups");
  const members = useQuery({ ...orgMembersQuery(useDriveApp().api, org.id), enabled: false });
  const action = useOrgAction(org, "groups");
  const [name, setName] = useState("");
  const [adding, setAdding] = useState<Record<string, string>>({});
  const nameOf = (id: string) => members.data?.items.find((m) => m.userId === id)?.email ?? id;
  return (
    <section className="org-section" aria-label={t("orgAdmin.groups.title")}>
      <h2>{t("orgAdmin.groups.title")}</h2>
      <form className="org-form" onSubmit={(e) => {
        e.preventDefault();
        if (name.trim() === "") return;
        void action.call("POST", "/groups", {}, { name: name.trim() }).then((ok) => ok && setName(""));
      }}>
        <Field label={t("orgAdmin.groups.name")} value={name} onChange={setName} />
        <Button type="submit" isDisabled={action.busy}>{t("orgAdmin.groups.create")}</Button>
      </form>
      <FailureText error={groups.error ?? action.error} />
      <ul className="org-list">
        {groups.data?.items.map((g) => {
          const outside = members.data?.items.filter((m) => !g.members.includes(m.userId)) ?? [];
          return (
            <li key={g.id} data-testid={`group-${g.name}`}>
              <div className="org-who">
                <strong><bdi>{g.name}</bdi></strong>
                <span className="org-muted">{t("orgAdmin.groups.count", { count: g.members.length })}</span>
              </div>
              <Rename current={g.name} max={kGroupNameMax} label={t("orgAdmin.groups.rename", { name: g.name })} busy={action.busy}
                onSave={(name) => action.call("PATCH", "/groups/{groupId}", { groupId: g.id }, { name })} />
              {g.members.length ? (
                <ul className="org-sublist">
                  {g.members.map((id) => (
                    <li key={id}>
                      <bdi dir="ltr">{nameOf(id)}</bdi>
                      <IconButton size="sm" label={t("orgAdmin.groups.removeMember", { name: nameOf(id) })} icon={X}
                        onPress={() => void action.call("DELETE", "/groups/{groupId}/members/{userId}", { groupId: g.id, userId: id })} />
                    </li>
                  ))}
                </ul>
              ) : null}
              <div className="org-form">
                <Select label={t("orgAdmin.groups.addMember", { group: g.name })} value={adding[g.id] ?? null} placeholder={t("orgAdmin.choose")}
                  options={outside.map((m) => ({ key: m.userId, text: m.email }))} isDisabled={outside.length === 0}
                  onChange={(v) => setAdding({ ...adding, [g.id]: v })} />
                <Button isDisabled={!adding[g.id]} onPress={() => void action.call("POST", "/groups/{groupId}/members", { groupId: g.id }, { userId: adding[g.id] })}>
                  {t("orgAdmin.groups.add")}
                </Button>
                <Button variant="danger" aria-label={t("orgAdmin.groups.deleteWho", { name: g.name })}
                  onPress={() => void action.call("DELETE", "/groups/{groupId}", { groupId: g.id })}>{t("orgAdmin.groups.delete")}</Button>
              </div>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function TeamDrivesSection({ org }: { org: Organization }) {
  const { api } = useDriveApp();
  const { t } = useTranslation();
  const drives = useQuery(teamDrivesQuery(api, org.id));
  const action = useOrgAction(org, teamDriveKeys.organization(org.id));
  const queries = useQueryClient();
  const [name, setName] = useState("");
  return (
    <section className="org-section" aria-label={t("orgAdmin.teamDrives.title")}>
      <h2>{t("orgAdmin.teamDrives.title")}</h2>
      <form className="org-form" onSubmit={(e) => {
        e.preventDefault();
        if (name.trim() === "") return;
        void action.call("POST", "/team-drives", {}, { name: name.trim() }).then((ok) => {
          if (!ok) return;
          setName("");
          void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
        });
      }}>
        <Field label={t("orgAdmin.teamDrives.name")} value={name} onChange={setName} />
        <Button type="submit" isDisabled={action.busy}>{t("orgAdmin.teamDrives.create")}</Button>
      </form>
      <FailureText error={drives.error ?? action.error} />
      <ul className="org-list">
        {drives.data?.items.map((d) => (
          <li key={d.id} data-testid={`team-drive-${d.name}`}>
            <strong><bdi>{d.name}</bdi></strong>
            <div className="org-actions">
              <Rename current={d.name} max={kTeamDriveNameMax} label={t("orgAdmin.teamDrives.rename", { name: d.name })} busy={action.busy}
                onSave={(name) => action.call("PATCH", "/team-drives/{namespaceId}", { namespaceId: d.id }, { name }).then((ok) => {
                  if (ok) void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
                  return ok;
                })} />
            </div>
            <TeamDriveMembers org={org} drive={d} />
          </li>
        ))}
      </ul>
    </section>
  );
}

const kDriveRoles = ["manager", "editor", "commenter", "viewer"] as const;

// One team drive's members: change a role, remove someone, add a member of
// the organization with a role.
function TeamDriveMembers({ org, drive }: { org: Organization; drive: TeamDrive }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const members = useTeamDriveMembers(open ? org.id : undefined, drive.id);
  const people = useQuery({ ...orgMembersQuery(useDriveApp().api, org.id), enabled: false });
  const action = useOrgAction(org, teamDriveKeys.organization(org.id));
  const [adding, setAdding] = useState({ userId: "", role: "editor" });
  const change = (method: "POST" | "PATCH" | "DELETE", path: string, params: Record<string, string>, body?: unknown) =>
    action.call(method, `/team-drives/{namespaceId}/members${path}`, { namespaceId: drive.id, ...params }, body);
  if (!open) return <div><Button size="sm" onPress={() => setOpen(true)}>{t("orgAdmin.teamDrives.members", { name: drive.name })}</Button></div>;
  const items = members.data?.items ?? [];
  const roleName = (role: string) => t(`lists.roles.${role}`, { defaultValue: role });
  const outside = people.data?.items.filter((p) => !items.some((m) => m.accountId === p.userId)) ?? [];
  return (
    <div role="group" aria-label={t("orgAdmin.teamDrives.members", { name: drive.name })} className="org-row">
      <ul className="org-list">
        {items.map((m) => {
          const who = m.email || m.name || m.accountId;
          const roles = (kDriveRoles as readonly string[]).includes(m.role) ? kDriveRoles : [m.role, ...kDriveRoles];
          return (
            <li key={m.accountId} data-testid={`drive-member-${who}`}>
              <div className="org-form">
                <bdi dir="ltr">{who}</bdi>
                <div className="org-narrow">
                  <Select label={t("orgAdmin.teamDrives.role", { name: who })} value={m.role} isDisabled={action.busy}
                    options={roles.map((r) => ({ key: r, text: roleName(r) }))}
                    onChange={(r) => { if (r !== m.role) void change("PATCH", "/{userId}", { userId: m.accountId }, { role: r }); }} />
                </div>
                <IconButton label={t("orgAdmin.groups.removeMember", { name: who })} icon={X} isDisabled={action.busy}
                  onPress={() => void change("DELETE", "/{userId}", { userId: m.accountId })} />
              </div>
            </li>
          );
        })}
      </ul>
      <div className="org-form">
        <Select label={t("orgAdmin.teamDrives.addMember", { name: drive.name })} value={adding.userId || null} placeholder={t("orgAdmin.choose")} isDisabled={outside.length === 0}
          options={outside.map((p) => ({ key: p.userId, text: p.email }))} onChange={(v) => setAdding({ ...adding, userId: v })} />
        <div className="org-narrow">
          <Select label={t("orgAdmin.teamDrives.addRole")} value={adding.role} options={kDriveRoles.map((r) => ({ key: r, text: roleName(r) }))}
            onChange={(v) => setAdding({ ...adding, role: v })} />
        </div>
        <Button isDisabled={action.busy || adding.userId === ""}
          onPress={() => void change("POST", "", {}, adding).then((ok) => ok && setAdding({ ...adding, userId: "" }))}>{t("orgAdmin.groups.add")}</Button>
      </div>
      <FailureText error={members.error ?? action.error} />
    </div>
  );
}

function RetainedSection({ org }: { org: Organization }) {
  const { api } = useDriveApp();
  const { t } = useTranslation();
  const f = useFormats();
  const retained = useOrgQuery<{ items: Retained[] }>(org, "retained-drives");
  const action = useOrgAction(org, "retained-drives");
  const queries = useQueryClient();
  const after = (ok: boolean) => {
    if (!ok) return;
    void queries.invalidateQueries({ queryKey: orgMembersQuery(api, org.id).queryKey });
    void queries.invalidateQueries({ queryKey: teamDriveKeys.organization(org.id) });
    void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
  };
  if (retained.data && retained.data.items.length === 0 && !action.error) return null;
  return (
    <section className="org-section" aria-label={t("orgAdmin.retained.title")}>
      <h2>{t("orgAdmin.retained.title")}</h2>
      <FailureText error={retained.error ?? action.error} />
      <ul className="org-list">
        {retained.data?.items.map((r) => (
          <li key={r.namespaceId} data-testid={`retained-${r.email}`}>
            <div className="org-who">
              <strong><bdi>{r.displayName}</bdi></strong>
              <bdi className="org-muted" dir="ltr">{r.email}</bdi>
              <span className="org-muted">{t("orgAdmin.retained.purgeAt", { date: f.dateTime(r.purgeAt) })}</span>
            </div>
            <div className="org-actions">
              <Button size="sm" onPress={() => void action.call("POST", "/retained-drives/{namespaceId}/restore", { namespaceId: r.namespaceId }, {}).then(after)}>{t("orgAdmin.retained.restore")}</Button>
              <Button size="sm" onPress={() => void action.call("POST", "/retained-drives/{namespaceId}/convert", { namespaceId: r.namespaceId }, {}).then(after)}>{t("orgAdmin.retained.convert")}</Button>
              <Button size="sm" variant="danger" onPress={() => void action.call("DELETE", "/retained-drives/{namespaceId}", { namespaceId: r.namespaceId })}>{t("orgAdmin.retained.delete")}</Button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

function SecuritySection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const action = useAction();
  const stored = org.mfaEnrollmentRequired === true;
  const [on, setOn] = useState(stored);
  return (
    <section className="org-section" aria-label={t("orgAdmin.security.title")}>
      <h2>{t("orgAdmin.security.title")}</h2>
      <Switch isSelected={on} isDisabled={action.busy} onChange={(next) => {
        setOn(next);
        void action.run(async () => {
          await api.check(api.PUT("/v1/organizations/{organizationId}/security", { params: { organizationId: org.id }, body: { requireMfa: next } }));
          await queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
        }).then((ok) => ok || setOn(!next));
      }}>
        {t("pages.organization.security.requireMfa")}
      </Switch>
      <p>{t("orgAdmin.security.ownerFirst")}</p>
      <FailureText error={action.error} />
    </section>
  );
}

function TrashSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const settings = useOrgQuery<TrashSettings>(org, "trash-settings");
  const action = useOrgAction(org, "trash-settings");
  const [days, setDays] = useState<number | null>(null);
  const [hold, setHold] = useState<boolean | null>(null);
  // A message stays until the next try: the field commits as the pointer
  // leaves it for the button, and clearing the message then would move the
  // button from under the click.
  const [invalid, setInvalid] = useState(false);
  const shownDays = days ?? settings.data?.retentionDays ?? NaN;
  const shownHold = hold ?? settings.data?.legalHold ?? false;
  return (
    <section className="org-section" aria-label={t("orgAdmin.trash.title")}>
      <h2>{t("orgAdmin.trash.title")}</h2>
      <div className="org-form">
        <div className="org-narrow">
          <NumberField label={t("orgAdmin.trash.days")} minValue={0} formatOptions={{ useGrouping: false }} value={shownDays} onChange={(n) => setDays(n)} />
        </div>
      </div>
      <Checkbox isSelected={shownHold} onChange={setHold}>{t("orgAdmin.trash.legalHold")}</Checkbox>
      <p>{t("orgAdmin.trash.legalHoldNote")}</p>
      {invalid ? <p role="alert" className="org-alert">{t("orgAdmin.trash.invalid", { min: kRetentionDays.min, max: kRetentionDays.max })}</p> : null}
      <div className="org-actions">
        <Button variant="primary" isDisabled={action.busy || !settings.data} onPress={() => {
          const n = parseRetention(numberText(shownDays));
          setInvalid(n === null);
          if (n === null) return;
          void action.call("PUT", "/trash-settings", {}, { retentionDays: n, legalHold: shownHold }).then((ok) => {
            if (ok) { setDays(null); setHold(null); }
          });
        }}>{t("orgAdmin.save")}</Button>
        {action.done ? <p role="status" className="org-status">{t("pages.organization.saved")}</p> : null}
      </div>
      <FailureText error={settings.error ?? action.error} />
    </section>
  );
}

function SearchSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const index = useOrgQuery<SearchIndex>(org, "search-index");
  const action = useOrgAction(org, "search-index");
  return (
    <section className="org-section" aria-label={t("orgAdmin.search.title")}>
      <h2>{t("orgAdmin.search.title")}</h2>
      {index.data ? (
        <>
          <Switch isSelected={index.data.enabled} isDisabled={action.busy}
            onChange={(enabled) => void action.call("PATCH", "/search-index", {}, { enabled })}>
            {t("orgAdmin.search.enabled")}
          </Switch>
          <p data-testid="search-state">{t(`orgAdmin.search.states.${index.data.state}`, { defaultValue: index.data.state })}</p>
          <div className="org-actions">
            <Button isDisabled={action.busy || !index.data.enabled} onPress={() => void action.call("POST", "/search-index/reindex", {}, {})}>
              {t("orgAdmin.search.reindex")}
            </Button>
          </div>
        </>
      ) : null}
      <FailureText error={index.error ?? action.error} />
    </section>
  );
}

function UploadFolderSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const folder = useOrgQuery<UploadFolder>(org, "upload-folder");
  const drives = useQuery(teamDrivesQuery(useDriveApp().api, org.id));
  const action = useOrgAction(org, "upload-folder");
  const [drive, setDrive] = useState("");
  const [name, setName] = useState("");
  return (
    <section className="org-section" aria-label={t("orgAdmin.uploadFolder.title")}>
      <h2>{t("orgAdmin.uploadFolder.title")}</h2>
      <p>{t("orgAdmin.uploadFolder.note")}</p>
      {folder.data ? <p data-testid="upload-folder-current">{destinationText(folder.data, t).text}</p> : null}
      <div className="org-form">
        <Select label={t("orgAdmin.uploadFolder.drive")} value={drive || null} onChange={setDrive} placeholder={t("orgAdmin.choose")}
          options={(drives.data?.items ?? []).map((d) => ({ key: d.id, text: d.name }))} />
        <Field label={t("orgAdmin.uploadFolder.folder")} value={name} onChange={setName} />
      </div>
      <div className="org-actions">
        <Button variant="primary" isDisabled={action.busy || drive === "" || name.trim() === ""}
          onPress={() => void action.call("PUT", "/upload-folder", {}, { namespaceId: drive, name: name.trim() })}>{t("orgAdmin.save")}</Button>
        <Button isDisabled={action.busy} onPress={() => void action.call("DELETE", "/upload-folder")}>{t("orgAdmin.uploadFolder.clear")}</Button>
        {action.done ? <p role="status" className="org-status">{t("pages.organization.saved")}</p> : null}
      </div>
      <FailureText error={folder.error ?? action.error} />
    </section>
  );
}

function LeaveSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const action = useAction();
  const [confirming, setConfirming] = useState(false);
  return (
    <section className="org-section" aria-label={t("orgAdmin.leave.title")}>
      <h2>{t("orgAdmin.leave.title")}</h2>
      {confirming ? (
        <Banner tone="warning" actions={
          <>
            <Button size="sm" variant="danger" isDisabled={action.busy} onPress={() => {
              markLeaving(org.id);
              void action.run(async () => {
                await api.check(api.POST("/v1/organizations/{organizationId}/leave", { params: { organizationId: org.id }, body: {} }));
                await queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
              }).then((ok) => { if (!ok) clearLeaving(org.id); setConfirming(false); });
            }}>{t("orgAdmin.leave.yes")}</Button>
            <Button size="sm" onPress={() => setConfirming(false)}>{t("orgAdmin.cancel")}</Button>
          </>
        }>
          {t("orgAdmin.leave.confirm", { name: isolate(org.name) })}
        </Banner>
      ) : (
        <div className="org-actions">
          <Button variant="danger" onPress={() => setConfirming(true)}>{t("orgAdmin.leave.button")}</Button>
        </div>
      )}
      <FailureText error={action.error} />
    </section>
  );
}
