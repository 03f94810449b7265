// One notification in the bell's list or on the notifications screen:
// clicking it marks it read (when unread) and opens its route.
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { makeDateFormatter } from "../format/format";
import { useNotificationActions, useTextContext } from "./hooks";
import { notificationDetail, notificationRoute, notificationTitle, type NotificationRecord } from "./kinds";
import { DotIcon } from "../ui/icons";
import { Button } from "../ui/kit";

export function NotificationItem(props: {
  record: NotificationRecord;
  organizationId?: string | undefined;
  organizationName?: (id: string) => string | undefined;
  buttons?: boolean;
  onOpen?: () => void;
  onActionError?: () => void;
}) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const c = useTextContext();
  const actions = useNotificationActions();
  const r = props.record;
  const other = r.organizationId && props.organizationId && r.organizationId !== props.organizationId ? props.organizationName?.(r.organizationId) : undefined;
  const failed = () => props.onActionError?.();
  const open = () => {
    if (!r.read) void actions.setRead(r.id, true).catch(() => undefined);
    props.onOpen?.();
    app.navigate(notificationRoute(r));
  };
  const detail = notificationDetail(r, c);
  return (
    <li className={`notification${r.read ? "" : " unread"}`} data-testid="notification">
      <Button variant="quiet" className="notification-open" onPress={open}>
        {r.read ? null : <span className="dot" aria-hidden="true"><DotIcon /></span>}
        {/* The spaces keep the parts apart in the button's name and on screen. */}
        <span className="title">{notificationTitle(r, c)}</span>{" "}
        {detail ? <><span className="detail">{detail}</span>{" "}</> : null}
        <span className="time">{makeDateFormatter(c.lang).relative(Date.parse(r.createdAt))}</span>
        {other ? <>{" "}<span className="from">{t("notifications.fromOrganization", { organization: other })}</span></> : null}
      </Button>
      {props.buttons && !r.archived ? (
        <span className="notification-buttons">
          <Button size="sm" onPress={() => void actions.setRead(r.id, !r.read).catch(failed)}>
            {r.read ? t("notifications.markUnread") : t("notifications.markRead")}
          </Button>
          <Button size="sm" onPress={() => void actions.archive(r.id).catch(failed)}>{t("notifications.archive")}</Button>
        </span>
      ) : null}
    </li>
  );
}
