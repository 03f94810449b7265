// The notifications screen: the filter, the current organization's
// notifications by day in pages of 30, the announcements for owners and
// admins, and the desktop notification switches.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { NotificationDesktopSections } from "../desktop/DesktopSettings";
import { useDriveApp } from "../state/context";
import { Banner, Button, Link, Tabs } from "../ui/kit";
import { Announcements } from "./Announcements";
import { useNotificationActions, useNotificationList, type Filter } from "./hooks";
import { NotificationItem } from "./Item";
import { dayGroups } from "./kinds";
import "./notifications.css";

const kFilters = ["all", "unread", "archived"] as const;

export function NotificationsScreen(props: { organizationId: string | undefined; organizationName: (id: string) => string | undefined; role?: string | undefined }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const [filter, setFilter] = useState<Filter>("all");
  const [actionError, setActionError] = useState(false);
  const list = useNotificationList(props.organizationId, filter);
  const actions = useNotificationActions();
  const items = list.data?.pages.flatMap((p) => p?.items ?? []) ?? [];
  const all = (run: (org: string) => Promise<void>) => () => {
    if (!props.organizationId) return;
    setActionError(false);
    void run(props.organizationId).catch(() => setActionError(true));
  };
  const empty = filter === "unread" ? "notifications.emptyUnread" : filter === "archived" ? "notifications.emptyArchived" : "notifications.empty";
  const settings = { name: "notificationSettings" } as const;
  const shown = (
    <>
      {actionError ? <Banner tone="danger">{t("notifications.actionError")}</Banner> : null}
      {list.isError ? <Banner tone="danger">{t("notifications.error")}</Banner> : null}
      {list.isSuccess && items.length === 0 ? (
        <div className="notifications-empty">
          <p>{t(empty)}</p>
          {filter === "all" ? <p>{t("notifications.emptyBody")}</p> : null}
        </div>
      ) : null}
      {dayGroups(items, Date.now()).map((g, i) => (
        <div key={`${g.group}-${i}`} className="day-group" data-testid={`group-${g.group}`}>
          <h2>{t(`notifications.groups.${g.group}`)}</h2>
          <ul>
            {g.items.map((r) => (
              <NotificationItem key={r.id} record={r} organizationId={props.organizationId} organizationName={props.organizationName} buttons onActionError={() => setActionError(true)} />
            ))}
          </ul>
        </div>
      ))}
      {list.hasNextPage ? <Button onPress={() => void list.fetchNextPage()}>{t("notifications.loadMore")}</Button> : null}
    </>
  );
  return (
    <section className="screen" data-screen="notifications">
      <h1>{t("routes.notifications")}</h1>
      <div className="notifications-toolbar">
        <Button onPress={all(actions.readAll)}>{t("notifications.markAllRead")}</Button>
        <Button isDisabled={filter === "archived"} onPress={all(actions.archiveAll)}>{t("notifications.clearAll")}</Button>
        <Link href={app.href(settings)} onPress={() => app.navigate(settings)}>{t("notifications.settings")}</Link>
      </div>
      <Tabs label={t("routes.notifications")} selected={filter} onSelect={(k) => setFilter(k as Filter)}
        tabs={kFilters.map((f) => ({ key: f, title: t(`notifications.filters.${f}`), content: f === filter ? shown : null }))} />
      {props.organizationId ? <Announcements organizationId={props.organizationId} role={props.role} /> : null}
      <NotificationDesktopSections />
    </section>
  );
}
