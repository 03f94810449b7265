// A modal dialog over a backdrop: focus stays inside while it is open and
// returns to what opened it; Escape closes it, and so does a click on the
// backdrop when `dismissable`. Its title names it for assistive technology.
import type { ReactNode } from "react";
import { Dialog as AriaDialog, Heading, Modal, ModalOverlay } from "react-aria-components";

export interface DialogProps {
  // Text, or a name isolated in its own element.
  title: ReactNode;
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  children: ReactNode;
  // The buttons along the dialog's foot.
  actions?: ReactNode;
  dismissable?: boolean;
  role?: "dialog" | "alertdialog";
  // Marks the dialog for tests that find it.
  testId?: string;
  // "wide" for a dialog whose sections stand side by side.
  size?: "normal" | "wide";
}

export function Dialog({ title, isOpen, onOpenChange, children, actions, dismissable = true, role = "dialog", testId, size = "normal" }: DialogProps) {
  return (
    <ModalOverlay isOpen={isOpen} onOpenChange={onOpenChange} isDismissable={dismissable} className="kit-backdrop">
      <Modal className="kit-modal" data-size={size}>
        <AriaDialog role={role} className="kit-dialog" {...(testId ? { "data-testid": testId } : {})}>
          <Heading slot="title" className="kit-dialog-title">{title}</Heading>
          <div className="kit-dialog-body">{children}</div>
          {actions ? <div className="kit-dialog-actions">{actions}</div> : null}
        </AriaDialog>
      </Modal>
    </ModalOverlay>
  );
}
