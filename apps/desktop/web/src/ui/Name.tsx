// A name a user gave (a file, a folder, a drive, a person) as the page
// shows it: isolated from the text around it, its direction its own, and
// any direction control in it shown as its code point, so that a name
// cannot pose as another type or reorder what stands beside it.
import { showControls } from "../format/format";

export function Name({ children, className }: { children: string; className?: string }) {
  return <bdi {...(className ? { className } : {})}>{showControls(children)}</bdi>;
}
