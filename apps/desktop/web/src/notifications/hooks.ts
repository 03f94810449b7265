// The notification centre's cached queries, its actions, the words of a
// record in the page's language, and the live stream the frame runs in the
// leading window (its "connected" state decides whether the unread summary
// is polled).
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useMe, useOrganizations } from "../state/queries/common";
import { currentOrganization, type Organization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import { lead } from "../feed/leader";
import { errorMessage } from "../api/errors";
import { makeDateFormatter, numberLocale, type Language } from "../format/format";
import type { StreamEvent } from "./events";
import { notificationDetail, notificationTitle, type TextContext } from "./kinds";
import { applyEvent, pushToDesktop, readData } from "./live";
import { notificationKeys, notificationListQuery, preferencesQuery, unreadQuery, type NotificationFilter } from "../state/queries/notifications";
import { recentIds } from "./seen";
import { runNotificationStream } from "./stream";

export type Filter = NotificationFilter;

// The stream's connection state, shared by every window through the leader's channel.
let connected = false;
const listeners = new Set<() => void>();
function setConnected(value: boolean) {
  if (connected === value) return;
  connected = value;
  for (const l of listeners) l();
}
export function useStreamConnected(): boolean {
  return useSyncExternalStore(
    (cb) => {
      listeners.add(cb);
      return () => listeners.delete(cb);
    },
    () => connected,
  );
}

export function useTextContext(): TextContext {
  const { t, i18n } = useTranslation();
  const me = useMe();
  const lang: Language = i18n.language === "en" ? "en" : "ar";
  const prefs = me.data?.dateTimePreferences;
  const zone = me.data?.timeZone;
  // Building the formatter checks the zone and makes Intl formatters: once
  // per change, not on every render of the frame.
  return useMemo(() => {
    const dates = makeDateFormatter(lang, (prefs ?? {}) as never, zone);
    return { t: t as never, lang, formatDateTime: (iso: string) => dates.dateTime(Date.parse(iso)) };
  }, [t, lang, prefs, zone]);
}

export function useUnread() {
  const { api } = useDriveApp();
  return useQuery(unreadQuery(api, useStreamConnected()));
}

export function useNotificationList(organizationId: string | undefined, filter: Filter) {
  return useInfiniteQuery(notificationListQuery(useDriveApp().api, organizationId, filter));
}

export function usePreferences() {
  const { api } = useDriveApp();
  return useQuery(preferencesQuery(api));
}

// Mark read or unread, archive, mark all read, clear all: every outcome
// refreshes all notifications; the promise rejects with the failure.
export function useNotificationActions() {
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const run = async (pending: Promise<unknown>) => {
    try {
      await api.check(pending as never);
    } finally {
      void queries.invalidateQueries({ queryKey: notificationKeys.all });
    }
  };
  return {
    setRead: (id: string, read: boolean) => run(api.POST("/v1/notifications/{id}/read", { params: { id }, body: { read } })),
    archive: (id: string) => run(api.POST("/v1/notifications/{id}/archive", { params: { id }, body: {} })),
    readAll: (organizationId: string) => run(api.POST("/v1/notifications/read-all", { body: { organizationId } })),
    archiveAll: (organizationId: string) => run(api.POST("/v1/notifications/archive-all", { body: { organizationId } })),
  };
}

// Runs the live stream while `enabled`; only the leading window connects
// and raises desktop notifications, each id at most once per run.
export function useNotificationStream(enabled: boolean, organizationName: (id: string) => string | undefined) {
  const app = useDriveApp();
  const queries = useQueryClient();
  const context = useTextContext();
  const words = useRef({ context, organizationName });
  words.current = { context, organizationName };
  useEffect(() => {
    if (!enabled) return;
    const seen = recentIds(500);
    const stop = lead<StreamEvent, boolean>(
      "ulo-drive:notifications",
      (l) =>
        runNotificationStream({
          api: app.api,
          ensureFresh: () => app.session.ensureFresh(),
          signal: l.signal,
          onConnected: (c) => l.state(c),
          onEvent: (event) => {
            l.message(event);
            if (event.event !== "notification" || !app.desktop) return;
            const pushed = readData(event) as { id?: unknown; organizationId?: unknown };
            if (typeof pushed.id !== "string" || typeof pushed.organizationId !== "string" || !seen(pushed.id)) return;
            const desktop = app.desktop;
            void pushToDesktop({ id: pushed.id, organizationId: pushed.organizationId }, {
              api: app.api,
              queries,
              show: (id, title, body) => desktop.showNotification(id, title, body),
              words: (record) => {
                const { context: c, organizationName: orgName } = words.current;
                const detail = notificationDetail(record, c);
                const org = record.data?.organization ?? (record.organizationId ? orgName(record.organizationId) : undefined) ?? "";
                return { title: notificationTitle(record, c), body: detail || org };
              },
            });
          },
        }),
      { onMessage: (event) => void applyEvent(event, queries, app.api), onState: setConnected },
    );
    return () => {
      stop();
      setConnected(false);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled]);
}

// The words of a failure in the page's language.
export function useFailureText(): (error: unknown) => string {
  const { t, i18n } = useTranslation();
  return (error) => {
    const m = errorMessage(error, numberLocale(i18n.language === "en" ? "en" : "ar"));
    return t(m.key, m.values);
  };
}

// The current organization as the frame chooses it, and the name of any
// organization of the user.
export function useOrganizationNames() {
  const orgs = useOrganizations();
  const current = currentOrganization(orgs.data, readKey(local, "drive.organization")) as (Organization & { role?: string }) | null;
  const name = (id: string) => orgs.data?.find((o) => o.id === id)?.name;
  return { current, name };
}
