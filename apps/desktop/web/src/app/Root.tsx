// The root: the current and the imposed route, the gate between public
// screens and the frame, and the re-authentication dialog over everything.
import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react";
import { watchDeepLinks, watchNavigation } from "../bridge/watchers";
import { gateRoute, href, isPublicRoute, parseRoute, type Route } from "../routes/routes";
import { ReauthDialog } from "../screens/ReauthDialog";
import type { ReauthPrompt } from "../screens/reauthPrompt";
import { SignIn } from "../screens/SignIn";
import { SignUp } from "../screens/SignUp";
import { Unsubscribe } from "../notifications/Unsubscribe";
import { AuthLayout } from "../ui/formParts";
import { CheckoutReturn, InviteScreen, ResetPassword } from "../account/PublicScreens";
import { StatusScreen } from "../status/StatusScreen";
import { ForgotPassword, SignInAlert, UndoEmailChange } from "../account/OneShotLinks";
import { useStaffView } from "../org/StaffViewBar";
import { withoutToken } from "../session/fragmentToken";
import { DriveAppProvider, type DriveApp } from "../state/context";
import { useSignedIn, useWindowEvent } from "../ui/hooks";
import { useTranslation } from "react-i18next";
import { requestAboutScroll } from "../desktop/aboutScroll";
import { useTrayLabels } from "../desktop/useTrayLabels";
import { UploadsProvider } from "../upload/UploadsContext";

// The signed-in frame and its screens load apart, so that the sign-in screen
// paints without them.
const Frame = lazy(() => import("./Frame").then((m) => ({ default: m.Frame })));

export type AppBase = Omit<DriveApp, "route" | "navigate" | "href">;

// A staff view's start and end give the frame a fresh start. The view is
// read here, not for the public screens, so that the sign-in start does not
// open session storage before its first paint.
function Framed({ route }: { route: Route }) {
  const staff = useStaffView();
  return (
    <Suspense fallback={null}>
      <Frame key={staff?.token ?? "own"} route={route} staffView={staff} />
    </Suspense>
  );
}

function Gated({ route }: { route: Route }) {
  const signedIn = useSignedIn();
  const { t } = useTranslation();
  const shown = gateRoute(route, signedIn, null);
  if (!isPublicRoute(shown)) return <Framed route={shown} />;
  if (shown.name === "signIn") return <SignIn next={shown.next} />;
  if (shown.name === "signUp") return <SignUp />;
  if (shown.name === "unsubscribe") return <Unsubscribe />;
  if (shown.name === "resetPassword") return <ResetPassword />;
  if (shown.name === "forgotPassword") return <ForgotPassword />;
  if (shown.name === "undoEmailChange") return <UndoEmailChange />;
  if (shown.name === "signInAlert") return <SignInAlert />;
  if (shown.name === "invite") return <InviteScreen />;
  if (shown.name === "status") return <StatusScreen />;
  if (shown.name === "checkoutReturn") return <CheckoutReturn route={shown} />;
  return (
    <AuthLayout title={t(`routes.${shown.name}`)}>
      <p>{t("app.placeholder")}</p>
    </AuthLayout>
  );
}

// The route in the address's fragment ("#/files?select=…").
function routeOfHash(): Route {
  const text = withoutToken(window.location.hash).replace(/^#/, "") || "/";
  const at = text.indexOf("?");
  return at < 0 ? parseRoute(text) : parseRoute(text.slice(0, at), text.slice(at + 1));
}

export function Root({ base, prompt }: { base: AppBase; prompt: ReauthPrompt }) {
  const [route, setRoute] = useState<Route>(routeOfHash);
  const [imposed, setImposed] = useState<Route | null>(null);
  const navigate = useCallback((next: Route, options?: { replace?: boolean }) => {
    setImposed(null);
    setRoute(next);
    const target = href(next);
    if (window.location.hash !== target) {
      if (options?.replace) history.replaceState(null, "", target);
      else history.pushState(null, "", target);
    }
  }, []);
  const follow = () => setRoute(routeOfHash());
  useWindowEvent("popstate", follow);
  useWindowEvent("hashchange", follow);
  // A deep link waits in the imposed slot (shown right after sign-in); a
  // navigation request sets the current route ("about" also scrolls).
  useEffect(() => {
    const stopLinks = watchDeepLinks(setImposed);
    const stopNavigation = watchNavigation(navigate, requestAboutScroll);
    return () => {
      stopLinks();
      stopNavigation();
    };
  }, [navigate]);
  const value = useMemo<DriveApp>(() => ({ ...base, route: imposed ?? route, navigate, href }), [base, route, imposed, navigate]);
  useTrayLabels(base.desktop);
  return (
    <DriveAppProvider value={value}>
      <UploadsProvider>
        <Gated route={imposed ?? route} />
      </UploadsProvider>
      <ReauthDialog prompt={prompt} />
    </DriveAppProvider>
  );
}
