// One member's page (`orgMember`): usage, devices with their camera backups
// and remote wipe through the devices screen's wipe dialog, and the member's
// trash (empty it, or delete single items forever).
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../../state/context";
import { useParts, WipeDialog } from "../../devices/DevicesScreen";
import { actions, backupLine, wipeChip, type Device } from "../../devices/devicesView";
import { formatBytes } from "../../format/format";
import { FailureText, useAction, useCurrentOrganization } from "../../ui/orgParts";
import { memberKeys, memberPartQuery, orgMembersQuery } from "../../state/queries/organization";
import { cameraBackupsQuery } from "../../state/queries/devices";

interface Usage { usedBytes: number; trashBytes: number; quotaBytes: number | null }
interface TrashItem { id: string; name: string; size: number; deletedAt: string }

export function MemberScreen({ userId }: { userId: string }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const org = useCurrentOrganization();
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
  const lang = i18n.language === "ar" ? "ar" : "en";
  const emptyTrash = (nodeId?: string) => action.run(async () => {
    const path = `/v1/organizations/{organizationId}/members/{userId}/trash${nodeId ? "/{nodeId}" : ""}`;
    await api.check(api.DELETE(path, { params: nodeId ? { ...params, nodeId } : params }));
    await queries.invalidateQueries({ queryKey: memberKeys.member(org?.id ?? "", userId) });
  });
  return (
    <section className="screen" data-screen="orgMember">
      <h1>{who ? `${who.displayName} (${who.email})` : t("routes.orgMember")}</h1>
      <section aria-label={t("orgAdmin.member.usage")}>
        <h2>{t("orgAdmin.member.usage")}</h2>
        {usage.data ? (
          <p data-testid="member-usage">
            {usage.data.quotaBytes === null
              ? t("orgAdmin.member.usedNoLimit", { used: formatBytes(lang, usage.data.usedBytes) })
              : t("orgAdmin.member.used", { used: formatBytes(lang, usage.data.usedBytes), limit: formatBytes(lang, usage.data.quotaBytes) })}
          </p>
        ) : null}
        <FailureText error={usage.error} />
      </section>
      <section aria-label={t("orgAdmin.member.devices")}>
        <h2>{t("orgAdmin.member.devices")}</h2>
        <FailureText error={devices.error} />
        <ul>
          {devices.data?.items.map((d) => {
            const chip = wipeChip(d);
            const backup = backupLine(backups.data, d.id);
            return (
              <li key={d.id} data-testid={`member-device-${d.name}`}>
                {d.name} {chip ? <span className={`chip ${chip.tone}`}>{t(chip.key)}</span> : null}
                {actions(d).wipe ? <button type="button" className="danger" onClick={() => setWiping(d)}>{t("devices.wipeButton")}</button> : null}
                {backup ? <p data-testid="backup-line">{t("devices.backup.label")}: {parts(backup)}</p> : null}
              </li>
            );
          })}
        </ul>
      </section>
      <section aria-label={t("orgAdmin.member.trash")}>
        <h2>{t("orgAdmin.member.trash")}</h2>
        <FailureText error={trash.error ?? action.error} />
        {trash.data && trash.data.items.length === 0 ? <p>{t("orgAdmin.member.trashEmpty")}</p> : null}
        <ul>
          {trash.data?.items.map((item) => (
            <li key={item.id} data-testid={`member-trash-${item.name}`}>
              {item.name} {formatBytes(lang, item.size)}{" "}
              <button type="button" disabled={action.busy} onClick={() => void emptyTrash(item.id)}>{t("orgAdmin.member.deleteForever")}</button>
            </li>
          ))}
        </ul>
        {trash.data && trash.data.items.length > 0 ? (
          <button type="button" className="danger" disabled={action.busy} onClick={() => void emptyTrash()}>{t("orgAdmin.member.emptyTrash")}</button>
        ) : null}
      </section>
      {wiping && org ? (
        <WipeDialog device={wiping} refresh={read("devices").queryKey} onClose={() => setWiping(null)}
          order={() => api.check(api.POST("/v1/organizations/{organizationId}/members/{userId}/devices/{deviceId}/wipe", { params: { ...params, deviceId: wiping.id }, body: {} }))} />
      ) : null}
    </section>
  );
}
