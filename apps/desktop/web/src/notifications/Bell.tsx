// The header's bell: the unread count of the current organization (a dot
// when only other organizations have unread ones), and a menu of its six
// latest notifications.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useNotificationActions, useNotificationList, useStreamConnected, useUnread } from "./hooks";
import { NotificationItem } from "./Item";
import { badgeText, unreadCounts } from "./kinds";
import { BellIcon } from "../ui/icons";

export function Bell({ organizationId, organizationName }: { organizationId: string | undefined; organizationName: (id: string) => string | undefined }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const [open, setOpen] = useState(false);
  const unread = useUnread();
  const live = useStreamConnected();
  const list = useNotificationList(open ? organizationId : undefined, "all");
  const actions = useNotificationActions();
  const { here, elsewhere } = unreadCounts(unread.data, organizationId);
  const latest = (list.data?.pages[0]?.items ?? []).slice(0, 6);
  return (
    <div className="bell">
      <button type="button" data-testid="bell" data-live={live} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}
        aria-label={here > 0 ? t("notifications.bellUnread", { count: here }) : t("notifications.bell")}>
        <BellIcon />
        {here > 0 ? <span className="badge" data-testid="bell-badge">{badgeText(here)}</span> : elsewhere > 0 ? <span className="badge dot" data-testid="bell-dot" /> : null}
      </button>
      {open ? (
        <div className="menu bell-menu" role="menu" data-testid="bell-menu">
          <button type="button" disabled={here === 0 || !organizationId} onClick={() => organizationId && void actions.readAll(organizationId).catch(() => undefined)}>
            {t("notifications.markAllRead")}
          </button>
          <ul>
            {latest.map((r) => (
              <NotificationItem key={r.id} record={r} organizationId={organizationId} organizationName={organizationName} onOpen={() => setOpen(false)} />
            ))}
          </ul>
          <button type="button" onClick={() => { setOpen(false); app.navigate({ name: "notifications" }); }}>{t("notifications.viewAll")}</button>
          {elsewhere > 0 ? <p>{t("notifications.elsewhere", { count: elsewhere })}</p> : null}
        </div>
      ) : null}
    </div>
  );
}
