// The sync screen's three settings sections: bandwidth and statistics,
// files on demand, and file-manager status. Values come from
// settingsView.ts; every change reads the setting back.
import { useId, useState, type FormEvent } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { bandwidthQuery, overlaysQuery, streamingQuery } from "../state/queries/sync";
import { formatNumber, isolate } from "../format/format";
import { useFormats } from "../ui/desktopParts";
import { Banner, Button, Dialog, NumberField, Select, Switch } from "../ui/kit";
import "./syncSettings.css";
import type { SyncStatus } from "../bridge/records";
import {
  cacheChoice, cacheValue, drivesInView, driveLabel, fieldsToLimits, kCacheChoices, kFieldMax, kPeriods, lastFullSync, limitsToFields,
  periodTotals, speedOf, streamingPollMs, streamingSection, type Period,
} from "./settingsView";

// The drive choice's key for every drive at once.
const kAllDrives = "all";
const kPlainNumber: Intl.NumberFormatOptions = { useGrouping: false };

export function BandwidthForm({ limits, onSave }: { limits: { upload: number; download: number }; onSave: (l: { upload: number; download: number }) => Promise<void> }) {
  const { t } = useTranslation();
  const [fields, setFields] = useState(() => limitsToFields(limits));
  const [saving, setSaving] = useState(false);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setSaving(true);
    onSave(fieldsToLimits(fields)).finally(() => setSaving(false));
  };
  // Plain digits without grouping: a limit reads as typed.
  const field = (name: "upload" | "download", label: string) => (
    <NumberField label={label} name={name} minValue={0} maxValue={kFieldMax} step={1} isRequired value={fields[name]} formatOptions={kPlainNumber}
      onChange={(n) => setFields((f) => ({ ...f, [name]: n }))} />
  );
  return (
    <form onSubmit={submit} data-testid="bandwidth-form" className="bandwidth-form">
      <div className="bandwidth-fields">
        {field("upload", t("syncSettings.bandwidth.upload"))}
        {field("download", t("syncSettings.bandwidth.download"))}
        <Button type="submit" isDisabled={saving}>{t("syncSettings.bandwidth.save")}</Button>
      </div>
      <p className="kit-help">{t("syncSettings.bandwidth.note")}</p>
    </form>
  );
}

function BandwidthSection({ status }: { status: SyncStatus }) {
  const { t } = useTranslation();
  const { sync } = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const limits = useQuery(bandwidthQuery(sync));
  const [error, setError] = useState(false);
  const [chosen, setChosen] = useState("");
  const [period, setPeriod] = useState<Period>("today");
  const save = async (l: { upload: number; download: number }) => {
    setError(false);
    try {
      await sync!.setBandwidth(l);
      await queries.invalidateQueries({ queryKey: bandwidthQuery(sync).queryKey });
    } catch {
      setError(true);
    }
  };
  const inView = drivesInView(status, chosen);
  const sums = periodTotals(inView, period);
  const full = lastFullSync(inView);
  const speed = (key: "upload" | "download" | "averageUpload" | "averageDownload") =>
    formatNumber(f.lang === "ar" ? "ar" : "en", speedOf(status, inView, key), { maximumFractionDigits: 1 });
  const label = (ns: SyncStatus["namespaces"][number]) => t("pages.sync.teamDrive", driveLabel(ns, t("syncSettings.bandwidth.myFiles")));
  return (
    <section className="card" data-testid="bandwidth-section">
      <h2>{t("syncSettings.bandwidth.title")}</h2>
      {limits.data && sync?.setBandwidth ? <BandwidthForm limits={limits.data} onSave={save} /> : null}
      {error || limits.isError ? <Banner tone="danger">{t("syncSettings.bandwidth.failed")}</Banner> : null}
      <div className="stats-choices">
        <Select label={t("syncSettings.bandwidth.drive")} value={chosen || kAllDrives} onChange={(k) => setChosen(k === kAllDrives ? "" : k)}
          options={[{ key: kAllDrives, text: t("syncSettings.bandwidth.allDrives") }, ...status.namespaces.map((ns) => ({ key: ns.namespaceId, text: label(ns) }))]} />
        <Select label={t("syncSettings.bandwidth.period")} value={period} onChange={(k) => setPeriod(k as Period)}
          options={kPeriods.map((p) => ({ key: p, text: t(`syncSettings.bandwidth.periods.${p}`) }))} />
      </div>
      <dl className="stats" data-testid="sync-stats">
        <dt>{t("syncSettings.bandwidth.uploaded")}</dt>
        <dd>{formatBytesPlain(f, sums.uploadBytes)} · {t("syncSettings.bandwidth.files", { count: sums.uploadFiles })}</dd>
        <dt>{t("syncSettings.bandwidth.downloaded")}</dt>
        <dd>{formatBytesPlain(f, sums.downloadBytes)} · {t("syncSettings.bandwidth.files", { count: sums.downloadFiles })}</dd>
        <dt>{t("syncSettings.bandwidth.conflicts")}</dt><dd>{f.n(sums.conflicts)}</dd>
        <dt>{t("syncSettings.bandwidth.current")}</dt><dd>{t("syncSettings.bandwidth.speed", { up: speed("upload"), down: speed("download") })}</dd>
        <dt>{t("syncSettings.bandwidth.average")}</dt><dd>{t("syncSettings.bandwidth.speed", { up: speed("averageUpload"), down: speed("averageDownload") })}</dd>
        <dt>{t("syncSettings.bandwidth.lastFull")}</dt><dd data-testid="last-full-sync">{full === null ? t("syncSettings.bandwidth.notYet") : f.dateTime(full)}</dd>
      </dl>
      <p>{t("syncSettings.bandwidth.historyNote")}</p>
      <ul className="stats-drives">
        {inView.map((ns) => (
          <li key={ns.namespaceId}>
            {isolate(label(ns))}: {t("syncSettings.bandwidth.waiting", { count: ns.pending })} · {t(ns.reason ? `sync.reasons.${ns.reason}` : `sync.states.${ns.state}`)}
          </li>
        ))}
      </ul>
    </section>
  );
}

