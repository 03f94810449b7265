// One member's page (`orgMember`): usage, devices with their camera backups
// and remote wipe through the devices screen's wipe dialog, and the member's
// trash (empty it, or delete single items forever).
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { useParts, WipeDialog } from "../../devices/DevicesScreen";
import { actions, backupLine, wipeChip, type Device } from "../../devices/devicesView";
import { useFormats } from "../../ui/desktopParts";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { Button, Chip } from "../../ui/kit";
import { memberKeys, memberPartQuery, orgMembersQuery } from "../../state/queries/organization";
import { cameraBackupsQuery } from "../../state/queries/devices";
import "../org.css";

interface Usage { usedBytes: number; trashBytes: number; quotaBytes: number | null }
interface TrashItem { id: string; name: string; size: number; deletedAt: string }

export function MemberScreen({ userId }: { userId: string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
  const f = useFormats();
  const [wiping, setWiping] = useState<Device | null>(null);
  const action = useAction();
  const params = { organizationId: org?.id ?? "", userId };
  const read = <T,>(part: string) => memberPartQuery<T>(api, org?.id, userId, part);
  const usage = useQuery(read<Usage>("usage"));
  const devices = useQuery(read<{ items: Device[] }>("devices"));
  const trash = useQuery(read<{ items: TrashItem[] }>("trash"));
  const backups = useQuery(cameraBackupsQuery(api, org?.id));
  const parts = useParts();
  const members = useQuery(orgMembersQuery(api, org?.id));
  const who = members.data?.items.find((m) => m.userId === userId);
  const emptyTrash = (nodeId?: string) => action.run(async () => {
    const path = `/v1/organizations/{organizationId}/members/{userId}/trash${nodeId ? "/{nodeId}" : ""}`;
    await api.check(api.DELETE(path, { params: nodeId ? { ...params, nodeId } : params }));
    await queries.invalidateQueries({ queryKey: memberKeys.member(org?.id ?? "", userId) });
  });
  const items = trash.data?.items ?? [];
  return (
    <section className="screen org-screen" data-screen="orgMember">
      <h1>{who ? <><bdi>{who.displayName}</bdi> <bdi className="org-muted" dir="ltr">{who.email}</bdi></> : t("routes.orgMember")}</h1>
      <section className="org-section" aria-label={t("orgAdmin.member.usage")}>
        <h2>{t("orgAdmin.member.usage")}</h2>
        {usage.data ? (
          <p data-testid="member-usage">
            {usage.data.quotaBytes === null
              ? t("orgAdmin.member.usedNoLimit", { used: f.size(usage.data.usedBytes) })
              : t("orgAdmin.member.used", { used: f.size(usage.data.usedBytes), limit: f.size(usage.data.quotaBytes) })}
          </p>
        ) : null}
        <FailureText error={usage.error} />
      </section>
      <section className="org-section" aria-label={t("orgAdmin.member.devices")}>
        <h2>{t("orgAdmin.member.devices")}</h2>
        <FailureText error={devices.error} />
        {devices.data && devices.data.items.length === 0 ? <p>{t("orgAdmin.member.noDevices")}</p> : null}
        <ul className="org-list">
          {devices.data?.items.map((d) => {
            const chip = wipeChip(d);
            const backup = backupLine(backups.data, d.id);
            return (
              <li key={d.id} data-testid={`member-device-${d.name}`}>
                <div className="org-who">
                  <strong><bdi>{d.name}</bdi></strong>
                  {chip ? <Chip tone={chip.tone}>{t(chip.key)}</Chip> : null}
                  {actions(d).wipe ? (
                    <Button size="sm" variant="danger" aria-label={t("orgAdmin.member.wipeDevice", { name: d.name })} onPress={() => setWiping(d)}>
                      {t("devices.wipeButton")}
                    </Button>
                  ) : null}
                </div>
                {backup ? <p className="org-muted" data-testid="backup-line">{t("devices.backup.label")}: {parts(backup)}</p> : null}
              </li>
            );
          })}
        </ul>
      </section>
      <section className="org-section" aria-label={t("orgAdmin.member.trash")}>
        <h2>{t("orgAdmin.member.trash")}</h2>
        <FailureText error={trash.error ?? action.error} />
        {trash.data && items.length === 0 ? <p>{t("orgAdmin.member.trashEmpty")}</p> : null}
        <ul className="org-list">
          {items.map((item) => (
            <li key={item.id} data-testid={`member-trash-${item.name}`}>
              <div className="org-who">
                <bdi>{item.name}</bdi>
                <span className="org-muted">{f.size(item.size)}</span>
                <Button size="sm" isDisabled={action.busy} aria-label={t("orgAdmin.member.deleteForeverWho", { name: item.name })}
                  onPress={() => void emptyTrash(item.id)}>{t("orgAdmin.member.deleteForever")}</Button>
              </div>
            </li>
          ))}
        </ul>
        {items.length > 0 ? (
          <div className="org-actions">
            <Button variant="danger" isDisabled={action.busy} onPress={() => void emptyTrash()}>{t("orgAdmin.member.emptyTrash")}</Button>
          </div>
        ) : null}
      </section>
      {wiping && org ? (
        <WipeDialog device={wiping} owner={who?.displayName || who?.email} refresh={read("devices").queryKey} onClose={() => setWiping(null)}
          order={() => api.check(api.POST("/v1/organizations/{organizationId}/members/{userId}/devices/{deviceId}/wipe", { params: { ...params, deviceId: wiping.id }, body: {} }))} />
      ) : null}
    </section>
  );
}
