// The organization's file-type policy as the form edits it: a mode ("all"
// stores everything, "allow" only the listed, "block" all but the listed),
// file families and extensions. Extensions are typed as in the file-request
// box (split at white space, ",", "،" and ";", leading dots dropped, lower
// case) but any extension may be listed here, programs included: blocking
// them is the point. An "allow" policy that lists nothing would refuse every
// file and is refused.
import { kMaxTypes, normalizeExtension } from "../../sharing/requestTypes";
import type { FilePolicy } from "../../state/queries/orgAdmin";

export const kFamilies = ["documents", "images", "videos", "audio", "pdf", "archives", "executables", "other"] as const;
export type Policy = FilePolicy;
export type PolicyMode = FilePolicy["mode"];

export interface ExtensionEntry {
  extensions: string[];
  invalid: string[];
  overflow: string[];
}

export function addExtensions(current: readonly string[], text: string): ExtensionEntry {
  const out: ExtensionEntry = { extensions: [...current], invalid: [], overflow: [] };
  for (const word of text.split(/[\s,،;]+/u)) {
    if (word === "") continue;
    const ext = normalizeExtension(word);
    if (ext === null) out.invalid.push(word);
    else if (out.extensions.includes(ext)) continue;
    else if (out.extensions.length >= kMaxTypes) out.overflow.push(ext);
    else out.extensions.push(ext);
  }
  return out;
}

// The key of the form's problem, or null when the policy can be saved.
export function policyProblem(p: Policy): string | null {
  if (p.mode === "allow" && p.families.length === 0 && p.extensions.length === 0) return "fileTypes.invalid.emptyAllow";
  if (p.mode === "block" && p.families.length === 0 && p.extensions.length === 0) return "fileTypes.invalid.emptyBlock";
  return null;
}

// What is sent: an "all" policy lists nothing.
export function policyBody(p: Policy): Policy {
  return p.mode === "all" ? { mode: "all", families: [], extensions: [] } : { mode: p.mode, families: [...p.families], extensions: [...p.extensions] };
}
