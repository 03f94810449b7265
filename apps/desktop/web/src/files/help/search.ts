// Searching the built-in help articles. The query and the article texts are
// normalised the same way (compatibility decomposition without marks, the
// Arabic letter variants folded to one form, Arabic-Indic digits to ASCII,
// lower case), so a query matches whatever way a word was typed.
import type { Article } from "./articles";

const kFolds: Record<string, string> = {
  "\u0623": "\u0627", "\u0625": "\u0627", "\u0622": "\u0627", "\u0671": "\u0627",
  "\u0629": "\u0647", "\u0649": "\u064a", "\u0624": "\u0648", "\u0626": "\u064a",
};

export function normalise(text: string): string {
  return text
    .normalize("NFKD")
    .replace(/\p{M}/gu, "")
    .replace(/\u0640/g, "")
    .replace(/[\u0623\u0625\u0622\u0671\u0629\u0649\u0624\u0626]/g, (c) => kFolds[c]!)
    .replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660))
    .replace(/[\u06f0-\u06f9]/g, (c) => String(c.charCodeAt(0) - 0x06f0))
    .toLowerCase();
}

// The words of a text: split at spaces and punctuation, the article prefix
// dropped from words longer than three letters.
export function words(text: string): string[] {
  return normalise(text)
    .split(/[\s\p{P}\p{S}]+/u)
    .filter((w) => w !== "")
    .map((w) => (w.length > 3 && w.startsWith("\u0627\u0644") ? w.slice(2) : w));
}

export function sectionTexts(article: Article): string[] {
  return article.sections.flatMap((s) => [s.heading, ...(s.paragraphs ?? []), ...(s.steps ?? []), ...(s.shortcuts ?? []).map((k) => k.action)]);
}

export interface HelpHit {
  slug: string;
  score: number;
  snippet: string;
}

// Every query word must occur in the title (5 points), the keywords (3),
// the summary (2) or a section's text (1); an article gets the points of
// every place each word occurs in and is dropped when a word occurs nowhere.
export function searchHelp(articles: readonly Article[], query: string): HelpHit[] {
  const wanted = words(query);
  if (wanted.length === 0) return [];
  const hits: HelpHit[] = [];
  for (const article of articles) {
    const sections = sectionTexts(article);
    const places: Array<[string, number]> = [
      [normalise(article.title), 5],
      [normalise(article.keywords.join(" ")), 3],
      [normalise(article.summary), 2],
      [normalise(sections.join("\n")), 1],
    ];
    let score = 0;
    let missing = false;
    for (const word of wanted) {
      const points = places.reduce((sum, [text, p]) => (text.includes(word) ? sum + p : sum), 0);
      if (points === 0) missing = true;
      score += points;
    }
    if (missing) continue;
    const snippet = sections.find((s) => normalise(s).includes(wanted[0]!)) ?? article.summary;
    hits.push({ slug: article.slug, score, snippet });
  }
  return hits.sort((a, b) => b.score - a.score || (a.slug < b.slug ? -1 : a.slug > b.slug ? 1 : 0));
}
