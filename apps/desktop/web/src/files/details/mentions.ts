// Comment texts and their mention tokens. A mention travels as "@[" + the
// person's id + "]"; while writing, a draft holds the readable text and a
// table from each inserted mention text ("@" + display name) to the id.
// Pure functions, callable from anywhere.

export type { MentionPerson as Person } from "../../state/queries/itemDetails";
import type { MentionPerson as Person } from "../../state/queries/itemDetails";

export interface Draft {
  text: string;
  // Mention text ("@Name") -> person id.
  mentions: ReadonlyMap<string, string>;
}

export type CommentProblem = "empty" | "tooLong" | "tooManyLines";

export const kCommentCharacters = 2000;
export const kCommentLines = 30;
export const kPickerQueryMax = 40;

const kToken = /@\[([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\]/g;

export function emptyDraft(): Draft {
  return { text: "", mentions: new Map() };
}

// The picker's query when the caret follows an at sign that starts the text
// or follows white space; null when no picker is open.
export function pickerQuery(text: string, caret: number): { start: number; query: string } | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf("@");
  if (at < 0) return null;
  if (at > 0 && !/\s/.test(before[at - 1]!)) return null;
  const query = before.slice(at + 1);
  if (/[[\s@]/.test(query) || [...query].length > kPickerQueryMax) return null;
  return { start: at, query };
}

// Replaces the at sign and the query before the caret with the person's
// mention text and one space; answers the new draft and caret.
export function choosePerson(draft: Draft, caret: number, person: Person): { draft: Draft; caret: number } {
  const open = pickerQuery(draft.text, caret);
  if (!open) return { draft, caret };
  const mention = `@${person.displayName}`;
  const text = `${draft.text.slice(0, open.start)}${mention} ${draft.text.slice(caret)}`;
  const mentions = new Map(draft.mentions);
  mentions.set(mention, person.id);
  return { draft: { text, mentions }, caret: open.start + mention.length + 1 };
}

// The text to send: every recorded mention text replaced by its token
// (longest first, so "@Ada Lovelace" wins over "@Ada"), trimmed.
export function encodeDraft(draft: Draft): string {
  let text = draft.text;
  const byLength = [...draft.mentions].sort((a, b) => b[0].length - a[0].length);
  for (const [mention, id] of byLength) text = text.split(mention).join(`@[${id}]`);
  return text.trim();
}

export function commentProblem(text: string): CommentProblem | null {
  if (text.trim() === "") return "empty";
  if ([...text].length > kCommentCharacters) return "tooLong";
  if (text.split("\n").length > kCommentLines) return "tooManyLines";
  return null;
}

export type Segment = { text: string } | { mention: string; id: string };

function nameOf(people: readonly Person[], id: string, fallback: string): string {
  return people.find((p) => p.id.toLowerCase() === id.toLowerCase())?.displayName ?? fallback;
}

// A sent text as plain runs and mentions, each mention named from the
// people the service lists (or `fallback` for someone no longer listed).
export function segments(text: string, people: readonly Person[], fallback: string): Segment[] {
  const out: Segment[] = [];
  let at = 0;
  for (const m of text.matchAll(kToken)) {
    if (m.index > at) out.push({ text: text.slice(at, m.index) });
    out.push({ mention: `@${nameOf(people, m[1]!, fallback)}`, id: m[1]! });
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push({ text: text.slice(at) });
  return out;
}

// A sent text back into a draft for editing.
export function draftOf(text: string, people: readonly Person[], fallback: string): Draft {
  const mentions = new Map<string, string>();
  const parts = segments(text, people, fallback).map((s) => {
    if ("text" in s) return s.text;
    mentions.set(s.mention, s.id);
    return s.mention;
  });
  return { text: parts.join(""), mentions };
}
