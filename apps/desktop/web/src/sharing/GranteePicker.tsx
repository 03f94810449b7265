// Picks people or groups of an organization: a labelled search field, the
// matches not yet chosen, and the chosen ones as removable chips. Used by
// the share dialogs; the caller keeps the chosen list.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import X from "lucide-react/icons/x";
import { useDriveApp } from "../state/context";
import { granteesQuery, type GranteeKind } from "../state/queries/sharing";
import { Button, Field, IconButton } from "../ui/kit";
import "./sharing.css";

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
    <div className="grantee-picker">
      <Field label={t(kind === "people" ? "dialogs.share.searchPeople" : "dialogs.share.searchGroups")} value={search} onChange={setSearch} />
      {q !== "" && candidates.data ? (
        <ul className="share-candidates">
          {visible.length === 0 ? <li>{t("dialogs.share.noMatches")}</li> : visible.map((c) => (
            <li key={c.id}>
              <Button variant="quiet" size="sm" onPress={() => { onChange([...chosen, c]); setSearch(""); }}>
                <bdi>{c.name}</bdi>{c.email ? <>{" "}<bdi className="share-email">{c.email}</bdi></> : null}
              </Button>
            </li>
          ))}
        </ul>
      ) : null}
      {chosen.length > 0 ? (
        <ul className="share-chosen">
          {chosen.map((c) => (
            <li key={c.id} className="share-chip">
              <bdi>{c.name}</bdi>
              <IconButton size="sm" icon={X} label={t("dialogs.share.removeChosen", { name: c.name })} onPress={() => onChange(chosen.filter((x) => x.id !== c.id))} />
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
