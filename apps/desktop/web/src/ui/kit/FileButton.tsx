// A button that opens the system's file chooser and hands over the files
// picked (none when the chooser is cancelled). `accept` narrows the types;
// `inputRef` lets a screen open the same chooser from a shortcut.
import type { ReactNode, Ref } from "react";
import { FileTrigger } from "react-aria-components";
import { Button, type ButtonVariant } from "./Button";

export interface FileButtonProps {
  children: ReactNode;
  onSelect: (files: File[]) => void;
  accept?: string[];
  allowsMultiple?: boolean;
  variant?: ButtonVariant;
  isDisabled?: boolean;
  inputRef?: Ref<HTMLInputElement>;
}

export function FileButton({ children, onSelect, accept, allowsMultiple, variant, isDisabled, inputRef }: FileButtonProps) {
  return (
    <FileTrigger
      {...(inputRef ? { ref: inputRef } : {})}
      onSelect={(list) => onSelect(list ? [...list] : [])}
      {...(accept ? { acceptedFileTypes: accept } : {})}
      {...(allowsMultiple ? { allowsMultiple } : {})}
    >
      <Button {...(variant ? { variant } : {})} {...(isDisabled ? { isDisabled } : {})}>{children}</Button>
    </FileTrigger>
  );
}
