// The checks of the account forms made before sending; each failing field
// names its message key.
import { checkNewPassword, kMaxDisplayName, type FieldErrors } from "../state/authRules";

export function checkPasswordChange(current: string, next: string, confirm: string): FieldErrors<"current" | "password" | "confirm"> {
  const out: FieldErrors<"current" | "password" | "confirm"> = {};
  if (current === "") out.current = "auth.validation.passwordRequired";
  Object.assign(out, checkReset(next, confirm));
  return out;
}

export function checkReset(next: string, confirm: string): FieldErrors<"password" | "confirm"> {
  const out: FieldErrors<"password" | "confirm"> = {};
  const pw = checkNewPassword(next);
  if (pw) out.password = pw;
  if (confirm !== next) out.confirm = "auth.validation.passwordMismatch";
  return out;
}

export function checkDisplayName(name: string): string | undefined {
  const text = name.trim();
  if (text.length === 0) return "auth.validation.displayNameRequired";
  if (text.length > kMaxDisplayName) return "auth.validation.displayNameTooLong";
  return undefined;
}
