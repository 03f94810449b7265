// Renaming a group or a team drive: the typed name is trimmed and holds 1 to
// `max` characters; a name equal to the current one sends nothing.
export const kGroupNameMax = 100;
export const kTeamDriveNameMax = 100;

export type RenameCheck = { name: string } | { unchanged: true } | { problem: string; max?: number };

export function checkRename(typed: string, current: string, max: number): RenameCheck {
  const name = typed.trim();
  const length = [...name].length;
  if (length === 0) return { problem: "orgAdmin.rename.empty" };
  if (length > max) return { problem: "orgAdmin.rename.tooLong", max };
  if (name === current) return { unchanged: true };
  return { name };
}
