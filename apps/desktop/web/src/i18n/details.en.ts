// English texts of an item's details, downloads, short links, the tag
// filter and the own trash period. Merged into en.ts; details.ar.ts has the
// same keys.
export const detailsEn = {
  itemDetails: {
    title: "Details of {{name}}", open: "Details", tags: "Tags", newTag: "New tag", addTag: "Add tag", removeTag: "Remove tag {{name}}",
    versions: "Versions", current: "Current", restoreVersion: "Restore", more: "Show more",
    comments: "Comments", writeComment: "Write a comment", send: "Send", edit: "Edit", resolve: "Resolve", resolved: "Resolved",
    mention: "Mention someone", formerMember: "Former member", activity: "Activity",
    problem: { empty: "Write something first.", tooLong: "A comment can hold at most 2,000 characters.", tooManyLines: "A comment can hold at most 30 lines." },
    actions: {
      created: "Created", edited: "Edited", moved: "Moved", trashed: "Moved to the trash", restored: "Restored", deleted: "Deleted",
      commented: "Commented", commentResolved: "Resolved a comment", tagged: "Tagged", untagged: "Removed a tag",
      versionRestored: "Restored a version", other: "Changed",
    },
  },
  downloads: {
    download: "Download", zip: "Download as zip", failed: "“{{name}}” couldn't be downloaded: {{message}}",
    infected_one: "{{count}} file was left out of the zip because it contains malware.", infected_other: "{{count}} files were left out of the zip because they contain malware.", started: "Your zip download started.",
  },
  itemLink: { copy: "Copy link", copied: "Link copied.", copyFailed: "The link couldn't be copied." },
  tagFilter: { label: "Filter by tag", any: "Add a tag filter", remove: "Remove filter {{name}}", limit: "You can filter by at most 5 tags.",
  },
  trashPeriod: {
    title: "Delete my items sooner", off: "Off", days_one: "After {{count}} day", days_other: "After {{count}} days",
    fromPlan_one: "The plan keeps items for {{count}} day.", fromPlan_other: "The plan keeps items for {{count}} days.", fromOrganization_one: "Your organization keeps items for {{count}} day.", fromOrganization_other: "Your organization keeps items for {{count}} days.",
    fromUser_one: "Your items are deleted after {{count}} day.", fromUser_other: "Your items are deleted after {{count}} days.",
  },
};
