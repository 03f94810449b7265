// The devices screen: the device list with its limit note, camera-backup
// lines and the rename, sign-out and wipe dialogs, then the sign-in
// history. Rows render the values of devicesView.ts.
import { useState, type ComponentType, type ReactNode } from "react";
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useOrganizations } from "../state/queries/common";
import { signOutByUser } from "../state/signOut";
import { Placeholders, useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, Dialog, Field } from "../ui/kit";
import { isolate, numberLocale } from "../format/format";
import "./devices.css";
import { currentOrganization } from "../routes/organization";
import { Link } from "../ui/formParts";
import { local, readKey } from "../session/storage";
import {
  actions, backupLine, kNameMax, limitNote, methodKey, nameProblem, outcomeChip, platformIcon, platformLine, wipeChip, wipeLine,
  type Backups, type Device, type Part,
} from "./devicesView";
import { GlobeIcon, type IconProps, LaptopIcon, MonitorIcon, PhoneIcon } from "../ui/icons";
import { cameraBackupsQuery, devicesQuery, loginHistoryQuery } from "../state/queries/devices";

const kIcons: Record<ReturnType<typeof platformIcon>, ComponentType<IconProps>> = { web: GlobeIcon, phone: PhoneIcon, macos: LaptopIcon, computer: MonitorIcon };

function PlatformIcon({ platform }: { platform: string }) {
  const Icon = kIcons[platformIcon(platform)];
  return <Icon leading />;
}


type Open = { kind: "rename" | "signOut" | "wipe"; device: Device } | null;

// Joins a line's parts in the page's language, with its dates and numbers formatted.
export function useParts() {
  const { t } = useTranslation();
  const f = useFormats();
  return (parts: Part[] | null) =>
    (parts ?? [])
      .map((p) => {
        const values: Record<string, unknown> = { ...p.values };
        for (const name of p.dates ?? []) values[name] = f.dateTime(String(values[name]));
        // A count stays a number, so that its text picks the plural form.
        for (const [k, v] of Object.entries(values)) if (typeof v === "number" && k !== "count") values[k] = f.n(v);
        return t(p.key, values);
      })
      .join(" · ");
}

function ApiFailure({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  const { t } = useTranslation();
  const f = useFormats();
  const m = errorMessage(error, numberLocale(f.lang));
  return <Banner tone="danger" actions={<Button onPress={onRetry}>{t("devices.tryAgain")}</Button>}>{t(m.key, m.values)}</Banner>;
}

function DialogError({ error }: { error: unknown }) {
  const { t } = useTranslation();
  const f = useFormats();
  if (!error) return null;
  const m = errorMessage(error, numberLocale(f.lang));
  return <div data-testid="dialog-error"><Banner tone="danger">{t(m.key, m.values)}</Banner></div>;
}

function RenameDialog({ device, onClose }: { device: Device; onClose: () => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [name, setName] = useState(device.name);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const problem = nameProblem(name, device.name);
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer = await api.check(api.PATCH<Device>("/v1/me/devices/{deviceId}", { params: { deviceId: device.id }, body: { name: name.trim() } }));
      queries.setQueryData(devicesQuery(api).queryKey, (list) => list && { ...list, items: list.items.map((d) => (d.id === device.id ? { ...d, ...answer } : d)) });
      onClose();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title={t("devices.renameDialog.title")} isOpen onOpenChange={(o) => !o && onClose()}
      actions={<>
        <Button onPress={onClose}>{t("devices.cancel")}</Button>
        <Button variant="primary" isDisabled={Boolean(problem) || busy} onPress={() => void save()}>{t("devices.renameDialog.save")}</Button>
      </>}>
      {/* eslint-disable-next-line jsx-a11y/no-autofocus */}
      <Field autoFocus label={t("devices.renameDialog.field")} value={name} onChange={setName} help={t("devices.renameDialog.hint", { max: kNameMax })}
        error={problem === "tooLong" ? t("devices.renameDialog.tooLong") : undefined} />
      <DialogError error={error} />
    </Dialog>
  );
}

// The wipe dialog of another screen: `order` sends the wipe and `refresh`
// names the list to read again.
// `owner` names the member whose device an organization's admin wipes.
export function WipeDialog(props: { device: Device; order: () => Promise<unknown>; refresh: readonly unknown[]; onClose: () => void; owner?: string | undefined }) {
  return <ConfirmDialog kind="wipe" {...props} />;
}

function ConfirmDialog({ device, kind, onClose, order, refresh, owner }: {
  device: Device; kind: "signOut" | "wipe"; onClose: () => void; order?: () => Promise<unknown>; refresh?: readonly unknown[]; owner?: string | undefined;
}) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      if (kind === "signOut" && device.current) {
        await signOutByUser(app, queries);
        return;
      }
      if (order) {
        await order();
      } else {
        const path = kind === "wipe" ? "/v1/me/devices/{deviceId}/wipe" : "/v1/me/devices/{deviceId}";
        const request = kind === "wipe" ? app.api.POST(path, { params: { deviceId: device.id }, body: {} }) : app.api.DELETE(path, { params: { deviceId: device.id } });
        await app.api.check(request);
      }
      await queries.invalidateQueries({ queryKey: refresh ?? devicesQuery(app.api).queryKey, exact: true });
      onClose();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title={t(kind === "wipe" ? "devices.wipe.title" : "devices.signOutDialog.title", { name: isolate(device.name) })} isOpen onOpenChange={(o) => !o && onClose()}
      actions={<>
        <Button onPress={onClose}>{t("devices.cancel")}</Button>
        <Button variant="danger" isDisabled={busy} onPress={() => void run()}>
          {t(kind === "wipe" ? "devices.wipe.confirm" : "devices.signOutDialog.confirm")}
        </Button>
      </>}>
      <p>{t(kind === "wipe" ? "devices.wipe.text" : "devices.signOutDialog.text")}</p>
      {kind === "wipe" && owner ? <p data-testid="wipe-owner">{t("devices.wipe.owner", { name: isolate(owner) })}</p> : null}
      {kind === "signOut" && device.current ? <Banner tone="warning">{t("devices.signOutDialog.current")}</Banner> : null}
      {kind === "wipe" ? <Banner tone="warning">{t("devices.wipe.lost")}</Banner> : null}
      <DialogError error={error} />
    </Dialog>
  );
}

