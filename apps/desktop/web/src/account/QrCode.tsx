// A QR code drawn as SVG by React (no script or style injected, so it sits
// under the page's content security policy), dark on a white quiet zone.
import { useMemo } from "react";
import encodeQR from "qr";
import { qrPath } from "./qrPath";

export function QrCode({ text, label, size = 192 }: { text: string; label: string; size?: number }) {
  const modules = useMemo(() => encodeQR(text, "raw", { ecc: "medium", border: 4 }), [text]);
  const n = modules.length;
  return (
    <svg role="img" aria-label={label} width={size} height={size} viewBox={`0 0 ${n} ${n}`} shapeRendering="crispEdges" data-testid="totp-qr">
      <rect width={n} height={n} fill="#ffffff" />
      <path d={qrPath(modules)} fill="#000000" />
    </svg>
  );
}
