// The notifications screen: the filter, the current organization's
// notifications by day in pages of 30, the announcements for owners and
// admins, and the desktop notification switches.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { NotificationDesktopSections } from "../desktop/DesktopSettings";
import { Link } from "../ui/formParts";
import { Announcements } from "./Announcements";
import { useNotificationActions, useNotificationList, type Filter } from "./hooks";
import { NotificationItem } from "./Item";
import { dayGroups } from "./kinds";

export function NotificationsScreen(props: { organizationId: string | undefined; organizationName: (id: string) => string | undefined; role?: string | undefined }) {
  const { t } = useTranslation();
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
  return (
    <section className="screen" data-screen="notifications">
      <h1>{t("routes.notifications")}</h1>
      <div className="toolbar">
        <button type="button" onClick={all(actions.readAll)}>{t("notifications.markAllRead")}</button>
        <button type="button" disabled={filter === "archived"} onClick={all(actions.archiveAll)}>{t("notifications.clearAll")}</button>
        <Link route={{ name: "notificationSettings" }}>{t("notifications.settings")}</Link>
      </div>
      <div role="tablist">
        {(["all", "unread", "archived"] as const).map((f) => (
          <button key={f} type="button" role="tab" aria-selected={filter === f} onClick={() => setFilter(f)}>{t(`notifications.filters.${f}`)}</button>
        ))}
      </div>
      {actionError ? <p role="alert">{t("notifications.actionError")}</p> : null}
      {list.isError ? <p role="alert">{t("notifications.error")}</p> : null}
      {list.isSuccess && items.length === 0 ? (
        <div className="empty">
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
      {list.hasNextPage ? <button type="button" onClick={() => void list.fetchNextPage()}>{t("notifications.loadMore")}</button> : null}
      {props.organizationId ? <Announcements organizationId={props.organizationId} role={props.role} /> : null}
      <NotificationDesktopSections />
    </section>
  );
}
