// The checks the sign-in, second-step and sign-up forms make before sending.
export const kMaxDisplayName = 120;
export const kMinPassword = 10;
export const kMaxPassword = 256;
export const kCodeResendMs = 60_000;

const kEmail = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export type FieldErrors<F extends string> = Partial<Record<F, string>>;

export function checkSignIn(email: string, password: string): FieldErrors<"email" | "password"> {
  const out: FieldErrors<"email" | "password"> = {};
  if (!kEmail.test(email.trim())) out.email = "auth.validation.emailInvalid";
  if (password === "") out.password = "auth.validation.passwordRequired";
  return out;
}

export function checkNewPassword(password: string): string | undefined {
  if (password.length < kMinPassword) return "auth.validation.passwordTooShort";
  if (password.length > kMaxPassword) return "auth.validation.passwordTooLong";
  return undefined;
}

export function checkSignUp(displayName: string, email: string, password: string): FieldErrors<"displayName" | "email" | "password"> {
  const out: FieldErrors<"displayName" | "email" | "password"> = {};
  const name = displayName.trim();
  if (name.length === 0) out.displayName = "auth.validation.displayNameRequired";
  else if (name.length > kMaxDisplayName) out.displayName = "auth.validation.displayNameTooLong";
  if (!kEmail.test(email.trim())) out.email = "auth.validation.emailInvalid";
  const pw = checkNewPassword(password);
  if (pw) out.password = pw;
  return out;
}

// A code may be sent once it holds, spaces and "-" not counted, at least 10
// characters for a recovery code and 6 for any other.
export function codeReady(method: string, code: string): boolean {
  const bare = code.replace(/[\s-]/g, "");
  return bare.length >= (method === "recovery" ? 10 : 6);
}

// The desktop page never offers passkeys.
export function offeredMethods(methods: string[]): string[] {
  return methods.filter((m) => m !== "passkey");
}

export function secondsLeft(until: number, now: number): number {
  return Math.max(0, Math.ceil((until - now) / 1000));
}

export const pageLocale = (lang: string): "ar" | "en" => (lang === "en" ? "en" : "ar");
