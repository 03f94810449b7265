// Registration.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage, responseError } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useFeatures } from "../state/queries/common";
import { numberLocale } from "../format/format";
import type { HandedSession } from "../session/session";
import { checkSignUp, pageLocale, type FieldErrors } from "../state/authRules";
import { AuthLayout, Field, Link } from "../ui/formParts";
import { Banner, Button } from "../ui/kit";
import "./auth.css";

type Fields = "displayName" | "email" | "password";

export function SignUp() {
  const { t, i18n } = useTranslation();
  const { api, device, session, navigate } = useDriveApp();
  const features = useFeatures();
  const [values, setValues] = useState<Record<Fields, string>>({ displayName: "", email: "", password: "" });
  const [fields, setFields] = useState<FieldErrors<Fields>>({});
  const [failure, setFailure] = useState<{ key: string; values: Record<string, string> } | null>(null);
  const [busy, setBusy] = useState(false);
  const signup = features.data?.signup;

  if (signup && signup !== "open") {
    const which = signup === "closed" ? "closed" : "inviteOnly";
    return (
      <AuthLayout title={t(`account.signup.${which}Title`)}>
        <p>{t(`account.signup.${which}Body`)}</p>
        <Link route={{ name: "signIn" }}>{t("auth.signIn")}</Link>
      </AuthLayout>
    );
  }

  const set = (field: Fields) => (v: string) => {
    setValues((s) => ({ ...s, [field]: v }));
    setFields((f) => ({ ...f, [field]: undefined }));
  };

  async function submit(e: FormEvent) {
    e.preventDefault();
    const errors = checkSignUp(values.displayName, values.email, values.password);
    setFields(errors);
    if (Object.keys(errors).length) return;
    setBusy(true);
    setFailure(null);
    try {
      const body = {
        displayName: values.displayName.trim(),
        email: values.email.trim(),
        password: values.password,
        device,
        locale: pageLocale(i18n.language),
      };
      const result = await api.POST<HandedSession>("/v1/auth/register", { body });
      if (result.response.ok && result.data) {
        try {
          await session.store(result.data);
          navigate({ name: "home" });
        } catch {
          setFailure({ key: "errors.generic", values: {} });
        }
        return;
      }
      if (result.response.status === 409) return setFailure({ key: "auth.emailTaken", values: {} });
      const error = responseError(result.response.status, result.error ?? null, result.response.headers.get("Retry-After"));
      setFailure(errorMessage(error, numberLocale(pageLocale(i18n.language))));
    } catch {
      setFailure({ key: "errors.network", values: {} });
    } finally {
      setBusy(false);
    }
  }

  return (
    <AuthLayout title={t("auth.signUp")}>
      {failure ? <Banner tone="danger">{t(failure.key, failure.values)}</Banner> : null}
      <form onSubmit={submit} noValidate className="auth-form">
        <Field label={t("auth.displayName")} name="displayName" value={values.displayName} error={fields.displayName} onChange={set("displayName")} />
        <Field label={t("auth.email")} name="email" type="email" value={values.email} error={fields.email} onChange={set("email")} />
        <Field label={t("auth.password")} name="password" type="password" value={values.password} error={fields.password} onChange={set("password")} />
        <Button type="submit" variant="primary" isDisabled={busy}>{t("auth.signUp")}</Button>
      </form>
      <p>
        {t("auth.haveAccount")} <Link route={{ name: "signIn" }}>{t("auth.signIn")}</Link>
      </p>
    </AuthLayout>
  );
}
