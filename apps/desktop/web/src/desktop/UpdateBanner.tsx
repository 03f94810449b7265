// The frame's update banner; "Later" hides one version while the frame
// lives.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Banner, Button } from "../ui/kit";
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
    <div data-testid="update-banner">
      <Banner tone={banner.tone} actions={<>
        {banner.restart ? <Button size="sm" variant="primary" onPress={() => void desktop.installUpdate().catch(() => undefined)}>{t("desktop.banner.restart")}</Button> : null}
        {banner.later ? <Button size="sm" variant="quiet" onPress={() => setDismissed(status?.version ?? "")}>{t("desktop.banner.later")}</Button> : null}
      </>}>
        <strong>{t(banner.title.key, banner.title.values ?? {})}</strong>
        {banner.body ? <> {t(banner.body.key, banner.body.values ?? {})}</> : null}
      </Banner>
    </div>
  );
}
