// Members of the organization a file request also notifies: searched among
// the organization's people, shown as removable chips. The form's rules
// refuse more than 20.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import { granteesQuery } from "../state/queries/sharing";
import { CloseIcon } from "../ui/icons";

interface Person { id: string; name: string; email?: string }

export function RecipientPicker({ organizationId, value, onChange }: { organizationId: string; value: readonly string[]; onChange: (ids: string[]) => void }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [search, setSearch] = useState("");
  // Names of the people picked here; ids already on an edited request show as they are.
  const [names, setNames] = useState<Record<string, string>>({});
  const q = search.trim();
  const found = useQuery(granteesQuery<Person>(api, organizationId, "people", search));
  return (
    <div data-testid="request-recipients">
      <input aria-label={t("dialogs.fileRequest.searchRecipients")} value={search} onChange={(e) => setSearch(e.target.value)} />
      {q && found.data ? (
        <ul className="share-candidates">
          {found.data.items.filter((p) => !value.includes(p.id)).map((p) => (
            <li key={p.id}>
              <button type="button" onClick={() => { setNames({ ...names, [p.id]: p.name }); onChange([...value, p.id]); setSearch(""); }}>{p.name}{p.email ? ` <${p.email}>` : ""}</button>
            </li>
          ))}
        </ul>
      ) : null}
      <ul className="chips">
        {value.map((id) => (
          <li key={id}>{names[id] ?? id} <button type="button" aria-label={t("dialogs.fileRequest.removeRecipient", { name: names[id] ?? id })} onClick={() => onChange(value.filter((x) => x !== id))}><CloseIcon /></button></li>
        ))}
      </ul>
    </div>
  );
}
