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

// An amount in cents of `currency`, in the page's number locale.
export function money(cents: number, currency: string, locale: string): string {
  return new Intl.NumberFormat(locale, { style: "currency", currency }).format(cents / 100);
}

// Seats typed for a plan change: a whole number from the members up to 300.
export function checkSeats(text: string, members: number): string | undefined {
  if (!/^\d+$/.test(text.trim())) return "accountSettings.billing.seatsInvalid";
  const n = Number(text.trim());
  if (n < 1 || n > 300) return "accountSettings.billing.seatsInvalid";
  if (n < members) return "accountSettings.billing.seatsBelowMembers";
  return undefined;
}
