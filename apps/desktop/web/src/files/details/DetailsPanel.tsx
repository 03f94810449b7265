// An item's details beside the list: its tags, short link, versions,
// comments (with mentions) and activity. Comments are marked read when
// shown. Every service value reaches the DOM as text.
import { useEffect, useRef, useState } from "react";
import X from "lucide-react/icons/x";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../../api/errors";
import { useDriveApp } from "../../state/context";
import { useMe } from "../../state/queries/common";
import { useFormats } from "../../ui/desktopParts";
import { numberLocale, showControls } from "../../format/format";
import { copyItemLink } from "../../sharing/copyItemLink";
import type { Item } from "../rules";
import { choosePerson, commentProblem, draftOf, emptyDraft, encodeDraft, pickerQuery, segments, type Draft, type Person } from "./mentions";
import { Banner, Button, Chip, Field, IconButton } from "../../ui/kit";
import "../files.css";
import { activityQuery, commentsQuery, itemKeys, mentionsQuery, versionsQuery, type Version } from "../../state/queries/itemDetails";
import { Name } from "../../ui/Name";

interface Tag { id: string; name: string }

function useMessage() {
  const { t, i18n } = useTranslation();
  return (e: unknown) => {
    const m = errorMessage(e, numberLocale(i18n.language === "en" ? "en" : "ar"));
    return t(m.key, m.values);
  };
}

export function DetailsPanel({ namespaceId, item, readOnly, onChanged, onClose }: {
  namespaceId: string; item: Item; readOnly: boolean; onChanged: () => void; onClose: () => void;
}) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const message = useMessage();
  const [note, setNote] = useState<string | null>(null);
  const copyLink = async () => setNote(t((await copyItemLink(api, namespaceId, item.id)) ? "itemLink.copied" : "itemLink.copyFailed"));
  // In a narrow window the panel sits under the listing: opening it brings
  // it into view, or the press would seem to do nothing.
  const panel = useRef<HTMLElement>(null);
  useEffect(() => {
    panel.current?.scrollIntoView({ block: "nearest" });
  }, []);
  return (
    // A region beside the listing rather than a dialog over it: it scrolls
    // with the screen, so a long history never reaches past the window.
    <aside ref={panel} className="details-panel" aria-label={t("itemDetails.title", { name: showControls(item.name) })} data-testid="details-panel">
      <header className="details-head">
        <h2><Name>{item.name}</Name></h2>
        <Button size="sm" onPress={onClose}>{t("viewer.close")}</Button>
      </header>
      <div><Button size="sm" onPress={() => void copyLink()}>{t("itemLink.copy")}</Button></div>
      {note ? <p role="status" data-testid="details-note">{note}</p> : null}
      <Tags namespaceId={namespaceId} item={item} readOnly={readOnly} onChanged={onChanged} message={message} />
      {item.kind === "file" ? <Versions namespaceId={namespaceId} item={item} readOnly={readOnly} onChanged={onChanged} message={message} /> : null}
      <Comments namespaceId={namespaceId} item={item} message={message} />
      <ActivityList namespaceId={namespaceId} item={item} />
    </aside>
  );
}

type Part = { namespaceId: string; item: Item; readOnly: boolean; onChanged: () => void; message: (e: unknown) => string };

function Tags({ namespaceId, item, readOnly, onChanged, message }: Part) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const [tags, setTags] = useState<Tag[]>((item.tags ?? []) as Tag[]);
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const params = { namespaceId, nodeId: item.id };
  const run = async (work: () => Promise<void>) => {
    setError(null);
    try {
      await work();
      onChanged();
    } catch (e) {
      setError(message(e));
    }
  };
  return (
    <section data-testid="details-tags">
      <h3>{t("itemDetails.tags")}</h3>
      <ul className="tag-list">
        {tags.map((tag) => (
          <li key={tag.id}>
            <Chip><Name>{tag.name}</Name></Chip>
            {!readOnly ? (
              <IconButton size="sm" icon={X} label={t("itemDetails.removeTag", { name: tag.name })} onPress={() => void run(async () => {
                await api.check(api.DELETE("/v1/namespaces/{namespaceId}/nodes/{nodeId}/tags/{tagId}", { params: { ...params, tagId: tag.id } }));
                setTags((all) => all.filter((x) => x.id !== tag.id));
              })} />
            ) : null}
          </li>
        ))}
      </ul>
      {!readOnly ? (
        <form className="details-tag-form" onSubmit={(e) => {
          e.preventDefault();
          if (!name.trim()) return;
          void run(async () => {
            const tag = await api.check(api.POST<Tag>("/v1/namespaces/{namespaceId}/nodes/{nodeId}/tags", { params, body: { name: name.trim() } }));
            setTags((all) => (all.some((x) => x.id === tag.id) ? all : [...all, tag]));
            setName("");
          });
        }}>
          <Field label={t("itemDetails.newTag")} value={name} onChange={setName} />
          <Button type="submit" isDisabled={!name.trim()}>{t("itemDetails.addTag")}</Button>
        </form>
      ) : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </section>
  );
}

