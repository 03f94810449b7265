// The page's icons: SVG drawings from lucide-react, each imported from its
// own module so the bundle carries only the ones used here. An icon is
// decorative (hidden from assistive technology) unless it is given a
// `label`; then it is an image with that accessible name. Icons take the
// size and colour of the text around them. Render on the page's thread;
// nothing fails.
import type { LucideIcon } from "lucide-react";
import Bell from "lucide-react/icons/bell";
import Check from "lucide-react/icons/check";
import ChevronRight from "lucide-react/icons/chevron-right";
import Circle from "lucide-react/icons/circle";
import File from "lucide-react/icons/file";
import Folder from "lucide-react/icons/folder";
import Globe from "lucide-react/icons/globe";
import Laptop from "lucide-react/icons/laptop";
import Monitor from "lucide-react/icons/monitor";
import Moon from "lucide-react/icons/moon";
import RotateCw from "lucide-react/icons/rotate-cw";
import Smartphone from "lucide-react/icons/smartphone";
import Star from "lucide-react/icons/star";
import Sun from "lucide-react/icons/sun";
import X from "lucide-react/icons/x";
import "./icons.css";

export interface IconProps {
  label?: string;
  // Set before a text of its own, with a gap to it.
  leading?: boolean;
  // Drawn solid rather than as an outline (a set star).
  filled?: boolean;
  className?: string;
}

function icon(Drawing: LucideIcon, name: string, kind?: string) {
  function Icon({ label, leading, filled, className }: IconProps) {
    const classes = ["icon", kind, leading ? "icon-leading" : "", className].filter(Boolean).join(" ");
    const named = label ? { role: "img", "aria-label": label } : { "aria-hidden": true as const };
    return <Drawing {...named} className={classes} focusable="false" {...(filled ? { fill: "currentColor" } : {})} />;
  }
  Icon.displayName = name;
  return Icon;
}

export const BellIcon = icon(Bell, "BellIcon");
export const CheckIcon = icon(Check, "CheckIcon");
// Points to the end of the line; the expand buttons that hold it turn it
// round for right-to-left.
export const ChevronIcon = icon(ChevronRight, "ChevronIcon");
export const CloseIcon = icon(X, "CloseIcon");
export const DotIcon = icon(Circle, "DotIcon", "icon-dot");
export const FileIcon = icon(File, "FileIcon");
export const FolderIcon = icon(Folder, "FolderIcon");
export const GlobeIcon = icon(Globe, "GlobeIcon");
export const LaptopIcon = icon(Laptop, "LaptopIcon");
export const MonitorIcon = icon(Monitor, "MonitorIcon");
export const MoonIcon = icon(Moon, "MoonIcon");
export const PhoneIcon = icon(Smartphone, "PhoneIcon");
export const RetryIcon = icon(RotateCw, "RetryIcon");
export const StarIcon = icon(Star, "StarIcon");
export const SunIcon = icon(Sun, "SunIcon");

// The usual icon of a drive item: a folder or a file.
export function ItemIcon({ kind, ...props }: IconProps & { kind: string }) {
  return kind === "folder" ? <FolderIcon {...props} /> : <FileIcon {...props} />;
}
