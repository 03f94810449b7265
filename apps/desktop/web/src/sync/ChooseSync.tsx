// The choice of what syncs: drives with their switches, folder trees with
// three-state boxes, the space check, the turn-off dialog and the action
// bar. Edits stay in the page until an action sends them.
import { useCallback, useEffect, useId, useMemo, useState } from "react";
import { useQueries, useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { chosenSyncKeys } from "../state/queries/refresh";
import { syncDrivesQuery, syncExclusionsQuery, syncFreeSpaceQuery, syncKeys, syncNoticesQuery } from "../state/queries/sync";
import { Placeholders, useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, Dialog, EmptyState, IconButton, RadioGroup, Switch } from "../ui/kit";
import ChevronRight from "lucide-react/icons/chevron-right";
import FolderSync from "lucide-react/icons/folder-sync";
import { isolate } from "../format/format";
import "./chooseSync.css";
import { emptyTree, listingOf, recordExclusionPaths, recordListing, toggle, type FolderTree, type ListedFolder } from "./chooseTree";
import {
  asksBeforeOff, driveGroups, driveStateLine, isChanged, spaceChange, syncedUnder, working, type Sets,
} from "./chooseSyncView";
import { FolderList, Preload } from "./FolderList";
import type { DriveState, ExcludedFolder } from "../bridge/records";
import { spaceLine, tooBig } from "./space";
import { driveSignature, type Text } from "./statusView";
import { useLiveStatus } from "./useLiveStatus";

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
  const ids = useId();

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
  const live = (ns: string) => status?.namespaces.find((n) => n.namespaceId === ns);
  const text = (x: Text) => t(x.key, x.values ?? {});

  let content;
  let bar = null;
  if (drivesQ.isPending) content = <Placeholders count={3} />;
  else if (drivesQ.isError) {
    content = (
      <Banner tone="danger" actions={<Button onPress={() => void drivesQ.refetch()}>{t("chooseSync.tryAgain")}</Button>}>
        {t("chooseSync.loadFailed")}
      </Banner>
    );
  } else {
    content = (
      <>
        {setup ? <Banner tone="info"><strong>{t("chooseSync.setupTitle")}</strong><p>{t("chooseSync.setupBody")}</p></Banner> : null}
        <section className="card choose-options">
          <Switch isSelected={drivesQ.data.syncNewTeamDrives ?? true} isDisabled={busy} aria-describedby={`${ids}-hint`}
            onChange={(v) => void guard("choose-sync.new-team-drives", () => sync.setNewTeamDrives(v).then(() => undefined))}>
            {t("chooseSync.newTeamDrives")}
          </Switch>
          <p className="choose-hint" id={`${ids}-hint`}>{t("chooseSync.newTeamDrivesHint")}</p>
          <p>{free === null ? t("chooseSync.freeUnknown") : t("chooseSync.free", { size: f.size(free) })}</p>
        </section>
        {drives.length === 0 ? <EmptyState icon={FolderSync} title={t("pages.sync.emptyTitle")}>{t("pages.sync.emptyBody")}</EmptyState> : null}
        {driveGroups(drives, i18n.language).map((g) => (
          <section className="card" key={g.name} data-testid="drive-group">
            <h2><bdi>{g.name}</bdi></h2>
            <ul className="choose-drives">
              {g.drives.map((d) => {
                const ns = d.namespaceId;
                const tree = trees[ns];
                const set = working(ns, edited, stored);
                const synced = syncedUnder(tree, set);
                const canExpand = d.enabled || setup;
                const name = nameOf(d);
                return (
                  <li key={ns} className="choose-drive" data-testid="choose-drive" data-namespace={ns}>
                    <Preload namespaceId={ns} folderId={ns} record={record} />
                    {[...new Set(((exclusionQs[drives.indexOf(d)]?.data as ExcludedFolder[] | undefined) ?? []).map((e) => listingOf(tree ?? emptyTree(ns), e)))]
                      .filter((id) => id !== ns).map((id) => <Preload key={id} namespaceId={ns} folderId={id} record={record} />)}
                    <div className="choose-drive-head">
                      <IconButton icon={ChevronRight} isDisabled={!canExpand} aria-expanded={Boolean(open[ns])}
                        label={t(open[ns] ? "chooseSync.hide" : "chooseSync.show", { name })}
                        onPress={() => setOpen({ ...open, [ns]: !open[ns] })} />
                      <div className="choose-drive-text">
                        <div className="choose-drive-name">
                          <strong><bdi>{name}</bdi></strong>
                          {newIds.has(ns) ? <span data-testid="badge-new"><Chip tone="info">{t("chooseSync.badgeNew")}</Chip></span> : null}
                        </div>
                        <p className="choose-drive-line" data-testid="drive-line">
                          {tree?.size != null ? f.size(tree.size) : t("chooseSync.measuring")} · {text(driveStateLine(d, live(ns)))}
                          {d.enabled && set.size ? <> · {t("chooseSync.leftOut", { count: set.size })}</> : null}
                        </p>
                        {canExpand && synced !== null && set.size ? <p className="synced-size">{f.size(synced)}</p> : null}
                      </div>
                      <Switch aria-label={t("chooseSync.driveSwitch", { name })} isSelected={d.enabled} isDisabled={busy} onChange={(on) => onSwitch(d, on)}>{null}</Switch>
                    </div>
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
        {failed ? <div data-testid="choose-failed"><Banner tone="danger">{t("chooseSync.failed")}</Banner></div> : null}
        {saved ? <Banner tone="success">{t("chooseSync.saved")}</Banner> : null}
      </>
    );
    bar = anyChanged || setup ? (
      <div className="choose-bar" data-testid="action-bar">
        {big ? <Banner tone="warning"><strong>{t("chooseSync.space.title")}</strong> {fitsNeeds(change.needs)}</Banner> : null}
        <div className="choose-bar-row">
          <p className="choose-bar-space">
            <span data-testid="space-line">{line.key === "chooseSync.bar.none" ? t(line.key) : t(line.key, { size: f.size(line.size) })}</span>
            {free !== null ? <span> · {t("chooseSync.free", { size: f.size(free) })}</span> : null}
          </p>
          <div className="choose-bar-buttons">
            {anyChanged ? <Button isDisabled={busy} onPress={() => setEdited({})}>{t("chooseSync.discard")}</Button> : null}
            {setup ? <Button isDisabled={busy} onPress={notNow}>{t("chooseSync.notNow")}</Button> : null}
            {setup ? (
              <Button variant="primary" isDisabled={busy} onPress={start}>{busy ? t("chooseSync.starting") : t("chooseSync.start")}</Button>
            ) : (
              <Button variant="primary" isDisabled={busy || !anyChanged} onPress={apply}>{t("chooseSync.apply")}</Button>
            )}
          </div>
        </div>
      </div>
    ) : null;
  }

  const offSize = dialog?.kind === "off" ? syncedUnder(trees[dialog.drive.namespaceId], stored[dialog.drive.namespaceId] ?? new Set()) ?? 0 : 0;
  return (
    <section className="screen choose-sync" data-screen="chooseSync">
      <div className="choose-body">
        <header><h1>{t("chooseSync.title")}</h1><p>{t("chooseSync.subtitle")}</p></header>
        {content}
      </div>
      {bar}
      <Dialog title={t("chooseSync.space.title")} isOpen={dialog?.kind === "space"} onOpenChange={(o) => !o && setDialog(null)}
        actions={<>
          <Button onPress={() => setDialog(null)}>{t("chooseSync.space.cancel")}</Button>
          <Button variant="danger" onPress={() => {
            if (dialog?.kind !== "space") return;
            const run = dialog.run;
            setDialog(null);
            run();
          }}>{t("chooseSync.space.anyway")}</Button>
        </>}>
        <p>{dialog?.kind === "space" ? fitsNeeds(dialog.needs) : null}</p>
      </Dialog>
      <Dialog title={dialog?.kind === "off" ? t("chooseSync.off.title", { name: isolate(nameOf(dialog.drive)) }) : ""} isOpen={dialog?.kind === "off"}
        onOpenChange={(o) => !o && setDialog(null)}
        actions={<>
          <Button onPress={() => setDialog(null)}>{t("chooseSync.off.cancel")}</Button>
          <Button variant={keep ? "primary" : "danger"} isDisabled={busy} onPress={() => dialog?.kind === "off" && turnOff(dialog.drive, keep)}>{t("chooseSync.off.confirm")}</Button>
        </>}>
        <p>{t("chooseSync.off.text")}</p>
        <RadioGroup label={t("chooseSync.off.choice")} value={keep ? "keep" : "remove"} onChange={(k) => setKeep(k === "keep")} options={[
          { key: "keep", text: t("chooseSync.off.keep"), hint: t("chooseSync.off.keepHint") },
          { key: "remove", text: t("chooseSync.off.remove"), hint: t("chooseSync.off.removeHint", { size: f.size(offSize) }) },
        ]} />
        {dialog?.kind === "off" && dialog.drive.pending > 0 ? <Banner tone="info">{t("chooseSync.off.pending", { count: dialog.drive.pending })}</Banner> : null}
      </Dialog>
    </section>
  );
}
