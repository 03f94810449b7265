// The search screen's saved searches: run (in the drive each names), pin,
// rename and delete the caller's own, and save the search on show, for the
// caller or the whole organization.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { Route } from "../routes/routes";
import { orderSaved, savedQuery, savedRoute, type SavedSearch } from "./savedSearchRules";
import { useSavedChange, useSavedSearches, type SavedChange } from "./searchData";

type SearchRoute = Extract<Route, { name: "search" }>;

export function SavedSearches({ organizationId, namespaceId, route }: { organizationId: string | undefined; namespaceId: string | undefined; route: SearchRoute }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const list = useSavedSearches(organizationId);
  const change = useSavedChange(organizationId);
  const [name, setName] = useState("");
  const [shared, setShared] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [failed, setFailed] = useState(false);
  const send = async (c: SavedChange) => {
    setFailed(false);
    try {
      await change(c);
      return true;
    } catch {
      setFailed(true);
      return false;
    }
  };
  const saved = orderSaved(list.data?.items ?? []);
  return (
    <section aria-label={t("fileScreens.saved.title")} data-testid="saved-searches">
      <h2>{t("fileScreens.saved.title")}</h2>
      {list.isSuccess && saved.length === 0 ? <p>{t("fileScreens.saved.none")}</p> : null}
      <ul>
        {saved.map((s: SavedSearch) => (
          <li key={s.id} data-id={s.id}>
            {renaming?.id === s.id ? (
              <form onSubmit={async (e) => {
                e.preventDefault();
                if (await send({ kind: "update", id: s.id, name: renaming.name.trim() })) setRenaming(null);
              }}>
                <input aria-label={t("fileScreens.saved.renameTo", { name: s.name })} value={renaming.name} onChange={(e) => setRenaming({ id: s.id, name: e.target.value })} />
              </form>
            ) : (
              <button type="button" className="saved-name" aria-label={t("fileScreens.saved.run", { name: s.name })} onClick={() => app.navigate(savedRoute(s))}>{s.name}</button>
            )}
            {s.scope === "organization" ? <span className="chip">{t("fileScreens.saved.organization")}</span> : null}
            {s.mine !== false ? (
              <>
                <button type="button" aria-pressed={s.pinned} onClick={() => void send({ kind: "update", id: s.id, pinned: !s.pinned })}>{t(s.pinned ? "fileScreens.saved.unpin" : "fileScreens.saved.pin")}</button>
                <button type="button" onClick={() => setRenaming({ id: s.id, name: s.name })}>{t("fileScreens.saved.rename")}</button>
                <button type="button" onClick={() => void send({ kind: "delete", id: s.id })}>{t("fileScreens.saved.remove")}</button>
              </>
            ) : null}
          </li>
        ))}
      </ul>
      {namespaceId ? (
        <form className="save-search" onSubmit={async (e) => {
          e.preventDefault();
          if (!name.trim()) return;
          if (await send({ kind: "create", name: name.trim(), scope: shared ? "organization" : "user", namespaceId, query: savedQuery(route) })) setName("");
        }}>
          <input aria-label={t("fileScreens.saved.name")} placeholder={t("fileScreens.saved.name")} value={name} onChange={(e) => setName(e.target.value)} />
          <label><input type="checkbox" checked={shared} onChange={(e) => setShared(e.target.checked)} />{t("fileScreens.saved.shareWithOrganization")}</label>
          <button type="submit" disabled={!name.trim()}>{t("fileScreens.saved.save")}</button>
        </form>
      ) : null}
      {failed ? <p role="alert">{t("fileScreens.saved.failed")}</p> : null}
    </section>
  );
}
