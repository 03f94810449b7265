// Shares a selection with people and groups at once: the bulk call runs per
// drive in chunks of 100, one after another, and the outcome gives the
// done, unchanged and failed counts with the reasons of the failures.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { shareKeys } from "../state/queries/files";
import { useFormats } from "../ui/desktopParts";
import { useFailure } from "../files/dialogs";
import { BulkFailures } from "../files/RowList";
import { runBulk, type BulkSummary } from "../files/rules";
import { GranteePicker, type Grantee } from "./GranteePicker";
import { RoleChoice, type ShareRole } from "./RoleChoice";
import { Banner, Button, Dialog } from "../ui/kit";
import "./sharing.css";

interface Target { id: string; namespaceId: string; name: string }

export function BulkShareDialog({ organizationId, items, onClose }: { organizationId: string; items: readonly Target[]; onClose: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const [people, setPeople] = useState<Grantee[]>([]);
  const [groups, setGroups] = useState<Grantee[]>([]);
  const [role, setRole] = useState<ShareRole>("viewer");
  const [notify, setNotify] = useState(true);
  const [busy, setBusy] = useState(false);
  const [summary, setSummary] = useState<BulkSummary | null>(null);
  const { error, run } = useFailure();
  const share = () => {
    setBusy(true);
    void run(async () => {
      const userIds = people.map((p) => p.id);
      const groupIds = groups.map((g) => g.id);
      setSummary(await runBulk(items, async (chunk) => {
        const answer = await api.check(api.POST<{ results: Array<{ status?: string; reason?: string }> }>("/v1/organizations/{organizationId}/bulk/share", {
          params: { organizationId },
          body: { items: chunk.items.map((i) => ({ namespaceId: i.namespaceId, nodeId: i.id })), userIds, groupIds, role, notify },
        }));
        return answer.results;
      }));
      void queries.invalidateQueries({ queryKey: shareKeys.all });
    }).finally(() => setBusy(false));
  };
  const title = t("dialogs.bulkShare.title", { count: items.length });
  return (
    <Dialog isOpen onOpenChange={(open) => !open && onClose()} title={title} testId="bulk-share-dialog"
      actions={<>
        <Button onPress={onClose}>{t("dialogs.share.close")}</Button>
        <Button variant="primary" isDisabled={busy || (people.length === 0 && groups.length === 0)} onPress={share}>{t("dialogs.share.share")}</Button>
      </>}>
      <div className="share-dialog">
        <section className="share-access">
          <h3>{t("dialogs.share.people")}</h3>
          <GranteePicker kind="people" organizationId={organizationId} chosen={people} onChange={setPeople} />
          <h3>{t("dialogs.share.groups")}</h3>
          <GranteePicker kind="groups" organizationId={organizationId} chosen={groups} onChange={setGroups} />
          <RoleChoice role={role} notify={notify} onRole={setRole} onNotify={setNotify} />
        </section>
        {summary ? (
          <div role="status" data-testid="bulk-share-outcome">
            {t("dialogs.bulkShare.outcome", { done: f.n(summary.done), unchanged: f.n(summary.unchanged) })}
            <BulkFailures summary={summary} testId="bulk-share-failed" />
          </div>
        ) : null}
        {error ? <Banner tone="danger">{error}</Banner> : null}
      </div>
    </Dialog>
  );
}
