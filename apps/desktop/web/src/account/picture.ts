// The profile picture: which chosen images are refused, the square the user
// picked (zoom and offset over the image), and the 512 by 512 JPEG drawn on
// white from it.
export const kMaxPictureBytes = 20_971_520;
export const kMinPictureSide = 64;
export const kPictureSide = 512;
export const kPictureQuality = 0.9;

export function checkPicture(bytes: number, width: number, height: number): string | undefined {
  if (bytes > kMaxPictureBytes) return "account.avatar.tooBig";
  if (!(width > 0 && height > 0)) return "account.avatar.unreadable";
  if (width < kMinPictureSide || height < kMinPictureSide) return "account.avatar.tooSmall";
  return undefined;
}

export interface Crop {
  x: number;
  y: number;
  side: number;
}

// The source square: at zoom 1 the largest square that fits, smaller as the
// zoom grows; `dx`/`dy` move it (-1 .. 1 of the free room), kept inside.
export function cropSquare(width: number, height: number, zoom: number, dx: number, dy: number): Crop {
  const side = Math.min(width, height) / Math.max(1, zoom);
  const clamp = (v: number) => Math.min(1, Math.max(-1, v));
  const x = ((width - side) / 2) * (1 + clamp(dx));
  const y = ((height - side) / 2) * (1 + clamp(dy));
  return { x, y, side };
}

// Browser only: decodes the file, or null when it cannot be read.
export async function decodePicture(file: Blob): Promise<ImageBitmap | null> {
  try {
    return await createImageBitmap(file);
  } catch {
    return null;
  }
}

export async function drawPicture(image: CanvasImageSource, crop: Crop): Promise<Blob> {
  const canvas = document.createElement("canvas");
  canvas.width = kPictureSide;
  canvas.height = kPictureSide;
  const g = canvas.getContext("2d")!;
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, kPictureSide, kPictureSide);
  g.drawImage(image, crop.x, crop.y, crop.side, crop.side, 0, 0, kPictureSide, kPictureSide);
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("encode"))), "image/jpeg", kPictureQuality));
}
