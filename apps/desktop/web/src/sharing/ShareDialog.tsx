// The share dialog: people and groups of the organization with a role,
// who has access (role change, removal), and the item's public links with
// the features the plan allows.
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useMe } from "../state/queries/common";
import { itemLinksQuery, shareAccessQuery } from "../state/queries/sharing";
import { useFailure } from "../files/dialogs";
import {
  createLinkBody, editLinkBody, editLinkForm, newLinkForm, offeredPermissions, signsOut, validateLink,
  type LinkExpiry, type LinkForm, type PublicLink, type SharingDefaults,
} from "./linkForm";
import { useSharingPlan } from "./plan";
import { GranteePicker, type Grantee, type GranteeKind } from "./GranteePicker";
import { kShareRoles, RoleChoice, type ShareRole } from "./RoleChoice";

interface Access { id: string; name: string; email?: string; role: string }

export function ShareDialog({ namespaceId, organizationId, item, onClose }: {
  namespaceId: string; organizationId: string; item: { id: string; name: string }; onClose: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="dialog share-dialog" role="dialog" aria-modal="true" aria-label={t("dialogs.share.title", { name: item.name })} data-testid="share-dialog">
      <h2>{t("dialogs.share.title", { name: item.name })}</h2>
      <AccessSection kind="people" namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
      <AccessSection kind="groups" namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
      <LinksSection namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
      <button type="button" onClick={onClose}>{t("dialogs.share.close")}</button>
    </div>
  );
}

