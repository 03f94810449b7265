// The header's bell: the unread count of the current organization (a dot
// when only other organizations have unread ones), and a panel of its six
// latest notifications anchored to it inside the window. Escape, an
// outside click and opening a notification close the panel.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog, DialogTrigger } from "react-aria-components";
import { useDriveApp } from "../state/context";
import { useFormats } from "../ui/desktopParts";
import { Button, Popover } from "../ui/kit";
import { BellIcon } from "../ui/icons";
import { useNotificationActions, useNotificationList, useStreamConnected, useUnread } from "./hooks";
import { NotificationItem } from "./Item";
import { badgeText, unreadCounts } from "./kinds";
import "./notifications.css";

export function Bell({ organizationId, organizationName }: { organizationId: string | undefined; organizationName: (id: string) => string | undefined }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const f = useFormats();
  const [open, setOpen] = useState(false);
  const unread = useUnread();
  const live = useStreamConnected();
  const list = useNotificationList(open ? organizationId : undefined, "all");
  const actions = useNotificationActions();
  const { here, elsewhere } = unreadCounts(unread.data, organizationId);
  const latest = (list.data?.pages[0]?.items ?? []).slice(0, 6);
  return (
    <DialogTrigger isOpen={open} onOpenChange={setOpen}>
      <Button variant="quiet" className="bell" data-testid="bell" data-live={live}
        aria-label={here > 0 ? t("notifications.bellUnread", { count: here }) : t("notifications.bell")}>
        <BellIcon />
        {here > 0 ? <span className="bell-badge" data-testid="bell-badge">{badgeText(here, f.n)}</span>
          : elsewhere > 0 ? <span className="bell-badge bell-dot" data-testid="bell-dot" /> : null}
      </Button>
      <Popover placement="bottom end" className="bell-panel">
        <Dialog className="bell-dialog" aria-label={t("notifications.bell")} data-testid="bell-menu">
          <div className="bell-head">
            <h2 className="bell-title">{t("notifications.bell")}</h2>
            <Button size="sm" variant="quiet" isDisabled={here === 0 || !organizationId}
              onPress={() => organizationId && void actions.readAll(organizationId).catch(() => undefined)}>
              {t("notifications.markAllRead")}
            </Button>
          </div>
          <ul className="bell-list">
            {latest.map((r) => (
              <NotificationItem key={r.id} record={r} organizationId={organizationId} organizationName={organizationName} onOpen={() => setOpen(false)} />
            ))}
          </ul>
          {list.data && latest.length === 0 ? <p className="bell-empty">{t("notifications.empty")}</p> : null}
          {elsewhere > 0 ? <p className="bell-elsewhere">{t("notifications.elsewhere", { count: elsewhere })}</p> : null}
          <Button variant="quiet" className="bell-all" onPress={() => { setOpen(false); app.navigate({ name: "notifications" }); }}>{t("notifications.viewAll")}</Button>
        </Dialog>
      </Popover>
    </DialogTrigger>
  );
}
