// The command palette dialog: one query field, the entries in their
// groups, arrow keys moving the highlight cyclically, Enter or a click
// running an entry (which closes the dialog). Opened with Meta+K or
// Control+K (without Alt) or from the header's search field. The service's
// suggestions and the file search follow the debounced query.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useWindowEvent } from "../ui/hooks";
import { useLocale, useTheme } from "../state/preferences";
import { useNamespaces } from "../state/queries/common";
import type { Drive } from "../routes/organization";
import { useUploadActions } from "../upload/UploadsContext";
import { savedRoute } from "../files/savedSearchRules";
import { defaultEntry, paletteEntries, roleMayUpload, type Entry } from "./entries";
import { Dialog, FilePicker, SearchField } from "../ui/kit";
import { Name } from "../ui/Name";
import "./palette.css";
import { kDebounceMs, kMaxQuery, moveHighlight } from "./match";
import { savedSearchesQuery } from "../state/queries/savedSearches";
import { quickSearchQuery, suggestionsQuery } from "../state/queries/search";

export function usePaletteShortcut(open: () => void) {
  useWindowEvent("keydown", (e) => {
    if ((e.metaKey || e.ctrlKey) && !e.altKey && e.key.toLowerCase() === "k") {
      e.preventDefault();
      open();
    }
  });
}

function useDebounced(value: string, ms: number): string {
  const [debounced, setDebounced] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setDebounced(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return debounced;
}

// What the service offers for the debounced query: suggestions, saved
// searches and the current drive's files.
function usePaletteData(drive: Drive | null | undefined, debounced: string) {
  const { api } = useDriveApp();
  const organizationId = drive?.organizationId;
  const q = debounced.trim();
  const suggestions = useQuery(suggestionsQuery(api, organizationId, q));
  const saved = useQuery(savedSearchesQuery(api, organizationId));
  const files = useQuery(quickSearchQuery(api, drive?.id, q));
  return { suggestions: suggestions.data?.items, saved: saved.data?.items, files: files.data?.items };
}

export function CommandPalette({ onClose, drive, staff, onDrive }: { onClose: () => void; drive?: Drive | null; staff: boolean; onDrive?: (d: Drive) => void }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const theme = useTheme();
  const locale = useLocale();
  const uploads = useUploadActions();
  const drives = useNamespaces();
  const picker = useRef<HTMLInputElement>(null);
  const listId = useId();
  const [query, setQuery] = useState("");
  // The entry the arrows moved to, by id, so results that arrive later do
  // not move it; none until an arrow or the pointer picks one.
  const [highlight, setHighlight] = useState<string | null>(null);
  const debounced = useDebounced(query, kDebounceMs);
  const found = usePaletteData(drive, debounced);
  const personal = drives.data?.find((d) => d.organizationId === drive?.organizationId && d.kind === "personal");
  const canUpload = uploads.supported && Boolean(personal) && roleMayUpload(personal?.role);
  const rootId = drive ? (typeof drive.rootNodeId === "string" ? drive.rootNodeId : drive.id) : "";
  // Results of an older query are not shown under a newer one.
  const current = debounced === query;
  const entries = useMemo(
    () => paletteEntries(query, (k, v) => t(k, v ?? {}), staff, {
      suggestions: current ? found.suggestions : [],
      saved: found.saved,
      files: current ? found.files : [],
      ...(drive ? { drive: { id: drive.id, rootId } } : {}),
      canUpload,
    }),
    [query, t, staff, current, found.suggestions, found.saved, found.files, drive, rootId, canUpload],
  );
  const upload = (files: readonly File[]) => {
    if (drive && files.length > 0) void uploads.toDefaultFolder(drive.organizationId, files).catch(() => undefined);
    onClose();
  };
  const run = (entry: Entry | undefined) => {
    if (!entry) return;
    if (entry.run.kind === "action" && entry.run.action === "uploadFiles") {
      picker.current?.click();
      return;
    }
    onClose();
    if (entry.run.kind === "route") {
      if (entry.group === "search" && drive) {
        void app.api.POST("/v1/organizations/{organizationId}/search/history", { params: { organizationId: drive.organizationId }, body: { query: query.trim() } }).catch(() => undefined);
      }
      app.navigate(entry.run.route);
    } else if (entry.run.kind === "saved") {
      const search = entry.run.search;
      const named = drives.data?.find((d) => d.id === search.namespaceId);
      if (named) onDrive?.(named);
      app.navigate(savedRoute(search));
    } else if (entry.run.action === "toggleTheme") theme.setPreference(theme.theme === "dark" ? "light" : "dark");
    else locale.setLanguage(locale.language === "ar" ? "en" : "ar");
  };
  const picked = highlight === null ? -1 : entries.findIndex((e) => e.id === highlight);
  const at = picked >= 0 ? picked : defaultEntry(entries, query);
  const groups = entries.reduce<Array<{ group: Entry["group"]; items: Array<{ entry: Entry; index: number }> }>>((out, entry, index) => {
    const last = out[out.length - 1];
    if (last && last.group === entry.group) last.items.push({ entry, index });
    else out.push({ group: entry.group, items: [{ entry, index }] });
    return out;
  }, []);
  const optionId = (index: number) => `${listId}-option-${index}`;
  return (
    <Dialog title={t("commandPalette.title")} isOpen onOpenChange={(open) => !open && onClose()}>
      <div className="palette" data-testid="palette">
        <SearchField
          autoFocus
          label={t("commandPalette.field")}
          labelHidden
          clearLabel={t("commandPalette.clear")}
          placeholder={t("app.search")}
          value={query}
          maxLength={kMaxQuery}
          listbox={{ id: listId, activeId: entries.length > 0 ? optionId(at) : undefined }}
          onChange={(value) => {
            setQuery(value);
            setHighlight(null);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              setHighlight(entries[moveHighlight(at, entries.length, e.key)]?.id ?? null);
            } else if (e.key === "Enter") {
              e.preventDefault();
              run(entries[at]);
            }
          }}
        />
        <FilePicker inputRef={picker} allowsMultiple data-testid="palette-upload" onSelect={upload} />
        <div role="listbox" id={listId} aria-label={t("commandPalette.title")} className="palette-list">
          {entries.length === 0 ? <p className="palette-empty">{t("commandPalette.empty")}</p> : null}
          {groups.map(({ group, items }) => (
            <div key={group} role="group" aria-labelledby={`${listId}-${group}`} className="palette-group">
              <div role="presentation" id={`${listId}-${group}`} className="palette-heading">{t(`commandPalette.groups.${group}`)}</div>
              {items.map(({ entry, index }) => (
                <div
                  key={entry.id}
                  id={optionId(index)}
                  role="option"
                  aria-selected={index === at}
                  data-group={entry.group}
                  className="palette-option"
                  onMouseEnter={() => setHighlight(entry.id)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => run(entry)}
                >
                  {entry.group === "files" || entry.group === "recent" || entry.group === "saved" ? <Name>{entry.label}</Name> : entry.label}
                </div>
              ))}
            </div>
          ))}
        </div>
      </div>
    </Dialog>
  );
}
