// The e-mail address of the profile: asking for a change, then confirming
// it with the code sent to the new address (again after 60 s) or
// cancelling it. The service keeps the pending address ("pendingEmail").
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useCountdown } from "../ui/hooks";
import { useMe, useReplaceMe, type Me } from "../state/queries/common";
import { Field } from "../ui/formParts";
import { codeReady, kCodeResendMs } from "../state/authRules";
import { FailureText, useAction } from "../ui/orgParts";
import { checkNewEmail } from "./settingsRules";
import { Button } from "../ui/kit";

export function EmailSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const replace = useReplaceMe();
  const action = useAction();
  const [email, setEmail] = useState("");
  const [field, setField] = useState<string | undefined>();
  const [code, setCode] = useState("");
  const [sentAt, setSentAt] = useState<number | null>(null);
  const wait = useCountdown(sentAt === null ? null : sentAt + kCodeResendMs);
  const pending = typeof me.data?.pendingEmail === "string" ? me.data.pendingEmail : null;
  const current = me.data?.email ?? "";

  const ask = (e: FormEvent) => {
    e.preventDefault();
    const key = checkNewEmail(email, current);
    setField(key);
    if (key) return;
    void action.run(async () => {
      replace(await api.check(api.POST<Me>("/v1/me/email/change", { body: { email: email.trim() } })));
      setSentAt(Date.now());
      setEmail("");
    });
  };
  const confirm = (e: FormEvent) => {
    e.preventDefault();
    if (!codeReady("email", code)) return;
    void action.run(async () => {
      replace(await api.check(api.POST<Me>("/v1/me/email/change/confirm", { body: { code: code.replace(/[\s-]/g, "") } })));
      setCode("");
    });
  };
  const resend = () => void action.run(async () => {
    await api.check(api.POST("/v1/me/email/change/code", { body: {} }));
    setSentAt(Date.now());
  });
  const cancel = () => void action.run(async () => {
    await api.check(api.DELETE("/v1/me/email/change"));
    await me.refetch();
  });

  return (
    <section aria-label={t("accountSettings.email.title")} data-testid="email-section">
      <h2>{t("accountSettings.email.title")}</h2>
      <p>{t("accountSettings.email.current")} <bdi>{current}</bdi></p>
      <FailureText error={action.error} />
      {pending ? (
        <form onSubmit={confirm} noValidate data-testid="email-pending">
          <p role="status">{t("accountSettings.email.pending")} <bdi>{pending}</bdi></p>
          <Field label={t("accountSettings.email.code")} name="emailCode" value={code} onChange={setCode} />
          <Button type="submit" isDisabled={action.busy || !codeReady("email", code)}>{t("accountSettings.email.confirm")}</Button>
          <Button isDisabled={action.busy || wait > 0} onPress={resend}>
            {wait > 0 ? t("account.verify.resendIn", { seconds: wait }) : t("accountSettings.email.resend")}
          </Button>
          <Button isDisabled={action.busy} onPress={cancel}>{t("accountSettings.email.cancel")}</Button>
        </form>
      ) : (
        <form onSubmit={ask} noValidate>
          <Field label={t("accountSettings.email.new")} name="newEmail" type="email" value={email} error={field} onChange={(v) => { setEmail(v); setField(undefined); }} />
          <Button type="submit" isDisabled={action.busy}>{t("accountSettings.email.change")}</Button>
        </form>
      )}
    </section>
  );
}
