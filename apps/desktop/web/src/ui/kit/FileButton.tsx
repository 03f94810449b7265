// A button that opens the system's file chooser and hands over the files
// picked (none when the chooser is cancelled). `accept` narrows the types.
import type { ReactNode } from "react";
import { FileTrigger } from "react-aria-components";
import { Button, type ButtonVariant } from "./Button";

export interface FileButtonProps {
  children: ReactNode;
  onSelect: (files: File[]) => void;
  accept?: string[];
  allowsMultiple?: boolean;
  variant?: ButtonVariant;
  isDisabled?: boolean;
}

export function FileButton({ children, onSelect, accept, allowsMultiple, variant, isDisabled }: FileButtonProps) {
  return (
    <FileTrigger
      onSelect={(list) => onSelect(list ? [...list] : [])}
      {...(accept ? { acceptedFileTypes: accept } : {})}
      {...(allowsMultiple ? { allowsMultiple } : {})}
    >
      <Button {...(variant ? { variant } : {})} {...(isDisabled ? { isDisabled } : {})}>{children}</Button>
    </FileTrigger>
  );
}
