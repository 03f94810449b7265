// The whole service's usage in the staff console: organizations, members,
// drives and the bytes they store.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { usageLine } from "./usageLine";
import { FailureText } from "../ui/orgParts";
import { platformUsageQuery } from "../state/queries/platform";


export function ServiceUsage() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language === "en" ? "en" : "ar";
  const { api } = useDriveApp();
  const usage = useQuery(platformUsageQuery(api));
  const u = usage.data;
  return (
    <section aria-label={t("platformConsole.serviceUsage")} className="org-section">
      <h2>{t("platformConsole.serviceUsage")}</h2>
      {u ? (
        <p data-field="serviceUsage">
          {usageLine(t, lang, { organizations: u.organizations, members: u.members, drives: u.drives, bytes: u.storageBytes })}
        </p>
      ) : null}
      <FailureText error={usage.error} />
    </section>
  );
}
