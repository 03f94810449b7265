// The list of the file lists' keyboard commands, with a link to the help
// article about them.
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Link } from "../ui/formParts";
import { shortcutKeys } from "./keys";

export function ShortcutList({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { device } = useDriveApp();
  return (
    <div className="dialog shortcut-list" role="dialog" aria-modal="true" aria-label={t("files.shortcuts.title")} data-testid="shortcut-list"
      onKeyDown={(e) => {
        if (e.key !== "Escape") return;
        e.preventDefault();
        onClose();
      }}>
      <h2>{t("files.shortcuts.title")}</h2>
      <dl>
        {shortcutKeys(device.platform === "macos").map(({ command, keys }) => (
          <div key={command} data-command={command}>
            <dt>{keys.map((key, i) => <span key={key}>{i > 0 ? "+" : null}<kbd>{key}</kbd></span>)}</dt>
            <dd>{t(`files.shortcuts.commands.${command}`)}</dd>
          </div>
        ))}
      </dl>
      <Link route={{ name: "help", article: "keyboard-shortcuts" }}>{t("files.shortcuts.more")}</Link>
      <button type="button" autoFocus onClick={onClose}>{t("files.shortcuts.close")}</button>
    </div>
  );
}
