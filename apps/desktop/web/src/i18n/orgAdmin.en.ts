// English texts of the organization's admin sections, the member page,
// reports, the audit log and its alert rules, file types and takedowns.
// Merged into en.ts; orgAdmin.ar.ts has the same keys.
export const orgAdminEn = {
  orgAdmin: {
    save: "Save", cancel: "Cancel", choose: "Choose…",
    rename: { button: "Rename", buttonWho: "Rename {{name}}", empty: "Type a name.", tooLong_one: "A name has at most {{count}} character.", tooLong_other: "A name has at most {{count}} characters." },
    groups: {
      title: "Groups", name: "Group name", create: "Create group", count_one: "{{count}} member", count_other: "{{count}} members", add: "Add", delete: "Delete group", deleteWho: "Delete group {{name}}",
      addMember: "Add a member to {{group}}", removeMember: "Remove {{name}}", rename: "New name for {{name}}",
    },
    teamDrives: {
      title: "Team drives", name: "Team drive name", create: "Create team drive", rename: "New name for {{name}}",
      members: "Members of {{name}}", role: "Role of {{name}}", addMember: "Add a member to {{name}}", addRole: "Role of the new member",
    },
    retained: {
      title: "Drives of removed members", purgeAt: "Deleted on {{date}}", restore: "Restore member", convert: "Make a team drive", delete: "Delete now",
    },
    security: { title: "Two-step verification", ownerFirst: "You must use two-step verification yourself before you can require it." },
    trash: {
      title: "Trash retention", days: "Days items stay in the trash", legalHold: "Legal hold: nothing is deleted for good",
      legalHoldNote: "While the hold is on, emptied and expired items are kept.", invalid: "Type a whole number of days from {{min}} to {{max}}.",
    },
    search: {
      title: "Content search", enabled: "Search inside files", reindex: "Rebuild the index",
      states: { ready: "The index is up to date.", reindexing: "The index is being rebuilt.", disabled: "Content search is off." },
    },
    uploadFolder: {
      title: "Upload folder", note: "Files you upload from Home, the command palette, the mobile app or by dropping them on the desktop app’s icon go here. Uploads from a folder go into that folder.", drive: "Drive", folder: "Folder name", clear: "Use each member's own drive",
    },
    leave: {
      title: "Leave the organization", button: "Leave", yes: "Leave now",
      confirm: "Leave {{name}}? You lose access to its drives. If it is your only organization, a free personal one is made for you.",
    },
    member: {
      usage: "Storage", used: "{{used}} of {{limit}} used", usedNoLimit: "{{used}} used, no limit", devices: "Devices", trash: "Trash",
      noDevices: "No devices are signed in.",
      trashEmpty: "The trash is empty.", deleteForever: "Delete forever", emptyTrash: "Empty trash",
      deleteForeverWho: "Delete forever {{name}}", wipeDevice: "Wipe {{name}}",
    },
    reports: { days: "Period", lastDays_one: "Last {{count}} day", lastDays_other: "Last {{count}} days", member: "Member", stored: "Stored", count: "Times", usage: "Storage by member", activity: "Activity", export: "Export CSV",
      usageChart: "Chart of storage by member", activityChart: "Chart of activity by action",
    },
    takedowns: {
      none: "No takedowns.", message: "Your appeal", appeal: "Send appeal",
      states: { open: "Open", appealed: "Appealed", actioned: "Content removed", dismissed: "Dismissed" },
      reasons: { copyright: "Copyright", malware: "Malware", abuse: "Abuse", phishing: "Phishing" },
    },
  },
  audit: {
    forbidden: "Only owners and admins can see the audit log.",
    unavailable: "The audit log is not available on this plan.",
    open: "Open", back: "Back to the log", none: "No events match.", more: "Load more",
    exportCsv: "Export CSV", exportJsonl: "Export JSON lines",
    columns: { at: "Time", actor: "Person", action: "Action", outcome: "Outcome", ip: "IP address", target: "Item" },
    filters: {
      title: "Filters", from: "From", to: "To", actor: "Person (e-mail)", group: "Group", action: "Action", outcome: "Outcome", ip: "IP address", any: "Any",
      apply: "Apply", clear: "Clear", badTime: "Pick a valid date and time.", backwards: "The end is before the start.",
      badIp: "Type an IPv4 or IPv6 address.",
    },
    outcomes: { success: "Succeeded", failure: "Failed" },
    actions: {
      sign_in: "Signed in", sign_in_failed: "Sign-in failed", file_download: "Downloaded a file", file_share: "Shared an item",
      member_role_changed: "Changed a role", member_removed: "Removed a member", settings_changed: "Changed settings",
    },
  },
  auditAlerts: {
    new: "New rule", kind: "Kind", threshold: "Threshold", window: "Window (minutes)", cooldown: "Cool-down (minutes)",
    recipients: "Recipients (e-mail addresses)", range: "{{min}} to {{max}}", create: "Create rule", paused: "Paused",
    pause: "Pause", resume: "Resume", delete: "Delete", edit: "Edit",
    pauseWho: "Pause {{kind}}", resumeWho: "Resume {{kind}}", deleteWho: "Delete {{kind}}", editWho: "Edit {{kind}}", editTitle: "Edit the rule", saveRule: "Save rule",
    summary: "at {{threshold}} within {{window}} min, then quiet for {{cooldown}} min",
    kinds: { failed_sign_ins: "Failed sign-ins", mass_download: "Mass download", sharing_spike: "Sharing spike", admin_change: "Admin changes" },
    invalid: {
      kind: "Pick a kind.", threshold: "The threshold is a whole number from 1 to 1000.", window: "The window is 5 to 1440 minutes.",
      cooldown: "The cool-down is 0 to 1440 minutes.", recipients: "Give 1 to 20 e-mail addresses.",
    },
  },
  fileTypes: {
    scope: "Applies to", wholeOrganization: "The whole organization", inherits: "This drive follows the organization's policy.",
    mode: "Files allowed", modes: { all: "Every type", allow: "Only the types below", block: "Every type except those below" },
    families: "Kinds of files", extensions: "Extensions", add: "Add", removeExtension: "Remove .{{ext}}", save: "Save policy",
    clearDrive: "Follow the organization's policy", invalidExtensions: "Not extensions: {{list}}", full: "The list holds at most 50 extensions.",
    report: "Files that break the policy", runReport: "Find them", reportClean: "Every stored file follows the policy.",
    invalid: { emptyAllow: "List at least one kind or extension to allow.", emptyBlock: "List at least one kind or extension to block." },
  },
};

export const orgAdminPolicyEn = {
  forbidden: "Only owners and admins can change the file-type policy.",
  unavailable: "File-type rules are not available on this plan.",
};
