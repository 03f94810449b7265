// The error page of one kind: code, title, body and the kind's actions.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DriveError } from "../api/errors";
import { routePath } from "../routes/routes";
import { Link } from "./formParts";
import { Button } from "./kit";
import { useDriveApp } from "../state/context";
import { useCountdown, useWindowEvent } from "./hooks";
import { errorKind, kErrorCodes, type ErrorKind } from "../state/errorKind";

export function ErrorPage({ kind, error, onRetry }: { kind: ErrorKind; error?: unknown; onRetry?: () => void }) {
  const { t } = useTranslation();
  const { session, navigate, route } = useDriveApp();
  const retryAfter = error instanceof DriveError ? error.retryAfter : undefined;
  const [until] = useState(() => (kind === "rateLimited" && retryAfter ? Date.now() + retryAfter * 1000 : null));
  const wait = useCountdown(until);

  useWindowEvent("online", () => {
    if (kind === "offline") onRetry?.();
  });

  const code = kErrorCodes[kind];
  const home = <Link route={{ name: "home" }}>{t("errorPages.home")}</Link>;
  return (
    <section className="error-page" data-kind={kind}>
      {code ? <div className="error-code">{code}</div> : null}
      <h1>{t(`errorPages.${kind}.title`)}</h1>
      <p>{t(`errorPages.${kind}.body`)}</p>
      <div className="actions">
        {kind === "unauthorized" ? (
          <Button
            variant="primary"
            onPress={() => {
              const next = routePath(route);
              void session.clear().then(() => navigate({ name: "signIn", next }));
            }}
          >
            {t("errorPages.unauthorized.action")}
          </Button>
        ) : null}
        {(kind === "rateLimited" || kind === "offline" || kind === "server") && onRetry ? (
          <Button variant="primary" onPress={onRetry} isDisabled={wait > 0}>
            {wait > 0 ? t("errorPages.retryIn", { seconds: wait }) : t("errorPages.retry")}
          </Button>
        ) : null}
        {kind !== "unauthorized" ? home : null}
        {kind === "notFound" || kind === "forbidden" || kind === "ipNotAllowed" ? (
          <Link route={{ name: "help" }}>{t("errorPages.help")}</Link>
        ) : null}
      </div>
    </section>
  );
}

export function ErrorPageFor({ error, onRetry }: { error: unknown; onRetry?: () => void }) {
  const kind = errorKind(error, typeof navigator === "undefined" ? true : navigator.onLine);
  return <ErrorPage kind={kind} error={error} {...(onRetry ? { onRetry } : {})} />;
}
