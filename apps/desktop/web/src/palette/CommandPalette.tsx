// The command palette dialog: one query field, the entries in their
// groups, arrow keys moving the highlight cyclically, Enter or a click
// running an entry (which closes the dialog). Opened with Meta+K or
// Control+K (without Alt) or from the header's search field.
import { Fragment, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../app/context";
import { useLocale, useTheme } from "../app/preferences";
import type { Drive } from "../routes/organization";
import { paletteEntries, type Entry } from "./entries";
import { kMaxQuery, moveHighlight } from "./match";

export function usePaletteShortcut(open: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.metaKey || e.ctrlKey) && !e.altKey && e.key.toLowerCase() === "k") {
        e.preventDefault();
        open();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
}

export function CommandPalette({ onClose, staff }: { onClose: () => void; drive?: Drive | null; staff: boolean }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const theme = useTheme();
  const locale = useLocale();
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const entries = useMemo(() => paletteEntries(query, (k, v) => t(k, v ?? {}), staff), [query, t, staff]);
  const run = (entry: Entry | undefined) => {
    if (!entry) return;
    onClose();
    if (entry.run.kind === "route") app.navigate(entry.run.route);
    else if (entry.run.action === "toggleTheme") theme.setPreference(theme.theme === "dark" ? "light" : "dark");
    else locale.setLanguage(locale.language === "ar" ? "en" : "ar");
  };
  const at = Math.min(highlight, Math.max(entries.length - 1, 0));
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div role="dialog" aria-label={t("commandPalette.title")} className="dialog palette" onClick={(e) => e.stopPropagation()}>
        <input
          autoFocus
          aria-label={t("commandPalette.title")}
          value={query}
          maxLength={kMaxQuery}
          onChange={(e) => {
            setQuery(e.target.value);
            setHighlight(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              setHighlight(moveHighlight(at, entries.length, e.key));
            } else if (e.key === "Enter") {
              e.preventDefault();
              run(entries[at]);
            } else if (e.key === "Escape") onClose();
          }}
        />
        <ul role="listbox">
          {entries.length === 0 ? <li>{t("commandPalette.empty")}</li> : null}
          {entries.map((entry, i) => (
            <Fragment key={entry.id}>
              {i === 0 || entries[i - 1]!.group !== entry.group ? <li role="presentation" className="group">{t(`commandPalette.groups.${entry.group}`)}</li> : null}
              <li role="option" aria-selected={i === at} data-group={entry.group} onMouseEnter={() => setHighlight(i)} onClick={() => run(entry)}>
                {entry.label}
              </li>
            </Fragment>
          ))}
        </ul>
      </div>
    </div>
  );
}
