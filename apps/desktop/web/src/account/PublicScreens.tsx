// Public screens of e-mailed and outside links: setting a new password from
// a reset link, an invitation, and the landing after a checkout that the
// browser finished for the desktop app.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { AuthLayout, Field, Link } from "../ui/formParts";
import { takeFragmentToken } from "../session/fragmentToken";
import { readKey, sessionStore, writeKey } from "../session/storage";
import { FailureText, useAction } from "../ui/orgParts";
import { checkReset } from "./accountRules";
import { checkoutLink } from "./billing";
import type { FieldErrors } from "../state/authRules";
import { Button } from "../ui/kit";

export const kInvitationKey = "drive.invitation";

// The fragment's token, read once per screen (a re-render keeps it).
export function useFragmentToken(): string | null {
  const taken = useRef<{ token: string | null } | null>(null);
  if (taken.current === null) taken.current = { token: takeFragmentToken() };
  return taken.current.token;
}

export function ResetPassword() {
  const { t } = useTranslation();
  const { api, session } = useDriveApp();
  const token = useFragmentToken();
  const [values, setValues] = useState({ password: "", confirm: "" });
  const [fields, setFields] = useState<FieldErrors<"password" | "confirm">>({});
  const action = useAction();
  if (!token) {
    return (
      <AuthLayout title={t("pages.reset.title")}>
        <p role="alert">{t("errors.resetInvalid")}</p>
        <Link route={{ name: "forgotPassword" }}>{t("pages.reset.forgot")}</Link>
      </AuthLayout>
    );
  }
  if (action.done) {
    return (
      <AuthLayout title={t("pages.reset.title")}>
        <p role="status">{t("pages.reset.done")}</p>
        <Link route={{ name: "signIn" }}>{t("auth.signIn")}</Link>
      </AuthLayout>
    );
  }
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const errors = checkReset(values.password, values.confirm);
    setFields(errors);
    if (Object.keys(errors).length) return;
    void action.run(async () => {
      await api.check(api.POST("/v1/auth/password/reset", { body: { token, password: values.password } }));
      await session.clear();
    });
  };
  const set = (f: "password" | "confirm") => (v: string) => {
    setValues((s) => ({ ...s, [f]: v }));
    setFields((x) => ({ ...x, [f]: undefined }));
  };
  return (
    <AuthLayout title={t("pages.reset.title")}>
      <FailureText error={action.error} />
      <form onSubmit={submit} noValidate>
        <Field label={t("pages.account.newPassword")} name="password" type="password" value={values.password} onChange={set("password")} error={fields.password} />
        <Field label={t("pages.account.confirm")} name="confirm" type="password" value={values.confirm} onChange={set("confirm")} error={fields.confirm} />
        <Button type="submit" isDisabled={action.busy}>{t("pages.reset.submit")}</Button>
      </form>
      {action.error ? <Link route={{ name: "forgotPassword" }}>{t("pages.reset.forgot")}</Link> : null}
    </AuthLayout>
  );
}

export interface InvitationPreview {
  organizationName: string;
  organizationId: string;
  inviterName: string;
  role: string;
  email: string;
  expiresAt: string;
  accountExists: boolean;
}

export function usePreview(token: string | null) {
  const { api } = useDriveApp();
  const [preview, setPreview] = useState<InvitationPreview | null>(null);
  const [error, setError] = useState<unknown>(null);
  useEffect(() => {
    if (!token) return;
    let live = true;
    api.check(api.POST<InvitationPreview>("/v1/invitations/preview", { body: { token } })).then(
      (p) => live && setPreview(p),
      (e: unknown) => live && setError(e),
    );
    return () => {
      live = false;
    };
  }, [api, token]);
  return { preview, error };
}

// The signed-out side of an invitation: the token is kept for after sign-in.
export function InviteScreen() {
  const { t } = useTranslation();
  const fresh = useFragmentToken();
  const token = fresh ?? readKey(sessionStore, kInvitationKey);
  if (fresh) writeKey(sessionStore, kInvitationKey, fresh);
  const { preview, error } = usePreview(token);
  return (
    <AuthLayout title={t("pages.invite.title")}>
      {!token ? <p role="alert">{t("pages.invite.missing")}</p> : null}
      <FailureText error={error} />
      {preview ? (
        <>
          <p data-testid="invite-preview">
            {t("pages.invite.body", { inviter: preview.inviterName, organization: preview.organizationName, role: t(`pages.organization.roles.${preview.role}`, { defaultValue: preview.role }) })}
          </p>
          {preview.accountExists
            ? <Link route={{ name: "signIn" }}>{t("pages.invite.signIn")}</Link>
            : <Link route={{ name: "signUp" }}>{t("auth.signUp")}</Link>}
        </>
      ) : null}
    </AuthLayout>
  );
}

// After a checkout in the browser: hands the outcome to the desktop app.
export function CheckoutReturn({ route }: { route: { organization?: string | undefined; checkout?: string | undefined; canceled?: boolean | undefined } }) {
  const { t } = useTranslation();
  const { openExternal } = useDriveApp();
  const link = route.organization && route.checkout ? checkoutLink(route.organization, route.checkout, route.canceled === true) : null;
  useEffect(() => {
    if (link) void openExternal(link).catch(() => undefined);
  }, [link, openExternal]);
  return (
    <AuthLayout title={t("pages.billing.returnTitle")}>
      {link ? (
        <Button onPress={() => void openExternal(link).catch(() => undefined)}>{t("pages.billing.returnOpen")}</Button>
      ) : (
        <p role="alert">{t("pages.billing.returnInvalid")}</p>
      )}
    </AuthLayout>
  );
}

// The signed-in side: a pending invitation offered in the frame until it is
// accepted or put aside.
export function PendingInvitation() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [token, setToken] = useState(() => readKey(sessionStore, kInvitationKey));
  const { preview, error } = usePreview(token);
  const action = useAction();
  const [joined, setJoined] = useState<string | null>(null);
  const drop = () => {
    writeKey(sessionStore, kInvitationKey, null);
    setToken(null);
  };
  if (joined) return <div className="banner info" role="status">{t("pages.invite.accepted", { organization: joined })}</div>;
  if (!token || (!preview && !error)) return null;
  return (
    <div className="banner info" data-testid="pending-invitation">
      {preview ? t("pages.invite.pending", { organization: preview.organizationName }) : null}
      <FailureText error={error ?? action.error} />
      {preview ? (
        <Button isDisabled={action.busy} onPress={() => void action.run(async () => {
          await api.check(api.POST("/v1/invitations/accept", { body: { token } }));
          drop();
          setJoined(preview.organizationName);
        })}>{t("pages.invite.accept")}</Button>
      ) : null}
      <Button onPress={drop}>{t("pages.invite.decline")}</Button>
    </div>
  );
}
