// The sign-in form's notice while the desktop keychain is locked.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Notice } from "../ui/desktopParts";

export function KeychainNotice() {
  const { t } = useTranslation();
  const { desktop } = useDriveApp();
  const [locked, setLocked] = useState(false);
  useEffect(() => {
    desktop?.about().then((a) => setLocked(a.sessionStorage === "locked"), () => undefined);
  }, [desktop]);
  if (!desktop || !locked) return null;
  return (
    <Notice tone="warning" title={t("desktop.keychain.title")} testId="keychain-notice">
      <span>{t("desktop.keychain.text")}</span>
      <button type="button" onClick={() => void desktop.retrySession().then((ok) => ok && setLocked(false))}>{t("desktop.keychain.retry")}</button>
    </Notice>
  );
}
