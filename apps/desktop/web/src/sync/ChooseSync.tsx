// The choice of what syncs: drives with their switches, folder trees with
// three-state boxes, the space check, the turn-off dialog and the action
// bar. Edits stay in the page until an action sends them.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useQueries, useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { chosenSyncKeys } from "../state/queries/refresh";
import { syncDrivesQuery, syncExclusionsQuery, syncFreeSpaceQuery, syncKeys, syncNoticesQuery } from "../state/queries/sync";
import { Dialog, Notice, Placeholders, Switch, useFormats } from "../ui/desktopParts";
import { emptyTree, listingOf, recordExclusionPaths, recordListing, toggle, type FolderTree, type ListedFolder } from "./chooseTree";
import {
  asksBeforeOff, driveGroups, driveStateLine, isChanged, spaceChange, syncedUnder, working, type Sets,
} from "./chooseSyncView";
import { FolderList, Preload } from "./FolderList";
import type { DriveState, ExcludedFolder } from "../bridge/records";
import { spaceLine, tooBig } from "./space";
import { driveSignature } from "./statusView";
import { useLiveStatus } from "./useLiveStatus";
import { ChevronIcon } from "../ui/icons";

type Dialogs = { kind: "space"; needs: number; run: () => void } | { kind: "off"; drive: DriveState } | null;

export function ChooseSync() {
  const { t } = useTranslation();
  const app = useDriveApp();
  if (!app.sync) {
    return (
      <section className="screen" data-screen="chooseSync">
        <header><h1>{t("chooseSync.title")}</h1><p>{t("chooseSync.subtitle")}</p></header>
        <section className="card"><p>{t("chooseSync.browser")}</p></section>
      </section>
    );
  }
  return <ChooseSyncDesktop />;
}

