// The list of the file lists' keyboard commands, with a link to the help
// article about them.
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { Link } from "../ui/formParts";
import { shortcutKeys } from "./keys";
import { Button, Dialog } from "../ui/kit";

export function ShortcutList({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { device } = useDriveApp();
  return (
    <Dialog title={t("files.shortcuts.title")} isOpen onOpenChange={(open) => !open && onClose()} testId="shortcut-list"
      actions={<Button variant="primary" autoFocus onPress={onClose}>{t("files.shortcuts.close")}</Button>}>
      <div className="shortcut-list">
        <dl>
          {shortcutKeys(device.platform === "macos").map(({ command, keys }) => (
            <div key={command} data-command={command}>
              <dt>{keys.map((key, i) => <span key={key}>{i > 0 ? "+" : null}<kbd>{key}</kbd></span>)}</dt>
              <dd>{t(`files.shortcuts.commands.${command}`)}</dd>
            </div>
          ))}
        </dl>
        <Link route={{ name: "help", article: "keyboard-shortcuts" }}>{t("files.shortcuts.more")}</Link>
      </div>
    </Dialog>
  );
}
