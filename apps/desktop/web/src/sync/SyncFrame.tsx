// The frame's sync pieces: the header indicator, the new-drive banners and
// the move to the choice of what syncs while setup is needed.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../app/context";
import { Link } from "../screens/parts";
import { Notice } from "../desktop/ui";
import type { SyncStatus } from "./records";
import { indicator, mustChoose, newDriveBanners } from "./statusView";
import { useText } from "./SyncScreen";

export function useSetupRedirect(status: SyncStatus | null, route: string): void {
  const { navigate } = useDriveApp();
  const must = mustChoose(status, route);
  useEffect(() => {
    if (must) navigate({ name: "chooseSync" }, { replace: true });
  }, [must, navigate]);
}

export function SyncIndicator({ status }: { status: SyncStatus | null }) {
  const { t } = useTranslation();
  const text = useText();
  if (!status) return null;
  const view = indicator(status);
  const label = text(view.label);
  return (
    <span className={`sync-indicator chip ${view.tone}`} data-testid="sync-indicator" title={text(view.tooltip)}>
      <Link route={{ name: "sync" }}><span aria-label={t("sync.indicator", { status: label })}>{label}</span></Link>
    </span>
  );
}

export function NewDriveBanners({ status, route }: { status: SyncStatus | null; route: string }) {
  const { t } = useTranslation();
  const { sync, navigate } = useDriveApp();
  if (!sync) return null;
  return (
    <>
      {newDriveBanners(status, route).map((b) => (
        <Notice key={b.namespaceId} tone="info" title={t(b.title.key, b.title.values)} testId="new-drive-banner">
          <button type="button" onClick={() => navigate({ name: "chooseSync" })}>{t("chooseSync.newDrive.choose")}</button>
          <button type="button" onClick={() => void sync.dismissNotices([b.namespaceId]).catch(() => undefined)}>{t("chooseSync.newDrive.dismiss")}</button>
        </Notice>
      ))}
    </>
  );
}