function DeviceRow({ device, openedAt, backups, onOpen }: { device: Device; openedAt: number; backups: Backups | undefined; onOpen: (o: Open) => void }) {
  const { t } = useTranslation();
  const parts = useParts();
  const chip = wipeChip(device);
  const can = actions(device);
  const backup = backupLine(backups, device.id);
  return (
    <li className="device-row" data-testid="device-row" data-device={device.id}>
      <div className="device-head">
        <PlatformIcon platform={device.platform} />
        <strong><bdi>{device.name}</bdi></strong>
        {device.current ? <Chip tone="info">{t("devices.thisDevice")}</Chip> : null}
        {chip ? <Chip tone={chip.tone}>{t(chip.key)}</Chip> : null}
      </div>
      <p data-testid="device-line">{parts(platformLine(device, openedAt))}</p>
      {device.wipe ? <p data-testid="wipe-line">{parts(wipeLine(device))}</p> : null}
      {backup ? <p data-testid="backup-line">{t("devices.backup.label")}: {parts(backup)}</p> : null}
      <div className="device-actions">
        {can.rename ? <Button size="sm" onPress={() => onOpen({ kind: "rename", device })}>{t("devices.rename")}</Button> : null}
        {can.signOut ? <Button size="sm" onPress={() => onOpen({ kind: "signOut", device })}>{t("devices.signOut")}</Button> : null}
        {can.wipe ? <Button size="sm" variant="danger" onPress={() => onOpen({ kind: "wipe", device })}>{t("devices.wipeButton")}</Button> : null}
      </div>
    </li>
  );
}

function History() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const f = useFormats();
  const q = useInfiniteQuery(loginHistoryQuery(api));
  let body: ReactNode;
  if (q.isPending) body = <Placeholders count={3} />;
  else if (q.isError) body = <ApiFailure error={q.error} onRetry={() => void q.refetch()} />;
  else {
    const items = q.data.pages.flatMap((p) => p.items);
    body = items.length ? (
      <ul className="device-list">
        {items.map((e) => {
          const chip = outcomeChip(e.outcome);
          return (
            <li key={e.id} data-testid="history-row" className="device-row">
              <div className="device-head">
                <PlatformIcon platform={e.platform} />
                <Chip tone={chip.tone}>{t(chip.key)}</Chip> <bdi>{e.deviceName}</bdi> {e.current ? <Chip tone="info">{t("devices.history.thisSession")}</Chip> : null}
              </div>
              <p>
                {f.dateTime(e.at)} · {t(methodKey(e.method))} · {e.ip ? <span dir="ltr">{e.ip}</span> : t("devices.history.unknownAddress")}
                {e.appVersion ? <> · {t("devices.version", { version: e.appVersion })}</> : null}
              </p>
            </li>
          );
        })}
      </ul>
    ) : <p>{t("devices.history.none")}</p>;
  }
  return (
    <section className="card" data-testid="login-history">
      <h2>{t("devices.history.title")}</h2>
      <p>{t("devices.history.subtitle")}</p>
      {body}
      {q.hasNextPage ? <Button isDisabled={q.isFetchingNextPage} onPress={() => void q.fetchNextPage()}>{t("devices.history.more")}</Button> : null}
    </section>
  );
}

export function DevicesScreen() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [openedAt] = useState(() => Date.now());
  const [open, setOpen] = useState<Open>(null);
  const orgs = useOrganizations();
  const org = currentOrganization(orgs.data, readKey(local, "drive.organization"));
  const list = useQuery(devicesQuery(api));
  const backups = useQuery(cameraBackupsQuery(api, org?.id));
  const note = list.data ? limitNote(list.data, org?.role) : null;
  let body: ReactNode;
  if (list.isPending) body = <Placeholders count={3} />;
  else if (list.isError) body = <ApiFailure error={list.error} onRetry={() => void list.refetch()} />;
  else if (!list.data.items.length) body = <p>{t("devices.none")}</p>;
  else {
    body = (
      <section className="card">
        <ul className="device-list">{list.data.items.map((d) => <DeviceRow key={d.id} device={d} openedAt={openedAt} backups={backups.data} onOpen={setOpen} />)}</ul>
        <p className="kit-help">{t("devices.seenNote")}</p>
      </section>
    );
  }
  return (
    <section className="screen devices" data-screen="devices">
      <header><h1>{t("devices.title")}</h1><p>{t("devices.subtitle")}</p></header>
      {note ? (
        <div data-testid="device-limit">
          <Banner tone={note.tone}
            actions={note.upgrade ? <Link route={{ name: "billing" }}>{t("devices.upgrade")}</Link> : undefined}>
            <strong>{t("devices.limit", { counted: note.counted, count: note.limit })}</strong> {t("devices.limitText")}
          </Banner>
        </div>
      ) : null}
      {body}
      <History />
      {open?.kind === "rename" ? <RenameDialog device={open.device} onClose={() => setOpen(null)} /> : null}
      {open && open.kind !== "rename" ? <ConfirmDialog device={open.device} kind={open.kind} onClose={() => setOpen(null)} /> : null}
    </section>
  );
}
