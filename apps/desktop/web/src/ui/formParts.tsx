// Pieces the screens share: the full-window layout of public screens, a
// labelled field with its error, and the in-page link.
import type { MouseEvent, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useDriveApp } from "../state/context";
import type { Route } from "../routes/routes";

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
  const id = `field-${props.name}`;
  return (
    <div className="field">
      <label htmlFor={id}>{props.label}</label>
      <input
        id={id}
        name={props.name}
        type={props.type ?? "text"}
        value={props.value}
        autoComplete={props.autoComplete}
        aria-invalid={props.error ? true : undefined}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.error ? <div className="field-error" role="alert">{t(props.error)}</div> : null}
    </div>
  );
}

export function Link({ route, children, className }: { route: Route; children: ReactNode; className?: string }) {
  const { href, navigate } = useDriveApp();
  const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    navigate(route);
  };
  return (
    <a href={href(route)} onClick={onClick} className={className}>
      {children}
    </a>
  );
}
