// The one-click unsubscribe screen (public): the token is read once from
// the "token" member of the address fragment, which is then removed, and
// the call is sent once per screen.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { AuthLayout } from "../ui/formParts";
import { Link } from "../ui/kit";
import { useFailureText } from "./hooks";

// The token of the address fragment, "#/unsubscribe?token=…" (the page's
// routes live in the fragment).
export function fragmentToken(hash: string): string | null {
  const text = hash.replace(/^#/, "");
  const at = Math.max(text.lastIndexOf("#"), text.indexOf("?"));
  const members = new URLSearchParams(at >= 0 ? text.slice(at + 1) : text.startsWith("/") ? "" : text);
  const token = members.get("token");
  return token ? token : null;
}

export function Unsubscribe() {
  const { t } = useTranslation();
  const { api, href, navigate } = useDriveApp();
  const settings = { name: "notificationSettings" } as const;
  const failure = useFailureText();
  const [token] = useState(() => {
    const found = fragmentToken(window.location.hash);
    if (found) history.replaceState(null, "", "#/unsubscribe");
    return found;
  });
  const [state, setState] = useState<{ kind: "working" } | { kind: "done"; type: string } | { kind: "failed"; message: string }>({ kind: "working" });
  const sent = useRef(false);
  useEffect(() => {
    if (!token || sent.current) return;
    sent.current = true;
    api
      .check(api.POST<{ type?: string }>("/v1/notifications/unsubscribe", { body: { token } }))
      .then((answer) => setState({ kind: "done", type: answer?.type ?? "" }))
      .catch((error: unknown) => setState({ kind: "failed", message: failure(error) }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [token]);
  const typeName = (type: string) => t(`notifications.preferences.types.${type}`, { defaultValue: type });
  return (
    <AuthLayout title={t("notifications.unsubscribe.title")}>
      <p role="status">
        {!token
          ? t("notifications.unsubscribe.missing")
          : state.kind === "working"
            ? t("notifications.unsubscribe.working")
            : state.kind === "done"
              ? t("notifications.unsubscribe.done", { type: typeName(state.type) })
              : state.message}
      </p>
      <Link href={href(settings)} onPress={() => navigate(settings)}>{t("notifications.unsubscribe.settings")}</Link>
    </AuthLayout>
  );
}