function Versions({ namespaceId, item, readOnly, onChanged, message }: Part) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const formats = useFormats();
  const queries = useQueryClient();
  const [pages, setPages] = useState(1);
  const [error, setError] = useState<string | null>(null);
  const versions = useQuery(versionsQuery(api, namespaceId, item.id, pages));
  const restore = async (version: Version) => {
    setError(null);
    try {
      await api.check(api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/versions/{versionId}/restore", {
        params: { namespaceId, nodeId: item.id, versionId: version.id }, body: { ifVersion: item.version, revisionId: crypto.randomUUID() },
      }));
      await queries.invalidateQueries({ queryKey: itemKeys.versions(namespaceId, item.id) });
      void queries.invalidateQueries({ queryKey: itemKeys.activity(namespaceId, item.id) });
      onChanged();
    } catch (e) {
      setError(message(e));
    }
  };
  return (
    <section data-testid="details-versions">
      <h3>{t("itemDetails.versions")}</h3>
      <ul>
        {(versions.data?.items ?? []).map((v) => (
          <li key={v.id}>
            <span>{formats.dateTime(v.createdAt)}</span> <span>{formats.size(v.size)}</span>
            {v.current ? <Chip tone="info">{t("itemDetails.current")}</Chip> : !readOnly ? (
              <Button size="sm" onPress={() => void restore(v)}>{t("itemDetails.restoreVersion")}</Button>
            ) : null}
          </li>
        ))}
      </ul>
      {versions.data?.more ? <Button size="sm" onPress={() => setPages((p) => p + 1)}>{t("itemDetails.more")}</Button> : null}
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </section>
  );
}

