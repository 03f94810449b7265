// The account sections of settings: profile (display name, e-mail address
// and picture) and the password change.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useMe, useReplaceMe, type Me } from "../state/queries/common";
import { Field } from "../ui/formParts";
import type { FieldErrors } from "../state/authRules";
import { FailureText, useAction } from "../ui/orgParts";
import { checkDisplayName, checkPasswordChange } from "./accountRules";
import { checkPicture, decodePicture, drawPicture, kMaxPictureBytes, type Crop } from "./picture";
import { PictureCrop } from "./PictureCrop";
import { EmailSection } from "./EmailSection";
import { uploadToAddress } from "./uploadAddress";
import { Button, FileButton } from "../ui/kit";

export function ProfileSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const replace = useReplaceMe();
  const [name, setName] = useState<string | null>(null);
  const [nameKey, setNameKey] = useState<string | undefined>();
  const [pictureKey, setPictureKey] = useState<string | undefined>();
  const [cropping, setCropping] = useState<ImageBitmap | null>(null);
  const action = useAction();
  const shown = name ?? me.data?.displayName ?? "";
  const save = (e: FormEvent) => {
    e.preventDefault();
    const key = checkDisplayName(shown);
    setNameKey(key);
    if (key) return;
    void action.run(async () => replace(await api.check(api.PATCH<Me>("/v1/me", { body: { displayName: shown.trim() } }))));
  };
  const choose = async (file: File) => {
    setPictureKey(undefined);
    const image = file.size > kMaxPictureBytes ? null : await decodePicture(file);
    const key = checkPicture(file.size, image?.width ?? 0, image?.height ?? 0);
    if (key || !image) return setPictureKey(key ?? "account.avatar.unreadable");
    setCropping(image);
  };
  const use = (crop: Crop) => {
    const image = cropping;
    setCropping(null);
    if (!image) return;
    void action.run(async () => {
      await uploadToAddress(api, "/v1/me/avatar/upload", {}, await drawPicture(image, crop));
      await me.refetch();
    });
  };
  return (
    <section aria-label={t("pages.account.profile")} data-testid="profile-section">
      <h2>{t("pages.account.profile")}</h2>
      <form onSubmit={save} noValidate>
        <Field label={t("pages.account.displayName")} name="displayName" value={shown} error={nameKey} onChange={(v) => { setName(v); setNameKey(undefined); }} />
        <Button type="submit" isDisabled={action.busy}>{t("pages.account.save")}</Button>
      </form>
      <FileButton accept={["image/*"]} onSelect={(files) => { const f = files[0]; if (f) void choose(f); }}>{t("pages.account.choosePicture")}</FileButton>
      {typeof me.data?.avatar === "string" ? <span data-testid="avatar-set">{t("pages.account.picture")}</span> : null}
      {cropping ? <PictureCrop image={cropping} onUse={use} onCancel={() => setCropping(null)} /> : null}
      {pictureKey ? <p role="alert">{t(pictureKey)}</p> : null}
      {action.done ? <p role="status">{t("pages.account.saved")}</p> : null}
      <FailureText error={action.error} />
      <EmailSection />
    </section>
  );
}

type PwFields = "current" | "password" | "confirm";

export function PasswordSection() {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const replace = useReplaceMe();
  const [values, setValues] = useState<Record<PwFields, string>>({ current: "", password: "", confirm: "" });
  const [fields, setFields] = useState<FieldErrors<PwFields>>({});
  const action = useAction();
  const set = (f: PwFields) => (v: string) => {
    setValues((s) => ({ ...s, [f]: v }));
    setFields((x) => ({ ...x, [f]: undefined }));
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const errors = checkPasswordChange(values.current, values.password, values.confirm);
    setFields(errors);
    if (Object.keys(errors).length) return;
    void action.run(async () => {
      replace(await api.check(api.POST<Me>("/v1/me/password", { body: { currentPassword: values.current, newPassword: values.password } })));
      setValues({ current: "", password: "", confirm: "" });
    });
  };
  return (
    <section aria-label={t("pages.account.password")}>
      <h2>{t("pages.account.password")}</h2>
      <FailureText error={action.error} />
      <form onSubmit={submit} noValidate>
        <Field label={t("pages.account.current")} name="current" type="password" value={values.current} onChange={set("current")} error={fields.current} />
        <Field label={t("pages.account.newPassword")} name="newPassword" type="password" value={values.password} onChange={set("password")} error={fields.password} />
        <Field label={t("pages.account.confirm")} name="confirmPassword" type="password" value={values.confirm} onChange={set("confirm")} error={fields.confirm} />
        <Button type="submit" isDisabled={action.busy}>{t("pages.account.changePassword")}</Button>
      </form>
      {action.done ? <p role="status">{t("pages.account.saved")}</p> : null}
    </section>
  );
}
