// Sends the tray, overlay and alert texts when the page root mounts and
// on every change of language, without waiting for the answer.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import type { DesktopService } from "../bridge/services";
import { trayLabels } from "./trayLabels";

export function useTrayLabels(desktop: DesktopService | undefined): void {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  useEffect(() => {
    if (!desktop) return;
    void desktop.setTrayLabels(trayLabels(t as never));
  }, [desktop, lang, t]);
}
