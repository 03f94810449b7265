// The e-mail verification dialog the frame's banner opens: ask for a code
// (again after 60 s), verify it, and keep the answer as the cached account.
import { useState, type FormEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useCountdown } from "../ui/hooks";
import { numberLocale } from "../format/format";
import { codeReady, kCodeResendMs, pageLocale } from "../state/authRules";
import { Field } from "../ui/formParts";
import { meQuery, type Me } from "../state/queries/common";

export function EmailVerifyDialog({ onClose }: { onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const [code, setCode] = useState("");
  const [sentAt, setSentAt] = useState<number | null>(null);
  const wait = useCountdown(sentAt === null ? null : sentAt + kCodeResendMs);
  const [failure, setFailure] = useState<{ key: string; values: Record<string, string> } | null>(null);
  const locale = numberLocale(pageLocale(i18n.language));

  async function send() {
    try {
      await api.check(api.POST("/v1/me/email/code", { body: {} }));
      setSentAt(Date.now());
    } catch (error) {
      setFailure(errorMessage(error, locale));
    }
  }

  async function verify(e: FormEvent) {
    e.preventDefault();
    if (!codeReady("email", code)) return;
    try {
      const me = await api.check(api.POST<Me>("/v1/me/email/verify", { body: { code: code.trim() } }));
      if (me) queries.setQueryData(meQuery(api).queryKey, me);
      onClose();
    } catch (error) {
      setFailure(errorMessage(error, locale));
    }
  }

  return (
    <div className="dialog-backdrop">
      <form role="dialog" aria-modal="true" aria-label={t("account.verify.title")} className="dialog" onSubmit={verify}>
        <h2>{t("account.verify.title")}</h2>
        {failure ? <div role="alert" className="notice danger">{t(failure.key, failure.values)}</div> : null}
        <button type="button" onClick={send} disabled={wait > 0} data-testid="send-code">
          {wait > 0 ? t("account.verify.resendIn", { seconds: wait }) : t("account.verify.send")}
        </button>
        <Field label={t("account.verify.code")} name="code" value={code} onChange={setCode} />
        <button type="submit" disabled={!codeReady("email", code)}>{t("account.verify.submit")}</button>
        <button type="button" onClick={onClose}>{t("app.dismiss")}</button>
      </form>
    </div>
  );
}
