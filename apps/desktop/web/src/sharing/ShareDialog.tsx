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
import { RoleChoice, roleOptions, type ShareRole } from "./RoleChoice";
import { isolate, numberText } from "../format/format";
import { useFormats } from "../ui/desktopParts";
import { Banner, Button, Checkbox, Chip, Dialog, Field, NumberField, Select } from "../ui/kit";
import "./sharing.css";

interface Access { id: string; name: string; email?: string; role: string }

export function ShareDialog({ namespaceId, organizationId, item, onClose }: {
  namespaceId: string; organizationId: string; item: { id: string; name: string }; onClose: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Dialog isOpen onOpenChange={(open) => !open && onClose()} title={t("dialogs.share.title", { name: isolate(item.name) })} testId="share-dialog" size="wide"
      actions={<Button onPress={onClose}>{t("dialogs.share.close")}</Button>}>
      <div className="share-dialog share-columns">
        <div className="share-column">
          <AccessSection kind="people" namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
          <AccessSection kind="groups" namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
        </div>
        <div className="share-column">
          <LinksSection namespaceId={namespaceId} organizationId={organizationId} nodeId={item.id} />
        </div>
      </div>
    </Dialog>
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
          <Button variant="primary" onPress={share}>{t("dialogs.share.share")}</Button>
        </div>
      ) : null}
      <h4>{t("dialogs.share.withAccess")}</h4>
      {access.data && access.data.items.length === 0 ? <p>{t("dialogs.share.nobody")}</p> : null}
      <ul className="share-rows">
        {(access.data?.items ?? []).map((a) => (
          <li key={a.id} className="share-row" data-testid="share-access-row">
            <bdi className="share-row-name">{a.name}</bdi>
            <Select label={t("dialogs.share.role")} value={a.role} options={roleOptions(t)} onChange={(role) => void run(async () => {
              await api.check(api.PATCH(`/v1/namespaces/{namespaceId}/${shareRoute}/{shareId}`, { params: { namespaceId, shareId: a.id }, body: { role } }));
              refresh();
            })} />
            <Button size="sm" onPress={() => void run(async () => {
              await api.check(api.DELETE(`/v1/namespaces/{namespaceId}/${shareRoute}/{shareId}`, { params: { namespaceId, shareId: a.id } }));
              refresh();
            })}>{t("dialogs.share.remove")}</Button>
          </li>
        ))}
      </ul>
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </section>
  );
}

function LinksSection({ namespaceId, organizationId, nodeId }: { namespaceId: string; organizationId: string; nodeId: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const me = useMe();
  const f = useFormats();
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
      <ul className="share-rows">
        {(links.data?.items ?? []).map((l) => (
          <li key={l.id} className="share-row link-row" data-testid="link-row">
            <span>{t(`dialogs.share.permissions.${l.permission}`)}</span>
            {l.hasPassword ? <Chip>{t("dialogs.share.hasPassword")}</Chip> : null}
            {l.expiresAt ? <span>{t("dialogs.share.expiresAt", { date: f.dateTime(l.expiresAt) })}</span> : null}
            {l.url ? <Field label={t("dialogs.share.linkAddress")} isReadOnly value={l.url} /> : null}
            <span className="share-row-actions">
              <Button size="sm" onPress={() => setEditing({ link: l, form: editLinkForm(l) })}>{t("dialogs.share.edit")}</Button>
              <Button size="sm" variant="danger" onPress={() => void run(async () => {
                await api.check(api.DELETE("/v1/namespaces/{namespaceId}/shares/{shareId}", { params: { namespaceId, shareId: l.id } }));
                refresh();
              })}>{t("dialogs.share.delete")}</Button>
            </span>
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
        <Button isDisabled={!plan} onPress={() => setEditing({ link: null, form: newLinkForm(defaults, features) })}>{t("dialogs.share.newLink")}</Button>
      )}
      {error ? <Banner tone="danger">{error}</Banner> : null}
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
      <Select label={t("dialogs.share.permission")} value={form.permission} onChange={(k) => set("permission", k as LinkForm["permission"])}
        options={offeredPermissions(features, link?.permission).map((p) => ({ key: p, text: t(`dialogs.share.permissions.${p}`) }))} />
      {features.has("passwordLinks") ? (
        <Field label={t("dialogs.share.password")} type="password" value={form.password} onChange={(v) => set("password", v)}
          {...(form.hadPassword ? { help: t("dialogs.share.keepPassword") } : {})} />
      ) : null}
      {form.hadPassword ? <Checkbox isSelected={form.removePassword} onChange={(on) => set("removePassword", on)}>{t("dialogs.share.removePassword")}</Checkbox> : null}
      {features.has("linkExpiry") ? (
        <Select label={t("dialogs.share.expiry")} value={form.expiry} onChange={(k) => set("expiry", k as LinkExpiry)}
          options={expiries.map((x) => ({ key: x, text: t(`dialogs.share.expiries.${x}`) }))} />
      ) : null}
      {features.has("linkMaxDownloads") ? (
        <NumberField label={t("dialogs.share.maxDownloads")} minValue={0} formatOptions={{ useGrouping: false }}
          value={form.maxDownloads === "" ? NaN : Number(form.maxDownloads)} onChange={(n) => set("maxDownloads", numberText(n))} />
      ) : null}
      {link && features.has("linkMaxDownloads") ? <Checkbox isSelected={form.resetDownloads} onChange={(on) => set("resetDownloads", on)}>{t("dialogs.share.resetDownloads")}</Checkbox> : null}
      {features.has("linkNotes") ? (
        <>
          <Field label={t("dialogs.share.message")} multiline value={form.message} onChange={(v) => set("message", v)} />
          <Field label={t("dialogs.share.privateNote")} multiline value={form.privateNote} onChange={(v) => set("privateNote", v)} />
        </>
      ) : null}
      {tried && problem ? <div role="alert" className="field-error" data-testid="link-problem">{t(`dialogs.share.${problem}`)}</div> : null}
      {warning ? (
        <div data-testid="signs-out">
          <Banner tone="warning" actions={<Button size="sm" onPress={() => save(true)}>{t("dialogs.share.confirm")}</Button>}>{t("dialogs.share.signsOut")}</Banner>
        </div>
      ) : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
      <div className="link-editor-actions">
        <Button onPress={onCancel}>{t("dialogs.share.cancel")}</Button>
        <Button type="submit" variant="primary" isDisabled={busy}>{t(link ? "dialogs.share.saveLink" : "dialogs.share.createLink")}</Button>
      </div>
    </form>
  );
}
