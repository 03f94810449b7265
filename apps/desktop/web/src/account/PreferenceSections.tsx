// Privacy (whether others can find the user, and who sees the e-mail
// address) and the defaults of new links (permission and expiry days).
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { meQuery, useMe, useReplaceMe, type Me } from "../state/queries/common";
import { FailureText, useAction } from "../ui/orgParts";
import { kLinkExpiryDays } from "./settingsRules";

interface Privacy {
  discoverable: boolean;
  emailVisibility: string;
}

const kVisibility = ["everyone", "organization", "nobody"] as const;

export function PrivacySection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const queries = useQueryClient();
  const action = useAction();
  const saved = (me.data?.privacy as Privacy | undefined) ?? { discoverable: true, emailVisibility: "organization" };
  const put = (next: Privacy) => void action.run(async () => {
    const answer = await api.check(api.PUT<Privacy>("/v1/me/privacy", { body: next }));
    queries.setQueryData(meQuery(api).queryKey, (old) => (old ? { ...old, privacy: answer ?? next } : old));
  });
  return (
    <section aria-label={t("accountSettings.privacy.title")} data-testid="privacy-section">
      <h2>{t("accountSettings.privacy.title")}</h2>
      <label>
        <input type="checkbox" checked={saved.discoverable} disabled={!me.data || action.busy} onChange={(e) => put({ ...saved, discoverable: e.target.checked })} />
        {t("accountSettings.privacy.discoverable")}
      </label>
      <label>
        {t("accountSettings.privacy.emailVisibility")}{" "}
        <select value={saved.emailVisibility} disabled={!me.data || action.busy} onChange={(e) => put({ ...saved, emailVisibility: e.target.value })}>
          {kVisibility.map((v) => <option key={v} value={v}>{t(`accountSettings.privacy.visibility.${v}`)}</option>)}
        </select>
      </label>
      <FailureText error={action.error} />
    </section>
  );
}

interface LinkDefaults {
  linkPermission: string;
  linkExpiryDays: number;
}

export function LinkDefaultsSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const replace = useReplaceMe();
  const action = useAction();
  const saved = (me.data?.sharingDefaults as LinkDefaults | undefined) ?? { linkPermission: "view", linkExpiryDays: 0 };
  const [shown, setShown] = useState<LinkDefaults | null>(null);
  const value = shown ?? saved;
  const patch = (next: LinkDefaults) => {
    setShown(next);
    void action.run(async () => {
      try {
        replace(await api.check(api.PATCH<Me>("/v1/me", { body: { sharingDefaults: next } })));
      } finally {
        setShown(null);
      }
    });
  };
  return (
    <section aria-label={t("accountSettings.links.title")} data-testid="link-defaults-section">
      <h2>{t("accountSettings.links.title")}</h2>
      <label>
        {t("accountSettings.links.permission")}{" "}
        <select value={value.linkPermission} disabled={!me.data || action.busy} onChange={(e) => patch({ ...value, linkPermission: e.target.value })}>
          <option value="view">{t("accountSettings.links.view")}</option>
          <option value="edit">{t("accountSettings.links.edit")}</option>
        </select>
      </label>
      <label>
        {t("accountSettings.links.expiry")}{" "}
        <select value={String(value.linkExpiryDays)} disabled={!me.data || action.busy} onChange={(e) => patch({ ...value, linkExpiryDays: Number(e.target.value) })}>
          {kLinkExpiryDays.map((d) => <option key={d} value={String(d)}>{d === 0 ? t("accountSettings.links.never") : t("accountSettings.links.days", { count: d })}</option>)}
        </select>
      </label>
      <FailureText error={action.error} />
    </section>
  );
}
