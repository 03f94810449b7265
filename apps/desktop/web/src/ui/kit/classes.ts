// A kit class joined with the caller's own, if any.
export const classes = (kit: string, own: string | undefined): string => (own ? `${kit} ${own}` : kit);
