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
import { Chip, Dialog, Notice, Placeholders, useFormats } from "../ui/desktopParts";
import { isolate, numberLocale } from "../format/format";
import { currentOrganization } from "../routes/organization";
import { Link } from "../ui/formParts";
import { local, readKey } from "../session/storage";
import {
  actions, backupLine, kNameMax, limitNote, methodKey, nameProblem, outcomeChip, platformIcon, platformLine, wipeChip, wipeLine,
  type Backups, type Device, type Part,
} from "./devicesView";
import { GlobeIcon, type IconProps, LaptopIcon, MonitorIcon, PhoneIcon } from "../ui/icons";
import { cameraBackupsQuery, devicesQuery } from "../state/queries/devices";

const kFresh = 30_000;
const kIcons: Record<ReturnType<typeof platformIcon>, ComponentType<IconProps>> = { web: GlobeIcon, phone: PhoneIcon, macos: LaptopIcon, computer: MonitorIcon };

function PlatformIcon({ platform }: { platform: string }) {
  const Icon = kIcons[platformIcon(platform)];
  return <Icon leading />;
}

interface HistoryEntry {
  id: string;
  outcome: string;
  method: string;
  deviceName: string;
  platform: string;
  current: boolean;
  at: string;
  ip?: string | null;
  appVersion?: string | null;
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
        for (const [k, v] of Object.entries(values)) if (typeof v === "number") values[k] = f.n(v);
        return t(p.key, values);
      })
      .join(" · ");
}

function ApiFailure({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  const { t } = useTranslation();
  const f = useFormats();
  const m = errorMessage(error, numberLocale(f.lang));
  return <div role="alert">{t(m.key, m.values)} <button type="button" onClick={onRetry}>{t("devices.tryAgain")}</button></div>;
}

function DialogError({ error }: { error: unknown }) {
  const { t } = useTranslation();
  const f = useFormats();
  if (!error) return null;
  const m = errorMessage(error, numberLocale(f.lang));
  return <Notice tone="danger" title={t(m.key, m.values)} testId="dialog-error" />;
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
    <Dialog title={t("devices.renameDialog.title")} onClose={onClose}>
      <label>
        {t("devices.renameDialog.field")}
        {/* eslint-disable-next-line jsx-a11y/no-autofocus */}
        <input autoFocus value={name} onChange={(e) => setName(e.target.value)} aria-invalid={problem === "tooLong" || undefined} />
      </label>
      <small>{t("devices.renameDialog.hint", { max: kNameMax })}</small>
      {problem === "tooLong" ? <div role="alert">{t("devices.renameDialog.tooLong")}</div> : null}
      <DialogError error={error} />
      <button type="button" onClick={onClose}>{t("devices.cancel")}</button>
      <button type="button" className="primary" disabled={Boolean(problem) || busy} onClick={() => void save()}>{t("devices.renameDialog.save")}</button>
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
    <Dialog title={t(kind === "wipe" ? "devices.wipe.title" : "devices.signOutDialog.title", { name: device.name })} onClose={onClose}>
      <p>{t(kind === "wipe" ? "devices.wipe.text" : "devices.signOutDialog.text")}</p>
      {kind === "wipe" && owner ? <p data-testid="wipe-owner">{t("devices.wipe.owner", { name: isolate(owner) })}</p> : null}
      {kind === "signOut" && device.current ? <Notice tone="warning" title={t("devices.signOutDialog.current")} /> : null}
      {kind === "wipe" ? <Notice tone="warning" title={t("devices.wipe.lost")} /> : null}
      <DialogError error={error} />
      <button type="button" onClick={onClose}>{t("devices.cancel")}</button>
      <button type="button" className="danger" disabled={busy} onClick={() => void run()}>
        {t(kind === "wipe" ? "devices.wipe.confirm" : "devices.signOutDialog.confirm")}
      </button>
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
      <PlatformIcon platform={device.platform} />
      <strong>{device.name}</strong>
      {device.current ? <Chip tone="info">{t("devices.thisDevice")}</Chip> : null}
      {chip ? <Chip tone={chip.tone}>{t(chip.key)}</Chip> : null}
      <p data-testid="device-line">{parts(platformLine(device, openedAt))}</p>
      {device.wipe ? <p data-testid="wipe-line">{parts(wipeLine(device))}</p> : null}
      {backup ? <p data-testid="backup-line">{t("devices.backup.label")}: {parts(backup)}</p> : null}
      <div className="actions">
        {can.rename ? <button type="button" onClick={() => onOpen({ kind: "rename", device })}>{t("devices.rename")}</button> : null}
        {can.signOut ? <button type="button" onClick={() => onOpen({ kind: "signOut", device })}>{t("devices.signOut")}</button> : null}
        {can.wipe ? <button type="button" className="danger" onClick={() => onOpen({ kind: "wipe", device })}>{t("devices.wipeButton")}</button> : null}
      </div>
    </li>
  );
}

function History() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const f = useFormats();
  const q = useInfiniteQuery({
    queryKey: ["login-history"],
    queryFn: ({ pageParam, signal }) =>
      api.check(api.GET<{ items: HistoryEntry[]; nextPageToken?: string | null }>("/v1/me/login-history", {
        query: pageParam ? { limit: 20, pageToken: pageParam } : { limit: 20 }, signal,
      })),
    initialPageParam: "",
    getNextPageParam: (last) => last.nextPageToken || undefined,
    staleTime: kFresh,
  });
  let body: ReactNode;
  if (q.isPending) body = <Placeholders count={3} />;
  else if (q.isError) body = <ApiFailure error={q.error} onRetry={() => void q.refetch()} />;
  else {
    const items = q.data.pages.flatMap((p) => p.items);
    body = items.length ? (
      <ul>
        {items.map((e) => {
          const chip = outcomeChip(e.outcome);
          return (
            <li key={e.id} data-testid="history-row">
              <PlatformIcon platform={e.platform} />
              <Chip tone={chip.tone}>{t(chip.key)}</Chip> {e.deviceName} {e.current ? <Chip tone="info">{t("devices.history.thisSession")}</Chip> : null}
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
      {q.hasNextPage ? <button type="button" disabled={q.isFetchingNextPage} onClick={() => void q.fetchNextPage()}>{t("devices.history.more")}</button> : null}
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
      <>
        <ul>{list.data.items.map((d) => <DeviceRow key={d.id} device={d} openedAt={openedAt} backups={backups.data} onOpen={setOpen} />)}</ul>
        <p>{t("devices.seenNote")}</p>
      </>
    );
  }
  return (
    <section className="screen" data-screen="devices">
      <header><h1>{t("devices.title")}</h1><p>{t("devices.subtitle")}</p></header>
      {note ? (
        <Notice tone={note.tone} title={t("devices.limit", { counted: note.counted, limit: note.limit })} testId="device-limit">
          {t("devices.limitText")}
          {note.upgrade ? <> <Link route={{ name: "billing" }}>{t("devices.upgrade")}</Link></> : null}
        </Notice>
      ) : null}
      {body}
      <History />
      {open?.kind === "rename" ? <RenameDialog device={open.device} onClose={() => setOpen(null)} /> : null}
      {open && open.kind !== "rename" ? <ConfirmDialog device={open.device} kind={open.kind} onClose={() => setOpen(null)} /> : null}
    </section>
  );
}
