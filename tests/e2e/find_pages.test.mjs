// logseq_find_pages end to end: the real MCP client against the built binary and the Logseq
// stand-in. Each filter alone and together on the sample graph, names that differ by case and
// Unicode, asked names (a page, an alias, a miss), a listing of thousands of pages read to its
// end through cursors in JSON and in TOON (decoded with the reference TOON package), a cursor
// whose snapshot is gone, and the refusals.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { decode } from "@toon-format/toon";

import { errorText, requireStandin, startBoth, startQuillmap, stopAll } from "./harness.mjs";

const TOOL = "logseq_find_pages";

describe("logseq_find_pages", () => {
  let logseq;
  let quillmap;

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  const call = (args) => quillmap.client.callTool({ name: TOOL, arguments: args });
  const result = async (args) => {
    const answer = await call(args);
    assert.equal(answer.isError, undefined, answer.content[0].text);
    return JSON.parse(answer.content[0].text);
  };
  const names = (r) => r.pages.map((p) => p.name);

  test("each filter alone and together", async () => {
    const cases = [
      [{ text: "TEAM" }, ["Alpha Team", "Beta Team"]],
      [{ text: "squ" }, ["Alpha Team", "Beta Team"]], // through the nested alias Squad
      [{ text: "café" }, ["Café Crème"]],
      [{ text: "languages" }, ["Tech/Languages", "Tech/Languages/Rust"]],
      [{ names: ["books", "READING"] }, ["Books", "Reading"]],
      [{ property: "role", value: "engineer" }, ["Alice Martin"]],
      [{ property: "joined_at", value: 2021 }, ["Alice Martin"]],
      [{ property: "joinedAt", value: "2021" }, ["Alice Martin"]],
      [{ property: "tags", value: "person" }, ["Alice Martin"]],
      [{ text: "a", names: ["Alpha Team", "Project Atlas", "Tasks"] }, ["Alpha Team", "Project Atlas", "Tasks"]],
      [{ text: "team", property: "alias", value: "Squad" }, ["Alpha Team", "Beta Team"]],
      [{ text: "beta", names: ["Squad"], property: "alias", value: "Squad" }, ["Beta Team"]],
      [{ text: "no page has this" }, []],
    ];
    for (const [args, expected] of cases) {
      assert.deepEqual(names(await result(args)), expected, JSON.stringify(args));
    }
  });

  test("pages in name order, aliases nested, journals left out", async () => {
    const all = await result({});
    assert.equal(all.total, all.pages.length);
    assert.ok(!all.warnings && !all.nextCursor && !all.hasMore);
    const shown = names(all);
    // Unicode lower case first, so İstanbul (i + dot) sorts among the i's, before "meeting".
    assert.ok(shown.indexOf("Home/Notes") < shown.indexOf("İstanbul"));
    assert.ok(shown.indexOf("İstanbul") < shown.indexOf("meeting"));
    assert.ok(shown.indexOf("design") < shown.indexOf("Design Notes"));
    assert.ok(shown.indexOf("Straße") < shown.indexOf("Tasks"));
    assert.equal(shown.at(-1), "東京");
    assert.deepEqual(all.pages.find((p) => p.name === "Project Atlas").aliases, ["Atlas", "PA"]);
    assert.ok(!shown.includes("Squad"), "a file-less alias is listed under its page");
    assert.ok(shown.includes("Books") && shown.includes("Reading"), "two pages with files stay apart");
    assert.ok(!shown.some((n) => /\d{4}$|, \d{4}$/.test(n)), "no journal page");
  });

  test("asked names: the page meant, through an alias, several pages, close names", async () => {
    const r = await result({ names: ["  project ATLAS ", "pa", "Squad", "İSTANBUL", "STRAẞE", "istanbul", "Projct Atls"] });
    assert.deepEqual(r.names, [
      { name: "  project ATLAS ", page: "Project Atlas" },
      { name: "pa", page: "Project Atlas" },
      { name: "Squad", page: null, candidates: ["Alpha Team", "Beta Team"] },
      { name: "İSTANBUL", page: "İstanbul" },
      { name: "STRAẞE", page: "Straße" },
      { name: "istanbul", page: null, suggestions: ["İstanbul"] },
      { name: "Projct Atls", page: null, suggestions: ["Project Atlas"] },
    ]);
    assert.deepEqual(names(r), ["Alpha Team", "Beta Team", "İstanbul", "Project Atlas", "Straße"]);
  });

  test("tips: the first match opens with logseq_get_page", async () => {
    const answer = await call({ text: "atlas" });
    assert.equal(answer.content.length, 2);
    assert.deepEqual(JSON.parse(answer.content[1].text), {
      meta: { tips: ['To open the first match: logseq_get_page {"page":"Project Atlas","detail":"full"}.'] },
    });
    assert.equal((await call({})).content.length, 1, "no tip without a filter");
  });

  test("refusals", async () => {
    const first = await result({ limit: 2 });
    const cases = [
      [{ cursor: first.nextCursor, limit: 5 },
        "Invalid parameter 'limit': 5\n\nExpected: left out when cursor is given: the cursor holds the arguments of the call that made it, so limit can't change\nExample: cursor: \"<nextCursor>\""],
      [{ names: [] }, "Invalid parameter 'names': []\n\nExpected: at least 1 item\nExample: names: [\"...\"]"],
      [{ format: "markdown" }, "Invalid parameter 'format': \"markdown\"\n\nExpected: one of \"json\", \"toon\"\nExample: format: \"toon\""],
      [{ value: 3 }, "Invalid parameter 'property': missing\n\nExpected: the property to match value against (property and value go together)\nExample: property: \"status\""],
      [{ property: "bad key!", value: 3 },
        "Invalid parameter 'property': bad key!\n\nExpected: a property name made of letters, digits, \"-\" and \"_\", starting with a letter or digit\nExample: status"],
      [{ cursor: "not a cursor!" }, "Invalid parameter 'cursor': \"not a cursor!\"\n\nExpected: the nextCursor of a result of logseq_find_pages, as it was sent (this is not a cursor: it is not base64url text)\nExample: cursor: \"<nextCursor>\""],
    ];
    for (const [args, text] of cases) {
      const answer = await call(args);
      assert.equal(answer.isError, true, JSON.stringify(args));
      assert.equal(errorText(answer), text);
    }
    // A cursor with a null argument beside it is a cursor call.
    assert.deepEqual(names(await result({ cursor: first.nextCursor, text: null })), names(await result({})).slice(2, 4));
  });

  // JavaScript writes a string cut inside an emoji with a lone surrogate escape, on both sides.
  test("lone surrogate escapes from the client and from Logseq read as U+FFFD", async (t) => {
    // The SDK's JSON.stringify sends "\ud83d" as it is.
    assert.deepEqual(names(await result({ text: "\ud83d" })), []);
    if (!requireStandin(t, logseq)) return;
    const body = '[{"id":1,"name":"broken \\ud83d","originalName":"Broken \\ud83d"},' +
      '{"id":2,"name":"\\udc00 \\ud83d\\ude00","originalName":"\\uDC00 \\ud83d\\ude00"}]';
    await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "raw", body });
    try {
      assert.deepEqual(names(await result({})), ["Broken \ufffd", "\ufffd \u{1f600}"]);
      assert.deepEqual(names(await result({ text: "\ud83d" })), ["Broken \ufffd", "\ufffd \u{1f600}"]);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("no page list from Logseq: an empty result with its warning", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "null" });
    try {
      const answer = await call({ names: ["Project Atlas"] });
      assert.equal(answer.content.length, 1);
      assert.deepEqual(JSON.parse(answer.content[0].text), {
        total: 0,
        hasMore: false,
        warnings: [{
          code: "pages_unavailable",
          message: "LogSeq returned no page list (possibly no graph open or a re-index in progress), so the empty list may not mean the graph is empty. Retry in a moment, or call logseq_get_graph to check which graph is open.",
        }],
        pages: [],
      });
    } finally {
      await logseq.clearFaults();
    }
  });

  describe("a listing of thousands of pages", () => {
    const COUNT = 3000;
    // Names that differ in case and script, some with a nested alias, journals among them.
    const pages = [];
    for (let i = 0; i < COUNT; ++i) {
      const base = ["alpha", "Beta", "ÉCOLE", "zeta", "İkon", "東京"][i % 6];
      const original = `${base} ${String(i).padStart(5, "0")}`;
      pages.push({ id: 10 + 2 * i, name: original.toLowerCase(), originalName: original, file: { id: 1 },
        ...(i % 50 === 0 ? { alias: [{ id: 11 + 2 * i }] } : {}) });
      if (i % 50 === 0) pages.push({ id: 11 + 2 * i, name: `alias of ${i}`, originalName: `Alias of ${i}` });
      if (i % 100 === 0) pages.push({ id: 100000 + i, name: `jan ${i}`, "journal?": true });
    }
    const expected = pages
      .filter((p) => p.file)
      .map((p) => p.originalName)
      .sort((a, b) => {
        const [la, lb] = [a.toLowerCase(), b.toLowerCase()];
        return la < lb ? -1 : la > lb ? 1 : 0;
      });

    before(async () => {
      if (logseq.real) return;
      await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "body", body: pages });
    });
    after(async () => {
      if (!logseq.real) await logseq.clearFaults();
    });

    for (const format of ["json", "toon"]) {
      test(`read to its end through cursors, ${format}`, async (t) => {
        if (!requireStandin(t, logseq)) return;
        const read = (text) => (format === "toon" ? decode(text) : JSON.parse(text));
        await logseq.takeRequests();
        let answer = await call({ limit: 700, format });
        let page = read(answer.content[0].text);
        assert.equal(page.total, COUNT);
        const seen = [...page.pages];
        let calls = 1;
        while (page.nextCursor) {
          answer = await call({ cursor: page.nextCursor });
          page = read(answer.content[0].text);
          seen.push(...page.pages);
          ++calls;
        }
        assert.equal(page.hasMore, undefined);
        assert.deepEqual(seen.map((p) => p.name), expected, "every page exactly once, in order");
        assert.deepEqual(seen.find((p) => p.name === "alpha 00000").aliases, ["Alias of 0"]);
        assert.ok(calls >= 5);
        const requests = (await logseq.takeRequests()).filter((r) => r.method === "logseq.Editor.getAllPages");
        assert.equal(requests.length, 1, "one Logseq call for the whole listing");
      });
    }

    test("a cursor whose snapshot is gone reads the list again", async (t) => {
      if (!requireStandin(t, logseq)) return;
      const first = await result({ limit: 1000 });
      // A new start of the server holds none of the old snapshots.
      await quillmap.stop();
      quillmap = await startQuillmap({ logseq });
      await logseq.takeRequests();
      const second = await result({ cursor: first.nextCursor });
      assert.deepEqual(names(second), expected.slice(1000, 2000));
      assert.deepEqual(second.warnings.map((w) => w.code), ["pages_truncated"]);
      assert.equal((await logseq.takeRequests()).length, 1);
      // The list changed meanwhile: pages added before the anchor are not shown, none repeated.
      await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "body",
        body: [{ id: 1, name: "aaa", file: { id: 1 } }, ...pages] });
      await quillmap.stop();
      quillmap = await startQuillmap({ logseq });
      const moved = await result({ cursor: first.nextCursor });
      assert.deepEqual(names(moved), expected.slice(1000, 2000));
      assert.deepEqual(moved.warnings.map((w) => w.code), ["cursor_stale", "pages_truncated"]);
    });
  });
});
