// The re-authentication dialog: the current password and, with two-step
// verification, a method and its code. Confirming resolves the waiting
// requests with true; closing with false.
import { useId, useState, useSyncExternalStore, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useCountdown } from "../ui/hooks";
import { useMe } from "../state/queries/common";
import { numberLocale } from "../format/format";
import { codeReady, kCodeResendMs, offeredMethods, pageLocale } from "../state/authRules";
import { Field } from "../ui/formParts";
import "./auth.css";
import { Banner, Button, Dialog, RadioGroup } from "../ui/kit";
import type { ReauthPrompt } from "./reauthPrompt";

export function ReauthDialog({ prompt }: { prompt: ReauthPrompt }) {
  const open = useSyncExternalStore(prompt.subscribe, prompt.isOpen);
  return open ? <ReauthForm prompt={prompt} /> : null;
}

function ReauthForm({ prompt }: { prompt: ReauthPrompt }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const formId = useId();
  const methods = me.data?.mfaEnabled ? offeredMethods(me.data.mfaMethods ?? ["totp", "email", "recovery"]) : [];
  const [password, setPassword] = useState("");
  const [method, setMethod] = useState(methods[0] ?? "");
  const [code, setCode] = useState("");
  const [sentAt, setSentAt] = useState<number | null>(null);
  const wait = useCountdown(sentAt === null ? null : sentAt + kCodeResendMs);
  const [failure, setFailure] = useState<{ key: string; values: Record<string, string> } | null>(null);
  const locale = numberLocale(pageLocale(i18n.language));

  async function confirm(e: FormEvent) {
    e.preventDefault();
    if (password === "") return;
    const body = methods.length ? { currentPassword: password, mfaMethod: method, mfaCode: code.trim() } : { currentPassword: password };
    try {
      await api.check(api.POST("/v1/me/reauth", { body }));
      prompt.answer(true);
    } catch (error) {
      setFailure(errorMessage(error, locale));
    }
  }

  async function sendCode() {
    try {
      await api.check(api.POST("/v1/me/mfa/code", { body: {} }));
      setSentAt(Date.now());
    } catch (error) {
      setFailure(errorMessage(error, locale));
    }
  }

  return (
    <Dialog title={t("account.reauth.title")} isOpen onOpenChange={(open) => !open && prompt.answer(false)} dismissable={false}
      actions={<>
        <Button onPress={() => prompt.answer(false)}>{t("account.reauth.cancel")}</Button>
        <Button type="submit" form={formId} variant="primary" isDisabled={password === "" || (methods.length > 0 && !codeReady(method, code))}>
          {t("account.reauth.confirm")}
        </Button>
      </>}>
      <form id={formId} className="auth-form" onSubmit={confirm}>
        <p>{t("account.reauth.body")}</p>
        {failure ? <Banner tone="danger">{t(failure.key, failure.values)}</Banner> : null}
        <Field label={t("account.reauth.password")} name="currentPassword" type="password" value={password} onChange={setPassword} />
        {methods.length ? (
          <>
            <RadioGroup label={t("account.reauth.method")} value={method} onChange={setMethod}
              options={methods.map((m) => ({ key: m, text: t(`auth.mfa.method.${m}`, { defaultValue: m }) }))} />
            {method === "email" ? (
              <div>
                <Button isDisabled={wait > 0} onPress={() => void sendCode()}>
                  {wait > 0 ? t("auth.mfa.resendIn", { seconds: wait }) : t("pages.settings.mfa.sendCode")}
                </Button>
              </div>
            ) : null}
            <Field label={t("account.reauth.code")} name="mfaCode" value={code} onChange={setCode} />
          </>
        ) : null}
      </form>
    </Dialog>
  );
}
