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
import { CloseIcon } from "../../ui/icons";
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
  if (typed === null) return <button type="button" onClick={() => setTyped(current)}>{t("orgAdmin.rename.button")}</button>;
  return (
    <form className="inline" onSubmit={(e) => {
      e.preventDefault();
      const checked = checkRename(typed, current, max);
      if ("problem" in checked) return setProblem(checked);
      if ("unchanged" in checked) return setTyped(null);
      void onSave(checked.name).then((ok) => ok && setTyped(null));
    }}>
      <input aria-label={label} value={typed} aria-invalid={problem !== null} onChange={(e) => { setTyped(e.target.value); setProblem(null); }} />
      <button type="submit" disabled={busy}>{t("orgAdmin.save")}</button>
      <button type="button" onClick={() => { setTyped(null); setProblem(null); }}>{t("orgAdmin.cancel")}</button>
      {problem ? <p role="alert">{t(problem.problem, { max: problem.max })}</p> : null}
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
    <section aria-label={t("orgAdmin.groups.title")}>
      <h2>{t("orgAdmin.groups.title")}</h2>
      <form onSubmit={(e) => {
        e.preventDefault();
        if (name.trim() === "") return;
        void action.call("POST", "/groups", {}, { name: name.trim() }).then((ok) => ok && setName(""));
      }}>
        <input aria-label={t("orgAdmin.groups.name")} value={name} onChange={(e) => setName(e.target.value)} />
        <button type="submit" disabled={action.busy}>{t("orgAdmin.groups.create")}</button>
      </form>
      <FailureText error={groups.error ?? action.error} />
      <ul>
        {groups.data?.items.map((g) => (
          <li key={g.id} data-testid={`group-${g.name}`}>
            <strong>{g.name}</strong> {t("orgAdmin.groups.count", { n: g.members.length })}{" "}
            <Rename current={g.name} max={kGroupNameMax} label={t("orgAdmin.groups.rename", { name: g.name })} busy={action.busy}
              onSave={(name) => action.call("PATCH", "/groups/{groupId}", { groupId: g.id }, { name })} />
            <ul>
              {g.members.map((id) => (
                <li key={id}>
                  {nameOf(id)}{" "}
                  <button type="button" aria-label={t("orgAdmin.groups.removeMember", { name: nameOf(id) })}
                    onClick={() => void action.call("DELETE", "/groups/{groupId}/members/{userId}", { groupId: g.id, userId: id })}><CloseIcon /></button>
                </li>
              ))}
            </ul>
            <select aria-label={t("orgAdmin.groups.addMember", { group: g.name })} value={adding[g.id] ?? ""} onChange={(e) => setAdding({ ...adding, [g.id]: e.target.value })}>
              <option value="">—</option>
              {members.data?.items.filter((m) => !g.members.includes(m.userId)).map((m) => <option key={m.userId} value={m.userId}>{m.email}</option>)}
            </select>
            <button type="button" disabled={!adding[g.id]} onClick={() => void action.call("POST", "/groups/{groupId}/members", { groupId: g.id }, { userId: adding[g.id] })}>
              {t("orgAdmin.groups.add")}
            </button>
            <button type="button" onClick={() => void action.call("DELETE", "/groups/{groupId}", { groupId: g.id })}>{t("orgAdmin.groups.delete")}</button>
          </li>
        ))}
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
    <section aria-label={t("orgAdmin.teamDrives.title")}>
      <h2>{t("orgAdmin.teamDrives.title")}</h2>
      <form onSubmit={(e) => {
        e.preventDefault();
        if (name.trim() === "") return;
        void action.call("POST", "/team-drives", {}, { name: name.trim() }).then((ok) => {
          if (!ok) return;
          setName("");
          void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
        });
      }}>
        <input aria-label={t("orgAdmin.teamDrives.name")} value={name} onChange={(e) => setName(e.target.value)} />
        <button type="submit" disabled={action.busy}>{t("orgAdmin.teamDrives.create")}</button>
      </form>
      <FailureText error={drives.error ?? action.error} />
      <ul>
        {drives.data?.items.map((d) => (
          <li key={d.id} data-testid={`team-drive-${d.name}`}>
            <strong>{d.name}</strong>{" "}
            <Rename current={d.name} max={kTeamDriveNameMax} label={t("orgAdmin.teamDrives.rename", { name: d.name })} busy={action.busy}
              onSave={(name) => action.call("PATCH", "/team-drives/{namespaceId}", { namespaceId: d.id }, { name }).then((ok) => {
                if (ok) void queries.invalidateQueries({ queryKey: namespacesQuery(api).queryKey });
                return ok;
              })} />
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
  if (!open) return <button type="button" onClick={() => setOpen(true)}>{t("orgAdmin.teamDrives.members", { name: drive.name })}</button>;
  const items = members.data?.items ?? [];
  const roleName = (role: string) => t(`lists.roles.${role}`, { defaultValue: role });
  return (
    <div role="group" aria-label={t("orgAdmin.teamDrives.members", { name: drive.name })}>
      <ul>
        {items.map((m) => {
          const who = m.email || m.name || m.accountId;
          const roles = (kDriveRoles as readonly string[]).includes(m.role) ? kDriveRoles : [m.role, ...kDriveRoles];
          return (
            <li key={m.accountId} data-testid={`drive-member-${who}`}>
              {who}{" "}
              <select aria-label={t("orgAdmin.teamDrives.role", { name: who })} value={m.role} disabled={action.busy}
                onChange={(e) => void change("PATCH", "/{userId}", { userId: m.accountId }, { role: e.target.value })}>
                {roles.map((r) => <option key={r} value={r}>{roleName(r)}</option>)}
              </select>
              <button type="button" aria-label={t("orgAdmin.groups.removeMember", { name: who })} disabled={action.busy}
                onClick={() => void change("DELETE", "/{userId}", { userId: m.accountId })}><CloseIcon /></button>
            </li>
          );
        })}
      </ul>
      <select aria-label={t("orgAdmin.teamDrives.addMember", { name: drive.name })} value={adding.userId} onChange={(e) => setAdding({ ...adding, userId: e.target.value })}>
        <option value="">—</option>
        {people.data?.items.filter((p) => !items.some((m) => m.accountId === p.userId)).map((p) => <option key={p.userId} value={p.userId}>{p.email}</option>)}
      </select>
      <select aria-label={t("orgAdmin.teamDrives.addRole")} value={adding.role} onChange={(e) => setAdding({ ...adding, role: e.target.value })}>
        {kDriveRoles.map((r) => <option key={r} value={r}>{roleName(r)}</option>)}
      </select>
      <button type="button" disabled={action.busy || adding.userId === ""}
        onClick={() => void change("POST", "", {}, adding).then((ok) => ok && setAdding({ ...adding, userId: "" }))}>{t("orgAdmin.groups.add")}</button>
      <FailureText error={members.error ?? action.error} />
    </div>
  );
}

function RetainedSection({ org }: { org: Organization }) {
  const { api } = useDriveApp();
  const { t, i18n } = useTranslation();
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
    <section aria-label={t("orgAdmin.retained.title")}>
      <h2>{t("orgAdmin.retained.title")}</h2>
      <FailureText error={retained.error ?? action.error} />
      <ul>
        {retained.data?.items.map((r) => (
          <li key={r.namespaceId} data-testid={`retained-${r.email}`}>
            {r.displayName} {r.email} {t("orgAdmin.retained.purgeAt", { date: new Date(r.purgeAt).toLocaleDateString(i18n.language) })}
            <button type="button" onClick={() => void action.call("POST", "/retained-drives/{namespaceId}/restore", { namespaceId: r.namespaceId }, {}).then(after)}>{t("orgAdmin.retained.restore")}</button>
            <button type="button" onClick={() => void action.call("POST", "/retained-drives/{namespaceId}/convert", { namespaceId: r.namespaceId }, {}).then(after)}>{t("orgAdmin.retained.convert")}</button>
            <button type="button" className="danger" onClick={() => void action.call("DELETE", "/retained-drives/{namespaceId}", { namespaceId: r.namespaceId })}>{t("orgAdmin.retained.delete")}</button>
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
    <section aria-label={t("orgAdmin.security.title")}>
      <h2>{t("orgAdmin.security.title")}</h2>
      <label>
        <input type="checkbox" checked={on} disabled={action.busy} onChange={(e) => {
          const next = e.target.checked;
          setOn(next);
          void action.run(async () => {
            await api.check(api.PUT("/v1/organizations/{organizationId}/security", { params: { organizationId: org.id }, body: { requireMfa: next } }));
            await queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
          }).then((ok) => ok || setOn(!next));
        }} />
        {t("pages.organization.security.requireMfa")}
      </label>
      <p>{t("orgAdmin.security.ownerFirst")}</p>
      <FailureText error={action.error} />
    </section>
  );
}

function TrashSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const settings = useOrgQuery<TrashSettings>(org, "trash-settings");
  const action = useOrgAction(org, "trash-settings");
  const [days, setDays] = useState<string | null>(null);
  const [hold, setHold] = useState<boolean | null>(null);
  const [invalid, setInvalid] = useState(false);
  const shownDays = days ?? (settings.data ? String(settings.data.retentionDays) : "");
  const shownHold = hold ?? settings.data?.legalHold ?? false;
  return (
    <section aria-label={t("orgAdmin.trash.title")}>
      <h2>{t("orgAdmin.trash.title")}</h2>
      <label>{t("orgAdmin.trash.days")} <input value={shownDays} onChange={(e) => { setDays(e.target.value); setInvalid(false); }} /></label>
      <label><input type="checkbox" checked={shownHold} onChange={(e) => setHold(e.target.checked)} /> {t("orgAdmin.trash.legalHold")}</label>
      <p>{t("orgAdmin.trash.legalHoldNote")}</p>
      {invalid ? <p role="alert">{t("orgAdmin.trash.invalid", { min: kRetentionDays.min, max: kRetentionDays.max })}</p> : null}
      <button type="button" disabled={action.busy || !settings.data} onClick={() => {
        const n = parseRetention(shownDays);
        if (n === null) return setInvalid(true);
        void action.call("PUT", "/trash-settings", {}, { retentionDays: n, legalHold: shownHold }).then((ok) => {
          if (ok) { setDays(null); setHold(null); }
        });
      }}>{t("orgAdmin.save")}</button>
      {action.done ? <p role="status">{t("pages.organization.saved")}</p> : null}
      <FailureText error={settings.error ?? action.error} />
    </section>
  );
}

function SearchSection({ org }: { org: Organization }) {
  const { t } = useTranslation();
  const index = useOrgQuery<SearchIndex>(org, "search-index");
  const action = useOrgAction(org, "search-index");
  return (
    <section aria-label={t("orgAdmin.search.title")}>
      <h2>{t("orgAdmin.search.title")}</h2>
      {index.data ? (
        <>
          <label>
            <input type="checkbox" checked={index.data.enabled} disabled={action.busy}
              onChange={(e) => void action.call("PATCH", "/search-index", {}, { enabled: e.target.checked })} />
            {t("orgAdmin.search.enabled")}
          </label>
          <p data-testid="search-state">{t(`orgAdmin.search.states.${index.data.state}`, { defaultValue: index.data.state })}</p>
          <button type="button" disabled={action.busy || !index.data.enabled} onClick={() => void action.call("POST", "/search-index/reindex", {}, {})}>
            {t("orgAdmin.search.reindex")}
          </button>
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
    <section aria-label={t("orgAdmin.uploadFolder.title")}>
      <h2>{t("orgAdmin.uploadFolder.title")}</h2>
      <p>{t("orgAdmin.uploadFolder.note")}</p>
      {folder.data ? <p data-testid="upload-folder-current">{destinationText(folder.data, t).text}</p> : null}
      <select aria-label={t("orgAdmin.uploadFolder.drive")} value={drive} onChange={(e) => setDrive(e.target.value)}>
        <option value="">—</option>
        {drives.data?.items.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
      </select>
      <input aria-label={t("orgAdmin.uploadFolder.folder")} value={name} onChange={(e) => setName(e.target.value)} />
      <button type="button" disabled={action.busy || drive === "" || name.trim() === ""}
        onClick={() => void action.call("PUT", "/upload-folder", {}, { namespaceId: drive, name: name.trim() })}>{t("orgAdmin.save")}</button>
      <button type="button" disabled={action.busy} onClick={() => void action.call("DELETE", "/upload-folder")}>{t("orgAdmin.uploadFolder.clear")}</button>
      {action.done ? <p role="status">{t("pages.organization.saved")}</p> : null}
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
    <section aria-label={t("orgAdmin.leave.title")}>
      <h2>{t("orgAdmin.leave.title")}</h2>
      {confirming ? (
        <div role="alertdialog" className="banner warning">
          {t("orgAdmin.leave.confirm", { name: org.name })}
          <button type="button" className="danger" disabled={action.busy} onClick={() => {
            markLeaving(org.id);
            void action.run(async () => {
              await api.check(api.POST("/v1/organizations/{organizationId}/leave", { params: { organizationId: org.id }, body: {} }));
              await queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
            }).then((ok) => { if (!ok) clearLeaving(org.id); setConfirming(false); });
          }}>{t("orgAdmin.leave.yes")}</button>
          <button type="button" onClick={() => setConfirming(false)}>{t("orgAdmin.cancel")}</button>
        </div>
      ) : (
        <button type="button" className="danger" onClick={() => setConfirming(true)}>{t("orgAdmin.leave.button")}</button>
      )}
      <FailureText error={action.error} />
    </section>
  );
}
