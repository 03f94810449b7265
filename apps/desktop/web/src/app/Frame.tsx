// The frame around every signed-in screen: rail, context panel, header,
// banners and gates, plus the live work the frame runs (change feed, the
// organization loss watch, following the native drive list).
import { useEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { DriveError } from "../api/errors";
import { cursorGate, runChangeFeed, serialRefresh } from "../feed/changes";
import { changedDriveKeys } from "../state/queries/refresh";
import { lead } from "../feed/leader";
import { pageDocument } from "../feed/shown";
import { initials, joinList } from "../format/format";
import {
  appendDismissed, currentDrive, currentOrganization, keyNames, lostOrganization, parseTeamDrives, recordDrive, statusBanner,
  type Drive, type Organization,
} from "../routes/organization";
import { pageOf, routePath, type Route } from "../routes/routes";
import { local, readKey, writeKey } from "../session/storage";
import { EmailVerifyDialog } from "../screens/EmailVerifyDialog";
import { Link } from "../ui/formParts";
import { useLiveView } from "../sync/useLiveStatus";
import { frameView } from "../sync/statusView";
import { NewDriveBanners, SyncIndicator, useSetupRedirect } from "../sync/SyncFrame";
import { UpdateBanner } from "../desktop/UpdateBanner";
import { BroadcastBanner } from "../notifications/Announcements";
import { Bell } from "../notifications/Bell";
import { useNotificationStream } from "../notifications/hooks";
import { CommandPalette, usePaletteShortcut } from "../palette/CommandPalette";
import { staffToken } from "../session/staffView";
import { takeLeaving } from "../org/leaving";
import { useDroppedFiles } from "../upload/useDroppedFiles";
import { useUploadActions } from "../upload/UploadsContext";
import { UploadsPanel } from "../upload/UploadsPanel";
import { useDriveApp } from "../state/context";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { ErrorPage } from "../ui/ErrorPage";
import { useOnline, useUnauthorized } from "../ui/hooks";
import { useTheme } from "../state/preferences";
import { namespacesQuery, organizationsQuery, useMe, useNamespaces, useOrganizations, usePublicStatus } from "../state/queries/common";
import { AccountMenu } from "./AccountMenu";
import { Screen } from "./Screen";
import { kSections, sectionOf } from "../state/sections";
import { StaffViewBar } from "../org/StaffViewBar";
import { PendingInvitation } from "../account/PublicScreens";
import type { StaffView } from "../session/staffView";
import Moon from "lucide-react/icons/moon";
import Search from "lucide-react/icons/search";
import Sun from "lucide-react/icons/sun";
import { Button, IconButton, TruncatedText } from "../ui/kit";

const kOrgKey = "drive.organization";
const kTeamKey = "drive.teamDrive";
const kMaintKey = "drive.dismissedMaintenance";

function readList(key: string): string[] {
  try {
    const v: unknown = JSON.parse(readKey(local, key) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

// The current organization and drive, kept in web storage.
function useCurrent(orgs: Organization[] | undefined, drives: Drive[] | undefined) {
  const [orgId, setOrgId] = useState(() => readKey(local, kOrgKey));
  const [teams, setTeams] = useState(() => parseTeamDrives(readKey(local, kTeamKey)));
  const org = currentOrganization(orgs, orgId);
  const drive = currentDrive(drives, org, teams);
  return {
    org,
    drive,
    selectOrg(id: string | null) {
      writeKey(local, kOrgKey, id);
      setOrgId(id);
    },
    recordDrive(d: Drive) {
      const next = recordDrive(teams, d);
      writeKey(local, kTeamKey, JSON.stringify(next));
      setTeams(next);
    },
  };
}

// Organization loss: the organization last seen as current is gone from a
// fresh list.
function useOrganizationLoss(orgs: Organization[] | undefined, current: Organization | null, onLoss: (gone: { id: string; name?: string }) => void) {
  const seen = useRef<{ id: string; name?: string } | null>(null);
  useEffect(() => {
    if (!orgs) return;
    const stored = readKey(local, kOrgKey);
    const gone = lostOrganization(orgs, seen.current ?? (stored ? { id: stored } : null));
    if (gone) onLoss(gone);
    seen.current = current ? { id: current.id, name: current.name } : null;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [orgs]);
}

// A query that fails with 404 while its key names the current organization
// or one of its drives fetches the organization list again, so that a
// removal is noticed at once.
function useNotFoundRefetch(org: Organization | null, drives: Drive[] | undefined) {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const ids = org ? [org.id, ...(drives ?? []).filter((d) => d.organizationId === org.id).map((d) => d.id)].join(",") : "";
  useEffect(() => {
    if (!ids) return;
    const named = new Set(ids.split(","));
    return queries.getQueryCache().subscribe((event) => {
      if (event.type !== "updated" || event.action.type !== "error") return;
      const error = event.action.error;
      if (error instanceof DriveError && error.status === 404 && keyNames(event.query.queryKey, named))
        void queries.invalidateQueries({ queryKey: organizationsQuery(api).queryKey });
    });
  }, [ids, queries, api]);
}

function useChangeFeed(drive: Drive | null) {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const id = drive?.id;
  const known = typeof drive?.cursor === "number";
  useEffect(() => {
    if (!id || !known) return;
    const gate = cursorGate(drive!.cursor!);
    const invalidate = serialRefresh(() => Promise.all(changedDriveKeys(api, id).map((queryKey) => queries.invalidateQueries({ queryKey }))));
    const refresh = (cursor: number) => {
      if (gate(cursor)) invalidate();
    };
    // Led only while the window is shown; each lead goes on from the last
    // cursor this window has seen, so that a change made while it was hidden
    // is answered at once.
    return lead<number, string>(
      `ulo-drive:changes:${id}`,
      (l) => runChangeFeed({ api, namespaceId: id, cursor: gate.last(), signal: l.signal, onCursor: (c) => l.message(c) }),
      { onMessage: refresh, onState: () => undefined },
      undefined,
      { whileShown: pageDocument() },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, known]);
}

export function Frame({ route, staffView = null }: { route: Route; staffView?: StaffView | null }) {
  const { t, i18n } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const online = useOnline();
  const unauthorized = useUnauthorized();
  const me = useMe();
  const orgs = useOrganizations();
  const drives = useNamespaces();
  const status = usePublicStatus();
  const live = useLiveView(app.sync, frameView);
  const current = useCurrent(orgs.data, drives.data);
  const [loss, setLoss] = useState<{ left: boolean; name?: string } | null>(null);
  const [verifying, setVerifying] = useState(false);
  const [dismissed, setDismissed] = useState(() => readList(kMaintKey));
  const lang = i18n.language === "en" ? "en" : "ar";

  useChangeFeed(current.drive);
  const staff = staffToken() !== null;
  const orgName = (id: string) => orgs.data?.find((o) => o.id === id)?.name;
  useNotificationStream(!unauthorized && !staff && app.session.isAuthenticated(), orgName);
  const [palette, setPalette] = useState(false);
  usePaletteShortcut(() => setPalette(true));
  useNotFoundRefetch(current.org, drives.data);
  useSetupRedirect(live, route.name);
  const uploads = useUploadActions();
  useDroppedFiles(current.org?.id);

  useOrganizationLoss(orgs.data, current.org, (gone) => {
    const ids = new Set([gone.id, ...(drives.data ?? []).filter((d) => d.organizationId === gone.id).map((d) => d.id)]);
    queries.removeQueries({ predicate: (q) => keyNames(q.queryKey, ids) });
    void queries.invalidateQueries({ queryKey: namespacesQuery(app.api).queryKey });
    void queries.invalidateQueries({ queryKey: organizationsQuery(app.api).queryKey });
    setLoss({ left: takeLeaving(gone.id), ...("name" in gone && gone.name ? { name: gone.name } : {}) });
    current.selectOrg(orgs.data?.[0]?.id ?? null);
    app.navigate({ name: "home" });
  });

  // The route's drive makes its organization and drive current.
  const routeDrive = "drive" in route && (route.name === "files" || route.name === "trash" || route.name === "archived" || route.name === "search") ? route.drive : undefined;
  useEffect(() => {
    const d = drives.data?.find((x) => x.id === routeDrive);
    if (!d) return;
    if (d.organizationId !== current.org?.id) current.selectOrg(d.organizationId);
    current.recordDrive(d);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [routeDrive, drives.data]);

  // The drive list follows the native sync status, and the native side
  // follows the drive list.
  const nativeIds = live?.driveIds ?? "";
  useEffect(() => {
    if (live) void queries.invalidateQueries({ queryKey: namespacesQuery(app.api).queryKey });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nativeIds]);
  const listIds = (drives.data ?? []).map((d) => d.id).sort().join(",");
  useEffect(() => {
    if (drives.data) void app.sync?.refresh().catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [listIds]);

  const banner = status.data ? statusBanner(status.data.status, status.data.fetchedAt, dismissed) : null;
  const org = current.org as (Organization & Record<string, unknown>) | null;
  const page = pageOf(route.name);
  const section = sectionOf(page);

  const content = useMemo(() => {
    if (unauthorized) return <ErrorPage kind="unauthorized" />;
    if (org && (org.suspended || org.memberSuspended) && route.name !== "settings" && route.name !== "devices") {
      return <section className="gate">{t(org.suspended ? "gates.suspendedOrg" : "gates.suspendedMember")}</section>;
    }
    if (org?.ipBlocked && route.name !== "settings") {
      return <section className="gate">{t("gates.ipBlocked", { ip: (org.clientIp as string) ?? t("gates.unknownIp") })}</section>;
    }
    if (org?.mfaEnrollmentRequired && route.name !== "settings") {
      return (
        <section className="gate">
          {t("gates.mfaRequired")} <Link route={{ name: "settings" }}>{t("app.openSettings")}</Link>
        </section>
      );
    }
    if (org?.passwordExpired && route.name !== "settings") {
      return (
        <section className="gate">
          {t("gates.passwordExpired", { count: org.maxPasswordAgeDays ?? 0 })} <Link route={{ name: "settings" }}>{t("app.openSettings")}</Link>
        </section>
      );
    }
    return (
      <ErrorBoundary resetKey={routePath(route)}>
        <Screen route={route} />
      </ErrorBoundary>
    );
  }, [unauthorized, org, route, t]);

  const segment = routePath(route).split("/")[1]?.split("?")[0] ?? "";
  const passwordSoon = me.data?.passwordExpiresAt ? Date.parse(me.data.passwordExpiresAt) - Date.now() < 1_209_600_000 : false;
  const name = me.data?.displayName ?? me.data?.name ?? "";

  return (
    <div className="frame" data-testid="frame">
      <nav className="rail" aria-label={t("app.sections")}>
        <Link route={{ name: "home" }} className="mark">U</Link>
        {kSections.filter((s) => s.placement === "top").map((s) => (
          <Link key={s.key} route={{ name: s.route } as Route} className={s === section ? "active" : ""}>{t(s.label)}</Link>
        ))}
        <div className="rail-bottom">
          {kSections.filter((s) => s.placement === "bottom" && (!s.staffOnly || me.data?.platformStaff)).map((s) => (
            <Link key={s.key} route={{ name: s.route } as Route} className={s === section ? "active" : ""}>{t(s.label)}</Link>
          ))}
          {/* A new route closes the menu. */}
          <AccountMenu key={routePath(route)} name={name} email={me.data?.email ?? ""} />
        </div>
      </nav>
      {section && section.pages.length ? (
        <aside className="panel">
          {section.pages.map((p) => (
            <Link key={p.route} route={{ name: p.route } as Route} className={p.route === page ? "active" : ""}>{t(p.label)}</Link>
          ))}
        </aside>
      ) : null}
      <div className="main">
        {staffView ? <StaffViewBar view={staffView} /> : null}
        <header className="header">
          {org ? <TruncatedText className="org" testId="org-name">{`${initials(org.name)} ${org.name}`}</TruncatedText> : <span className="org" data-testid="org-name" />}
          {/* Looks like a search field but only opens the palette, as its shortcut does. */}
          <Button className="search" data-testid="palette-open" onPress={() => setPalette(true)}>
            <Search aria-hidden size={16} className="search-icon" />
            <span className="search-hint">{t("app.search")}</span>
          </Button>
          {app.sync ? <SyncIndicator /> : (
            <span className="sync-indicator" data-testid="sync-indicator">{t(online ? "sync.synced" : "sync.offline")}</span>
          )}
          {staff ? null : <Bell organizationId={org?.id} organizationName={orgName} />}
          <Link route={{ name: "help" }}>{t("app.help")}</Link>
          <ThemeButton />
        </header>
        <div className="banners">
          <PendingInvitation />
          <UpdateBanner />
          <BroadcastBanner organizationId={org?.id} />
          <NewDriveBanners route={route.name} />
          {banner ? (
            <div className={`banner ${banner.tone}`} data-testid="status-banner">
              {lang === "ar" ? banner.titleAr : banner.titleEn}{" "}
              {joinList(lang, banner.components.map((c) => t(`status.components.${c}`, { defaultValue: c })))}{" "}
              <Link route={{ name: "status" }}>{t("banners.statusLink")}</Link>
              {banner.dismissible ? (
                <Button size="sm" variant="quiet" onPress={() => {
                  const next = appendDismissed(dismissed, banner.id, 20);
                  writeKey(local, kMaintKey, JSON.stringify(next));
                  setDismissed(next);
                }}>{t("app.dismiss")}</Button>
              ) : null}
            </div>
          ) : null}
          {loss ? (
            <div className="banner warning" data-testid="org-loss">
              {loss.left ? t("organizationLoss.left") : loss.name ? t("organizationLoss.removed", { name: loss.name }) : t("organizationLoss.removedUnknown")}
              <Button size="sm" variant="quiet" onPress={() => setLoss(null)}>{t("app.dismiss")}</Button>
            </div>
          ) : null}
          {!online ? <div className="banner warning">{t("banners.offline")}</div> : null}
          {me.data && me.data.emailVerified === false ? (
            <div className="banner info">
              {t("account.verify.banner")} <Button size="sm" onPress={() => setVerifying(true)}>{t("account.verify.open")}</Button>
            </div>
          ) : null}
          {passwordSoon ? (
            <div className="banner info">{t("banners.passwordExpiry")} <Link route={{ name: "settings" }}>{t("nav.settings")}</Link></div>
          ) : null}
        </div>
        <div key={segment} className="content fade-in">{content}</div>
      </div>
      {verifying ? <EmailVerifyDialog onClose={() => setVerifying(false)} /> : null}
      {palette ? <CommandPalette onClose={() => setPalette(false)} drive={current.drive} onDrive={current.recordDrive} staff={me.data?.platformStaff === true} /> : null}
      {uploads.queue ? <UploadsPanel queue={uploads.queue} destination={uploads.destination} /> : null}
    </div>
  );
}

function ThemeButton() {
  const { t } = useTranslation();
  const theme = useTheme();
  return (
    <IconButton label={t("app.toggleTheme")} icon={theme.theme === "dark" ? Sun : Moon} onPress={() => theme.setPreference(theme.theme === "dark" ? "light" : "dark")} />
  );
}
