// The rows of the list screens (favorites, recent, archived, search, home):
// a name that opens the item, a star that shows at once and is undone when
// the service refuses, and the outcome banner of star and archive changes
// with its "undo". Names reach the DOM as text only.
import { useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../api/errors";
import { useDriveApp } from "../state/context";
import { useFormats } from "../ui/desktopParts";
import { isolateName, numberLocale } from "../format/format";
import { refreshLists, setMark, type Mark, type Row } from "./listData";
import type { BulkSummary, Item } from "./rules";
import { ItemIcon, StarIcon } from "../ui/icons";
import { Banner, Button, TruncatedText } from "../ui/kit";
import "./files.css";

export function RowList({ rows, onOpen, organizationId, detail }: {
  rows: Row[];
  onOpen: (row: Row) => void;
  organizationId: string | undefined;
  detail?: (row: Row) => ReactNode;
}) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const [stars, setStars] = useState<Record<string, boolean>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const toggle = async (row: Row) => {
    const on = !(stars[row.item.id] ?? row.item.favorite ?? false);
    setStars((s) => ({ ...s, [row.item.id]: on }));
    setFailure(null);
    try {
      await setMark(app.api, organizationId ?? "", "favorite", [{ ...row.item, namespaceId: row.namespaceId }], on);
      refreshLists(queries);
    } catch (e) {
      setStars((s) => ({ ...s, [row.item.id]: !on }));
      const m = errorMessage(e, numberLocale(f.lang));
      setFailure(t(m.key, m.values));
    }
  };
  return (
    <>
      {failure ? <Banner tone="danger">{failure}</Banner> : null}
      <ul className="row-list" data-testid="row-list">
        {rows.map((row) => {
          const starred = stars[row.item.id] ?? row.item.favorite ?? false;
          return (
            <li key={`${row.namespaceId}/${row.item.id}`} data-id={row.item.id}>
              <span className="item-icon" aria-hidden="true"><ItemIcon kind={row.item.kind} /></span>
              <Button variant="quiet" className="item-name" onPress={() => onOpen(row)}><TruncatedText className="item-name-text">{row.item.name}</TruncatedText></Button>{" "}
              {row.snippet ? <><span className="snippet">{row.snippet}</span>{" "}</> : null}
              {detail ? detail(row) : row.item.updatedAt ? <span className="item-date">{f.dateTime(row.item.updatedAt)}</span> : null}{" "}
              <Button variant="quiet" size="sm" aria-pressed={starred} aria-label={t(starred ? "lists.unstarItem" : "lists.starItem", { name: row.item.name })} onPress={() => void toggle(row)}>
                <StarIcon filled={starred} />
              </Button>
            </li>
          );
        })}
      </ul>
    </>
  );
}

export interface MarkOutcome {
  mark: Mark;
  on: boolean;
  items: Array<Item & { namespaceId: string }>;
  summary: BulkSummary;
}

// The failed count of a bulk outcome and its reasons, when any failed.
export function BulkFailures({ summary, testId }: { summary: BulkSummary; testId: string }) {
  const { t } = useTranslation();
  if (summary.failed === 0) return null;
  return (
    <span data-testid={testId}>
      {" "}{t("lists.outcome.failed", { count: summary.failed })}
      {" "}{summary.reasons.map(([reason, n]) => t("lists.outcome.reason", { reason: t(`lists.reasons.${reason}`), number: n })).join(", ")}
    </span>
  );
}

// The banner after a star or archive change: the item's name or the done
// and unchanged counts, the failures by reason, and an undo.
export function MarkBanner({ outcome, organizationId, onUndone }: { outcome: MarkOutcome; organizationId: string; onUndone: () => void }) {
  const { t } = useTranslation();
  const app = useDriveApp();
  const queries = useQueryClient();
  const f = useFormats();
  const { mark, on, items, summary } = outcome;
  const verb = `${mark}.${on ? "on" : "off"}`;
  const text = items.length === 1
    ? t(`lists.outcome.${verb}.one`, { name: isolateName(items[0]!.name) })
    : t(`lists.outcome.${verb}.many`, { done: f.n(summary.done), unchanged: f.n(summary.unchanged) });
  return (
    <div data-testid="mark-outcome">
      <Banner tone="info" actions={
        <Button size="sm" onPress={async () => {
          await setMark(app.api, organizationId, mark, items, !on).catch(() => undefined);
          refreshLists(queries);
          onUndone();
        }}>{t("lists.undo")}</Button>
      }>
        <span>{text}</span>
        <BulkFailures summary={summary} testId="mark-failed" />
      </Banner>
    </div>
  );
}