// The statistics rows show sizes without the isolation marks.
function formatBytesPlain(f: ReturnType<typeof useFormats>, bytes: number): string {
  return f.size(bytes).replace(/[\u2068\u2069]/g, "");
}

function StreamingSection() {
  const { t } = useTranslation();
  const { sync } = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const view = useQuery({ ...streamingQuery(sync), refetchInterval: (q) => streamingPollMs(q.state.data) });
  const ids = useId();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(false);
  const [asking, setAsking] = useState(false);
  if (!view.data || !sync?.setStreaming) return null;
  const s = streamingSection(view.data, busy);
  const change = async (enabled: boolean, keepCopy: boolean) => {
    setBusy(true);
    setError(false);
    setAsking(false);
    try {
      await sync.setStreaming(enabled, keepCopy);
    } catch {
      setError(true);
    }
    setBusy(false);
    await queries.invalidateQueries({ queryKey: streamingQuery(sync).queryKey });
  };
  const chooseLimit = async (value: string) => {
    try {
      await sync.setStreamCache(cacheChoice(value));
    } catch {
      setError(true);
    }
    await queries.invalidateQueries({ queryKey: streamingQuery(sync).queryKey });
  };
  return (
    <section className="card" data-testid="streaming-section">
      <h2>{t("syncSettings.streaming.title")}</h2>
      <Switch isSelected={s.on} isDisabled={s.disabled} aria-describedby={`${ids}-streaming`}
        onChange={(on) => (on ? setAsking(true) : void change(false, true))}>{t("syncSettings.streaming.switch")}</Switch>
      <p className="kit-help" id={`${ids}-streaming`}>{t("syncSettings.streaming.description")}</p>
      {s.availability !== "available" ? <p data-testid="streaming-unavailable">{t(`syncSettings.streaming.${s.availability}`)}</p> : null}
      {s.phase !== "idle" ? <Banner tone="info">{t(`syncSettings.streaming.${s.phase}`, { number: f.n(view.data.waiting) })}</Banner> : null}
      {s.showCache ? (
        <>
          <p>{t("syncSettings.streaming.enabledHint")}</p>
          <Select label={t("syncSettings.streaming.limit")} value={cacheValue(view.data.cacheLimit)} isDisabled={busy || !sync.setStreamCache}
            onChange={(k) => void chooseLimit(k)}
            options={kCacheChoices.map((c) => ({ key: cacheValue(c), text: c === null ? t("syncSettings.streaming.noLimit") : f.size(c) }))} />
          <span>{t("syncSettings.streaming.now", { size: f.size(view.data.cacheBytes) })}</span>
        </>
      ) : null}
      {error ? <Banner tone="danger">{t("syncSettings.streaming.failed")}</Banner> : null}
      <Dialog title={t("syncSettings.streaming.askTitle")} isOpen={asking && s.availability === "available"} onOpenChange={(o) => !o && setAsking(false)}
        actions={<>
          <Button onPress={() => setAsking(false)}>{t("syncSettings.streaming.cancel")}</Button>
          <Button onPress={() => void change(true, false)}>{t("syncSettings.streaming.trash")}</Button>
          <Button variant="primary" onPress={() => void change(true, true)}>{t("syncSettings.streaming.keepCopy")}</Button>
        </>}>
        <p>{t("syncSettings.streaming.askText")}</p>
      </Dialog>
    </section>
  );
}

function OverlaySection() {
  const { t } = useTranslation();
  const { sync } = useDriveApp();
  const queries = useQueryClient();
  const settings = useQuery(overlaysQuery(sync));
  const ids = useId();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(false);
  if (!settings.data?.supported || !sync?.setOverlays) return null;
  const change = async (value: boolean) => {
    setBusy(true);
    setError(false);
    try {
      await sync.setOverlays(value);
    } catch {
      setError(true);
    }
    setBusy(false);
    await queries.invalidateQueries({ queryKey: overlaysQuery(sync).queryKey });
  };
  return (
    <section className="card" data-testid="overlay-section">
      <h2>{t("syncSettings.overlays.title")}</h2>
      <Switch isSelected={settings.data.enabled} isDisabled={busy} aria-describedby={`${ids}-overlays`} onChange={(v) => void change(v)}>{t("syncSettings.overlays.switch")}</Switch>
      <p className="kit-help" id={`${ids}-overlays`}>{t("syncSettings.overlays.description")}</p>
      {settings.data.enabled ? <p>{t("syncSettings.overlays.hint")}</p> : null}
      {error ? <Banner tone="danger">{t("syncSettings.overlays.failed")}</Banner> : null}
    </section>
  );
}

export function SyncSettings({ status }: { status: SyncStatus }) {
  return (
    <>
      <BandwidthSection status={status} />
      <StreamingSection />
      <OverlaySection />
    </>
  );
}
