// The screen of a route. Screens built later are placeholders; gate pages
// whose forms come later link to settings.
import { useTranslation } from "react-i18next";
import type { Route } from "../routes/routes";
import { Link } from "../ui/formParts";
import { fileScreen } from "../files/screens";
import { sharingScreen } from "../sharing/screens";
import { ErrorPage } from "../ui/ErrorPage";
import { SettingsDesktopSections } from "../desktop/DesktopSettings";
import { DevicesScreen } from "../devices/DevicesScreen";
import { ChooseSync } from "../sync/ChooseSync";
import { SyncScreen } from "../sync/SyncScreen";
import { NotificationSettings } from "../notifications/Preferences";
import { NotificationsRoute } from "../notifications/screens";
import { orgScreen } from "../org/screens";
import { PasswordSection, ProfileSection } from "../account/AccountSections";
import { PasskeysSection, SignInAlertsSection, TwoStepSection } from "../account/SecuritySections";
import { LinkDefaultsSection, PrivacySection } from "../account/PreferenceSections";

export function Screen({ route }: { route: Route }) {
  const { t } = useTranslation();
  if (route.name === "notFound") return <ErrorPage kind="notFound" />;
  const files = fileScreen(route);
  if (files) return files;
  const sharing = sharingScreen(route);
  if (sharing) return sharing;
  const org = orgScreen(route);
  if (org) return org;
  if (route.name === "sync") return <SyncScreen />;
  if (route.name === "chooseSync") return <ChooseSync />;
  if (route.name === "devices") return <DevicesScreen />;
  if (route.name === "notifications") return <NotificationsRoute />;
  if (route.name === "notificationSettings") return <NotificationSettings />;
  return (
    <section className="screen" data-screen={route.name}>
      <h1>{t(`routes.${route.name}`)}</h1>
      {route.name !== "settings" ? (
        <>
          <p>{t("app.placeholder")}</p>
          <Link route={{ name: "settings" }}>{t("app.openSettings")}</Link>
        </>
      ) : null}
      {route.name === "settings" ? <ProfileSection /> : null}
      {route.name === "settings" ? <SettingsDesktopSections /> : null}
      {route.name === "settings" ? (
        <>
          <PasswordSection />
          <TwoStepSection />
          <PasskeysSection />
          <SignInAlertsSection />
          <PrivacySection />
          <LinkDefaultsSection />
        </>
      ) : null}
    </section>
  );
}
