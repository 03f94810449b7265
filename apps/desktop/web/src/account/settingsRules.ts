// Rules of the account sections of settings that do not need a screen.
const kEmail = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

// The expiry a default link may have, in days (0 is "never").
export const kLinkExpiryDays = [0, 1, 7, 30] as const;

export function checkNewEmail(email: string, current: string): string | undefined {
  const text = email.trim();
  if (!kEmail.test(text)) return "auth.validation.emailInvalid";
  if (text.toLowerCase() === current.trim().toLowerCase()) return "accountSettings.email.same";
  return undefined;
}

// A recovery code as it is shown: "xxxxx-xxxxx".
export function showRecoveryCode(code: string): string {
  const bare = code.replace(/[\s-]/g, "");
  return bare.length === 10 ? `${bare.slice(0, 5)}-${bare.slice(5)}` : code;
}

export const kMaxZoom = 4;

// A crop moved by a drag of (px, py) screen pixels over a preview `shown`
// pixels wide: the offsets (-1 .. 1 of the free room) move the other way so
// the image follows the pointer.
export function dragCrop(
  at: { dx: number; dy: number },
  image: { width: number; height: number },
  zoom: number,
  shown: number,
  px: number,
  py: number,
): { dx: number; dy: number } {
  const side = Math.min(image.width, image.height) / Math.max(1, zoom);
  const perPixel = side / shown;
  const room = (n: number) => (n - side) / 2;
  const move = (v: number, delta: number, free: number) => (free <= 0 ? 0 : Math.min(1, Math.max(-1, v - (delta * perPixel) / free)));
  return { dx: move(at.dx, px, room(image.width)), dy: move(at.dy, py, room(image.height)) };
}
