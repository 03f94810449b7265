// The `help` screen: the built-in articles of the page's language, one
// article of the route, or the articles that match a query with their
// snippets.
import { SearchField } from "../ui/kit";
import "./files.css";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Route } from "../routes/routes";
import { Link } from "../ui/formParts";
import { helpArticles } from "./help/articles";
import { searchHelp } from "./help/search";

export function HelpScreen({ route }: { route: Extract<Route, { name: "help" }> }) {
  const { t, i18n } = useTranslation();
  const [query, setQuery] = useState("");
  const articles = helpArticles(i18n.language);
  const article = route.article ? articles.find((a) => a.slug === route.article) : undefined;
  const hits = query.trim() ? searchHelp(articles, query) : null;
  return (
    <section className="screen help-screen" data-screen="help">
      <h1>{t("routes.help")}</h1>
      <div className="help-search"><SearchField label={t("lists.help.search")} labelHidden clearLabel={t("commandPalette.clear")} placeholder={t("lists.help.search")} value={query} onChange={setQuery} /></div>
      {hits ? (
        hits.length === 0 ? <p>{t("lists.help.none")}</p> : (
          <ul data-testid="help-hits">
            {hits.map((h) => (
              <li key={h.slug}>
                <Link route={{ name: "help", article: h.slug }}>{articles.find((a) => a.slug === h.slug)!.title}</Link>
                <p>{h.snippet}</p>
              </li>
            ))}
          </ul>
        )
      ) : article ? (
        <article data-testid="help-article">
          <h2>{article.title}</h2>
          <p>{article.summary}</p>
          {article.sections.map((s) => (
            <section key={s.heading}>
              <h3>{s.heading}</h3>
              {(s.paragraphs ?? []).map((p) => <p key={p}>{p}</p>)}
              {s.steps ? <ol>{s.steps.map((x) => <li key={x}>{x}</li>)}</ol> : null}
              {s.shortcuts ? <dl>{s.shortcuts.map((k) => <div key={k.keys}><dt><kbd>{k.keys}</kbd></dt><dd>{k.action}</dd></div>)}</dl> : null}
            </section>
          ))}
          <Link route={{ name: "help" }}>{t("lists.help.all")}</Link>
        </article>
      ) : (
        <ul data-testid="help-articles">
          {articles.map((a) => (
            <li key={a.slug}><Link route={{ name: "help", article: a.slug }}>{a.title}</Link><p>{a.summary}</p></li>
          ))}
        </ul>
      )}
    </section>
  );
}
