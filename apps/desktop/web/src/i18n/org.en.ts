// English texts of the organization, staff, account and billing screens.
// Merged into en.ts; org.ar.ts has the same keys.
export const orgPagesEn = {
  organization: {
    title: "Organization",
    seatsUsed_one: "{{used}} of {{limit}} seat used", seatsUsed_other: "{{used}} of {{limit}} seats used",
    seatsUnlimited_one: "{{used}} seat used", seatsUnlimited_other: "{{used}} seats used",
    more: "Organization pages",
    members: "Members",
    role: "Role",
    roles: { owner: "Owner", admin: "Admin", member: "Member", billing: "Billing", guest: "Guest" },
    suspended: "Suspended",
    suspend: "Suspend", unsuspend: "Lift suspension", remove: "Remove",
    suspendWho: "Suspend {{name}}", unsuspendWho: "Lift suspension of {{name}}", removeWho: "Remove {{name}}",
    invite: {
      title: "Invite people", email: "E-mail address", send: "Send invitation", pending: "Pending invitations", resend: "Resend", revoke: "Revoke",
      resendWho: "Resend to {{email}}", revokeWho: "Revoke the invitation of {{email}}",
    },
    limit: {
      title: "Storage limit (GB)", none: "No limit", save: "Save limit", saveWho: "Save limit of {{name}}", noneWho: "No limit for {{name}}",
      invalid: "Type the limit in GB, like 1.5.", tooSmall: "The limit must be at least 1 MB.", tooLarge: "The limit is above what the plan allows.",
    },
    allowlist: {
      title: "IP allowlist", entry: "Address or range", add: "Add", save: "Save allowlist", removeEntry: "Remove {{entry}}",
      invalid: "Type an IPv4 or IPv6 address, optionally with /prefix (8–32 for IPv4, 16–128 for IPv6).",
      duplicate: "This entry is already in the list.", full: "The list holds at most 100 entries.",
      mineMissing: "Your current address ({{ip}}) is in none of these ranges. Saving will block you from this network.",
      saveAnyway: "Save anyway", off: "The allowlist is off: every network may connect.",
    },
    security: { requireMfa: "Require two-step verification for all members" },
    branding: {
      title: "Branding", name: "Display name", colour: "Accent colour", save: "Save branding", logo: "Choose a logo", logoAlt: "Current logo",
      nameInvalid: "Use 1 to 80 characters without line breaks or invisible characters.",
      colourInvalid: "Use # and six hexadecimal digits, like #2f62f5.",
      contrast: "Text {{text}} · light {{light}} · dark {{dark}}", contrastLow: "This colour does not contrast enough.",
    },
    saved: "Saved.",
  },
  admin: {
    title: "Platform console",
    find: "Find an organization", search: "Search", found: "Organizations found",
    view: {
      title: "View as a member", email: "Member's e-mail", minutes: "Length", ticket: "Ticket", reason: "Reason", start: "Start viewing",
      minutesOption_one: "{{count}} minute", minutesOption_other: "{{count}} minutes", ticketOrReason: "Give a ticket or a reason.", minutesInvalid: "Choose 15, 30 or 60 minutes.",
    },
    bar: "{{staff}} is viewing {{organization}} as {{member}} until {{until}}", end: "End",
  },
  billing: {
    title: "Billing", plan: "Plan: {{plan}}", seats_one: "{{used}} of {{count}} seat", seats_other: "{{used}} of {{count}} seats", invoices: "Invoices", noInvoices: "No invoices yet.",
    upgrade: "Change plan",
    outcome: { completed: "Your payment went through. The new plan is active.", pending: "Your payment is being processed.", failed: "The payment did not go through.", canceled: "The checkout was canceled; nothing was charged." },
    returnTitle: "Back to Ulo Drive", returnOpen: "Open Ulo Drive", returnInvalid: "This checkout link is not valid.",
  },
  account: {
    profile: "Profile", displayName: "Display name", save: "Save", picture: "Profile picture", choosePicture: "Choose a picture",
    password: "Change password", current: "Current password", newPassword: "New password", confirm: "Confirm new password", changePassword: "Change password",
    saved: "Saved.",
  },
  reset: { title: "Set a new password", submit: "Set password", done: "Your password was changed. Sign in with it.", forgot: "Ask for a new link" },
  invite: {
    title: "Invitation", body: "{{inviter}} invites you to {{organization}} as {{role}}.", signIn: "Sign in to accept", accept: "Accept",
    decline: "Not now", accepted: "You joined {{organization}}.", missing: "This invitation link is incomplete.", pending: "You have a pending invitation to {{organization}}.",
  },
};

export const accountEn = {
  avatar: { tooBig: "The picture is larger than 20 MB.", tooSmall: "The picture must be at least 64 by 64 pixels.", unreadable: "This picture cannot be read." },
};

export const orgErrorsEn = {
  resetInvalid: "This password reset link is not valid. Ask for a new one.",
  resetExpired: "This password reset link has expired. Ask for a new one.",
  resetUsed: "This password reset link was already used.",
};
