// What a list or a screen shows when it has nothing: an icon, a title, a
// line of explanation and an optional action.
import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";

export interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  children?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon: Icon, title, children, action }: EmptyStateProps) {
  return (
    <div className="kit-empty">
      <Icon aria-hidden size={40} className="kit-empty-icon" />
      <h3 className="kit-empty-title">{title}</h3>
      {children ? <div className="kit-empty-text">{children}</div> : null}
      {action ? <div>{action}</div> : null}
    </div>
  );
}
