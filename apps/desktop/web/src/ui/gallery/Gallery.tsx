// Every kit control in each of its states, one section per control. The
// overlays (menu, select, dialog, toast, tooltip) open from their triggers
// here; the edge scene shows popovers at the window's edges.
import { useState, type ReactNode } from "react";
import Bell from "lucide-react/icons/bell";
import Ellipsis from "lucide-react/icons/ellipsis";
import Inbox from "lucide-react/icons/inbox";
import Search from "lucide-react/icons/search";
import Settings from "lucide-react/icons/settings";
import Upload from "lucide-react/icons/upload";
import type { Language } from "../../format/format";
import {
  Banner, Button, Checkbox, Chip, Dialog, EmptyState, Field, IconButton, Link, Menu, MenuItem, Progress, Select, Spinner, Switch, Tabs,
  ToastArea, TooltipTrigger, Tooltip, makeToasts, showToast,
} from "../kit";
import { galleryTexts } from "./texts";
import "./gallery.css";

const queue = makeToasts();

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="gallery-section" aria-label={title}>
      <h2>{title}</h2>
      <div className="gallery-row">{children}</div>
    </section>
  );
}

export function Gallery({ lang }: { lang: Language }) {
  const t = galleryTexts(lang);
  const [dialog, setDialog] = useState(false);
  const [theme, setTheme] = useState("light");
  const [language, setLanguage] = useState<string>(lang);
  const [email, setEmail] = useState("someone@");
  return (
    <div className="gallery">
      <header className="gallery-header">
        <h1>{t("title")}</h1>
      </header>
      <main className="gallery-main">
        <Section title={t("buttons")}>
          <Button variant="primary">{t("save")}</Button>
          <Button>{t("cancel")}</Button>
          <Button variant="quiet">{t("more")}</Button>
          <Button variant="danger">{t("delete")}</Button>
          <Button variant="primary" isDisabled>{t("disabled")}</Button>
          <Button isDisabled>{t("disabled")}</Button>
          <Button size="sm">{t("small")}</Button>
          <IconButton label={t("settings")} icon={Settings} />
          <IconButton label={t("search")} icon={Search} variant="secondary" />
          <IconButton label={t("notifications")} icon={Bell} isDisabled />
        </Section>
        <Section title={t("links")}>
          <Link href="#help">{t("helpLink")}</Link>
          <Link isDisabled>{t("disabled")}</Link>
        </Section>
        <Section title={t("menus")}>
          <Menu label={t("fileMenu")} trigger={<IconButton label={t("fileMenu")} icon={Ellipsis} variant="secondary" data-testid="menu-trigger" />}>
            <MenuItem id="open">{t("open")}</MenuItem>
            <MenuItem id="rename">{t("rename")}</MenuItem>
            <MenuItem id="share" isDisabled>{t("share")}</MenuItem>
            <MenuItem id="delete" tone="danger">{t("delete")}</MenuItem>
          </Menu>
          <Menu label={t("theme")} selected={theme} onSelect={setTheme} trigger={<Button data-testid="theme-trigger">{t("theme")}</Button>}>
            {(["light", "dark", "system"] as const).map((k) => <MenuItem key={k} id={k}>{t(k)}</MenuItem>)}
          </Menu>
          <output data-testid="theme-choice">{t(theme as "light")}</output>
          <Select
            label={t("language")}
            options={[{ key: "ar", text: "العربية" }, { key: "en", text: "English" }]}
            value={language}
            onChange={setLanguage}
          />
        </Section>
        <Section title={t("dialogs")}>
          <Button variant="primary" onPress={() => setDialog(true)} data-testid="dialog-trigger">{t("openDialog")}</Button>
          <Button onPress={() => showToast(queue, { title: t("toastTitle"), description: t("toastText"), tone: "success" })} data-testid="toast-trigger">
            {t("showToast")}
          </Button>
          <Dialog
            title={t("dialogTitle")}
            isOpen={dialog}
            onOpenChange={setDialog}
            actions={
              <>
                <Button onPress={() => setDialog(false)}>{t("cancel")}</Button>
                <Button variant="danger" onPress={() => setDialog(false)}>{t("delete")}</Button>
              </>
            }
          >
            <p>{t("dialogBody")}</p>
          </Dialog>
        </Section>
        <Section title={t("fields")}>
          <div className="gallery-fields">
            <Field label={t("name")} help={t("nameHelp")} defaultValue="Salma Haddad" />
            <Field label={t("email")} type="email" value={email} onChange={setEmail} error={email.includes(".") ? undefined : t("emailError")} />
            <Field label={t("locked")} defaultValue="Acme" isDisabled />
            <Select label={t("theme")} options={[{ key: "light", text: t("light") }]} value="light" onChange={() => undefined} isDisabled />
          </div>
        </Section>
        <Section title={t("choices")}>
          <div className="gallery-column">
            <Switch defaultSelected>{t("launch")}</Switch>
            <Switch>{t("notify")}</Switch>
            <Switch isDisabled>{t("stream")}</Switch>
          </div>
          <div className="gallery-column">
            <Checkbox defaultSelected>{t("keep")}</Checkbox>
            <Checkbox isIndeterminate>{t("selectAll")}</Checkbox>
            <Checkbox isInvalid>{t("agree")}</Checkbox>
            <Checkbox isDisabled>{t("disabled")}</Checkbox>
          </div>
        </Section>
        <Section title={t("tabs")}>
          <Tabs
            label={t("settings")}
            tabs={[
              { key: "general", title: t("general"), content: <p>{t("generalText")}</p> },
              { key: "security", title: t("security"), content: <p>{t("securityText")}</p> },
              { key: "billing", title: t("billing"), content: null, disabled: true },
            ]}
          />
        </Section>
        <Section title={t("status")}>
          <Chip tone="success">{t("synced")}</Chip>
          <Chip tone="info">{t("syncing")}</Chip>
          <Chip tone="warning">{t("paused")}</Chip>
          <Chip tone="danger">{t("failed")}</Chip>
          <Chip>{t("shared")}</Chip>
          <div className="gallery-banners">
            <Banner tone="info" actions={<Button size="sm" variant="primary">{t("install")}</Button>} dismissLabel={t("dismiss")} onDismiss={() => undefined}>
              {t("infoBanner")}
            </Banner>
            <Banner tone="success">{t("successBanner")}</Banner>
            <Banner tone="warning">{t("warningBanner")}</Banner>
            <Banner tone="danger">{t("dangerBanner")}</Banner>
          </div>
        </Section>
        <Section title={t("empty")}>
          <EmptyState icon={Inbox} title={t("emptyTitle")} action={<Button variant="primary"><Upload aria-hidden size={16} />{t("upload")}</Button>}>
            {t("emptyText")}
          </EmptyState>
        </Section>
        <Section title={t("progress")}>
          <Spinner label={t("loading")} />
          <Progress label={t("uploading")} value={0} />
          <Progress label={t("uploading")} value={42} />
          <Progress label={t("uploading")} value={100} />
        </Section>
        <Section title={t("tooltips")}>
          <TooltipTrigger delay={300}>
            <Button data-testid="tooltip-trigger">{t("copy")}</Button>
            <Tooltip>{t("tooltip")}</Tooltip>
          </TooltipTrigger>
        </Section>
      </main>
      <ToastArea queue={queue} closeLabel={t("close")} />
    </div>
  );
}
