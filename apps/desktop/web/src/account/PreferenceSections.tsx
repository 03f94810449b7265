// Privacy (whether others can find the user, and who sees the e-mail
// address) and the defaults of new links (permission and expiry days).
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { meQuery, useMe, useReplaceMe, type Me } from "../state/queries/common";
import { FailureText, useAction } from "../ui/orgParts";
import { kLinkExpiryDays } from "./settingsRules";
import { Checkbox, Select } from "../ui/kit";
import "./settings.css";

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
      <div className="settings-fields">
        <Checkbox isSelected={saved.discoverable} isDisabled={!me.data || action.busy} onChange={(on) => put({ ...saved, discoverable: on })}>
          {t("accountSettings.privacy.discoverable")}
        </Checkbox>
        <Select label={t("accountSettings.privacy.emailVisibility")} value={saved.emailVisibility} isDisabled={!me.data || action.busy}
          onChange={(v) => put({ ...saved, emailVisibility: v })}
          options={kVisibility.map((v) => ({ key: v, text: t(`accountSettings.privacy.visibility.${v}`) }))} />
      </div>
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
      <div className="settings-fields">
        <Select label={t("accountSettings.links.permission")} value={value.linkPermission} isDisabled={!me.data || action.busy}
          onChange={(v) => patch({ ...value, linkPermission: v })}
          options={[{ key: "view", text: t("accountSettings.links.view") }, { key: "edit", text: t("accountSettings.links.edit") }]} />
        <Select label={t("accountSettings.links.expiry")} value={String(value.linkExpiryDays)} isDisabled={!me.data || action.busy}
          onChange={(v) => patch({ ...value, linkExpiryDays: Number(v) })}
          options={kLinkExpiryDays.map((d) => ({ key: String(d), text: d === 0 ? t("accountSettings.links.never") : t("accountSettings.links.days", { count: d }) }))} />
      </div>
      <FailureText error={action.error} />
    </section>
  );
}
