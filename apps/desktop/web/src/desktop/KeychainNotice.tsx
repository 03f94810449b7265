// The sign-in form's notice while the desktop keychain is locked.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Banner, Button } from "../ui/kit";

export function KeychainNotice() {
  const { t } = useTranslation();
  const { desktop } = useDriveApp();
  const [locked, setLocked] = useState(false);
  useEffect(() => {
    desktop?.about().then((a) => setLocked(a.sessionStorage === "locked"), () => undefined);
  }, [desktop]);
  if (!desktop || !locked) return null;
  return (
    <div data-testid="keychain-notice">
      <Banner tone="warning" actions={<Button size="sm" onPress={() => void desktop.retrySession().then((ok) => ok && setLocked(false))}>{t("desktop.keychain.retry")}</Button>}>
        <strong>{t("desktop.keychain.title")}</strong> {t("desktop.keychain.text")}
      </Banner>
    </div>
  );
}
