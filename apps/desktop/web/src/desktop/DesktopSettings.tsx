// The desktop sections of the settings screens: about and storage with the
// choose-sync card on the settings route, the switches on the
// notification settings route.
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Link } from "../ui/formParts";
import { AboutSection } from "./AboutSection";
import { DesktopSwitches } from "./DesktopSwitches";
import { StorageSection } from "./StorageSection";

export function SettingsDesktopSections() {
  const { t } = useTranslation();
  const { sync } = useDriveApp();
  return (
    <>
      <AboutSection />
      <StorageSection />
      {sync?.drives ? (
        <section className="card" data-testid="choose-sync-card">
          <Link route={{ name: "chooseSync" }}>{t("desktop.chooseCard.title")}</Link>
          <p>{t("desktop.chooseCard.text")}</p>
        </section>
      ) : null}
    </>
  );
}

export function NotificationDesktopSections() {
  return <DesktopSwitches />;
}
