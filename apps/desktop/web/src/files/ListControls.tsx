// Above the folder listing: the scope, the sort and its direction, the view
// and the shortcut list's button.
import { useTranslation } from "react-i18next";
import type { FilePreferences } from "./filePreferences";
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
      <label>
        {t("files.scope.label")}{" "}
        <select value={scope} onChange={(e) => onScope(e.target.value as Scope)}>
          {scopes.map((s) => <option key={s} value={s}>{t(`files.scope.${s}`)}</option>)}
        </select>
      </label>
      <label>
        {t("files.sortBy")}{" "}
        <select value={preferences.sort} onChange={(e) => onChange({ sort: e.target.value as SortKey })}>
          {(Object.keys(kSortLabels) as SortKey[]).map((key) => <option key={key} value={key}>{t(kSortLabels[key])}</option>)}
        </select>
      </label>
      <label>
        {t("files.direction")}{" "}
        <select value={preferences.order} onChange={(e) => onChange({ order: e.target.value as FilePreferences["order"] })}>
          <option value="asc">{t("files.ascending")}</option>
          <option value="desc">{t("files.descending")}</option>
        </select>
      </label>
      <span role="group" aria-label={t("files.view.label")}>
        {(["grid", "list"] as const).map((view) => (
          <button key={view} type="button" aria-pressed={preferences.view === view} onClick={() => onChange({ view })}>{t(`files.view.${view}`)}</button>
        ))}
      </span>
      <button type="button" aria-keyshortcuts="?" onClick={onShortcuts}>{t("files.shortcuts.open")}</button>
    </div>
  );
}
