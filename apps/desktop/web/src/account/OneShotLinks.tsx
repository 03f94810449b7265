// The public screens of e-mailed links that act once: undoing an e-mail
// change and revoking a sign-in from its alert (the token is read once from
// the address fragment and sent once), and asking for a password reset.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { AuthLayout, Field, Link } from "../ui/formParts";
import { checkSignIn } from "../state/authRules";
import { FailureText, useAction } from "../ui/orgParts";
import { useFragmentToken } from "./PublicScreens";
import { Button } from "../ui/kit";

type Shot = { kind: "working" } | { kind: "done" } | { kind: "failed"; error: unknown };

function OneShot({ path, texts, after }: { path: string; texts: string; after?: () => Promise<void> }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const token = useFragmentToken();
  const [shot, setShot] = useState<Shot>({ kind: "working" });
  const sent = useRef(false);
  useEffect(() => {
    if (!token || sent.current) return;
    sent.current = true;
    api
      .check(api.POST(path, { body: { token } }))
      .then(async () => {
        await after?.();
        setShot({ kind: "done" });
      })
      .catch((error: unknown) => setShot({ kind: "failed", error }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [token]);
  return (
    <AuthLayout title={t(`accountSettings.${texts}.title`)}>
      {!token ? <p role="alert">{t(`accountSettings.${texts}.missing`)}</p> : null}
      {token && shot.kind === "working" ? <p role="status">{t(`accountSettings.${texts}.working`)}</p> : null}
      {shot.kind === "done" ? <p role="status">{t(`accountSettings.${texts}.done`)}</p> : null}
      {shot.kind === "failed" ? <FailureText error={shot.error} /> : null}
      <Link route={{ name: "forgotPassword" }}>{t("accountSettings.forgot.link")}</Link>
    </AuthLayout>
  );
}

export function UndoEmailChange() {
  const { session } = useDriveApp();
  return <OneShot path="/v1/auth/email/undo" texts="undoEmail" after={() => session.clear()} />;
}

export function SignInAlert() {
  return <OneShot path="/v1/auth/sign-in-alerts/revoke" texts="signInAlert" />;
}

export function ForgotPassword() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [email, setEmail] = useState("");
  const [field, setField] = useState<string | undefined>();
  const [sentTo, setSentTo] = useState<string | null>(null);
  const action = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const key = checkSignIn(email, "-").email;
    setField(key);
    if (key) return;
    const address = email.trim();
    void action.run(async () => {
      await api.check(api.POST("/v1/auth/password/forgot", { body: { email: address } }));
      setSentTo(address);
    });
  };
  if (sentTo !== null) {
    return (
      <AuthLayout title={t("accountSettings.forgot.title")}>
        <p role="status" data-testid="forgot-sent"><bdi>{sentTo}</bdi> {t("accountSettings.forgot.sentBody")}</p>
        <Link route={{ name: "signIn" }}>{t("auth.signIn")}</Link>
      </AuthLayout>
    );
  }
  return (
    <AuthLayout title={t("accountSettings.forgot.title")}>
      <FailureText error={action.error} />
      <form onSubmit={submit} noValidate>
        <Field label={t("auth.email")} name="email" type="email" value={email} error={field} onChange={(v) => { setEmail(v); setField(undefined); }} />
        <Button type="submit" isDisabled={action.busy}>{t("accountSettings.forgot.submit")}</Button>
      </form>
      <Link route={{ name: "signIn" }}>{t("auth.signIn")}</Link>
    </AuthLayout>
  );
}
