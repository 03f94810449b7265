// The role people and groups get on a share, and whether they are e-mailed.
import { useTranslation } from "react-i18next";
import { Checkbox, Select } from "../ui/kit";

export const kShareRoles = ["viewer", "commenter", "editor"] as const;
export type ShareRole = (typeof kShareRoles)[number];

export function RoleChoice({ role, notify, onRole, onNotify }: {
  role: ShareRole; notify: boolean; onRole: (role: ShareRole) => void; onNotify: (notify: boolean) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="role-choice">
      <Select label={t("dialogs.share.role")} value={role} onChange={(k) => onRole(k as ShareRole)} options={roleOptions(t)} />
      <Checkbox isSelected={notify} onChange={onNotify}>{t("dialogs.share.notify")}</Checkbox>
    </div>
  );
}

export const roleOptions = (t: (key: string) => string) => kShareRoles.map((r) => ({ key: r, text: t(`dialogs.share.roles.${r}`) }));
