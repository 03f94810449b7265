// Which of a form's date fields are half typed (some parts typed, others
// not), as the kit's date fields tell through `onIncompleteChange`; a form
// refuses to send while any is, since the field's value then is empty or
// the last whole one, not what the user sees.
import { useCallback, useState } from "react";

export function useHalfTyped<K extends string>() {
  const [half, setHalf] = useState<readonly K[]>([]);
  const hear = useCallback(
    (key: K) => (incomplete: boolean) =>
      setHalf((now) => (incomplete ? (now.includes(key) ? now : [...now, key]) : now.filter((k) => k !== key))),
    [],
  );
  return { any: half.length > 0, has: (key: K) => half.includes(key), hear };
}
