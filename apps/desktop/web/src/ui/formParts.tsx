// Pieces the screens share: the full-window layout of public screens, a
// labelled field with its error, and the in-page link.
import type { ReactNode } from "react";
import type { PressEvent } from "react-aria-components";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { Route } from "../routes/routes";
import { Field as KitField, Link as KitLink } from "./kit";

export function AuthLayout({ title, children }: { title: string; children: ReactNode }) {
  return (
    <main className="auth">
      <section className="auth-card">
        <h1>{title}</h1>
        {children}
      </section>
    </main>
  );
}

// A kit field named for a form: its input's id is "field-" and the name,
// and `error` is a translation key. The wrapper keeps the forms' spacing.
export function Field(props: {
  label: string;
  name: string;
  value: string;
  onChange: (value: string) => void;
  type?: string;
  error?: string | undefined;
  autoComplete?: string;
}) {
  const { t } = useTranslation();
  return (
    <div className="field">
      <KitField
        id={`field-${props.name}`}
        name={props.name}
        label={props.label}
        type={props.type ?? "text"}
        value={props.value}
        onChange={props.onChange}
        error={props.error ? t(props.error) : undefined}
        {...(props.autoComplete ? { autoComplete: props.autoComplete } : {})}
      />
    </div>
  );
}

// A kit link to a route of the page: a plain press navigates in place,
// a press with a modifier is left to the browser (a new tab or window).
export function Link({ route, children, className }: { route: Route; children: ReactNode; className?: string }) {
  const { href, navigate } = useDriveApp();
  const onPress = (e: PressEvent) => {
    if (e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    navigate(route);
  };
  return (
    <KitLink href={href(route)} onPress={onPress} {...(className ? { className } : {})}>
      {children}
    </KitLink>
  );
}
