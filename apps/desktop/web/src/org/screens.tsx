// The organization, staff and billing screens by route; null for others.
import type { ReactElement } from "react";
import type { Route } from "../routes/routes";
import { BillingScreen } from "../account/BillingScreen";
import { AdminScreen } from "./AdminScreen";
import { OrganizationScreen } from "./OrganizationScreen";

export function orgScreen(route: Route): ReactElement | null {
  switch (route.name) {
    case "organization": return <OrganizationScreen />;
    case "admin": return <AdminScreen />;
    case "billing": return <BillingScreen checkout={route.checkout} organization={route.organization} canceled={route.canceled} />;
    default: return null;
  }
}
