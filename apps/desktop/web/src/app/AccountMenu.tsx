// The account menu at the foot of the rail: who is signed in, the theme
// (a choice of one), the other language and signing out. A choice, an
// outside click, Escape and a move to another route close it, and focus
// goes back to its button. Rendered on the page's one thread.
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { initials } from "../format/format";
import { useDriveApp } from "../state/context";
import { useLocale, useTheme } from "../state/preferences";
import { signOutByUser } from "../state/signOut";
import { Button, Menu, MenuItem, MenuSection } from "../ui/kit";
import "./menus.css";

const kThemes = ["light", "dark", "system"] as const;

export function AccountMenu({ name, email }: { name: string; email: string }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const theme = useTheme();
  const locale = useLocale();
  const other = locale.language === "ar" ? "en" : "ar";
  return (
    <Menu
      label={t("app.accountMenu")}
      placement="end"
      trigger={<Button className="avatar" aria-label={t("app.accountMenu")} data-testid="account-menu">{initials(name) || "?"}</Button>}
      onAction={(key) => {
        if (key === "language") locale.setLanguage(other);
        if (key === "signOut") void signOutByUser(app, queries);
      }}
    >
      <MenuSection
        label={t("app.theme.label")}
        title={<><bdi className="account-name">{name}</bdi> <bdi className="account-email">{email}</bdi></>}
        selected={theme.preference}
        onSelect={(key) => theme.setPreference(key as (typeof kThemes)[number])}
      >
        {kThemes.map((p) => <MenuItem key={p} id={p}>{t(`app.theme.${p}`)}</MenuItem>)}
      </MenuSection>
      <MenuSection label={t("app.accountMenu")}>
        <MenuItem id="language" textValue={t("app.switchLanguage")}><span lang={other}>{t("app.switchLanguage")}</span></MenuItem>
        <MenuItem id="signOut">{t("app.signOut")}</MenuItem>
      </MenuSection>
    </Menu>
  );
}
