// The sign-in screen and its second step.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { challengeOf, errorMessage, responseError, type Challenge } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useCountdown, useSignOutNotice } from "../ui/hooks";
import { useFeatures } from "../state/queries/common";
import { numberLocale } from "../format/format";
import { parseLocation, type Route } from "../routes/routes";
import type { HandedSession } from "../session/session";
import { readKey, sessionStore } from "../session/storage";
import { checkSignIn, codeReady, kCodeResendMs, offeredMethods, type FieldErrors } from "../state/authRules";
import { AuthLayout, Field, Link } from "../ui/formParts";
import "./auth.css";
import { Banner, Button, RadioGroup } from "../ui/kit";
import { KeychainNotice } from "../desktop/KeychainNotice";

function useSignedInNext(next: string | undefined) {
  const { session, navigate } = useDriveApp();
  return async (answer: HandedSession) => {
    await session.store(answer);
    const target: Route = readKey(sessionStore, "drive.invitation")
      ? { name: "invite" }
      : next
        ? parseLocation(next)
        : { name: "home" };
    navigate(target);
  };
}

export function SignIn({ next }: { next?: string | undefined }) {
  const { t, i18n } = useTranslation();
  const { api, device } = useDriveApp();
  const notice = useSignOutNotice();
  const features = useFeatures();
  const finish = useSignedInNext(next);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [fields, setFields] = useState<FieldErrors<"email" | "password">>({});
  const [failure, setFailure] = useState<{ key: string; values: Record<string, string> } | null>(null);
  const [busy, setBusy] = useState(false);
  const [challenge, setChallenge] = useState<Challenge | null>(null);

  if (challenge) return <SecondStep challenge={challenge} onBack={() => setChallenge(null)} onSession={finish} />;

  async function submit(e: FormEvent) {
    e.preventDefault();
    const errors = checkSignIn(email, password);
    setFields(errors);
    if (Object.keys(errors).length) return;
    setBusy(true);
    setFailure(null);
    try {
      const result = await api.POST<HandedSession>("/v1/auth/login", { body: { email: email.trim(), password, device } });
      if (result.response.ok && result.data) {
        try {
          await finish(result.data);
        } catch {
          setFailure({ key: "errors.generic", values: {} });
        }
        return;
      }
      const c = challengeOf(result.error);
      if (c) return setChallenge(c);
      const code = (result.error as { code?: unknown } | null)?.code;
      if (code === "account_locked") setFailure({ key: "auth.locked", values: {} });
      else if (result.response.status === 401) setFailure({ key: "auth.invalidCredentials", values: {} });
      else {
        const error = responseError(result.response.status, result.error ?? null, result.response.headers.get("Retry-After"));
        setFailure(errorMessage(error, numberLocale(i18n.language === "en" ? "en" : "ar")));
      }
    } catch {
      setFailure({ key: "errors.network", values: {} });
    } finally {
      setBusy(false);
    }
  }

  const showNotice = notice && notice !== "signed_out" && !failure;
  return (
    <AuthLayout title={t("auth.signIn")}>
      <KeychainNotice />
      {showNotice ? (
        <div role="status" className="notice warning" data-testid="signed-out-notice">
          {t(`auth.signedOut.${notice}`)}
        </div>
      ) : null}
      {failure ? (
        <Banner tone="danger">{t(failure.key, failure.values)}</Banner>
      ) : null}
      <form onSubmit={submit} noValidate className="auth-form">
        <Field label={t("auth.email")} name="email" type="email" value={email} error={fields.email} onChange={(v) => { setEmail(v); setFields((f) => ({ ...f, email: undefined })); }} />
        <Field label={t("auth.password")} name="password" type="password" value={password} error={fields.password} onChange={(v) => { setPassword(v); setFields((f) => ({ ...f, password: undefined })); }} />
        <Button type="submit" variant="primary" isDisabled={busy}>{busy ? t("auth.signingIn") : t("auth.signIn")}</Button>
      </form>
      <p><Link route={{ name: "forgotPassword" }}>{t("auth.forgot")}</Link></p>
      {features.data?.signup === "open" ? (
        <p>
          {t("auth.noAccount")} <Link route={{ name: "signUp" }}>{t("auth.signUp")}</Link>
        </p>
      ) : null}
    </AuthLayout>
  );
}

export function SecondStep({ challenge, onBack, onSession }: { challenge: Challenge; onBack: () => void; onSession: (s: HandedSession) => Promise<void> }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const methods = offeredMethods(challenge.methods);
  const [method, setMethod] = useState(methods[0] ?? "totp");
  const [code, setCode] = useState("");
  const [expired, setExpired] = useState(false);
  const [failure, setFailure] = useState<{ key: string; values: Record<string, string> } | null>(null);
  const [sentAt, setSentAt] = useState<number | null>(null);
  const wait = useCountdown(sentAt === null ? null : sentAt + kCodeResendMs);
  const lang = i18n.language === "en" ? "en" : "ar";

  async function send() {
    try {
      await api.check(api.POST("/v1/auth/mfa/email", { body: { challengeToken: challenge.token } }));
      setSentAt(Date.now());
    } catch (error) {
      setFailure(errorMessage(error, numberLocale(lang)));
    }
  }

  async function verify(e: FormEvent) {
    e.preventDefault();
    if (!codeReady(method, code)) return;
    setFailure(null);
    try {
      const answer = await api.check(
        api.POST<HandedSession>("/v1/auth/mfa/verify", { body: { challengeToken: challenge.token, method, code: code.trim() } }),
      );
      void onSession(answer).catch(() => setFailure({ key: "errors.generic", values: {} }));
    } catch (error) {
      if ((error as { code?: string }).code === "mfa_challenge_invalid") setExpired(true);
      else setFailure(errorMessage(error, numberLocale(lang)));
    }
  }

  if (expired) {
    return (
      <AuthLayout title={t("auth.mfa.title")}>
        <Banner tone="danger">{t("auth.mfa.expired")}</Banner>
        <Button onPress={onBack}>{t("auth.mfa.back")}</Button>
      </AuthLayout>
    );
  }
  return (
    <AuthLayout title={t("auth.mfa.title")}>
      {failure ? <Banner tone="danger">{t(failure.key, failure.values)}</Banner> : null}
      <form onSubmit={verify} className="auth-form">
        <RadioGroup label={t("auth.mfa.methodLabel")} value={method} onChange={setMethod}
          options={methods.map((m) => ({ key: m, text: t(`auth.mfa.method.${m}`, { defaultValue: m }) }))} />
        {method === "email" ? (
          <div>
            <Button isDisabled={wait > 0} onPress={send} data-testid="send-code">
              {wait > 0 ? t("auth.mfa.resendIn", { seconds: wait }) : sentAt === null ? t("auth.mfa.send") : t("auth.mfa.resend")}
            </Button>
          </div>
        ) : null}
        <Field label={t("auth.mfa.code")} name="code" value={code} onChange={setCode} autoComplete="one-time-code" />
        <div className="auth-actions">
          <Button type="submit" variant="primary" isDisabled={!codeReady(method, code)}>{t("auth.mfa.verify")}</Button>
          <Button onPress={onBack}>{t("auth.mfa.back")}</Button>
        </div>
      </form>
    </AuthLayout>
  );
}
