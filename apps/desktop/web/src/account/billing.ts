// Checkouts from the desktop page: the payment page opens in the browser,
// whose return screen hands the outcome back through a "ulo-drive" link that
// the billing screen then shows.
export function checkoutLink(organization: string, checkout: string, canceled: boolean): string {
  const q = new URLSearchParams({ organization, checkout });
  if (canceled) q.set("canceled", "1");
  return `ulo-drive://billing?${q.toString()}`;
}

export type CheckoutOutcome = "canceled" | "completed" | "pending" | "failed";

// The outcome shown for a checkout the route names, from the service's
// record of it ("status").
export function checkoutOutcome(canceled: boolean | undefined, status: string | undefined): CheckoutOutcome {
  if (canceled) return "canceled";
  if (status === "completed" || status === "paid") return "completed";
  if (status === "failed" || status === "expired") return "failed";
  return "pending";
}