function ChooseSyncDesktop() {
  const { t, i18n } = useTranslation();
  const app = useDriveApp();
  const sync = app.sync!;
  const queries = useQueryClient();
  const f = useFormats();
  const status = useLiveStatus(sync);

  const drivesQ = useQuery(syncDrivesQuery(sync));
  const freeQ = useQuery(syncFreeSpaceQuery(sync));
  const drives = useMemo(() => drivesQ.data?.drives ?? [], [drivesQ.data]);
  const exclusionQs = useQueries({ queries: drives.map((d) => syncExclusionsQuery(sync, d.namespaceId)) });
  const notices = useQuery(syncNoticesQuery(sync));
  useEffect(() => () => queries.removeQueries({ queryKey: syncKeys.notices }), [queries]);

  const signature = driveSignature(status);
  useEffect(() => {
    if (status) void queries.invalidateQueries({ queryKey: syncKeys.drives });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);

  const stored: Sets = useMemo(() => {
    const out: Record<string, Set<string>> = {};
    drives.forEach((d, i) => {
      const list = exclusionQs[i]?.data as ExcludedFolder[] | undefined;
      if (list) out[d.namespaceId] = new Set(list.map((e) => e.id));
    });
    return out;
  }, [drives, exclusionQs]);

  const [trees, setTrees] = useState<Record<string, FolderTree>>({});
  const record = useCallback((ns: string, folderId: string, folders: ListedFolder[], size: number | undefined) => {
    setTrees((all) => ({ ...all, [ns]: recordListing(all[ns] ?? emptyTree(ns), folderId, folders, size) }));
  }, []);
  const exclusionData = exclusionQs.map((q) => q.data);
  useEffect(() => {
    setTrees((all) => {
      const next = { ...all };
      drives.forEach((d, i) => {
        const list = exclusionData[i] as ExcludedFolder[] | undefined;
        if (list) next[d.namespaceId] = recordExclusionPaths(next[d.namespaceId] ?? emptyTree(d.namespaceId), list);
      });
      return next;
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drives, ...exclusionData]);

  const [edited, setEdited] = useState<Sets>({});
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const [saved, setSaved] = useState(false);
  const [dialog, setDialog] = useState<Dialogs>(null);
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const [keep, setKeep] = useState(true);

  const setup = status ? status.setupNeeded : drivesQ.data ? !drivesQ.data.setUp && drives.length > 0 : false;
  const free = freeQ.isError ? null : (freeQ.data ?? null);
  const change = spaceChange(drives, trees, edited, stored, setup);
  const anyChanged = drives.some((d) => isChanged(d.namespaceId, edited, stored));
  const big = tooBig(change, free);

  const guard = async (context: string, step: () => Promise<void>): Promise<boolean> => {
    setBusy(true);
    setFailed(false);
    setSaved(false);
    try {
      await step();
      await Promise.all(chosenSyncKeys.map((queryKey) => queries.invalidateQueries({ queryKey })));
      return true;
    } catch (error) {
      setFailed(true);
      app.reportError(error, context);
      return false;
    } finally {
      setBusy(false);
    }
  };
  const spaceChecked = (needs: number, run: () => void) => {
    if (free !== null && needs > free) setDialog({ kind: "space", needs, run });
    else run();
  };
  const applySteps = async () => {
    for (const d of drives) {
      if (isChanged(d.namespaceId, edited, stored)) await sync.setExclusions(d.namespaceId, [...working(d.namespaceId, edited, stored)]);
    }
  };
  // A failure keeps every edited set, also those already sent.
  const apply = () => spaceChecked(change.needs, () => void guard("choose-sync.apply", async () => {
    await applySteps();
    setEdited({});
  }).then((ok) => ok && setSaved(true)));
  const start = () => spaceChecked(change.needs, () => void guard("choose-sync.setup", async () => {
    await applySteps();
    await sync.finishSetup();
    setEdited({});
  }).then((ok) => ok && app.navigate({ name: "sync" })));
  const notNow = () => void guard("choose-sync.later", async () => {
    setEdited({});
    for (const d of drives) if (d.enabled) await sync.setDrive(d.namespaceId, false, { keep: true });
    await sync.finishSetup();
  }).then((ok) => ok && app.navigate({ name: "home" }));
  const turnOn = (d: DriveState) => {
    const set = working(d.namespaceId, edited, stored);
    spaceChecked(syncedUnder(trees[d.namespaceId], set) ?? 0, () => void guard("choose-sync.drive-on", async () => {
      await sync.setDrive(d.namespaceId, true, { exclusions: [...set] });
      setEdited((all) => {
        const next = { ...all };
        delete next[d.namespaceId];
        return next;
      });
    }));
  };
  const turnOff = (d: DriveState, keepFolder: boolean) =>
    void guard("choose-sync.drive-off", () => sync.setDrive(d.namespaceId, false, { keep: keepFolder }).then(() => undefined)).then(() => setDialog(null));
  const onSwitch = (d: DriveState, on: boolean) => {
    if (on) return turnOn(d);
    if (asksBeforeOff(d, setup)) {
      setKeep(true);
      setDialog({ kind: "off", drive: d });
    } else turnOff(d, true);
  };
  const onToggle = (ns: string, folderId: string) => {
    const tree = trees[ns] ?? emptyTree(ns);
    setEdited((all) => ({ ...all, [ns]: toggle(tree, working(ns, all, stored), folderId) }));
  };

  const nameOf = (d: DriveState) => (d.kind === "personal" ? t("chooseSync.myFiles") : (d.driveName ?? ""));
  const fitsNeeds = (needs: number) => t("chooseSync.space.text", { needs: f.size(needs), free: f.size(free ?? 0) });
  const line = spaceLine(change);
  const newIds = new Set(notices.data ?? []);

  let content;
  if (drivesQ.isPending) content = <Placeholders count={3} />;
  else if (drivesQ.isError) {
    content = (
      <Notice tone="danger" title={t("chooseSync.loadFailed")}>
        <button type="button" onClick={() => void drivesQ.refetch()}>{t("chooseSync.tryAgain")}</button>
      </Notice>
    );
  } else {
    content = (
      <>
        {setup ? <Notice tone="info" title={t("chooseSync.setupTitle")}>{t("chooseSync.setupBody")}</Notice> : null}
        <section className="card">
          <Switch label={t("chooseSync.newTeamDrives")} description={t("chooseSync.newTeamDrivesHint")}
            checked={drivesQ.data.syncNewTeamDrives ?? true} disabled={busy}
            onChange={(v) => void guard("choose-sync.new-team-drives", () => sync.setNewTeamDrives(v).then(() => undefined))} />
          <p>{free === null ? t("chooseSync.freeUnknown") : t("chooseSync.free", { size: f.size(free) })}</p>
        </section>
        {drives.length === 0 ? (
          <div className="empty"><strong>{t("pages.sync.emptyTitle")}</strong><p>{t("pages.sync.emptyBody")}</p></div>
        ) : null}
        {driveGroups(drives, i18n.language).map((g) => (
          <section className="card" key={g.name} data-testid="drive-group">
            <h2>{g.name}</h2>
            <ul>
              {g.drives.map((d) => {
                const ns = d.namespaceId;
                const tree = trees[ns];
                const set = working(ns, edited, stored);
                const synced = syncedUnder(tree, set);
                const canExpand = d.enabled || setup;
                const name = nameOf(d);
                return (
                  <li key={ns} data-testid="choose-drive" data-namespace={ns}>
                    <Preload namespaceId={ns} folderId={ns} record={record} />
                    {[...new Set(((exclusionQs[drives.indexOf(d)]?.data as ExcludedFolder[] | undefined) ?? []).map((e) => listingOf(tree ?? emptyTree(ns), e)))]
                      .filter((id) => id !== ns).map((id) => <Preload key={id} namespaceId={ns} folderId={id} record={record} />)}
                    <button type="button" className="expand mirrored" disabled={!canExpand} aria-expanded={Boolean(open[ns])}
                      aria-label={t(open[ns] ? "chooseSync.hide" : "chooseSync.show", { name })}
                      onClick={() => setOpen({ ...open, [ns]: !open[ns] })}><ChevronIcon /></button>
                    <strong>{name}</strong> {newIds.has(ns) ? <span className="chip info" data-testid="badge-new">{t("chooseSync.badgeNew")}</span> : null}
                    <p>
                      {tree?.size != null ? f.size(tree.size) : t("chooseSync.measuring")} · {t(driveStateLine(d))}
                      {d.enabled && set.size ? <> · {t("chooseSync.leftOut", { count: f.n(set.size) })}</> : null}
                    </p>
                    {canExpand && synced !== null && set.size ? <p className="synced-size">{f.size(synced)}</p> : null}
                    <Switch label={t("chooseSync.driveSwitch", { name })} checked={d.enabled} disabled={busy} onChange={(on) => onSwitch(d, on)} />
                    {open[ns] && canExpand ? (
                      <FolderList namespaceId={ns} folderId={ns} level={1} tree={tree ?? emptyTree(ns)} set={set} record={record}
                        onToggle={(id) => onToggle(ns, id)} disabled={busy} />
                    ) : null}
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
        {failed ? <Notice tone="danger" title={t("chooseSync.failed")} testId="choose-failed" /> : null}
        {saved ? <Notice tone="success" title={t("chooseSync.saved")} /> : null}
        {anyChanged || setup ? (
          <div className="action-bar" data-testid="action-bar">
            {big ? <Notice tone="warning" title={t("chooseSync.space.title")}>{fitsNeeds(change.needs)}</Notice> : null}
            <span data-testid="space-line">{line.key === "chooseSync.bar.none" ? t(line.key) : t(line.key, { size: f.size(line.size) })}</span>
            {free !== null ? <span> {t("chooseSync.free", { size: f.size(free) })}</span> : null}
            {anyChanged ? <button type="button" disabled={busy} onClick={() => setEdited({})}>{t("chooseSync.discard")}</button> : null}
            {setup ? <button type="button" disabled={busy} onClick={notNow}>{t("chooseSync.notNow")}</button> : null}
            {setup ? (
              <button type="button" className="primary" disabled={busy} onClick={start}>{busy ? t("chooseSync.starting") : t("chooseSync.start")}</button>
            ) : (
              <button type="button" className="primary" disabled={busy || !anyChanged} onClick={apply}>{t("chooseSync.apply")}</button>
            )}
          </div>
        ) : null}
      </>
    );
  }

  return (
    <section className="screen" data-screen="chooseSync">
      <header><h1>{t("chooseSync.title")}</h1><p>{t("chooseSync.subtitle")}</p></header>
      {content}
      {dialog?.kind === "space" ? (
        <Dialog title={t("chooseSync.space.title")} onClose={() => setDialog(null)}>
          <p>{fitsNeeds(dialog.needs)}</p>
          <button type="button" onClick={() => setDialog(null)}>{t("chooseSync.space.cancel")}</button>
          <button type="button" className="danger" onClick={() => {
            const run = dialog.run;
            setDialog(null);
            run();
          }}>{t("chooseSync.space.anyway")}</button>
        </Dialog>
      ) : null}
      {dialog?.kind === "off" ? (
        <Dialog title={t("chooseSync.off.title", { name: nameOf(dialog.drive) })} onClose={() => setDialog(null)}>
          <p>{t("chooseSync.off.text")}</p>
          <label><input type="radio" name="keep" checked={keep} onChange={() => setKeep(true)} /> {t("chooseSync.off.keep")} <small>{t("chooseSync.off.keepHint")}</small></label>
          <label>
            <input type="radio" name="keep" checked={!keep} onChange={() => setKeep(false)} /> {t("chooseSync.off.remove")}{" "}
            <small>{t("chooseSync.off.removeHint", { size: f.size(syncedUnder(trees[dialog.drive.namespaceId], stored[dialog.drive.namespaceId] ?? new Set()) ?? 0) })}</small>
          </label>
          {dialog.drive.pending > 0 ? <Notice tone="info" title={t("chooseSync.off.pending", { count: f.n(dialog.drive.pending) })} /> : null}
          <button type="button" onClick={() => setDialog(null)}>{t("chooseSync.off.cancel")}</button>
          <button type="button" className={keep ? "primary" : "danger"} disabled={busy} onClick={() => turnOff(dialog.drive, keep)}>{t("chooseSync.off.confirm")}</button>
        </Dialog>
      ) : null}
    </section>
  );
}
