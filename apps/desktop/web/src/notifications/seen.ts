// The ids a stream run has already seen, the last `limit` of them; adding
// answers whether the id was new.
export function recentIds(limit = 500) {
  const order: string[] = [];
  const held = new Set<string>();
  return (id: string): boolean => {
    if (held.has(id)) return false;
    held.add(id);
    order.push(id);
    if (order.length > limit) held.delete(order.shift()!);
    return true;
  };
}
