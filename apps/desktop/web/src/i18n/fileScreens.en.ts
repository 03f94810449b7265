// English texts of saved searches, search suggestions, creating a team
// drive, the home cards and emptying the trash. Merged into en.ts;
// fileScreens.ar.ts has the same keys.
export const fileScreensEn = {
  saved: {
    title: "Saved searches", none: "No saved searches yet.", save: "Save this search", name: "Name of the search",
    shareWithOrganization: "Share with the organization", run: "Run {{name}}", pin: "Pin", unpin: "Unpin",
    rename: "Rename", renameTo: "New name of {{name}}", remove: "Delete", organization: "Shared", failed: "The saved search couldn't be changed.",
  },
  suggestions: { title: "Suggestions" },
  createTeamDrive: { open: "New team drive", name: "Team drive name", create: "Create", cancel: "Cancel", failed: "The team drive couldn't be created.", taken: "A team drive already has this name." },
  home: {
    activity: "Activity", noActivity: "No activity yet.", storage: "Storage", plan: "Plan", billing: "Plans and billing",
    sharedWithMe: "Shared with me", nothingShared: "Nothing is shared with you yet.",
  },
  emptyTrash: { confirm: "Delete everything in the trash forever?", yes: "Empty trash", no: "Cancel", failed: "The trash couldn't be emptied." },
};

export const trashPagesEn = { onHold: "The trash is on hold, so nothing is deleted." };
