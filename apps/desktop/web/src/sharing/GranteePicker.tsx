// Picks people or groups of an organization: a search box, the matches not
// yet chosen, and the chosen ones as removable chips. Used by the share
// dialogs; the caller keeps the chosen list.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { granteesQuery, type GranteeKind } from "../state/queries/sharing";
import { CloseIcon } from "../ui/icons";

export type { GranteeKind };
export interface Grantee { id: string; name: string; email?: string }

export function GranteePicker({ kind, organizationId, chosen, onChange }: {
  kind: GranteeKind; organizationId: string; chosen: readonly Grantee[]; onChange: (next: Grantee[]) => void;
}) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [search, setSearch] = useState("");
  const q = search.trim();
  const candidates = useQuery(granteesQuery<Grantee>(api, organizationId, kind, search));
  const visible = (candidates.data?.items ?? []).filter((c) => !chosen.some((x) => x.id === c.id));
  return (
    <>
      <input aria-label={t(kind === "people" ? "dialogs.share.searchPeople" : "dialogs.share.searchGroups")} value={search} onChange={(e) => setSearch(e.target.value)} />
      {q !== "" && candidates.data ? (
        <ul className="share-candidates">
          {visible.length === 0 ? <li>{t("dialogs.share.noMatches")}</li> : visible.map((c) => (
            <li key={c.id}><button type="button" onClick={() => { onChange([...chosen, c]); setSearch(""); }}>{c.name}{c.email ? ` <${c.email}>` : ""}</button></li>
          ))}
        </ul>
      ) : null}
      {chosen.length > 0 ? (
        <div className="share-chosen">
          {chosen.map((c) => <span key={c.id} className="chip">{c.name} <button type="button" aria-label={t("dialogs.share.remove")} onClick={() => onChange(chosen.filter((x) => x.id !== c.id))}><CloseIcon /></button></span>)}
        </div>
      ) : null}
    </>
  );
}
