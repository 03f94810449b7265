// The organization, staff and billing screens by route; null for others.
import type { ReactElement } from "react";
import type { Route } from "../routes/routes";
import { BillingScreen } from "../account/BillingScreen";
import { AdminScreen } from "./AdminScreen";
import { OrganizationScreen } from "./OrganizationScreen";
import { AlertRulesScreen } from "./admin/AlertRulesScreen";
import { AuditScreen } from "./admin/AuditScreen";
import { FileTypesScreen } from "./admin/FileTypesScreen";
import { MemberScreen } from "./admin/MemberScreen";
import { ReportsScreen } from "./admin/ReportsScreen";
import { TakedownsScreen } from "./admin/TakedownsScreen";

export function orgScreen(route: Route): ReactElement | null {
  switch (route.name) {
    case "organization": return <OrganizationScreen />;
    case "admin": return <AdminScreen />;
    case "orgMember": return <MemberScreen key={route.userId} userId={route.userId} />;
    case "orgReports": return <ReportsScreen />;
    case "orgTakedowns": return <TakedownsScreen />;
    case "audit": return <AuditScreen event={route.event} />;
    case "auditAlerts": return <AlertRulesScreen />;
    case "fileTypes": return <FileTypesScreen />;
    case "billing": return <BillingScreen checkout={route.checkout} organization={route.organization} canceled={route.canceled} />;
    default: return null;
  }
}
