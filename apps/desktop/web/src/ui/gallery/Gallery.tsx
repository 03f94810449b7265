// Every kit control in each of its states, one section per control. The
// overlays (menu, select, dialog, toast, tooltip) open from their triggers
// here; the edge scene shows popovers at the window's edges.
import { useRef, useState, type ReactNode } from "react";
import Bell from "lucide-react/icons/bell";
import Ellipsis from "lucide-react/icons/ellipsis";
import Inbox from "lucide-react/icons/inbox";
import Search from "lucide-react/icons/search";
import Settings from "lucide-react/icons/settings";
import Upload from "lucide-react/icons/upload";
import type { Language } from "../../format/format";
import {
  Banner, Button, Checkbox, Chip, DateField, DateTimeField, Dialog, EmptyState, Field, FileButton, FilePicker, NumberField, Slider, IconButton, Link, SearchField, Menu, MenuItem, MenuSection, Progress, RadioGroup, Select, Spinner, Switch, Tabs,
  ToastArea, TooltipTrigger, Tooltip, TruncatedText, makeToasts, showToast,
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
  const text = galleryTexts(lang);
  const [dialog, setDialog] = useState(false);
  const [theme, setTheme] = useState("light");
  const [language, setLanguage] = useState<string>(lang);
  const [email, setEmail] = useState("someone@");
  const [query, setQuery] = useState("report");
  const picker = useRef<HTMLInputElement>(null);
  const [seats, setSeats] = useState(400);
  const [zoom, setZoom] = useState(1.5);
  const [opacity, setOpacity] = useState(50);
  const [from, setFrom] = useState<string | null>("2024-03-01");
  const [until, setUntil] = useState<string | null>(null);
  const [startsAt, setStartsAt] = useState<string | null>("2024-03-01T09:30");
  const [startsHalf, setStartsHalf] = useState(false);
  return (
    <div className="gallery">
      <header className="gallery-header">
        <h1>{text("title")}</h1>
      </header>
      <main className="gallery-main">
        <Section title={text("buttons")}>
          <Button variant="primary">{text("save")}</Button>
          <Button>{text("cancel")}</Button>
          <Button variant="quiet">{text("more")}</Button>
          <Button variant="danger">{text("delete")}</Button>
          <Button variant="primary" isDisabled>{text("disabled")}</Button>
          <Button isDisabled>{text("disabled")}</Button>
          <Button size="sm">{text("small")}</Button>
          <IconButton label={text("settings")} icon={Settings} />
          <IconButton label={text("search")} icon={Search} variant="secondary" />
          <IconButton label={text("notifications")} icon={Bell} isDisabled />
        </Section>
        <Section title={text("links")}>
          <Link href="#help">{text("helpLink")}</Link>
          <Link isDisabled>{text("disabled")}</Link>
        </Section>
        <Section title={text("menus")}>
          <Menu label={text("fileMenu")} trigger={<IconButton label={text("fileMenu")} icon={Ellipsis} variant="secondary" data-testid="menu-trigger" />}>
            <MenuItem id="open">{text("open")}</MenuItem>
            <MenuItem id="rename">{text("rename")}</MenuItem>
            <MenuItem id="share" isDisabled>{text("share")}</MenuItem>
            <MenuItem id="delete" tone="danger">{text("delete")}</MenuItem>
          </Menu>
          <Menu label={text("theme")} selected={theme} onSelect={setTheme} trigger={<Button data-testid="theme-trigger">{text("theme")}</Button>}>
            {(["light", "dark", "system"] as const).map((k) => <MenuItem key={k} id={k}>{text(k)}</MenuItem>)}
          </Menu>
          <Menu label={text("account")} trigger={<Button data-testid="section-menu-trigger">{text("account")}</Button>}>
            <MenuSection label={text("theme")} title="Salma Haddad" selected={theme} onSelect={setTheme}>
              {(["light", "dark", "system"] as const).map((k) => <MenuItem key={k} id={k}>{text(k)}</MenuItem>)}
            </MenuSection>
            <MenuSection label={text("fileMenu")}>
              <MenuItem id="open">{text("open")}</MenuItem>
              <MenuItem id="rename">{text("rename")}</MenuItem>
            </MenuSection>
          </Menu>
          <output data-testid="theme-choice">{text(theme as "light")}</output>
          <Select
            label={text("language")}
            options={[{ key: "ar", text: "العربية" }, { key: "en", text: "English" }]}
            value={language}
            onChange={setLanguage}
          />
        </Section>
        <Section title={text("dialogs")}>
          <Button variant="primary" onPress={() => setDialog(true)} data-testid="dialog-trigger">{text("openDialog")}</Button>
          <Button onPress={() => showToast(queue, { title: text("toastTitle"), description: text("toastText"), tone: "success" })} data-testid="toast-trigger">
            {text("showToast")}
          </Button>
          <Dialog
            title={text("dialogTitle")}
            isOpen={dialog}
            onOpenChange={setDialog}
            actions={
              <>
                <Button onPress={() => setDialog(false)}>{text("cancel")}</Button>
                <Button variant="danger" onPress={() => setDialog(false)}>{text("delete")}</Button>
              </>
            }
          >
            <p>{text("dialogBody")}</p>
          </Dialog>
        </Section>
        <Section title={text("fields")}>
          <div className="gallery-fields">
            <Field label={text("name")} help={text("nameHelp")} defaultValue="Salma Haddad" />
            <Field label={text("email")} type="email" value={email} onChange={setEmail} error={email.includes(".") ? undefined : text("emailError")} />
            <Field label={text("locked")} defaultValue="Acme" isDisabled />
            <SearchField label={text("findFiles")} clearLabel={text("clear")} value={query} onChange={setQuery} />
            <Select label={text("theme")} options={[{ key: "light", text: text("light") }]} value="light" onChange={() => undefined} isDisabled />
            <Field label={text("appeal")} multiline defaultValue={text("appealText")} />
            <Field label={text("englishNote")} multiline dir="ltr" defaultValue="Back at 14:00." />
            <Field label={text("plainText")} multiline monospace defaultValue={"name: notes\nsize: 1024"} />
            <FileButton onSelect={() => undefined} accept={["image/png"]}>{text("chooseLogo")}</FileButton>
            <Button variant="quiet" onPress={() => picker.current?.click()}>{text("chooseFiles")}</Button>
            <FilePicker inputRef={picker} allowsMultiple onSelect={() => undefined} />
          </div>
        </Section>
        <Section title={text("values")}>
          <div className="gallery-fields">
            <NumberField label={text("limit")} help={text("limitHelp")} defaultValue={1500} minValue={0} maxValue={1_000_000} step={1} />
            <NumberField label={text("seats")} value={seats} onChange={setSeats} minValue={1} step={1} error={seats >= 1 && seats <= 300 ? undefined : text("seatsError")} />
            <NumberField label={text("page")} defaultValue={3} minValue={1} maxValue={12} isDisabled inline className="gallery-page" />
            <Slider label={text("zoom")} value={zoom} onChange={setZoom} minValue={1} maxValue={4} step={0.05} formatOptions={{ maximumFractionDigits: 2 }} />
            <Slider label={text("overlay")} value={opacity} onChange={setOpacity} minValue={0} maxValue={100} formatOptions={{ style: "unit", unit: "percent" }} />
            <Slider label={text("zoom")} defaultValue={2} minValue={1} maxValue={4} isDisabled />
            <DateField label={text("from")} value={from} onChange={setFrom} />
            <DateField label={text("until")} value={until} onChange={setUntil} error={until ? undefined : text("untilError")} />
            <DateTimeField label={text("startsAt")} value={startsAt} onChange={setStartsAt} onIncompleteChange={setStartsHalf}
              error={startsHalf ? text("startsAtHalf") : undefined} />
            <DateField label={text("locked")} value="2024-03-01" onChange={() => undefined} isDisabled />
            <DateField label={text("weekFromMonday")} value="2024-03-01" onChange={() => undefined} preferences={{ calendar: "gregorian", weekStart: "mon", timeFormat: "h24" }} />
          </div>
          <output data-testid="values-shown">{`${seats} ${zoom} ${opacity} ${from ?? "-"} ${until ?? "-"} ${startsAt ?? "-"}`}</output>
        </Section>
        <Section title={text("choices")}>
          <div className="gallery-column">
            <Switch defaultSelected>{text("launch")}</Switch>
            <Switch>{text("notify")}</Switch>
            <Switch isDisabled>{text("stream")}</Switch>
          </div>
          <div className="gallery-column">
            <Checkbox defaultSelected>{text("keep")}</Checkbox>
            <Checkbox isIndeterminate>{text("selectAll")}</Checkbox>
            <Checkbox isInvalid>{text("agree")}</Checkbox>
            <Checkbox isDisabled>{text("disabled")}</Checkbox>
            <Checkbox aria-label={text("keep")} />
          </div>
          <RadioGroup label={text("theme")} value={theme} onChange={setTheme}
            options={(["light", "dark", "system"] as const).map((k) => ({ key: k, text: text(k) }))} />
        </Section>
        <Section title={text("tabs")}>
          <Tabs
            label={text("settings")}
            tabs={[
              { key: "general", title: text("general"), content: <p>{text("generalText")}</p> },
              { key: "security", title: text("security"), content: <p>{text("securityText")}</p> },
              { key: "billing", title: text("billing"), content: null, disabled: true },
            ]}
          />
        </Section>
        <Section title={text("status")}>
          <Chip tone="success">{text("synced")}</Chip>
          <Chip tone="info">{text("syncing")}</Chip>
          <Chip tone="warning">{text("paused")}</Chip>
          <Chip tone="danger">{text("failed")}</Chip>
          <Chip>{text("shared")}</Chip>
          <div className="gallery-banners">
            <Banner tone="info" actions={<Button size="sm" variant="primary">{text("install")}</Button>} dismissLabel={text("dismiss")} onDismiss={() => undefined}>
              {text("infoBanner")}
            </Banner>
            <Banner tone="success">{text("successBanner")}</Banner>
            <Banner tone="warning">{text("warningBanner")}</Banner>
            <Banner tone="danger">{text("dangerBanner")}</Banner>
          </div>
        </Section>
        <Section title={text("empty")}>
          <EmptyState icon={Inbox} title={text("emptyTitle")} action={<Button variant="primary"><Upload aria-hidden size={16} />{text("upload")}</Button>}>
            {text("emptyText")}
          </EmptyState>
        </Section>
        <Section title={text("progress")}>
          <Spinner label={text("loading")} />
          <Progress label={text("uploading")} value={0} />
          <Progress label={text("uploading")} value={42} />
          <Progress label={text("uploading")} value={100} />
        </Section>
        <Section title={text("tooltips")}>
          <TooltipTrigger delay={300}>
            <Button data-testid="tooltip-trigger">{text("copy")}</Button>
            <Tooltip>{text("tooltip")}</Tooltip>
          </TooltipTrigger>
          <Button variant="quiet" className="gallery-cut" data-testid="cut-name"><TruncatedText>{text("longName")}</TruncatedText></Button>
          <Button variant="quiet" className="gallery-cut"><TruncatedText>{text("shortName")}</TruncatedText></Button>
        </Section>
      </main>
      <ToastArea queue={queue} closeLabel={text("close")} />
    </div>
  );
}
