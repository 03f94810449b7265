// The e-mail verification dialog the frame's banner opens: ask for a code
// (again after 60 s), verify it, and keep the answer as the cached account.
import { useId, useState, type FormEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useCountdown } from "../ui/hooks";
import { numberLocale } from "../format/format";
import { codeReady, kCodeResendMs, pageLocale } from "../state/authRules";
import { Field } from "../ui/formParts";
import "./auth.css";
import { Banner, Button, Dialog } from "../ui/kit";
import { meQuery, type Me } from "../state/queries/common";

export function EmailVerifyDialog({ onClose }: { onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const formId = useId();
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
    <Dialog title={t("account.verify.title")} isOpen onOpenChange={(open) => !open && onClose()}
      actions={<>
        <Button onPress={onClose}>{t("app.dismiss")}</Button>
        <Button type="submit" form={formId} variant="primary" isDisabled={!codeReady("email", code)}>{t("account.verify.submit")}</Button>
      </>}>
      <form id={formId} className="auth-form" onSubmit={verify}>
        {failure ? <Banner tone="danger">{t(failure.key, failure.values)}</Banner> : null}
        <div>
          <Button isDisabled={wait > 0} onPress={() => void send()} data-testid="send-code">
            {wait > 0 ? t("account.verify.resendIn", { seconds: wait }) : t("account.verify.send")}
          </Button>
        </div>
        <Field label={t("account.verify.code")} name="code" value={code} onChange={setCode} />
      </form>
    </Dialog>
  );
}
