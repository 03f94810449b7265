// The sync screen: settings sections, the overall card, one row per synced
// drive, the link cards and the engine card. It renders the views of
// statusView.ts and holds only the busy flag of the overall card.
import { memo, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useNamespaces, useOrganizations } from "../state/queries/common";
import { conflictsQuery } from "../state/queries/conflicts";
import { coreInfoQuery } from "../state/queries/sync";
import { useFormats } from "../ui/desktopParts";
import { Banner, Button, Chip, EmptyState } from "../ui/kit";
import FolderSync from "lucide-react/icons/folder-sync";
import "./syncScreen.css";
import { currentDrive, currentOrganization, parseTeamDrives } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { Link } from "../ui/formParts";
import { SyncSettings } from "./SyncSettings";
import { useChangeClock } from "../state/changeClock";
import { nextRelativeChange } from "../format/format";
import type { NamespaceStatus, SyncStatus } from "../bridge/records";
import { driveRow, overallCard, type FileErrorRow, type ReasonAction, type Text } from "./statusView";
import { useLiveStatus } from "./useLiveStatus";

export function useText() {
  const { t } = useTranslation();
  return (text: Text | string) => (typeof text === "string" ? text : t(text.key, text.values ?? {}));
}

export function ReasonActionView({ action }: { action: ReasonAction }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  if (!action) return null;
  if (action.kind === "checkUpdates") {
    return app.desktop ? <Button size="sm" onPress={() => void app.desktop!.checkForUpdates().catch(() => undefined)}>{t("sync.actions.checkUpdates")}</Button> : null;
  }
  return <Link route={{ name: action.route }}>{t(action.label)}</Link>;
}

function Card({ title, children, testId }: { title?: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <section className="card" data-testid={testId}>
      {title ? <h2>{title}</h2> : null}
      {children}
    </section>
  );
}

function useConflictCount(): number {
  const { api } = useDriveApp();
  const orgs = useOrganizations();
  const drives = useNamespaces();
  const org = currentOrganization(orgs.data, readKey(local, "drive.organization"));
  const drive = currentDrive(drives.data, org, parseTeamDrives(readKey(local, "drive.teamDrive")));
  const list = useQuery(conflictsQuery(api, drive?.id));
  return list.data?.length ?? 0;
}

function OverallCardView({ status }: { status: NonNullable<ReturnType<typeof useLiveStatus>> }) {
  const { t } = useTranslation();
  const text = useText();
  const f = useFormats();
  const { sync } = useDriveApp();
  const [busy, setBusy] = useState(false);
  const card = overallCard(status);
  const run = (call: () => Promise<unknown>) => {
    setBusy(true);
    call().catch(() => undefined).finally(() => setBusy(false));
  };
  return (
    <Card testId="sync-overall">
      <h2>{t("pages.sync.thisComputer")}</h2>
      <p className="sync-overall-state">{card.label ? <span>{text(card.label)}</span> : null}<Chip tone={card.tone}>{t(`sync.states.${status.state}`)}</Chip></p>
      <div className="sync-actions">
        {card.paused ? (
          <Button variant="primary" isDisabled={busy} onPress={() => run(() => sync!.resume())}>{t("pages.sync.resume")}</Button>
        ) : (
          <Button isDisabled={busy || card.pauseDisabled} onPress={() => run(() => sync!.pause())}>{t("pages.sync.pause")}</Button>
        )}
        {card.retry ? <Button isDisabled={busy} onPress={() => run(() => sync!.retry())}>{t("pages.sync.retry")}</Button> : null}
        <Button onPress={() => run(() => sync!.openFolder())}>{t("pages.sync.openRoot")}</Button>
        <Link route={{ name: "chooseSync" }}>{t("pages.sync.choose")}</Link>
      </div>
      {card.reason ? (
        <Banner tone="warning" actions={<ReasonActionView action={card.reason.action} />}>{text(card.reason.text)}</Banner>
      ) : null}
      <dl className="counters">
        <div><dt>{t("pages.sync.uploads")}</dt><dd>{f.n(card.totals.uploads)}</dd></div>
        <div><dt>{t("pages.sync.downloads")}</dt><dd>{f.n(card.totals.downloads)}</dd></div>
        <div><dt>{t("pages.sync.waiting")}</dt><dd>{f.n(card.totals.pending)}</dd></div>
      </dl>
    </Card>
  );
}

