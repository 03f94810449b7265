// The security sections of settings: two-step verification (authenticator
// set-up and confirmation, the e-mail method, recovery codes, turning it
// off), the passkey list while the service's feature is on (rename and
// remove; adding passkeys is for the web page), and sign-in alerts.
import { useState, type FormEvent } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useCountdown } from "../ui/hooks";
import { useFeatures, useMe, useReplaceMe, type Me } from "../state/queries/common";
import { mfaQuery, passkeysQuery, type MfaState, type PasskeyRow } from "../state/queries/security";
import { Field, Link } from "../ui/formParts";
import { codeReady, kCodeResendMs } from "../state/authRules";
import { FailureText, useAction } from "../ui/orgParts";
import { QrCode } from "./QrCode";
import { showRecoveryCode } from "./settingsRules";
import { Button, Checkbox, Select } from "../ui/kit";


function RecoveryCodes({ codes }: { codes: string[] }) {
  const { t } = useTranslation();
  return (
    <div data-testid="recovery-codes">
      <p role="status">{t("accountSettings.mfa.codesOnce")}</p>
      <ul dir="ltr">{codes.map((c) => <li key={c}><code>{showRecoveryCode(c)}</code></li>)}</ul>
    </div>
  );
}

export function TwoStepSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const queries = useQueryClient();
  const me = useMe();
  const mfa = useQuery(mfaQuery(api));
  const action = useAction();
  const [secret, setSecret] = useState<{ secret: string; otpauthUri: string } | null>(null);
  const [code, setCode] = useState("");
  const [codes, setCodes] = useState<string[] | null>(null);
  const [method, setMethod] = useState("totp");
  const [offCode, setOffCode] = useState("");
  const [sentAt, setSentAt] = useState<number | null>(null);
  const wait = useCountdown(sentAt === null ? null : sentAt + kCodeResendMs);
  const methods = mfa.data?.methods ?? [];

  const settle = async (next: MfaState) => {
    queries.setQueryData(mfaQuery(api).queryKey, next);
    if (next.recoveryCodes) setCodes(next.recoveryCodes);
    await me.refetch();
  };
  const confirm = (e: FormEvent) => {
    e.preventDefault();
    if (!codeReady("totp", code)) return;
    void action.run(async () => {
      await settle(await api.check(api.POST<MfaState>("/v1/me/mfa/totp/confirm", { body: { code: code.replace(/[\s-]/g, "") } })));
      setSecret(null);
      setCode("");
    });
  };
  const disable = (e: FormEvent) => {
    e.preventDefault();
    if (!codeReady(method, offCode)) return;
    void action.run(async () => {
      await settle(await api.check(api.POST<MfaState>("/v1/me/mfa/disable", { body: { method, code: offCode.replace(/[\s-]/g, "") } })));
      setOffCode("");
      setCodes(null);
    });
  };
  const offered = [...methods, ...(methods.length ? ["recovery"] : [])];

  return (
    <section aria-label={t("accountSettings.mfa.title")} data-testid="mfa-section">
      <h2>{t("accountSettings.mfa.title")}</h2>
      <FailureText error={mfa.error ?? action.error} />
      {mfa.data ? <p role="status">{t(mfa.data.enabled ? "accountSettings.mfa.on" : "accountSettings.mfa.off")}</p> : null}
      {codes ? <RecoveryCodes codes={codes} /> : null}
      {mfa.data && !methods.includes("totp") && !secret ? (
        <Button isDisabled={action.busy} onPress={() => void action.run(async () => setSecret(await api.check(api.POST("/v1/me/mfa/totp", { body: {} }))))}>
          {t("accountSettings.mfa.setUpTotp")}
        </Button>
      ) : null}
      {secret ? (
        <form onSubmit={confirm} noValidate data-testid="totp-setup">
          <p>{t("accountSettings.mfa.scan")}</p>
          <QrCode text={secret.otpauthUri} label={t("accountSettings.mfa.qrLabel")} />
          <p>{t("accountSettings.mfa.secret")} <code dir="ltr" data-testid="totp-secret">{secret.secret}</code></p>
          <p dir="ltr"><code>{secret.otpauthUri}</code></p>
          <Field label={t("accountSettings.mfa.code")} name="totpCode" value={code} onChange={setCode} />
          <Button type="submit" isDisabled={action.busy || !codeReady("totp", code)}>{t("accountSettings.mfa.confirm")}</Button>
          <Button onPress={() => setSecret(null)}>{t("accountSettings.cancel")}</Button>
        </form>
      ) : null}
      {mfa.data ? (
        <Checkbox isSelected={methods.includes("email")} isDisabled={action.busy}
          onChange={(enabled) => void action.run(async () => settle(await api.check(api.PUT<MfaState>("/v1/me/mfa/email", { body: { enabled } }))))}>
          {t("accountSettings.mfa.emailMethod")}
        </Checkbox>
      ) : null}
      {mfa.data?.enabled ? (
        <>
          <p>{t("accountSettings.mfa.codesLeft", { count: mfa.data.recoveryCodesLeft })}</p>
          <Button isDisabled={action.busy} onPress={() => void action.run(async () => settle(await api.check(api.POST<MfaState>("/v1/me/mfa/recovery-codes", { body: {} }))))}>
            {t("accountSettings.mfa.newCodes")}
          </Button>
          <form onSubmit={disable} noValidate data-testid="mfa-disable">
            <h3>{t("accountSettings.mfa.disable")}</h3>
            <Select label={t("accountSettings.mfa.method")} value={(offered.includes(method) ? method : offered[0]) ?? null} onChange={setMethod}
              options={offered.map((m) => ({ key: m, text: t(`accountSettings.mfa.methods.${m}`) }))} />
            {method === "email" ? (
              <Button isDisabled={wait > 0} onPress={() => void action.run(async () => { await api.check(api.POST("/v1/me/mfa/code", { body: {} })); setSentAt(Date.now()); })}>
                {wait > 0 ? t("account.verify.resendIn", { seconds: wait }) : t("pages.settings.mfa.sendCode")}
              </Button>
            ) : null}
            <Field label={t("accountSettings.mfa.code")} name="disableCode" value={offCode} onChange={setOffCode} />
            <Button type="submit" isDisabled={action.busy || !codeReady(method, offCode)}>{t("accountSettings.mfa.disable")}</Button>
          </form>
        </>
      ) : null}
    </section>
  );
}


