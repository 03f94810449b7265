// English texts of the status screen and the staff console. Merged into
// en.ts; status.ar.ts has the same keys.
export const statusPageEn = {
  title: "Service status",
  components: "Components",
  componentNames: { web: "Web app", transfers: "Transfers", sync: "Sync", links: "Links", email: "E-mail", search: "Search", previews: "Previews" },
  states: { operational: "Operational", degraded: "Degraded", outage: "Outage", maintenance: "Maintenance" },
  steps: {
    investigating: "Investigating", identified: "Identified", monitoring: "Monitoring", resolved: "Resolved",
    scheduled: "Scheduled", in_progress: "In progress", completed: "Completed",
  },
  incidents: "Incidents", noIncidents: "No incidents right now.",
  maintenance: "Maintenance", noMaintenance: "No maintenance planned.",
  history: "Past 14 days", quietDay: "No incidents.",
  console: {
    title: "Open an incident or maintenance", kind: "Kind", incident: "Incident", maintenance: "Maintenance",
    impact: "Impact", minor: "Minor", major: "Major", entryTitle: "Title", message: "Message", english: "English", arabic: "Arabic",
    startsAt: "Starts", endsAt: "Ends", open: "Open", update: "Post an update", step: "Status", post: "Post", closes: "closes it",
    componentsRequired: "Choose at least one component.", textRequired: "Write the text in both languages.",
    textTooLong: "Each text is at most 2,000 characters.", windowIncomplete: "Type the whole start and end date and time.", windowInvalid: "The maintenance must end after it starts.",
  },
};

export const platformConsoleEn = {
  plan: "Plan", effectivePlan: "Plan in effect", subscription: "Subscription", usage: "Usage",
  usageOrganizations_one: "{{count}} organization", usageOrganizations_other: "{{count}} organizations", usageMembers_one: "{{count}} member", usageMembers_other: "{{count}} members", usageDrives_one: "{{count}} drive", usageDrives_other: "{{count}} drives", usageStored: "{{bytes}} stored",
  serviceUsage: "Service usage", state: "State", active: "Active", suspendedBecause: "Suspended: {{reason}}",
  grant: "Plan grant", noGrant: "No grant.", grantLine: "{{plan}} until {{until}} ({{reason}})", grantPlan: "Granted plan",
  grantEnds: "Grant ends", grantReason: "Reason for the grant", setGrant: "Set grant", endNow: "End now", endOverride: "End now {{key}}",
  overrides: "Feature overrides", overrideKey: "Feature", overrideValue: "Value", overrideEnds: "Override ends",
  setOverride: "Set override", until: "until {{until}}",
  suspension: "Suspension", suspendReason: "Reason for the suspension", suspend: "Suspend organization", lift: "Lift suspension",
  history: "History",
  actions: { grant: "Grant set", grant_end: "Grant ended", override: "Override set", override_end: "Override ended", suspend: "Suspended", unsuspend: "Suspension lifted" },
  rollouts: "Feature rollouts", newRollout: "New rollout", rolloutKey: "Feature key", rolloutName: "Name", rolloutPercent: "Percentage",
  createRollout: "Create rollout", percentLine: "{{percent}}%", percentOf: "Percentage of {{name}}", setPercent: "Set",
  pause: "Pause", resume: "Resume", archive: "Archive", include: "Include this organization", exclude: "Remove this organization",
  rolloutStates: { active: "Active", paused: "Paused", archived: "Archived" },
  reports: "Abuse reports", openOnly: "Open only", noReports: "No reports.", reportAction: "Action", reportNote: "Note", apply: "Apply",
  reportStates: { open: "Open", actioned: "Actioned", dismissed: "Dismissed" },
  reportActions: { dismiss: "Dismiss", disable_link: "Disable the link", remove_content: "Remove the content", suspend_organization: "Suspend the organization" },
  endRequired: "Choose when it ends.", endIncomplete: "Type the whole end date and time.", endPast: "The end must be in the future.", keyInvalid: "Use 1 to 64 of a-z, 0-9, \"_\" and \".\".",
  valueRequired: "Give a value.", percentInvalid: "Give a whole number from 0 to 100.", reasonRequired: "Give a reason.",
};
