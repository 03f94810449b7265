// Tabs over panels: arrow keys move between tabs (mirrored right to left),
// and each panel is named by its tab.
import type { ReactNode } from "react";
import { Tab, TabList, TabPanel, Tabs as AriaTabs, type Key } from "react-aria-components";

export interface TabsProps {
  label: string;
  tabs: ReadonlyArray<{ key: string; title: string; content: ReactNode; disabled?: boolean }>;
  selected?: string;
  onSelect?: (key: string) => void;
}

export function Tabs({ label, tabs, selected, onSelect }: TabsProps) {
  const disabledKeys = tabs.filter((t) => t.disabled).map((t) => t.key);
  return (
    <AriaTabs
      className="kit-tabs"
      disabledKeys={disabledKeys}
      {...(selected === undefined ? {} : { selectedKey: selected })}
      {...(onSelect ? { onSelectionChange: (k: Key) => onSelect(String(k)) } : {})}
    >
      <TabList aria-label={label} className="kit-tab-list">
        {tabs.map((t) => <Tab key={t.key} id={t.key} className="kit-tab">{t.title}</Tab>)}
      </TabList>
      {tabs.map((t) => <TabPanel key={t.key} id={t.key} className="kit-tab-panel">{t.content}</TabPanel>)}
    </AriaTabs>
  );
}
