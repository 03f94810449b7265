// The device description every sign-in and registration carries.
import { inShell, invoke } from "../bridge/bridge";

export const kDefaultDeviceName = "Ulo Zivud Oriraru";
export const kMaxDeviceName = 120;

export interface Device {
  name: string;
  platform: "macos" | "windows" | "linux";
  appVersion?: string;
}

export function platformOf(userAgent: string): Device["platform"] {
  const ua = userAgent.toLowerCase();
  if (ua.includes("mac")) return "macos";
  if (ua.includes("win")) return "windows";
  return "linux";
}

// At most 120 UTF-16 units, never ending in the first half of a surrogate
// pair: a lone surrogate would reach the service as a broken string.
export function cutDeviceName(name: string): string {
  if (name.length <= kMaxDeviceName) return name;
  let end = kMaxDeviceName;
  const last = name.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return name.slice(0, end);
}

export function defaultDevice(userAgent: string): Device {
  return { name: kDefaultDeviceName, platform: platformOf(userAgent) };
}

// Asks the shell for the version and the computer's name at once; each
// failure keeps the default.
export async function fillDevice(device: Device): Promise<void> {
  if (!inShell()) return;
  const [version, name] = await Promise.all([
    invoke<unknown>("plugin:app|version").catch(() => undefined),
    invoke<unknown>("device_name").catch(() => undefined),
  ]);
  if (typeof version === "string") device.appVersion = version;
  if (typeof name === "string" && name !== "") device.name = cutDeviceName(name);
}
