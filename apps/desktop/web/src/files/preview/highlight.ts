// The code highlighter, loaded on first use only: the common languages plus
// the extra ones the preview's language table names.
import hljs from "highlight.js/lib/common";
import clojure from "highlight.js/lib/languages/clojure";
import dart from "highlight.js/lib/languages/dart";
import dockerfile from "highlight.js/lib/languages/dockerfile";
import elixir from "highlight.js/lib/languages/elixir";
import erlang from "highlight.js/lib/languages/erlang";
import gradle from "highlight.js/lib/languages/gradle";
import haskell from "highlight.js/lib/languages/haskell";
import latex from "highlight.js/lib/languages/latex";
import powershell from "highlight.js/lib/languages/powershell";
import properties from "highlight.js/lib/languages/properties";
import protobuf from "highlight.js/lib/languages/protobuf";
import scala from "highlight.js/lib/languages/scala";

const extra = { clojure, dart, dockerfile, elixir, erlang, gradle, haskell, latex, powershell, properties, protobuf, scala };
for (const [name, language] of Object.entries(extra)) hljs.registerLanguage(name, language);

export function knows(language: string): boolean {
  return hljs.getLanguage(language) !== undefined;
}

// HTML of the highlighted text; highlight.js escapes the text itself.
export function highlight(text: string, language: string): string {
  if (knows(language)) return hljs.highlight(text, { language, ignoreIllegals: true }).value;
  return hljs.highlightAuto(text).value;
}