function PasskeyItem({ passkey, onChanged }: { passkey: PasskeyRow; onChanged: () => Promise<unknown> }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const action = useAction();
  const [name, setName] = useState<string | null>(null);
  const params = { passkeyId: passkey.id };
  const save = (e: FormEvent) => {
    e.preventDefault();
    if (name === null || name.trim() === "") return;
    void action.run(async () => {
      await api.check(api.PATCH("/v1/me/passkeys/{passkeyId}", { params, body: { name: name.trim() } }));
      await onChanged();
      setName(null);
    });
  };
  return (
    <li data-testid="passkey">
      {name === null ? <span>{passkey.name}</span> : (
        <form onSubmit={save} noValidate>
          <Field label={t("accountSettings.passkeys.name")} name={`passkey-${passkey.id}`} value={name} onChange={setName} />
          <Button type="submit" isDisabled={action.busy || name.trim() === ""}>{t("accountSettings.save")}</Button>
        </form>
      )}
      {name === null ? <Button onPress={() => setName(passkey.name)}>{t("accountSettings.passkeys.rename")}</Button> : null}
      <Button isDisabled={action.busy} onPress={() => void action.run(async () => {
        await api.check(api.DELETE("/v1/me/passkeys/{passkeyId}", { params }));
        await onChanged();
      })}>{t("accountSettings.passkeys.remove")}</Button>
      <FailureText error={action.error} />
    </li>
  );
}

export function PasskeysSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const features = useFeatures();
  const on = features.data?.passkeys === true;
  const list = useQuery(passkeysQuery(api, on));
  if (!on) return null;
  return (
    <section aria-label={t("accountSettings.passkeys.title")} data-testid="passkeys-section">
      <h2>{t("accountSettings.passkeys.title")}</h2>
      <FailureText error={list.error} />
      {list.data && list.data.items.length === 0 ? <p>{t("accountSettings.passkeys.none")}</p> : null}
      <ul>{list.data?.items.map((p) => <PasskeyItem key={p.id} passkey={p} onChanged={() => list.refetch()} />)}</ul>
    </section>
  );
}

export function SignInAlertsSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const replace = useReplaceMe();
  const action = useAction();
  const on = me.data?.signInAlerts !== false;
  return (
    <section aria-label={t("accountSettings.alerts.title")} data-testid="alerts-section">
      <h2>{t("accountSettings.alerts.title")}</h2>
      <Checkbox isSelected={on} isDisabled={!me.data || action.busy}
        onChange={(signInAlerts) => void action.run(async () => replace(await api.check(api.PATCH<Me>("/v1/me", { body: { signInAlerts } }))))}>
        {t("accountSettings.alerts.email")}
      </Checkbox>
      <p><Link route={{ name: "devices" }}>{t("accountSettings.alerts.recent")}</Link></p>
      <FailureText error={action.error} />
    </section>
  );
}
