// The bar across the top while a staff member views the organization as a
// member, and the timer that ends the view at its end time.
import { useEffect, useSyncExternalStore } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { onStaffViewChange, readStaffView, type StaffView } from "../session/staffView";
import { local, writeKey } from "../session/storage";
import { armEnd, endStaffView } from "./staffSession";
import { kOrganizationKey } from "../ui/orgParts";
import { Banner, Button } from "../ui/kit";
import { dateLocale, isolate } from "../format/format";
import "./org.css";

// The record's text, so that an unchanged record keeps its identity.
function snapshot(): string {
  const view = readStaffView();
  return view ? JSON.stringify(view) : "";
}

export function useStaffView(): StaffView | null {
  const text = useSyncExternalStore(onStaffViewChange, snapshot);
  return text ? (JSON.parse(text) as StaffView) : null;
}

export function StaffViewBar({ view }: { view: StaffView }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language === "en" ? "en" : "ar";
  const { api, navigate } = useDriveApp();
  const queries = useQueryClient();
  const end = () =>
    void endStaffView(api, view, {
      clearCache: () => queries.clear(),
      selectOrganization: (id) => writeKey(local, kOrganizationKey, id),
      showConsole: () => navigate({ name: "admin" }),
    });
  useEffect(() => armEnd(view, end), [view.token, view.endsAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const until = isolate(new Intl.DateTimeFormat(dateLocale(lang, "gregorian"), { timeStyle: "short" }).format(new Date(view.endsAt)));
  return (
    <div className="staff-bar" data-testid="staff-bar">
      <Banner tone="danger" actions={<Button size="sm" onPress={end}>{t("pages.admin.end")}</Button>}>
        {t("pages.admin.bar", {
          staff: isolate(view.staffName ?? ""), member: isolate(view.memberName ?? ""), organization: isolate(view.organizationName ?? ""), until,
        })}
      </Banner>
    </div>
  );
}
