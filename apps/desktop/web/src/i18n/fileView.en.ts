// English texts of the folder listing's filters, sort, view and shortcut
// list. Merged into en.ts's "files"; fileView.ar.ts has the same keys.
export const fileViewEn = {
  noMatch: "No items match these filters.", showAll: "Show all",
  scope: { label: "Show", all: "All items", mine: "My items", shared: "Shared items" },
  sortBy: "Sort by", direction: "Direction", ascending: "Ascending", descending: "Descending",
  view: { label: "View", grid: "Grid", list: "List" },
  shortcuts: {
    open: "Keyboard shortcuts", title: "Keyboard shortcuts", more: "More about keyboard shortcuts", close: "Close",
    commands: {
      selectAll: "Select all", clear: "Clear the selection", open: "Open", rename: "Rename", delete: "Move to the trash",
      download: "Download", star: "Star or unstar", newFolder: "New folder", upload: "Upload", help: "Show this list",
    },
  },
};
