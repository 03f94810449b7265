// Pieces the organization, staff, account and billing screens share: the
// current organization, a failure shown as its translated message, an
// in-page link on the kit, and a runner that turns one async action into
// busy/failed/done state.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useOrganizations } from "../state/queries/common";
import { numberLocale } from "../format/format";
import { currentOrganization, type Organization } from "../routes/organization";
import { local, readKey } from "../session/storage";
import type { Route } from "../routes/routes";
import { useDriveApp } from "../state/context";
import { Banner, Link } from "./kit";

export const kOrganizationKey = "drive.organization";

export function useCurrentOrganization(): Organization | null {
  const orgs = useOrganizations();
  return currentOrganization(orgs.data, readKey(local, kOrganizationKey));
}

export function FailureText({ error }: { error: unknown }) {
  const { t, i18n } = useTranslation();
  if (!error) return null;
  const m = errorMessage(error, numberLocale(i18n.language === "en" ? "en" : "ar"));
  return <Banner tone="danger">{t(m.key, m.values)}</Banner>;
}

// A link to a route of the page: its address is the route's fragment, which
// the root follows, so a click in place opens the screen and any other
// click does what the browser does with a link.
export function RouteLink({ route, children }: { route: Route; children: ReactNode }) {
  const { href } = useDriveApp();
  return <Link href={href(route)}>{children}</Link>;
}

export function useAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [done, setDone] = useState(false);
  async function run(action: () => Promise<unknown>): Promise<boolean> {
    setBusy(true);
    setError(null);
    setDone(false);
    try {
      await action();
      setDone(true);
      return true;
    } catch (e) {
      setError(e);
      return false;
    } finally {
      setBusy(false);
    }
  }
  return { busy, error, done, run, clear: () => setError(null) };
}
