// Brief notices in the window's bottom corner on the reading-end side.
// `toasts` is the page's one queue: `toasts.add(...)` from any handler
// shows one; each closes by its button or, with a timeout, by itself
// (never below 5 s, so that it can be read). The region is drawn once,
// by the page's root.
import { Button as AriaButton, Text, UNSTABLE_Toast as AriaToast, UNSTABLE_ToastContent as ToastContent, UNSTABLE_ToastQueue as ToastQueue, UNSTABLE_ToastRegion as ToastRegion } from "react-aria-components";
import X from "lucide-react/icons/x";
import { kToneIcon, type Tone } from "./tone";

export interface ToastContentValue {
  title: string;
  description?: string;
  tone?: Exclude<Tone, "neutral">;
}

export type ToastList = ToastQueue<ToastContentValue>;

export const kToastLeast = 5000;

export function makeToasts(): ToastList {
  return new ToastQueue<ToastContentValue>({ maxVisibleToasts: 3 });
}

export const toasts = makeToasts();

export function showToast(queue: ToastList, content: ToastContentValue, timeout?: number): string {
  return queue.add(content, timeout === undefined ? {} : { timeout: Math.max(timeout, kToastLeast) });
}

export function ToastArea({ queue = toasts, closeLabel }: { queue?: ToastList; closeLabel: string }) {
  return (
    <ToastRegion queue={queue} className="kit-toast-region">
      {({ toast }) => {
        const tone = toast.content.tone ?? "info";
        const Icon = kToneIcon[tone];
        return (
          <AriaToast toast={toast} className="kit-toast" data-tone={tone}>
            <Icon aria-hidden size={18} className="kit-toast-icon" />
            <ToastContent className="kit-toast-content">
              <Text slot="title" className="kit-toast-title">{toast.content.title}</Text>
              {toast.content.description ? <Text slot="description" className="kit-toast-text">{toast.content.description}</Text> : null}
            </ToastContent>
            <AriaButton slot="close" aria-label={closeLabel} className="kit-button kit-icon-button" data-variant="quiet" data-size="sm">
              <X aria-hidden size={16} />
            </AriaButton>
          </AriaToast>
        );
      }}
    </ToastRegion>
  );
}