// The synced drives: a box of at most 70% of the window's height that
// scrolls, with only the rows in view (and two beyond) in the page, so that
// many drives cost a status change about as much as a few. Rows differ in
// height; each is measured when it enters the page and when it resizes.
const kDriveRowEstimatePx = 200;

function DriveList({ status }: { status: SyncStatus }) {
  const box = useRef<HTMLDivElement>(null);
  const list = status.namespaces;
  // The first render fills the window; read once, as reading it may force a layout.
  const [initialRect] = useState(() => ({ width: 0, height: window.innerHeight }));
  const rows = useVirtualizer({
    count: list.length, getScrollElement: () => box.current, estimateSize: () => kDriveRowEstimatePx, overscan: 2,
    getItemKey: (i) => list[i]!.namespaceId, initialRect,
  });
  return (
    <div ref={box} className="drive-list">
      <ul style={{ height: rows.getTotalSize() }}>
        {rows.getVirtualItems().map((row) => (
          <DriveRowView key={row.key} ns={list[row.index]!} streaming={status.streaming} migrating={status.migrating}
            at={row.index} of={list.length} top={row.start} measure={rows.measureElement} />
        ))}
      </ul>
    </div>
  );
}

// A drive's row renders again only when its record, its place or the
// on-demand flags changed; the status keeps unchanged records
// (useLiveStatus), so most polls render nothing here.
const DriveRowView = memo(function DriveRowView({ ns, streaming, migrating, at, of, top, measure }: {
  ns: NamespaceStatus; streaming: boolean; migrating: boolean | null; at: number; of: number; top: number; measure: (row: HTMLElement | null) => void;
}) {
  const { t } = useTranslation();
  const text = useText();
  const f = useFormats();
  const { sync } = useDriveApp();
  const row = useMemo(() => driveRow({ streaming, migrating }, ns), [ns, streaming, migrating]);
  return (
    <li ref={measure} data-index={at} aria-posinset={at + 1} aria-setsize={of} className="drive-row" data-testid="sync-drive"
      data-namespace={row.namespaceId} style={{ transform: `translateY(${top}px)` }}>
      <div className="drive-name"><bdi>{text(row.name)}</bdi></div>
      <div dir="ltr" className="path">{row.folder}</div>
      <div className="chips">{row.chips.map((c, i) => <Chip key={i} tone={c.tone}>{text(c.text)}</Chip>)}</div>
      <div><Button size="sm" isDisabled={!row.canOpen} onPress={() => void sync!.openFolder(row.namespaceId).catch(() => undefined)}>{t("pages.sync.openFolder")}</Button></div>
      {row.facts ? (
        <p className="facts" data-testid="sync-facts">
          {row.facts.map((fact, i) => {
            const sep = i ? " · " : "";
            if (fact.kind === "count") return <span key={i}>{sep}{t("pages.sync.fact", { label: t(fact.label), number: f.n(fact.count) })}</span>;
            if (fact.kind === "conflicts") {
              return <span key={i}>{sep}<Link route={{ name: "conflicts" }}>{t("pages.sync.fact", { label: t("pages.sync.conflictsCount"), number: f.n(fact.count) })}</Link></span>;
            }
            if (fact.kind === "lastSynced") {
              return <span key={i}>{sep}{fact.at ? t("pages.sync.lastSynced", { date: f.dateTime(fact.at) }) : t("pages.sync.notSyncedYet")}</span>;
            }
            return <span key={i}>{sep}{t("pages.sync.excluded", { count: fact.count })}</span>;
          })}
        </p>
      ) : null}
      {row.banner ? (
        <Banner tone={row.banner.tone === "danger" ? "danger" : "warning"} actions={<ReasonActionView action={row.banner.action} />}>
          <strong>{text(row.banner.title)}</strong>
          {row.banner.body ? <> <span dir="auto">{row.banner.body}</span></> : null}
        </Banner>
      ) : null}
      {row.errors.length ? <FileErrorList errors={row.errors} /> : null}
    </li>
  );
});

// A drive's file errors: a box of at most kErrorLinesShown lines that
// scrolls, with only the lines in view (and a few beyond) in the page, so
// a drive with many errors costs the page about as much as one with a few.
// Each line is one text line of a fixed height. The relative times move on
// with a clock of the list's own that ticks only when one of them reads
// differently, and then renders only the lines whose time text changed.
const kErrorLinePx = 24;
const kErrorLinesShown = 8;

