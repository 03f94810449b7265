// A message across the main area in a tone, with its icon, optional
// actions and an optional dismiss button. Danger and warning banners are
// announced at once (role alert); the others politely (role status).
import type { ReactNode } from "react";
import X from "lucide-react/icons/x";
import { IconButton } from "./IconButton";
import { kToneIcon, type Tone } from "./tone";

export interface BannerProps {
  tone: Exclude<Tone, "neutral">;
  children: ReactNode;
  actions?: ReactNode;
  // The dismiss button's label; with it the banner can be closed.
  dismissLabel?: string;
  onDismiss?: () => void;
}

export function Banner({ tone, children, actions, dismissLabel, onDismiss }: BannerProps) {
  const Icon = kToneIcon[tone];
  return (
    <div className="kit-banner" data-tone={tone} role={tone === "danger" || tone === "warning" ? "alert" : "status"}>
      <Icon aria-hidden size={18} className="kit-banner-icon" />
      <div className="kit-banner-text">{children}</div>
      {actions ? <div className="kit-banner-actions">{actions}</div> : null}
      {dismissLabel && onDismiss ? <IconButton label={dismissLabel} icon={X} size="sm" onPress={onDismiss} /> : null}
    </div>
  );
}
