// English texts of the list screens (home, search, favorites, recent,
// archived, team drives, documents, help) and of star, archive and copy.
// Merged into en.ts; lists.ar.ts has the same keys.
export const listsEn = {
  star: "Star", unstar: "Unstar", starItem: "Star {{name}}", unstarItem: "Unstar {{name}}",
  archive: "Archive", unarchive: "Unarchive", copy: "Copy", copyTo: "Copy to", undo: "Undo", more: "Show more",
  empty: "Nothing here yet.", starredAt: "Starred {{when}}", allTypes: "All types", reason: "Reason",
  allReasons: "Opened or changed", reasonOpened: "Opened", reasonModified: "Changed",
  days: { today: "Today", yesterday: "Yesterday", thisWeek: "This week" },
  types: {
    folder: "Folders", document: "Documents", image: "Images", video: "Videos", audio: "Audio", pdf: "PDFs",
    archive: "Archives", other: "Other",
  },
  outcome: {
    favorite: {
      on: { one: "{{name}} was starred.", many: "Starred: {{done}} done, {{unchanged}} already starred." },
      off: { one: "{{name}} was unstarred.", many: "Unstarred: {{done}} done, {{unchanged}} not starred." },
    },
    archive: {
      on: { one: "{{name}} was archived.", many: "Archived: {{done}} done, {{unchanged}} already archived." },
      off: { one: "{{name}} was unarchived.", many: "Unarchived: {{done}} done, {{unchanged}} not archived." },
    },
    failed_one: "{{count}} failed:", failed_other: "{{count}} failed:", reason: "{{reason}} ({{number}})",
  },
  reasons: {
    not_found: "not found", forbidden: "not allowed", root_folder: "the drive's top folder", too_many_people: "too many people",
    too_many_groups: "too many groups", too_many_tags: "too many tags", drive_tag_limit: "the drive's tag limit",
    favorite_limit: "the favorites limit", name_taken: "name taken", error: "something went wrong",
  },
  search: {
    query: "Search files", types: "Type", modified: "Modified", anyTime: "Any time", from: "From", to: "To", dayIncomplete: "Type the whole date, or clear it.",
    window: { today: "Today", week: "Last 7 days", month: "Last 30 days", custom: "Custom" },
    sort: "Sort", relevance: "Relevance", byModified: "Last modified", hint: "Type a name, or pick a type or a date.",
    byName: "By name", byContent: "In file contents", none: "No results.",
    contentUnavailable: "Searching file contents isn't available right now. {{reason}}",
  },
  home: { greeting: "Hello, {{name}}", quick: "Quick actions", myFiles: "My files" },
  teamDrives: {
    open: "Open drive", details: "Details", members_one: "{{count}} member", members_other: "{{count}} members", noManager: "This drive has no manager.",
  },
  roles: { owner: "Owner", manager: "Manager", editor: "Editor", commenter: "Commenter", viewer: "Viewer" },
  help: { search: "Search help", none: "No articles match.", all: "All articles" },
};

export const archiveEn = { showArchived: "Show archived items" };
export const teamDrivesEn = {
  notJoined: "Not joined",
  downgraded: "Your plan no longer includes team drives. Existing drives stay available.",
};
export const documentsEn = { create: "New document", empty: "Collaborative documents will appear here." };