const soonest = (times: Array<number | null>) => times.reduce<number | null>((a, t) => (t === null ? a : a === null ? t : Math.min(a, t)), null);

const FileErrorList = memo(function FileErrorList({ errors }: { errors: FileErrorRow[] }) {
  const { t } = useTranslation();
  const f = useFormats();
  const now = useChangeClock((at) => soonest(errors.map((e) => nextRelativeChange(Date.parse(e.at), at))));
  const title = useId();
  const box = useRef<HTMLDivElement>(null);
  const height = Math.min(errors.length, kErrorLinesShown) * kErrorLinePx;
  const lines = useVirtualizer({
    count: errors.length, getScrollElement: () => box.current, estimateSize: () => kErrorLinePx, overscan: 4,
    initialRect: { width: 0, height },
  });
  return (
    <div className="file-errors">
      <strong id={title}>{t("pages.sync.fileErrors")}</strong>
      <div ref={box} className="file-errors-box" role="region" aria-labelledby={title} tabIndex={0} style={{ height }}>
        <ul style={{ height: lines.getTotalSize() }}>
          {lines.getVirtualItems().map((line) => {
            const e = errors[line.index]!;
            return <FileErrorView key={line.index} error={e} when={f.relative(e.at, now)} at={line.index} of={errors.length} top={line.start} />;
          })}
        </ul>
      </div>
    </div>
  );
}, (a, b) => a.errors.length === b.errors.length && a.errors.every((e, i) => e === b.errors[i]));

// One file error line; the same record, time text and place render nothing new.
const FileErrorView = memo(function FileErrorView({ error, when, at, of, top }: { error: FileErrorRow; when: string; at: number; of: number; top: number }) {
  const text = useText();
  const message = text(error.message);
  return (
    <li aria-posinset={at + 1} aria-setsize={of} title={`${error.path} ${message} · ${when}`}
      style={{ height: kErrorLinePx, lineHeight: `${kErrorLinePx}px`, transform: `translateY(${top}px)` }}>
      <span dir="ltr" className="ellipsis">{error.path}</span> {message} · {when}
    </li>
  );
});

function EngineCard() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const info = useQuery(coreInfoQuery(app.coreInfo));
  const core = info.data as { coreVersion?: string; dataDir?: string } | null | undefined;
  return (
    <Card testId="sync-engine">
      <p>
        <span className={`dot ${core?.coreVersion ? "success" : "warning"}`} aria-hidden="true" /> {t("pages.sync.engine")}{" "}
        {core?.coreVersion ? t("pages.sync.core", { version: core.coreVersion }) : t("pages.sync.browserOnly")}
      </p>
      {app.sync && core?.dataDir ? <p>{t("pages.sync.localData")}: <span dir="ltr">{core.dataDir}</span></p> : null}
    </Card>
  );
}

export function SyncScreen() {
  const { t } = useTranslation();
  const app = useDriveApp();
  const status = useLiveStatus(app.sync, true);
  const conflicts = useConflictCount();
  let body: ReactNode;
  if (!app.sync) {
    body = <Card title={t("pages.sync.browserTitle")}><p>{t("pages.sync.browserBody")}</p></Card>;
  } else if (!status) {
    body = <Card><Chip tone="info">{t("sync.states.starting")}</Chip></Card>;
  } else {
    body = (
      <>
        <SyncSettings status={status} />
        <OverallCardView status={status} />
        <Card title={t("pages.sync.folders")} testId="sync-folders">
          {status.namespaces.length ? (
            <DriveList status={status} />
          ) : (
            <EmptyState icon={FolderSync} title={t("pages.sync.emptyTitle")}>{t("pages.sync.emptyBody")}</EmptyState>
          )}
        </Card>
      </>
    );
  }
  return (
    <section className="screen" data-screen="sync">
      <header><h1>{t("pages.sync.title")}</h1><p>{t("pages.sync.subtitle")}</p></header>
      {body}
      <div className="link-cards">
        <Card>
          <Link route={{ name: "conflicts" }}>{t("pages.sync.reviewConflicts")}</Link>
          <p>{conflicts > 0 ? t("pages.sync.openConflicts", { count: conflicts }) : t("pages.sync.noConflicts")}</p>
        </Card>
        <Card>
          <Link route={{ name: "devices" }}>{t("pages.sync.manageDevices")}</Link>
          <p>{t("pages.sync.manageDevicesBody")}</p>
        </Card>
      </div>
      <EngineCard />
    </section>
  );
}