function Comments({ namespaceId, item, message }: { namespaceId: string; item: Item; message: (e: unknown) => string }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const me = useMe();
  const formats = useFormats();
  const queries = useQueryClient();
  const params = { namespaceId, nodeId: item.id };
  const comments = useQuery(commentsQuery(api, namespaceId, item.id));
  const people = useQuery(mentionsQuery(api, namespaceId, item.id));
  const shownCount = comments.data?.items.length ?? 0;
  useEffect(() => {
    if (shownCount > 0) void api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments/read", { params }).catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shownCount]);
  const [editing, setEditing] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const listed = comments.data?.people ?? [];
  const fallback = t("itemDetails.formerMember");
  const refresh = () => {
    void queries.invalidateQueries({ queryKey: itemKeys.comments(namespaceId, item.id) });
    void queries.invalidateQueries({ queryKey: itemKeys.activity(namespaceId, item.id) });
  };
  const run = async (work: () => Promise<unknown>) => {
    setError(null);
    try {
      await work();
      refresh();
    } catch (e) {
      setError(message(e));
    }
  };
  const myId = typeof me.data?.id === "string" ? me.data.id : undefined;
  return (
    <section data-testid="details-comments">
      <h3>{t("itemDetails.comments")}</h3>
      <ul>
        {(comments.data?.items ?? []).map((c) => (
          <li key={c.id} data-comment={c.id} className={c.resolved ? "resolved" : undefined}>
            <strong><Name>{c.authorName}</Name></strong> <span>{formats.dateTime(c.createdAt)}</span>
            {editing === c.id ? (
              <Composer
                initial={draftOf(c.text, listed, fallback)}
                people={people.data?.items ?? []}
                action={t("files.save")}
                onCancel={() => setEditing(null)}
                onSend={(text) => run(async () => {
                  await api.check(api.PATCH("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments/{commentId}", { params: { ...params, commentId: c.id }, body: { text } }));
                  setEditing(null);
                })}
              />
            ) : (
              <p className="comment-text">
                {segments(c.text, listed, fallback).map((s, i) => ("text" in s ? <span key={i}>{s.text}</span> : <span key={i} className="mention">{s.mention}</span>))}
              </p>
            )}
            {!c.resolved ? <Button size="sm" onPress={() => void run(() => api.check(api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments/{commentId}/resolve", { params: { ...params, commentId: c.id }, body: { resolved: true } })))}>{t("itemDetails.resolve")}</Button> : <Chip tone="success">{t("itemDetails.resolved")}</Chip>}
            {c.authorId === myId && editing !== c.id ? (
              <>
                <Button size="sm" onPress={() => setEditing(c.id)}>{t("itemDetails.edit")}</Button>
                <Button size="sm" variant="danger" onPress={() => void run(() => api.check(api.DELETE("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments/{commentId}", { params: { ...params, commentId: c.id } })))}>{t("files.delete")}</Button>
              </>
            ) : null}
          </li>
        ))}
      </ul>
      <Composer
        initial={emptyDraft()}
        people={people.data?.items ?? []}
        action={t("itemDetails.send")}
        onSend={(text) => run(() => api.check(api.POST("/v1/namespaces/{namespaceId}/nodes/{nodeId}/comments", { params, body: { text } })))}
      />
      {error ? <Banner tone="danger">{error}</Banner> : null}
    </section>
  );
}

// The comment field with its mention picker; the draft is kept until sent.
function Composer({ initial, people, action, onSend, onCancel }: {
  initial: Draft; people: Person[]; action: string; onSend: (text: string) => Promise<void>; onCancel?: () => void;
}) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<Draft>(initial);
  const [caret, setCaret] = useState(initial.text.length);
  const [problem, setProblem] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const open = pickerQuery(draft.text, caret);
  const matches = open ? people.filter((p) => p.displayName.toLowerCase().includes(open.query.toLowerCase())).slice(0, 8) : [];
  const send = () => {
    const text = encodeDraft(draft);
    const bad = commentProblem(text);
    if (bad) {
      setProblem(t(`itemDetails.problem.${bad}`));
      return;
    }
    setProblem(null);
    void onSend(text).then(() => {
      setDraft(emptyDraft());
      setCaret(0);
    });
  };
  return (
    <div className="comment-composer">
      <Field
        multiline
        label={t("itemDetails.writeComment")}
        areaRef={field}
        value={draft.text}
        onChange={(text) => {
          setDraft({ ...draft, text });
          setCaret(field.current?.selectionStart ?? text.length);
        }}
        onSelect={(e) => setCaret((e.target as HTMLTextAreaElement).selectionStart)}
      />
      {matches.length > 0 ? (
        <ul role="listbox" aria-label={t("itemDetails.mention")} data-testid="mention-picker">
          {matches.map((p) => (
            <li key={p.id} role="option" aria-selected={false} onMouseDown={(e) => {
              e.preventDefault();
              const next = choosePerson(draft, caret, p);
              setDraft(next.draft);
              setCaret(next.caret);
              requestAnimationFrame(() => field.current?.setSelectionRange(next.caret, next.caret));
            }}>{p.displayName}</li>
          ))}
        </ul>
      ) : null}
      {problem ? <Banner tone="danger">{problem}</Banner> : null}
      <div className="details-composer-actions">
        {onCancel ? <Button size="sm" onPress={onCancel}>{t("files.cancel")}</Button> : null}
        <Button size="sm" variant="primary" onPress={send}>{action}</Button>
      </div>
    </div>
  );
}

function ActivityList({ namespaceId, item }: { namespaceId: string; item: Item }) {
  const { t } = useTranslation();
  const { api } = useDriveApp();
  const formats = useFormats();
  const activity = useQuery(activityQuery(api, namespaceId, item.id));
  return (
    <section data-testid="details-activity">
      <h3>{t("itemDetails.activity")}</h3>
      <ul>
        {(activity.data?.items ?? []).map((a, i) => (
          <li key={i}>
            <span>{t(`itemDetails.actions.${a.action}`, { defaultValue: t("itemDetails.actions.other") })}</span>
            {a.actorName ? <span> · <Name>{a.actorName}</Name></span> : null} <span>{formats.dateTime(a.at)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
