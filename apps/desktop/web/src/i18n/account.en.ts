// English texts of the account settings sections, the e-mailed account
// links and subscription management.
export const accountSettingsEn = {
  save: "Save",
  cancel: "Cancel",
  email: {
    title: "E-mail address", current: "Current address:", new: "New e-mail address", change: "Change address",
    same: "This is already your address.", pending: "Waiting for confirmation of", code: "Code sent to the new address",
    confirm: "Confirm", resend: "Send the code again", cancel: "Cancel the change",
  },
  mfa: {
    title: "Two-step verification", on: "Two-step verification is on.", off: "Two-step verification is off.",
    setUpTotp: "Set up an authenticator app", scan: "Scan this code with your authenticator app, or type the key below.", qrLabel: "QR code of the authenticator set-up link",
    secret: "Enter this key in your authenticator app:", code: "Code",
    confirm: "Turn on", emailMethod: "Also accept codes sent by e-mail",
    codesLeft_one: "{{count}} recovery code left", codesLeft_other: "{{count}} recovery codes left",
    newCodes: "Make new recovery codes", codesOnce: "Keep these recovery codes somewhere safe. They are shown only now, and each works once.",
    disable: "Turn off two-step verification", method: "Verify with",
    methods: { totp: "Authenticator app", email: "Code by e-mail", recovery: "Recovery code" },
  },
  passkeys: { title: "Passkeys", none: "No passkeys yet.", name: "Passkey name", rename: "Rename", remove: "Remove" },
  alerts: { title: "Sign-in alerts", email: "E-mail me when my account signs in on a new device", recent: "See recent sign-ins" },
  privacy: {
    title: "Privacy", discoverable: "Let people find me by name or address when sharing", emailVisibility: "Who sees my e-mail address",
    visibility: { everyone: "Everyone", organization: "My organization", nobody: "Nobody" },
  },
  links: {
    title: "Default link settings", permission: "People with the link can", view: "View", edit: "Edit", expiry: "Link expires",
    never: "Never", days_one: "After {{count}} day", days_other: "After {{count}} days",
  },
  crop: { title: "Crop your picture", move: "Drag or use the arrow keys to move the picture", zoom: "Zoom", use: "Use this picture" },
  forgot: {
    title: "Reset your password", submit: "Send reset link", link: "Forgot your password?",
    sentBody: "will get a link to set a new password if it belongs to an account.",
  },
  undoEmail: {
    title: "Undo the e-mail change", missing: "This link has no token. Open it again from the e-mail.", working: "Restoring your address…",
    done: "Your previous address is back, and you were signed out everywhere. Sign in again; change your password if you did not ask for the change.",
  },
  signInAlert: {
    title: "Secure your account", missing: "This link has no token. Open it again from the e-mail.", working: "Signing that device out…",
    done: "That sign-in was ended. Change your password if it was not you.",
  },
  billing: {
    subscription: "Subscription", amount: "Each period: {{amount}}", canceling: "The subscription ends at the end of this period.",
    plan: "Plan", seats: "Seats", preview: "Show the price", dueNow: "Due now: {{amount}}", nextAmount: "Then each period: {{amount}}",
    apply: "Apply the change", cancel: "Cancel the subscription", resume: "Keep the subscription", portal: "Payment details",
    pdf: "PDF", seatsInvalid: "Type a whole number of seats from 1 to 300.",
    seatsBelowMembers_one: "Keep at least {{count}} seat, one for each member.",
    seatsBelowMembers_other: "Keep at least {{count}} seats, one for each member.",
  },
};
