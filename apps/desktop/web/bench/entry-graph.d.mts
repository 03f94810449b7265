export function entryGraph(dist: string): string[];
