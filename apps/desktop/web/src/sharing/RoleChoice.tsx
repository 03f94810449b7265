// The role people and groups get on a share, and whether they are e-mailed.
import { useTranslation } from "react-i18next";

export const kShareRoles = ["viewer", "commenter", "editor"] as const;
export type ShareRole = (typeof kShareRoles)[number];

export function RoleChoice({ role, notify, onRole, onNotify }: {
  role: ShareRole; notify: boolean; onRole: (role: ShareRole) => void; onNotify: (notify: boolean) => void;
}) {
  const { t } = useTranslation();
  return (
    <>
      <label>{t("dialogs.share.role")}
        <select value={role} onChange={(e) => onRole(e.target.value as ShareRole)}>
          {kShareRoles.map((r) => <option key={r} value={r}>{t(`dialogs.share.roles.${r}`)}</option>)}
        </select>
      </label>
      <label><input type="checkbox" checked={notify} onChange={(e) => onNotify(e.target.checked)} />{t("dialogs.share.notify")}</label>
    </>
  );
}
