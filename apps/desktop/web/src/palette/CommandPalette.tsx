// The command palette dialog: one query field, the entries in their
// groups, arrow keys moving the highlight cyclically, Enter or a click
// running an entry (which closes the dialog). Opened with Meta+K or
// Control+K (without Alt) or from the header's search field. The service's
// suggestions and the file search follow the debounced query.
import { Fragment, useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { useWindowEvent } from "../ui/hooks";
import { useLocale, useTheme } from "../state/preferences";
import { useNamespaces } from "../state/queries/common";
import type { Drive } from "../routes/organization";
import { useUploadActions } from "../upload/UploadsContext";
import { savedRoute } from "../files/savedSearchRules";
import { paletteEntries, roleMayUpload, type Entry, type FoundFile, type Suggestion } from "./entries";
import { kDebounceMs, kMaxQuery, moveHighlight } from "./match";
import { savedSearchesQuery } from "../state/queries/savedSearches";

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
  const suggestions = useQuery({
    queryKey: ["palette", "suggestions", organizationId ?? "", q],
    enabled: Boolean(organizationId && q),
    queryFn: ({ signal }) => api.check(api.GET<{ items: Suggestion[] }>("/v1/organizations/{organizationId}/search/suggestions", { params: { organizationId: organizationId! }, query: { q }, signal })),
  });
  const saved = useQuery(savedSearchesQuery(api, organizationId));
  const files = useQuery({
    queryKey: ["palette", "files", drive?.id ?? "", q],
    enabled: Boolean(drive),
    queryFn: ({ signal }) => api.check(api.GET<{ items: FoundFile[] }>("/v1/namespaces/{namespaceId}/search", {
      params: { namespaceId: drive!.id }, query: q ? { q, limit: 6 } : { sort: "modified", limit: 50 }, signal,
    })),
  });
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
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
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
        <input ref={picker} type="file" multiple hidden data-testid="palette-upload" onChange={(e) => upload([...(e.target.files ?? [])])} />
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
