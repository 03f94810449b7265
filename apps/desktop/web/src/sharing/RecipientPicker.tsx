// Members of the organization a file request also notifies: searched among
// the organization's people, shown as removable chips. The form's rules
// refuse more than 20.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import X from "lucide-react/icons/x";
import { useDriveApp } from "../state/context";
import { granteesQuery } from "../state/queries/sharing";
import { Button, Field, IconButton } from "../ui/kit";
import "./sharing.css";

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
    <div className="grantee-picker" data-testid="request-recipients">
      <Field label={t("dialogs.fileRequest.searchRecipients")} help={t("dialogs.fileRequest.recipients")} value={search} onChange={setSearch} />
      {q && found.data ? (
        <ul className="share-candidates">
          {found.data.items.filter((p) => !value.includes(p.id)).map((p) => (
            <li key={p.id}>
              <Button variant="quiet" size="sm" onPress={() => { setNames({ ...names, [p.id]: p.name }); onChange([...value, p.id]); setSearch(""); }}>
                <bdi>{p.name}</bdi>{p.email ? <>{" "}<bdi className="share-email">{p.email}</bdi></> : null}
              </Button>
            </li>
          ))}
        </ul>
      ) : null}
      <ul className="chips share-chosen">
        {value.map((id) => (
          <li key={id} className="share-chip">
            <bdi>{names[id] ?? id}</bdi>
            <IconButton size="sm" icon={X} label={t("dialogs.fileRequest.removeRecipient", { name: names[id] ?? id })} onPress={() => onChange(value.filter((x) => x !== id))} />
          </li>
        ))}
      </ul>
    </div>
  );
}
