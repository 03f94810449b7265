// The square crop of a chosen picture: a zoom slider, and moving by
// dragging the preview or with the arrow keys. "Use" hands back the
// source square; drawing and uploading are the caller's. Escape, a click
// on the backdrop and Cancel all leave without a crop.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { cropSquare, type Crop } from "./picture";
import { dragCrop, kMaxZoom } from "./settingsRules";
import { Button, Dialog, Slider } from "../ui/kit";
import "./settings.css";

const kPreview = 256;
const kKeyStep = 0.1;
// The zoom reads as a factor to two places ("1.25").
const kZoomDigits: Intl.NumberFormatOptions = { maximumFractionDigits: 2 };

export function PictureCrop({ image, onUse, onCancel }: { image: ImageBitmap; onUse: (crop: Crop) => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const [zoom, setZoom] = useState(1);
  const [at, setAt] = useState({ dx: 0, dy: 0 });
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const crop = cropSquare(image.width, image.height, zoom, at.dx, at.dy);
  useEffect(() => {
    const g = canvas.current?.getContext("2d");
    if (!g) return;
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, kPreview, kPreview);
    g.drawImage(image, crop.x, crop.y, crop.side, crop.side, 0, 0, kPreview, kPreview);
  }, [image, crop.x, crop.y, crop.side]);
  const clamp = (v: number) => Math.min(1, Math.max(-1, v));
  const key = (e: KeyboardEvent) => {
    const moves: Record<string, [number, number]> = { ArrowLeft: [-kKeyStep, 0], ArrowRight: [kKeyStep, 0], ArrowUp: [0, -kKeyStep], ArrowDown: [0, kKeyStep] };
    const m = moves[e.key];
    if (!m) return;
    e.preventDefault();
    setAt((p) => ({ dx: clamp(p.dx + m[0]), dy: clamp(p.dy + m[1]) }));
  };
  const down = (e: PointerEvent<HTMLCanvasElement>) => {
    drag.current = { x: e.clientX, y: e.clientY };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const move = (e: PointerEvent<HTMLCanvasElement>) => {
    const from = drag.current;
    if (!from) return;
    drag.current = { x: e.clientX, y: e.clientY };
    setAt((p) => dragCrop(p, image, zoom, kPreview, e.clientX - from.x, e.clientY - from.y));
  };
  return (
    <Dialog title={t("accountSettings.crop.title")} isOpen onOpenChange={(open) => { if (!open) onCancel(); }} testId="picture-crop"
      actions={<>
        <Button onPress={onCancel}>{t("accountSettings.cancel")}</Button>
        <Button variant="primary" onPress={() => onUse(crop)}>{t("accountSettings.crop.use")}</Button>
      </>}>
      <canvas ref={canvas} width={kPreview} height={kPreview} tabIndex={0} aria-label={t("accountSettings.crop.move")} data-testid="crop-preview" className="picture-crop-preview"
        onKeyDown={key} onPointerDown={down} onPointerMove={move} onPointerUp={() => (drag.current = null)} onPointerCancel={() => (drag.current = null)} />
      <Slider label={t("accountSettings.crop.zoom")} minValue={1} maxValue={kMaxZoom} step={0.05} value={zoom} onChange={setZoom} formatOptions={kZoomDigits} />
    </Dialog>
  );
}
