// The sidebar's sections and the pages each shows in the context panel.
import type { RouteName } from "../routes/routes";

export interface Section {
  key: string;
  route: RouteName;
  label: string;
  placement: "top" | "bottom";
  pages: Array<{ route: RouteName; label: string }>;
  staffOnly?: boolean;
}

export const kSections: Section[] = [
  {
    key: "drive", route: "home", label: "nav.drive", placement: "top",
    pages: [
      { route: "home", label: "nav.home" }, { route: "files", label: "nav.myFiles" },
      { route: "teamDrives", label: "nav.teamDrives" }, { route: "shared", label: "nav.shared" },
      { route: "fileRequests", label: "nav.fileRequests" }, { route: "favorites", label: "nav.favorites" },
      { route: "recent", label: "nav.recent" }, { route: "documents", label: "nav.documents" },
      { route: "trash", label: "nav.trash" }, { route: "archived", label: "nav.archived" },
    ],
  },
  {
    key: "sync", route: "sync", label: "nav.sync", placement: "top",
    pages: [{ route: "sync", label: "nav.syncStatus" }, { route: "conflicts", label: "nav.conflicts" }],
  },
  { key: "notifications", route: "notifications", label: "nav.notifications", placement: "top", pages: [] },
  {
    key: "settings", route: "settings", label: "nav.settings", placement: "bottom",
    pages: [
      { route: "settings", label: "nav.general" }, { route: "notificationSettings", label: "nav.notifications" },
      { route: "devices", label: "nav.devices" }, { route: "billing", label: "nav.billing" },
      { route: "organization", label: "nav.organization" }, { route: "audit", label: "nav.auditLog" },
      { route: "fileTypes", label: "nav.fileTypes" },
    ],
  },
  { key: "admin", route: "admin", label: "nav.admin", placement: "bottom", pages: [], staffOnly: true },
];

export function sectionOf(page: RouteName): Section | undefined {
  return kSections.find((s) => s.route === page || s.pages.some((p) => p.route === page));
}
