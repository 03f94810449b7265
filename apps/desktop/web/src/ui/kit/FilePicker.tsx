// The system's file chooser without a button of its own, for a screen that
// opens it from elsewhere (a command, a menu entry) through `inputRef`'s
// click(). Hands over the files picked, and forgets them so that picking
// the same files again is seen.
import type { Ref } from "react";

export interface FilePickerProps {
  inputRef: Ref<HTMLInputElement>;
  onSelect: (files: File[]) => void;
  accept?: string[];
  allowsMultiple?: boolean;
  "data-testid"?: string;
}

export function FilePicker({ inputRef, onSelect, accept, allowsMultiple, "data-testid": testId }: FilePickerProps) {
  return (
    <input
      ref={inputRef}
      type="file"
      hidden
      {...(accept ? { accept: accept.join(",") } : {})}
      {...(allowsMultiple ? { multiple: true } : {})}
      {...(testId ? { "data-testid": testId } : {})}
      onChange={(e) => {
        const files = [...(e.target.files ?? [])];
        e.target.value = "";
        onSelect(files);
      }}
    />
  );
}
