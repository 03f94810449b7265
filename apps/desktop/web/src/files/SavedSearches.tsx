// The search screen's saved searches: run (in the drive each names), pin,
// rename and delete the caller's own, and save the search on show, for the
// caller or the whole organization.
import { Banner, Button, Checkbox, Chip, Field } from "../ui/kit";
import { Name } from "../ui/Name";
import "./files.css";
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
      <ul className="saved-list">
        {saved.map((s: SavedSearch) => (
          <li key={s.id} data-id={s.id}>
            {renaming?.id === s.id ? (
              <form onSubmit={async (e) => {
                e.preventDefault();
                if (await send({ kind: "update", id: s.id, name: renaming.name.trim() })) setRenaming(null);
              }}>
                <Field label={t("fileScreens.saved.renameTo", { name: s.name })} autoFocus value={renaming.name} onChange={(value) => setRenaming({ id: s.id, name: value })} />
              </form>
            ) : (
              <Button variant="quiet" className="saved-name" aria-label={t("fileScreens.saved.run", { name: s.name })} onPress={() => app.navigate(savedRoute(s))}><Name>{s.name}</Name></Button>
            )}
            {s.scope === "organization" ? <Chip tone="info">{t("fileScreens.saved.organization")}</Chip> : null}
            {s.mine !== false ? (
              <>
                <Button size="sm" aria-pressed={s.pinned} onPress={() => void send({ kind: "update", id: s.id, pinned: !s.pinned })}>{t(s.pinned ? "fileScreens.saved.unpin" : "fileScreens.saved.pin")}</Button>
                <Button size="sm" onPress={() => setRenaming({ id: s.id, name: s.name })}>{t("fileScreens.saved.rename")}</Button>
                <Button size="sm" variant="danger" onPress={() => void send({ kind: "delete", id: s.id })}>{t("fileScreens.saved.remove")}</Button>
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
          <Field label={t("fileScreens.saved.name")} value={name} onChange={setName} />
          <Checkbox isSelected={shared} onChange={setShared}>{t("fileScreens.saved.shareWithOrganization")}</Checkbox>
          <Button type="submit" isDisabled={!name.trim()}>{t("fileScreens.saved.save")}</Button>
        </form>
      ) : null}
      {failed ? <Banner tone="danger">{t("fileScreens.saved.failed")}</Banner> : null}
    </section>
  );
}
