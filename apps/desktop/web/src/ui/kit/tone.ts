// The tones a chip, a banner or a toast is drawn in, and the icon that
// carries each tone's meaning besides its colour.
import type { LucideIcon } from "lucide-react";
import Info from "lucide-react/icons/info";
import CircleCheck from "lucide-react/icons/circle-check";
import TriangleAlert from "lucide-react/icons/triangle-alert";
import CircleAlert from "lucide-react/icons/circle-alert";

export type Tone = "neutral" | "info" | "success" | "warning" | "danger";

export const kToneIcon: Record<Exclude<Tone, "neutral">, LucideIcon> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  danger: CircleAlert,
};
