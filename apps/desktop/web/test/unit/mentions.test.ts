import { describe, expect, it } from "vitest";
import { choosePerson, commentProblem, draftOf, emptyDraft, encodeDraft, pickerQuery, segments } from "../../src/files/details/mentions";

const ada = { id: "0b6f3c1e-2d4a-4f5b-9c8d-7e6f5a4b3c2d", displayName: "Ada Lovelace" };
const adaShort = { id: "11111111-2222-4333-8444-555555555555", displayName: "Ada" };

describe("the mention picker", () => {
  it.each([
    ["@", 1, ""],
    ["hi @ad", 6, "ad"],
    ["hi\n@ad", 6, "ad"],
    ["mail@ad", 7, null], // not after white space
    ["@ad x", 5, null], // white space ends it
    ["@a[b", 4, null],
    ["@a@b", 4, null],
    [`@${"x".repeat(40)}`, 41, "x".repeat(40)],
    [`@${"x".repeat(41)}`, 42, null],
    ["no at sign", 10, null],
  ])("%j with the caret at %i opens with %j", (text, caret, query) => {
    expect(pickerQuery(text, caret)?.query ?? null).toBe(query);
  });

  it("replaces the at sign and the query with the name and one space, keeping what follows", () => {
    const { draft, caret } = choosePerson({ text: "hi @ad, see", mentions: new Map() }, 6, ada);
    expect(draft.text).toBe("hi @Ada Lovelace , see");
    expect(caret).toBe("hi @Ada Lovelace ".length);
    expect([...draft.mentions]).toEqual([["@Ada Lovelace", ada.id]]);
  });
});

describe("sending and showing mentions", () => {
  it("turns recorded mention texts into tokens, longest first, and trims", () => {
    let step = choosePerson({ text: "@ad", mentions: new Map() }, 3, adaShort);
    step = choosePerson({ ...step.draft, text: `${step.draft.text}and @ad` }, step.draft.text.length + 7, ada);
    expect(step.draft.text).toBe("@Ada and @Ada Lovelace ");
    expect(encodeDraft(step.draft)).toBe(`@[${adaShort.id}] and @[${ada.id}]`);
    // A name typed without choosing it stays text.
    expect(encodeDraft({ text: "  @Grace  ", mentions: new Map() })).toBe("@Grace");
  });

  it("shows tokens of either case by name, with a fallback for people no longer listed", () => {
    const text = `a @[${ada.id.toUpperCase()}] b @[99999999-2222-4333-8444-555555555555]`;
    expect(segments(text, [ada], "Former member")).toEqual([
      { text: "a " }, { mention: "@Ada Lovelace", id: ada.id.toUpperCase() }, { text: " b " },
      { mention: "@Former member", id: "99999999-2222-4333-8444-555555555555" },
    ]);
    // Not a token: the id is not a UUID.
    expect(segments("@[abc]", [ada], "x")).toEqual([{ text: "@[abc]" }]);
  });

  it("edits a sent text as mention texts and sends it back unchanged", () => {
    const sent = `thanks @[${ada.id}]!`;
    const draft = draftOf(sent, [ada], "Former member");
    expect(draft.text).toBe("thanks @Ada Lovelace!");
    expect(encodeDraft(draft)).toBe(sent);
    expect(encodeDraft(emptyDraft())).toBe("");
  });

  it.each([
    ["", "empty"],
    [" \n\t", "empty"],
    ["x".repeat(2000), null],
    ["x".repeat(2001), "tooLong"],
    ["😀".repeat(2000), null], // characters, not UTF-16 units
    [Array(30).fill("l").join("\n"), null],
    [Array(31).fill("l").join("\n"), "tooManyLines"],
  ])("judges a comment %#", (text, problem) => {
    expect(commentProblem(text)).toBe(problem);
  });
});
