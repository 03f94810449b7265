// The frame's sync pieces: the header indicator, the new-drive banners and
// the move to the choice of what syncs while setup is needed. The indicator
// and the banners follow the live status each by themselves.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Link } from "../ui/formParts";
import { Banner, Button } from "../ui/kit";
import type { SyncStatus } from "../bridge/records";
import { indicator, mustChoose, newDriveBanners } from "./statusView";
import { useText } from "./SyncScreen";
import { useLiveView } from "./useLiveStatus";

export function useSetupRedirect(status: Pick<SyncStatus, "setupNeeded"> | null, route: string): void {
  const { navigate } = useDriveApp();
  const must = mustChoose(status, route);
  useEffect(() => {
    if (must) navigate({ name: "chooseSync" }, { replace: true });
  }, [must, navigate]);
}

export function SyncIndicator() {
  const { t } = useTranslation();
  const text = useText();
  const { sync } = useDriveApp();
  const view = useLiveView(sync, indicator);
  if (!view) return null;
  const label = text(view.label);
  return (
    <span className={`sync-indicator chip ${view.tone}`} data-testid="sync-indicator" title={text(view.tooltip)}>
      <Link route={{ name: "sync" }}><span aria-label={t("sync.indicator", { status: label })}>{label}</span></Link>
    </span>
  );
}

const noticesOf = (status: SyncStatus) => ({ newDrives: status.newDrives });

export function NewDriveBanners({ route }: { route: string }) {
  const { t } = useTranslation();
  const { sync, navigate } = useDriveApp();
  const status = useLiveView(sync, noticesOf);
  if (!sync) return null;
  return (
    <>
      {newDriveBanners(status, route).map((b) => (
        <div key={b.namespaceId} data-testid="new-drive-banner">
          <Banner tone="info" actions={<>
            <Button size="sm" onPress={() => navigate({ name: "chooseSync" })}>{t("chooseSync.newDrive.choose")}</Button>
            <Button size="sm" variant="quiet" onPress={() => void sync.dismissNotices([b.namespaceId]).catch(() => undefined)}>{t("chooseSync.newDrive.dismiss")}</Button>
          </>}>
            {t(b.title.key, b.title.values)}
          </Banner>
        </div>
      ))}
    </>
  );
}
