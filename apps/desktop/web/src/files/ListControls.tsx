// Above the folder listing: the scope, the sort and its direction, the view
// and the shortcut list's button.
import { useTranslation } from "react-i18next";
import { Button, Select } from "../ui/kit";
import type { FilePreferences } from "./filePreferences";
import "./files.css";
import type { Scope, SortKey } from "./rules";

const kSortLabels: Record<SortKey, string> = { name: "files.sortName", modified: "files.sortModified", size: "files.sortSize" };

export function ListControls({ scope, onScope, writable, preferences, onChange, onShortcuts }: {
  scope: Scope;
  onScope: (scope: Scope) => void;
  writable: boolean;
  preferences: FilePreferences;
  onChange: (part: Partial<FilePreferences>) => void;
  onShortcuts: () => void;
}) {
  const { t } = useTranslation();
  const scopes: Scope[] = writable ? ["all", "mine", "shared"] : ["all", "mine"];
  return (
    <div className="toolbar list-controls" data-testid="list-controls">
      <Select label={t("files.scope.label")} value={scope} onChange={(key) => onScope(key as Scope)}
        options={scopes.map((s) => ({ key: s, text: t(`files.scope.${s}`) }))} />
      <Select label={t("files.sortBy")} value={preferences.sort} onChange={(key) => onChange({ sort: key as SortKey })}
        options={(Object.keys(kSortLabels) as SortKey[]).map((key) => ({ key, text: t(kSortLabels[key]) }))} />
      <Select label={t("files.direction")} value={preferences.order} onChange={(key) => onChange({ order: key as FilePreferences["order"] })}
        options={[{ key: "asc", text: t("files.ascending") }, { key: "desc", text: t("files.descending") }]} />
      <span role="group" aria-label={t("files.view.label")} className="view-choice">
        {(["grid", "list"] as const).map((view) => (
          <Button key={view} size="sm" variant={preferences.view === view ? "primary" : "secondary"} aria-pressed={preferences.view === view} onPress={() => onChange({ view })}>{t(`files.view.${view}`)}</Button>
        ))}
      </span>
      <Button size="sm" variant="quiet" aria-keyshortcuts="?" onPress={onShortcuts}>{t("files.shortcuts.open")}</Button>
    </div>
  );
}
