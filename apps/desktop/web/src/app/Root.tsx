// The root: the current and the imposed route, the gate between public
// screens and the frame, and the re-authentication dialog over everything.
import { useCallback, useEffect, useMemo, useState } from "react";
import { watchDeepLinks, watchNavigation } from "../bridge/watchers";
import { gateRoute, href, isPublicRoute, type Route } from "../routes/routes";
import { ReauthDialog } from "../screens/ReauthDialog";
import type { ReauthPrompt } from "../screens/reauthPrompt";
import { SignIn } from "../screens/SignIn";
import { SignUp } from "../screens/SignUp";
import { AuthLayout } from "../screens/parts";
import { DriveAppProvider, type DriveApp } from "./context";
import { Frame } from "./Frame";
import { useSignedIn } from "./hooks";
import { useTranslation } from "react-i18next";
import { useNativeNavigation } from "../desktop/useNativeNavigation";
import { useTrayLabels } from "../desktop/useTrayLabels";

export type AppBase = Omit<DriveApp, "route" | "navigate" | "href">;

function Gated({ route }: { route: Route }) {
  const signedIn = useSignedIn();
  const { t } = useTranslation();
  const shown = gateRoute(route, signedIn, null);
  if (!isPublicRoute(shown)) return <Frame route={shown} />;
  if (shown.name === "signIn") return <SignIn next={shown.next} />;
  if (shown.name === "signUp") return <SignUp />;
  return (
    <AuthLayout title={t(`routes.${shown.name}`)}>
      <p>{t("app.placeholder")}</p>
    </AuthLayout>
  );
}

export function Root({ base, prompt }: { base: AppBase; prompt: ReauthPrompt }) {
  const [route, setRoute] = useState<Route>({ name: "home" });
  const [imposed, setImposed] = useState<Route | null>(null);
  const navigate = useCallback((next: Route) => {
    setImposed(null);
    setRoute(next);
  }, []);
  // A deep link waits in the imposed slot (shown right after sign-in); a
  // navigation request sets the current route only.
  useEffect(() => {
    const stopLinks = watchDeepLinks(setImposed);
    const stopNavigation = watchNavigation(setRoute, () => undefined);
    return () => {
      stopLinks();
      stopNavigation();
    };
  }, []);
  const value = useMemo<DriveApp>(() => ({ ...base, route: imposed ?? route, navigate, href }), [base, route, imposed, navigate]);
  useTrayLabels(base.desktop);
  useNativeNavigation(Boolean(base.desktop), navigate);
  return (
    <DriveAppProvider value={value}>
      <Gated route={imposed ?? route} />
      <ReauthDialog prompt={prompt} />
    </DriveAppProvider>
  );
}
