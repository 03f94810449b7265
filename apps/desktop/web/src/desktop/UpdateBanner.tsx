// The frame's update banner; "Later" hides one version while the frame
// lives.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Notice } from "../ui/desktopParts";
import { useUpdateStatus } from "./useUpdateStatus";
import { updateBanner } from "./updateView";

export function UpdateBanner() {
  const { t } = useTranslation();
  const { desktop } = useDriveApp();
  const status = useUpdateStatus(desktop);
  const [dismissed, setDismissed] = useState("");
  const banner = updateBanner(status, dismissed);
  if (!desktop || !banner) return null;
  return (
    <Notice tone={banner.tone} title={t(banner.title.key, banner.title.values ?? {})} testId="update-banner">
      {banner.body ? <span>{t(banner.body.key, banner.body.values ?? {})}</span> : null}
      {banner.restart ? <button type="button" onClick={() => void desktop.installUpdate().catch(() => undefined)}>{t("desktop.banner.restart")}</button> : null}
      {banner.later ? <button type="button" onClick={() => setDismissed(status?.version ?? "")}>{t("desktop.banner.later")}</button> : null}
    </Notice>
  );
}
