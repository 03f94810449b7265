import { describe, expect, it } from "vitest";
import { DriveError } from "../../src/api/errors";
import { checkRule, splitRecipients, type RuleForm } from "../../src/org/admin/alertRule";
import { auditQuery, kNoFilters } from "../../src/org/admin/auditQuery";
import { sectionFailureKey } from "../../src/org/admin/failure";
import { auditFileName, reportFileName } from "../../src/org/admin/files";
import { addExtensions, policyBody, policyProblem } from "../../src/org/admin/filePolicy";
import { parseRetention } from "../../src/org/admin/AdminSections";

describe("saved file names", () => {
  it("carry the report or log and the local day", () => {
    const at = new Date(2026, 0, 5, 23, 59);
    expect(reportFileName("usage", at)).toBe("usage-report-2026-01-05.csv");
    expect(reportFileName("activity", at)).toBe("activity-report-2026-01-05.csv");
    expect(auditFileName("jsonl", at)).toBe("audit-log-2026-01-05.jsonl");
  });
});

describe("a section's failed read", () => {
  it.each([
    [new DriveError("errors.forbidden", 403, "forbidden"), "audit.forbidden"],
    [new DriveError("errors.reauthRequired", 403, "reauth_required"), null],
    [new DriveError("errors.planRequired", 402), "audit.unavailable"],
    [new DriveError("errors.notFound", 404), "audit.unavailable"],
    [new DriveError("errors.generic", 503), "audit.unavailable"],
    [new DriveError("errors.generic", 500), null],
    [new Error("boom"), null],
  ])("%o → %s", (error, key) => {
    expect(sectionFailureKey("audit", error)).toBe(key);
  });

  it("names the policy area for file types", () => {
    expect(sectionFailureKey("policy", new DriveError("errors.forbidden", 403))).toBe("policy.forbidden");
  });
});

describe("audit filters", () => {
  it("leave out empty filters and send the time range as instants", () => {
    expect(auditQuery(kNoFilters)).toEqual({ ok: true, query: [] });
    const q = auditQuery({ ...kNoFilters, from: "2026-12-01T08:00", to: "2026-12-02T08:00", actor: " Bo@Example.TEST ", outcome: "failure", ip: "2001:DB8::1" });
    expect(q).toEqual({
      ok: true,
      query: [
        ["from", new Date("2026-12-01T08:00").toISOString()],
        ["to", new Date("2026-12-02T08:00").toISOString()],
        ["actor", "bo@example.test"],
        ["outcome", "failure"],
        ["ip", "2001:db8::1"],
      ],
    });
  });

  it.each([
    [{ from: "2026-12-02T08:00", to: "2026-12-01T08:00" }, "audit.filters.backwards"],
    [{ from: "not a time" }, "audit.filters.badTime"],
    [{ ip: "10.0.0.0/8" }, "audit.filters.badIp"],
    [{ ip: "300.1.1.1" }, "audit.filters.badIp"],
  ])("refuses %o", (filters, key) => {
    expect(auditQuery({ ...kNoFilters, ...filters })).toEqual({ ok: false, key });
  });
});

describe("alert rules", () => {
  const good: RuleForm = { kind: "failed_sign_ins", threshold: "10", windowMinutes: "15", cooldownMinutes: "0", recipients: "a@x.test" };

  it("reads Arabic-Indic digits and splits recipients once each", () => {
    const r = checkRule({ ...good, threshold: "١٠", windowMinutes: "١٥", recipients: "A@x.test, b@x.test،a@x.test ; b@x.test" });
    expect(r.ok && r.body).toEqual({ kind: "failed_sign_ins", threshold: 10, windowMinutes: 15, cooldownMinutes: 0, recipients: ["a@x.test", "b@x.test"] });
    expect(splitRecipients("A@x.test, b@x.test،c@x.test;a@x.test")).toEqual(["a@x.test", "b@x.test", "c@x.test"]);
  });

  it.each([
    [{ kind: "everything" }, "kind"],
    [{ threshold: "0" }, "threshold"],
    [{ threshold: "1001" }, "threshold"],
    [{ threshold: "2.5" }, "threshold"],
    [{ windowMinutes: "4" }, "windowMinutes"],
    [{ windowMinutes: "1441" }, "windowMinutes"],
    [{ cooldownMinutes: "1441" }, "cooldownMinutes"],
    [{ recipients: "" }, "recipients"],
    [{ recipients: "not-an-address" }, "recipients"],
    [{ recipients: Array.from({ length: 21 }, (_, i) => `u${i}@x.test`).join(" ") }, "recipients"],
  ])("refuses %o in %s", (change, field) => {
    const r = checkRule({ ...good, ...change });
    expect(r.ok ? null : r.field).toBe(field);
  });

  it.each([
    [{ threshold: "1", windowMinutes: "5", cooldownMinutes: "0" }],
    [{ threshold: "1000", windowMinutes: "1440", cooldownMinutes: "1440" }],
    [{ recipients: Array.from({ length: 20 }, (_, i) => `u${i}@x.test`).join(",") }],
  ])("accepts the ends of the ranges %o", (change) => {
    expect(checkRule({ ...good, ...change }).ok).toBe(true);
  });
});

describe("file-type policy", () => {
  it("lists programs too, and reports what is no extension or past the limit", () => {
    const added = addExtensions(["pdf"], "EXE, .PDF; docx my-file");
    expect(added.extensions).toEqual(["pdf", "exe", "docx"]);
    expect(added.invalid).toEqual(["my-file"]);
    const full = addExtensions(Array.from({ length: 50 }, (_, i) => `e${i}`), "zip");
    expect(full.overflow).toEqual(["zip"]);
    expect(full.extensions).toHaveLength(50);
  });

  it("refuses an allow or block list with nothing in it; 'all' sends no lists", () => {
    expect(policyProblem({ mode: "allow", families: [], extensions: [] })).toBe("fileTypes.invalid.emptyAllow");
    expect(policyProblem({ mode: "block", families: [], extensions: [] })).toBe("fileTypes.invalid.emptyBlock");
    expect(policyProblem({ mode: "allow", families: ["images"], extensions: [] })).toBeNull();
    expect(policyBody({ mode: "all", families: ["images"], extensions: ["exe"] })).toEqual({ mode: "all", families: [], extensions: [] });
  });
});

describe("trash retention", () => {
  it.each([
    ["30", 30], ["٣٠", 30], ["1", 1], ["3650", 3650],
    ["0", null], ["3651", null], ["1.5", null], ["", null], ["-3", null],
  ])("%s → %s", (text, days) => {
    expect(parseRetention(text)).toBe(days);
  });
});
