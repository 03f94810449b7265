// Pieces the organization, staff, account and billing screens share: the
// current organization, a failure shown as its translated message, and a
// runner that turns one async action into busy/failed/done state.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useOrganizations } from "../state/queries/common";
import { numberLocale } from "../format/format";
import { currentOrganization, type Organization } from "../routes/organization";
import { local, readKey } from "../session/storage";

export const kOrganizationKey = "drive.organization";

export function useCurrentOrganization(): Organization | null {
  const orgs = useOrganizations();
  return currentOrganization(orgs.data, readKey(local, kOrganizationKey));
}

export function FailureText({ error }: { error: unknown }) {
  const { t, i18n } = useTranslation();
  if (!error) return null;
  const m = errorMessage(error, numberLocale(i18n.language === "en" ? "en" : "ar"));
  return <p role="alert" className="error">{t(m.key, m.values)}</p>;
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
