// The `search` screen: the query field (the route follows it 300 ms after
// the last key, without history; Enter records the query), the type,
// modified window and sort filters, the service's suggestions under the
// field, the saved searches, the name results of the current drive and the
// content results of the organization beside them.
import { Button, Checkbox, DateField, SearchField, Select, Spinner } from "../ui/kit";
import "./files.css";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { ErrorPageFor } from "../ui/ErrorPage";
import { useDatePreferences } from "../ui/desktopParts";
import { useHalfTyped } from "../ui/halfTyped";
import { kModified, kSearchTypes, type Route } from "../routes/routes";
import { useScreenDrive } from "./data";
import { useContentSearch, useNameSearch } from "./listData";
import { contentSearchQuery, foundTarget, kSearchDebounceMs, nameSearchQuery, runsContentSearch, runsNameSearch, withoutFound } from "./lists";
import { RowList } from "./RowList";
import { SavedSearches } from "./SavedSearches";
import { otherSuggestions } from "./savedSearchRules";
import { useSuggestions } from "./searchData";

type SearchRoute = Extract<Route, { name: "search" }>;

export function SearchScreen({ route }: { route: SearchRoute }) {
  const { t } = useTranslation();
  const datePrefs = useDatePreferences();
  // A half-typed day is said under its field, since the route holds only whole days.
  const half = useHalfTyped<"from" | "to">();
  const app = useDriveApp();
  const { drive, failed, retry } = useScreenDrive(route.drive);
  const [text, setText] = useState(route.q ?? "");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // One clock reading per route, so the window does not move between renders.
  const routeKey = JSON.stringify(route);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const now = useMemo(() => new Date(), [routeKey]);
  const byName = runsNameSearch(route);
  const byContent = runsContentSearch(route);
  const names = useNameSearch(drive?.id, nameSearchQuery(route, now), byName);
  const content = useContentSearch(drive?.organizationId, drive ? contentSearchQuery(route, drive.id, now) : {}, byContent && Boolean(drive));
  const [focused, setFocused] = useState(false);
  // Suggestions follow the debounced query on the route.
  const suggestions = useSuggestions(drive?.organizationId, route.q ?? "");
  useEffect(() => () => clearTimeout(timer.current), []);

  const go = (next: Partial<SearchRoute>, replace = true) => {
    const merged: SearchRoute = { ...route, ...next };
    for (const k of Object.keys(merged) as Array<keyof SearchRoute>) if (merged[k] === undefined || merged[k] === "") delete merged[k];
    app.navigate(merged, { replace });
  };
  const typed = (value: string) => {
    setText(value);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => go({ q: value }), kSearchDebounceMs);
  };
  const submit = (value = text) => {
    clearTimeout(timer.current);
    setText(value);
    setFocused(false);
    go({ q: value });
    if (value.trim() && drive) {
      void app.api.POST("/v1/organizations/{organizationId}/search/history", { params: { organizationId: drive.organizationId }, body: { query: value.trim() } }).catch(() => undefined);
    }
  };
  const offered = focused && text.trim() === (route.q ?? "").trim() ? otherSuggestions(suggestions.data?.items ?? [], text) : [];

  if (failed) return <ErrorPageFor error={null} onRetry={retry} />;
  const nameRows = names.data?.pages.flatMap((p) => p.items) ?? [];
  const contentRows = withoutFound(content.data?.items ?? [], nameRows.map((r) => r.item));
  const open = (row: (typeof nameRows)[number]) => app.navigate(foundTarget({ item: row.item, namespaceId: row.namespaceId }, drive?.id));
  return (
    <section className="screen search-screen" data-screen="search">
      <h1>{t("routes.search")}</h1>
      <form role="search" onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <SearchField label={t("lists.search.query")} labelHidden clearLabel={t("commandPalette.clear")} placeholder={t("lists.search.query")} value={text}
          onChange={(value) => { setFocused(true); typed(value); }} onFocus={() => setFocused(true)}
          onKeyDown={(e) => { if (e.key === "Escape") setFocused(false); }} />
        {offered.length ? (
          <ul role="listbox" aria-label={t("fileScreens.suggestions.title")} data-testid="search-suggestions">
            {offered.map((s) => (
              <li key={s.id ?? s.query} role="option" aria-selected={false}>
                <Button variant="quiet" size="sm" onPress={() => submit(s.query!)}>{s.query}</Button>
              </li>
            ))}
          </ul>
        ) : null}
      </form>
      <SavedSearches organizationId={drive?.organizationId} namespaceId={drive?.id} route={route} />
      <div className="search-filters">
        <fieldset className="search-types">
          <legend>{t("lists.search.types")}</legend>
          {kSearchTypes.map((type) => (
            <Checkbox key={type} isSelected={route.types?.includes(type) ?? false} onChange={(on) => {
              const next = (route.types ?? []).filter((x) => x !== type).concat(on ? [type] : []);
              go({ types: next.length ? next : undefined });
            }}>{t(`lists.types.${type}`)}</Checkbox>
          ))}
        </fieldset>
        <Select label={t("lists.search.modified")} value={route.modified ?? ""}
          onChange={(key) => go({ modified: (key || undefined) as SearchRoute["modified"], from: undefined, to: undefined })}
          options={[{ key: "", text: t("lists.search.anyTime") }, ...kModified.map((m) => ({ key: m, text: t(`lists.search.window.${m}`) }))]} />
        {route.modified === "custom" ? (
          <>
            <DateField label={t("lists.search.from")} value={route.from ?? null} onChange={(from) => go({ from: from ?? undefined })} preferences={datePrefs}
              onIncompleteChange={half.hear("from")} error={half.has("from") ? t("lists.search.dayIncomplete") : undefined} />
            <DateField label={t("lists.search.to")} value={route.to ?? null} onChange={(to) => go({ to: to ?? undefined })} preferences={datePrefs}
              onIncompleteChange={half.hear("to")} error={half.has("to") ? t("lists.search.dayIncomplete") : undefined} />
          </>
        ) : null}
        <Select label={t("lists.search.sort")} value={route.sort ?? ""} onChange={(key) => go({ sort: key === "modified" ? "modified" : undefined })}
          options={[{ key: "", text: t("lists.search.relevance") }, { key: "modified", text: t("lists.search.byModified") }]} />
        <Checkbox isSelected={route.archived ?? false} onChange={(on) => go({ archived: on || undefined })}>{t("archive.showArchived")}</Checkbox>
      </div>
      {!byName ? <p>{t("lists.search.hint")}</p> : names.isError ? <ErrorPageFor error={names.error} onRetry={() => void names.refetch()} /> : (
        <section aria-label={t("lists.search.byName")} data-testid="name-results">
          <h2>{t("lists.search.byName")}</h2>
          {names.isPending ? <Spinner label={t("files.loading")} /> : nameRows.length === 0 ? <p>{t("lists.search.none")}</p> : (
            <RowList rows={nameRows} onOpen={open} organizationId={drive?.organizationId} />
          )}
          {names.hasNextPage ? <Button size="sm" onPress={() => void names.fetchNextPage()}>{t("lists.more")}</Button> : null}
        </section>
      )}
      {byContent ? (
        <section aria-label={t("lists.search.byContent")} data-testid="content-results">
          <h2>{t("lists.search.byContent")}</h2>
          {content.isPending ? <Spinner label={t("files.loading")} /> : content.isError || content.data?.available === false ? (
            <p>{t("lists.search.contentUnavailable", { reason: content.data?.reason ?? "" })}</p>
          ) : contentRows.length === 0 ? <p>{t("lists.search.none")}</p> : (
            <RowList rows={contentRows} onOpen={open} organizationId={drive?.organizationId} />
          )}
        </section>
      ) : null}
    </section>
  );
}
