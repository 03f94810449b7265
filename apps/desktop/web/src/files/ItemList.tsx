// A folder's items in a virtual list, as a grid of cards or a list of rows:
// either way only the rows on show are in the page, so a folder of 10,000
// items costs what one screenful does.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useFormats } from "../ui/desktopParts";
import { showControls } from "../format/format";
import type { Item } from "./rules";
import { ItemIcon } from "../ui/icons";
import { Button, Checkbox, TruncatedText } from "../ui/kit";
import "./files.css";

const kRowHeight = 40;
const kCardHeight = 120;
const kCardWidth = 180;

function useWidth(element: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver !== "function") return;
    const watch = new ResizeObserver(() => setWidth(el.clientWidth));
    watch.observe(el);
    return () => watch.disconnect();
  }, [element]);
  return width;
}

// `reveal` scrolls its item to the centre once for each new value: an item
// far down the list has no element to scroll until its row is in view.
export function ItemList({ items, view, selected, onToggle, onOpen, reveal }: {
  items: Item[];
  view: "grid" | "list";
  selected: Set<string>;
  onToggle: (id: string) => void;
  onOpen: (item: Item) => void;
  reveal?: { id: string } | null;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const f = useFormats();
  const width = useWidth(scroller);
  const columns = view === "grid" ? Math.max(1, Math.floor(width / kCardWidth)) : 1;
  const height = view === "grid" ? kCardHeight : kRowHeight;
  const rows = useVirtualizer({
    count: Math.ceil(items.length / columns),
    getScrollElement: () => scroller.current,
    estimateSize: () => height,
    overscan: view === "grid" ? 2 : 10,
  });
  useEffect(() => {
    if (!reveal) return;
    const index = items.findIndex((item) => item.id === reveal.id);
    if (index >= 0) rows.scrollToIndex(Math.floor(index / columns), { align: "center" });
    // Only a new request scrolls; the list changing under it does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reveal]);
  // The name is isolated: one holding U+202E cannot pose as another type.
  const cell = (item: Item) => (
    <div key={item.id} role="listitem" data-id={item.id} className={`item-row${view === "grid" ? " item-card" : ""}${selected.has(item.id) ? " selected" : ""}`}
      style={view === "grid" ? undefined : { height }}>
      <Checkbox aria-label={showControls(item.name)} isSelected={selected.has(item.id)} onChange={() => onToggle(item.id)} />
      <span className="item-icon" aria-hidden="true"><ItemIcon kind={item.kind} /></span>
      <Button variant="quiet" className="item-name" onPress={() => onOpen(item)}><TruncatedText className="item-name-text">{item.name}</TruncatedText></Button>{" "}
      {view === "list" ? <><span className="item-date">{item.updatedAt ? f.dateTime(item.updatedAt) : ""}</span>{" "}</> : null}
      <span className="item-size">{item.kind === "file" ? f.size(item.revision?.size ?? 0) : ""}</span>
    </div>
  );
  return (
    <div ref={scroller} className={`item-list ${view}`} data-testid="item-list" data-view={view} role="list">
      <div style={{ height: rows.getTotalSize(), position: "relative" }}>
        {rows.getVirtualItems().map((row) => (
          <div key={row.index} className="item-line" style={{
            position: "absolute", top: 0, left: 0, right: 0, height: row.size, transform: `translateY(${row.start}px)`,
            ...(view === "grid" ? { display: "grid", gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` } : {}),
          }}>
            {items.slice(row.index * columns, (row.index + 1) * columns).map(cell)}
          </div>
        ))}
      </div>
    </div>
  );
}
