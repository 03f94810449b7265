// The notification centre's screens as the router shows them.
import { useOrganizationNames } from "./hooks";
import { NotificationsScreen } from "./NotificationsScreen";

export function NotificationsRoute() {
  const { current, name } = useOrganizationNames();
  return <NotificationsScreen organizationId={current?.id} organizationName={name} role={current?.role} />;
}
