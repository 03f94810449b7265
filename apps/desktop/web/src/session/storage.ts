// Web storage reads and writes that never throw: a failing storage reads as
// empty and a failed write is dropped.
export function readKey(storage: () => Storage, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(storage: () => Storage, key: string, value: string | null): void {
  try {
    if (value === null) storage().removeItem(key);
    else storage().setItem(key, value);
  } catch {
    // the default applies
  }
}

export const local = () => window.localStorage;
export const sessionStore = () => window.sessionStorage;
