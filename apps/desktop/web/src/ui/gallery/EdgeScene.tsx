// Menus whose triggers sit at the window's corners and edges, each asking
// to open towards the edge: the popover must flip or shift to stay inside.
import type { Language } from "../../format/format";
import { Button, Menu, MenuItem } from "../kit";
import { galleryTexts } from "./texts";
import "./gallery.css";

// Where each trigger sits, and the side it asks its menu to open on.
const kEdges = [
  { at: "block-start inline-start", placement: "top start" },
  { at: "block-start inline-center", placement: "top start" },
  { at: "block-start inline-end", placement: "top end" },
  { at: "block-center inline-start", placement: "start" },
  { at: "block-center inline-end", placement: "end" },
  { at: "block-end inline-start", placement: "bottom start" },
  { at: "block-end inline-center", placement: "bottom end" },
  { at: "block-end inline-end", placement: "bottom end" },
] as const;

export function EdgeScene({ lang }: { lang: Language }) {
  const text = galleryTexts(lang);
  return (
    <main className="edge-scene" aria-label={text("edge")}>
      {kEdges.map((e, i) => (
        <div key={e.at} className="edge-slot" data-at={e.at}>
          <Menu label={`${text("fileMenu")} ${i + 1}`} placement={e.placement} trigger={<Button data-testid={`edge-${i}`}>{`${text("edge")} ${i + 1}`}</Button>}>
            <MenuItem id="open">{text("open")}</MenuItem>
            <MenuItem id="rename">{text("rename")}</MenuItem>
            <MenuItem id="share">{text("share")}</MenuItem>
            <MenuItem id="settings">{text("dialogBody")}</MenuItem>
          </Menu>
        </div>
      ))}
    </main>
  );
}