function AccessSection({ kind, namespaceId, organizationId, nodeId }: { kind: GranteeKind; namespaceId: string; organizationId: string; nodeId: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [chosen, setChosen] = useState<Grantee[]>([]);
  const [role, setRole] = useState<ShareRole>("viewer");
  const [notify, setNotify] = useState(true);
  const { error, run } = useFailure();
  const accessQuery = shareAccessQuery<Access>(api, kind, namespaceId, nodeId);
  const access = useQuery(accessQuery);
  const refresh = () => void queries.invalidateQueries({ queryKey: accessQuery.queryKey });
  const share = () =>
    void run(async () => {
      const body = kind === "people" ? { userIds: chosen.map((c) => c.id), role, notify } : { groupIds: chosen.map((c) => c.id), role, notify };
      await api.check(api.POST(`/v1/namespaces/{namespaceId}/nodes/{nodeId}/${kind}`, { params: { namespaceId, nodeId }, body }));
      setChosen([]);
      refresh();
    });
  const shareRoute = kind === "people" ? "people-shares" : "group-shares";
  return (
    <section className="share-access" data-testid={`share-${kind}`}>
      <h3>{t(kind === "people" ? "dialogs.share.people" : "dialogs.share.groups")}</h3>
      <GranteePicker kind={kind} organizationId={organizationId} chosen={chosen} onChange={setChosen} />
      {chosen.length > 0 ? (
        <div className="share-chosen">
          <RoleChoice role={role} notify={notify} onRole={setRole} onNotify={setNotify} />
          <button type="button" onClick={share}>{t("dialogs.share.share")}</button>
        </div>
      ) : null}
      <h4>{t("dialogs.share.withAccess")}</h4>
      {access.data && access.data.items.length === 0 ? <p>{t("dialogs.share.nobody")}</p> : null}
      <ul>
        {(access.data?.items ?? []).map((a) => (
          <li key={a.id} data-testid="share-access-row">
            <span>{a.name}</span>
            <select aria-label={t("dialogs.share.role")} value={a.role} onChange={(e) => void run(async () => {
              await api.check(api.PATCH(`/v1/namespaces/{namespaceId}/${shareRoute}/{shareId}`, { params: { namespaceId, shareId: a.id }, body: { role: e.target.value } }));
              refresh();
            })}>
              {kShareRoles.map((r) => <option key={r} value={r}>{t(`dialogs.share.roles.${r}`)}</option>)}
            </select>
            <button type="button" onClick={() => void run(async () => {
              await api.check(api.DELETE(`/v1/namespaces/{namespaceId}/${shareRoute}/{shareId}`, { params: { namespaceId, shareId: a.id } }));
              refresh();
            })}>{t("dialogs.share.remove")}</button>
          </li>
        ))}
      </ul>
      {error ? <div role="alert" className="field-error">{error}</div> : null}
    </section>
  );
}

function LinksSection({ namespaceId, organizationId, nodeId }: { namespaceId: string; organizationId: string; nodeId: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const me = useMe();
  const plan = useSharingPlan(organizationId);
  const features = plan?.features ?? new Set<string>();
  const linksQuery = itemLinksQuery<PublicLink>(api, namespaceId, nodeId);
  const links = useQuery(linksQuery);
  const [editing, setEditing] = useState<{ link: PublicLink | null; form: LinkForm } | null>(null);
  const { error, run } = useFailure();
  const refresh = () => void queries.invalidateQueries({ queryKey: linksQuery.queryKey });
  const defaults = (me.data?.sharingDefaults ?? undefined) as SharingDefaults | undefined;
  return (
    <section className="share-links" data-testid="share-links">
      <h3>{t("dialogs.share.links")}</h3>
      {links.data && links.data.items.length === 0 && !editing ? <p>{t("dialogs.share.noLinks")}</p> : null}
      <ul>
        {(links.data?.items ?? []).map((l) => (
          <li key={l.id} data-testid="link-row">
            <span>{t(`dialogs.share.permissions.${l.permission}`)}</span>
            {l.hasPassword ? <span className="badge">{t("dialogs.share.hasPassword")}</span> : null}
            {l.expiresAt ? <span>{t("dialogs.share.expiresAt", { date: new Date(l.expiresAt).toLocaleString() })}</span> : null}
            {l.url ? <input readOnly aria-label={t("dialogs.share.copy")} value={l.url} /> : null}
            <button type="button" onClick={() => setEditing({ link: l, form: editLinkForm(l) })}>{t("dialogs.share.edit")}</button>
            <button type="button" onClick={() => void run(async () => {
              await api.check(api.DELETE("/v1/namespaces/{namespaceId}/shares/{shareId}", { params: { namespaceId, shareId: l.id } }));
              refresh();
            })}>{t("dialogs.share.delete")}</button>
          </li>
        ))}
      </ul>
      {editing ? (
        <LinkEditor
          link={editing.link}
          initial={editing.form}
          features={features}
          onCancel={() => setEditing(null)}
          onSave={async (form) => {
            const now = Date.now();
            if (editing.link) await api.check(api.PATCH("/v1/namespaces/{namespaceId}/shares/{shareId}", { params: { namespaceId, shareId: editing.link.id }, body: editLinkBody(form, editing.link, now) }));
            else await api.check(api.POST("/v1/namespaces/{namespaceId}/shares", { params: { namespaceId }, body: createLinkBody(nodeId, form, now) }));
            setEditing(null);
            refresh();
          }}
        />
      ) : (
        <button type="button" disabled={!plan} onClick={() => setEditing({ link: null, form: newLinkForm(defaults, features) })}>{t("dialogs.share.newLink")}</button>
      )}
      {error ? <div role="alert" className="field-error">{error}</div> : null}
    </section>
  );
}

function LinkEditor({ link, initial, features, onCancel, onSave }: {
  link: PublicLink | null; initial: LinkForm; features: ReadonlySet<string>; onCancel: () => void; onSave: (form: LinkForm) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState(initial);
  const [tried, setTried] = useState(false);
  const [warning, setWarning] = useState(false);
  const [busy, setBusy] = useState(false);
  const { error, run } = useFailure();
  const set = <K extends keyof LinkForm>(k: K, v: LinkForm[K]) => {
    setWarning(false);
    setForm({ ...form, [k]: v });
  };
  const problem = validateLink(form);
  const expiries: LinkExpiry[] = [...(link?.expiresAt ? (["keep"] as const) : []), "never", "hour", "day", "week", "month"];
  const save = (confirmed: boolean) => {
    setTried(true);
    if (problem) return;
    if (link && !confirmed && signsOut(form, link)) {
      setWarning(true);
      return;
    }
    setBusy(true);
    void run(() => onSave(form)).finally(() => setBusy(false));
  };
  return (
    <form className="link-editor" data-testid="link-editor" onSubmit={(e) => { e.preventDefault(); save(false); }}>
      <label>{t("dialogs.share.permission")}
        <select value={form.permission} onChange={(e) => set("permission", e.target.value as LinkForm["permission"])}>
          {offeredPermissions(features, link?.permission).map((p) => <option key={p} value={p}>{t(`dialogs.share.permissions.${p}`)}</option>)}
        </select>
      </label>
      {features.has("passwordLinks") ? (
        <label>{t("dialogs.share.password")}
          <input type="password" value={form.password} placeholder={form.hadPassword ? t("dialogs.share.keepPassword") : ""} onChange={(e) => set("password", e.target.value)} />
        </label>
      ) : null}
      {form.hadPassword ? <label><input type="checkbox" checked={form.removePassword} onChange={(e) => set("removePassword", e.target.checked)} />{t("dialogs.share.removePassword")}</label> : null}
      {features.has("linkExpiry") ? (
        <label>{t("dialogs.share.expiry")}
          <select value={form.expiry} onChange={(e) => set("expiry", e.target.value as LinkExpiry)}>
            {expiries.map((x) => <option key={x} value={x}>{t(`dialogs.share.expiries.${x}`)}</option>)}
          </select>
        </label>
      ) : null}
      {features.has("linkMaxDownloads") ? (
        <label>{t("dialogs.share.maxDownloads")}
          <input inputMode="numeric" value={form.maxDownloads} onChange={(e) => set("maxDownloads", e.target.value)} />
        </label>
      ) : null}
      {link && features.has("linkMaxDownloads") ? <label><input type="checkbox" checked={form.resetDownloads} onChange={(e) => set("resetDownloads", e.target.checked)} />{t("dialogs.share.resetDownloads")}</label> : null}
      {features.has("linkNotes") ? (
        <>
          <label>{t("dialogs.share.message")}<textarea value={form.message} onChange={(e) => set("message", e.target.value)} /></label>
          <label>{t("dialogs.share.privateNote")}<textarea value={form.privateNote} onChange={(e) => set("privateNote", e.target.value)} /></label>
        </>
      ) : null}
      {tried && problem ? <div role="alert" className="field-error" data-testid="link-problem">{t(`dialogs.share.${problem}`)}</div> : null}
      {warning ? (
        <div role="alert" data-testid="signs-out">
          {t("dialogs.share.signsOut")}
          <button type="button" onClick={() => save(true)}>{t("dialogs.share.confirm")}</button>
        </div>
      ) : null}
      {error ? <div role="alert" className="field-error">{error}</div> : null}
      <button type="button" onClick={onCancel}>{t("dialogs.share.cancel")}</button>
      <button type="submit" disabled={busy}>{t(link ? "dialogs.share.saveLink" : "dialogs.share.createLink")}</button>
    </form>
  );
}
