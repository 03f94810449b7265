// English texts of sharing, links and file requests. Merged into en.ts;
// sharing.ar.ts has the same keys.
export const shareDialogsEn = {
  share: {
    title: "Share “{{name}}”", people: "People", groups: "Groups", searchPeople: "Search people", searchGroups: "Search groups",
    role: "Role", roles: { viewer: "Viewer", commenter: "Commenter", editor: "Editor" }, notify: "Send an e-mail",
    share: "Share", remove: "Remove", removeChosen: "Remove {{name}}", withAccess: "Who has access", nobody: "Not shared with anyone yet.",
    noMatches: "No matches", links: "Public links", newLink: "New link", noLinks: "No public links yet.",
    permission: "Permission", permissions: { view: "View", download: "View and download", edit: "Edit" },
    password: "Password", keepPassword: "Leave empty to keep the current password", removePassword: "Remove the password",
    expiry: "Expires", expiries: { never: "Never", hour: "In an hour", day: "In a day", week: "In a week", month: "In a month", keep: "Keep the current expiry" },
    maxDownloads: "Download limit", resetDownloads: "Reset the download count", message: "Message for visitors",
    privateNote: "Private note", saveLink: "Save link", createLink: "Create link", edit: "Edit", delete: "Delete",
    cancel: "Cancel", close: "Close", copy: "Copy link", copied: "Copied", linkAddress: "Link address",
    shortPassword: "The password needs at least 6 characters.",
    invalidCap: "The download limit must be a whole number from 1 to 1,000,000.",
    noteTooLong: "The message and the private note can have at most 1,000 characters each.",
    needsProtection: "An edit link needs a password or an expiry.",
    signsOut: "Saving signs out everyone who already opened this link. Save anyway?", confirm: "Save anyway",
    hasPassword: "Password", expiresAt: "Expires {{date}}",
  },
  bulkShare: {
    title_one: "Share {{count}} item", title_other: "Share {{count}} items", outcome: "Shared: {{done}} done, {{unchanged}} already shared.",
  },
  fileRequest: {
    recipients: "Also notify", searchRecipients: "Search people to notify", removeRecipient: "Remove {{name}}", unitOf: "{{field}} unit", link: "Link to send",
    title: "Request files", editTitle: "Edit file request", name: "Title", message: "Message", destination: "Where files go",
    destinations: { folder: "Straight into the folder", dated: "A dated folder per uploader" }, password: "Password",
    keepPassword: "Leave empty to keep the current password", removePassword: "Remove the password", expires: "Link expires",
    deadline: "Deadline", maxFiles: "Most files", maxFilesPerUpload: "Most files per upload", maxFileSize: "Largest file",
    maxTotalSize: "Most in total", types: "Allowed file types", typesHint: "Type extensions such as pdf, docx; empty allows any",
    addTypes: "Add", removeType: "Remove {{type}}", refused: "Never allowed: {{types}}", invalid: "Not an extension: {{types}}",
    overflow: "At most 50 types: {{types}} left out",
    presets: { pdf: "PDF", documents: "Documents", spreadsheets: "Spreadsheets", presentations: "Presentations", images: "Images", video: "Video", audio: "Audio", archives: "Archives" },
    uploaderName: "Uploader's name", uploaderEmail: "Uploader's e-mail", asks: { off: "Don't ask", optional: "Optional", required: "Required" },
    create: "Create request", save: "Save", cancel: "Cancel", close: "Close", created: "Send this link to the people who should upload:",
    problems: {
      required: "Enter a title.", titleTooLong: "At most 120 characters.", messageTooLong: "At most 2,000 characters.",
      shortPassword: "The password needs at least 6 characters.", past: "Choose a time in the future.", invalid: "Not a valid date and time.",
      wholeNumber: "A whole number from 1 to {{max}}.", positive: "A positive number.", aboveLargest: "At most {{size}}, your plan's largest file.",
      tooManyTypes: "At most 50 types.", tooManyRecipients: "At most 20 people.",
    },
  },
};

export const sharingEn = {
  sharedScreens: {
    tabs: { withMe: "Shared with me", byMe: "Shared by me" },
    search: "Search shared items",
    kind: "Kind",
    kinds: { all: "All", folder: "Folders", file: "Files", person: "Person", group: "Group", link: "Link" },
    sharedBy: "Shared by",
    anyone: "Anyone",
    by: "From {{name}}",
    removeFromList: "Remove from list",
    emptyWithMe: "Nothing is shared with you yet.",
    emptyByMe: "You are not sharing anything.",
    stop: "Stop sharing",
    breadcrumb: "Location",
    details: "Details",
  },
  fileRequests: {
    title: "File requests", tabs: { open: "Open", closed: "Closed", all: "All" }, empty: "No file requests here.",
    states: { open: "Open", closed: "Closed", full: "Full", expired: "Expired", folder_trashed: "Folder in the trash", no_access: "Paused", plan: "Not in your plan" },
    hints: {
      full: "It received as many files as it allows.", folder_trashed: "Its folder was moved to the trash.",
      no_access: "Paused: its creator can no longer add files to the folder.", plan: "Your organization's plan no longer includes file requests.",
    },
    folder: "Folder: {{name}}", creator: "Created by {{name}}", received_one: "{{count}} file · {{size}}", received_other: "{{count}} files · {{size}}", lastUpload: "Last file {{date}}",
    deadline: "Deadline {{date}}", expires: "Expires {{date}}", password: "Password protected", copyLink: "Copy link", copied: "Copied",
    edit: "Edit", close: "Close", reopen: "Reopen", delete: "Delete", openFolder: "Open folder", files: "Received files",
    noFiles: "No files received yet.", late: "Late", trashed: "In the trash",
    receivedFrom: "From {{name}}", receivedAt: "Received {{date}}", moveToTrash: "Move to the trash", more: "Show more", hideFiles: "Hide files",
    upsell: "File requests let anyone upload into your folders. Upgrade your plan to use them.", anUploader: "Someone",
  },
  itemLink: { opening: "Opening the link…" },
};

// Texts under "pages" of the shared screens.
export const sharedPagesEn = { shared: { moveRoot: "Shared with me" } };
