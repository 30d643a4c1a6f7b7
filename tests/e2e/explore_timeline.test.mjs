// logseq_explore_timeline end to end: the real MCP client against the built binary and the
// Logseq stand-in with the sample graph. A week across the turn of the year, a month with 29
// February, a page followed under its aliases, an empty period, a long timeline read to its end
// through cursors, a timeline read again unchanged, a cursor whose snapshot is gone (a restarted
// server), and the refusals.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { errorText, requireStandin, startBoth, startQuillmap, stopAll } from "./harness.mjs";

const TOOL = "logseq_explore_timeline";

// Every block uuid of a page's entries, nested ones included, in page order.
function uuids(blocks, out = []) {
  for (const block of blocks ?? []) {
    out.push(block.uuid);
    uuids(block.children, out);
  }
  return out;
}

describe("logseq_explore_timeline", () => {
  let logseq;
  let quillmap;

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  const call = (args, server = quillmap) => server.client.callTool({ name: TOOL, arguments: args });
  const result = async (args, server) => {
    const answer = await call(args, server);
    assert.equal(answer.isError, undefined, answer.content[0].text);
    return JSON.parse(answer.content[0].text);
  };

  test("a week across the turn of the year, as days and as weeks counted from January 1", async () => {
    const days = await result({ start_date: 20241230, end_date: 20250105 });
    assert.deepEqual(days.dateRange, { start: 20241230, end: 20250105 });
    assert.deepEqual(days.entries.map((e) => e.date), [20241231, 20250101]);
    assert.equal(days.summary.totalDays, 2);
    assert.equal(days.summary.totalBlocks, 3);
    assert.ok(!("hasMore" in days) && !("warnings" in days));

    const weeks = await result({ start_date: 20241230, end_date: 20250105, group_by: "week", include_content: false });
    assert.deepEqual(weeks.entries, [
      { period: "2024-W53", blockCount: 2, snippets: ["Year in review: [[Project Atlas]], [[Chain C]], [[Home/Notes]]", "CANCELED Second map"] },
      { period: "2025-W01", blockCount: 1, snippets: ["New year, new [[Reading]] list #reading"] },
    ]);
  });

  test("a month with 29 February, in the three entry forms and as one month group", async () => {
    const slim = await result({ start_date: 20240201, end_date: 20240229 });
    assert.deepEqual(slim.entries.map((e) => e.date), [20240229]);
    assert.ok(typeof slim.entries[0].pageName === "string" && slim.entries[0].pageName.length > 0);
    const full = await result({ start_date: 20240201, end_date: 20240229, slim_results: false });
    assert.ok(full.entries[0].page && !("pageName" in full.entries[0]));
    const counts = await result({ start_date: 20240201, end_date: 20240229, include_content: false });
    assert.deepEqual(Object.keys(counts.entries[0]), ["date", "pageName", "blockCount", "snippets"]);
    const month = await result({ start_date: 20240101, end_date: 20240229, group_by: "month" });
    assert.deepEqual(month.entries.map((e) => e.period), ["202401", "202402"]);
  });

  test("top concepts leave out journals and task markers; limit 0 leaves them out", async () => {
    const r = await result({ start_date: 20231201, end_date: 20251231 });
    const names = r.summary.topConcepts.map((c) => c.name.toLowerCase());
    assert.ok(names.length > 0 && names.length <= 10);
    for (const marker of ["todo", "done", "canceled", "now", "later"]) assert.ok(!names.includes(marker), marker);
    const none = await result({ start_date: 20231201, end_date: 20251231, top_concepts_limit: 0 });
    assert.deepEqual(Object.keys(none.summary), ["totalDays", "totalBlocks"]);
  });

  test("a page under its aliases: its own blocks and its mentions, itself never a concept", async () => {
    const r = await result({ page: "Atlas", include_content: false, max_blocks: 1000 });
    assert.deepEqual(r.resolvedFrom, { name: "Atlas", matchedBy: "alias", resolvedTo: "Project Atlas" });
    assert.deepEqual(r.resolvedAliases, ["Atlas", "PA", "Project Atlas"]);
    const dated = r.entries.filter((e) => e.date !== null).map((e) => e.date);
    assert.ok(dated.includes(20240105) && dated.includes(20241231));
    assert.deepEqual(dated, [...dated].sort((a, b) => a - b));
    assert.deepEqual(r.dateRange, { start: dated[0], end: dated.at(-1) }); // the days its blocks span
    assert.equal(r.entries.at(-1).date, null); // the page's own blocks have no day
    const concepts = r.summary.topConcepts.map((c) => c.name);
    for (const own of ["Atlas", "PA", "Project Atlas"]) assert.ok(!concepts.includes(own), own);

    const within = await result({ page: "Atlas", start_date: 20240101, end_date: 20240131 });
    assert.deepEqual(within.dateRange, { start: 20240101, end: 20240131 });
    assert.ok(within.entries.every((e) => e.date >= 20240101 && e.date <= 20240131));
  });

  test("an empty period answers at once with no cursor", async () => {
    const r = await result({ start_date: 19990101, end_date: 19991231 });
    assert.deepEqual(r, {
      dateRange: { start: 19990101, end: 19991231 },
      summary: { totalDays: 0, totalBlocks: 0, topConcepts: [] },
      entries: [],
    });
  });

  test("a long timeline read to its end through cursors: every block exactly once, in order", async () => {
    const whole = await result({ page: "Atlas", max_blocks: 1000 });
    let page = await result({ page: "Atlas", max_blocks: 37 });
    const total = page.totals.blocks;
    const seen = [];
    let pages = 1;
    for (;;) {
      for (const entry of page.entries) seen.push(...uuids(entry.blocks));
      if (!page.nextCursor) break;
      assert.equal(page.hasMore, true);
      assert.ok(!("summary" in page) || pages === 1);
      page = await result({ cursor: page.nextCursor });
      pages += 1;
    }
    assert.ok(pages > 5);
    assert.equal(seen.length, total);
    assert.equal(new Set(seen).size, total);
    // The same order as the blocks of the one-page reading, read through its own cursors.
    const once = [];
    let p = whole;
    for (;;) {
      for (const entry of p.entries) once.push(...uuids(entry.blocks));
      if (!p.nextCursor) break;
      p = await result({ cursor: p.nextCursor });
    }
    assert.deepEqual(seen, once);
  });

  test("a timeline read again unchanged goes on alike from the cursors of both readings", async () => {
    const first = await result({ page: "Atlas", max_blocks: 10 });
    const second = await result({ page: "Atlas", max_blocks: 10 });
    assert.deepEqual(second.entries, first.entries);
    const fromFirst = await result({ cursor: first.nextCursor });
    const fromSecond = await result({ cursor: second.nextCursor });
    assert.ok(!fromFirst.warnings.some((w) => w.code === "cursor_stale"));
    assert.deepEqual(fromSecond.entries, fromFirst.entries);
    assert.equal(fromSecond.hasMore, fromFirst.hasMore);
  });

  test("a cursor whose snapshot is gone reads the timeline again and goes on", async () => {
    const first = await result({ page: "Atlas", max_blocks: 10 });
    const other = await startQuillmap({ logseq });
    try {
      const next = await result({ cursor: first.nextCursor }, other);
      assert.ok(!next.warnings.some((w) => w.code === "cursor_stale"));
      assert.equal(next.totals.blocks, first.totals.blocks);
      const again = await result({ cursor: first.nextCursor });
      assert.deepEqual(next.entries, again.entries);
    } finally {
      await other.stop();
    }
  });

  test("answers of null are warnings, not failures", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const retry = "Retry in a moment, or call logseq_get_graph to check which graph is open.";
    try {
      await logseq.setFault({ method: "logseq.DB.datascriptQuery", answer: "null" });
      const journals = await result({ start_date: 20240101, end_date: 20240131 });
      assert.deepEqual(journals.warnings, [{
        code: "journals_unavailable",
        message: `LogSeq returned no answer when looking up journal pages (possibly no graph open or a re-index in progress), so the empty result may not mean there are no journals to show. ${retry}`,
      }]);
      assert.deepEqual(journals.entries, []);
      assert.equal(journals.hasMore, false);
      await logseq.clearFaults();
      const whole = await result({ page: "Project Atlas", include_content: false, max_blocks: 1000 });
      await logseq.setFault({ method: "logseq.Editor.getPageBlocksTree", answer: "null" });
      const page = await result({ page: "Project Atlas", include_content: false, max_blocks: 1000 });
      assert.equal(page.warnings[0].code, "page_blocks_unavailable");
      assert.ok(page.warnings[0].message.endsWith(retry));
      // Only the mentions remain.
      assert.ok(page.summary.totalBlocks > 0 && page.summary.totalBlocks < whole.summary.totalBlocks);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("refusals have their exact texts", async () => {
    const cases = [
      [{}, "Invalid parameter 'page or period': none given\n\nExpected: A page, or a period (start_date with end_date, last_n or preset), or both\nExample: page: \"Project Atlas\", or last_n: 7, or page: \"Project Atlas\" with preset: \"last_month\""],
      [{ page: "  " }, "Invalid parameter 'page': \"  \"\n\nExpected: a page name, alias or ISO date; a blank name is no page\nExample: page: \"project atlas\""],
      [{ start_date: 20240101 }, "Invalid parameter 'end_date': missing\n\nExpected: Both start_date and end_date when choosing an explicit range\nExample: start_date: 20251115, end_date: 20251120"],
      [{ start_date: 20230229, end_date: 20230301 }, "Invalid parameter 'start_date': 20230229\n\nExpected: Date in YYYYMMDD format (8 digits, valid year/month/day)\nExample: 20251115 for November 15, 2025"],
      [{ start_date: 20240301, end_date: 20240201 }, "Invalid parameter 'date_range': 20240301 to 20240201\n\nExpected: start_date must be before or equal to end_date\nExample: start_date: 20251115, end_date: 20251120"],
      [{ preset: "last_week", last_n: 3 }, "Invalid parameter 'date selection': last_n and preset\n\nExpected: Exactly one of: start_date with end_date, last_n, or preset (not several together)\nExample: last_n: 7"],
    ];
    for (const [args, text] of cases) {
      const answer = await call(args);
      assert.equal(answer.isError, true, JSON.stringify(args));
      assert.equal(errorText(answer), text, JSON.stringify(args));
    }
    const first = await result({ page: "Atlas", max_blocks: 10 });
    const mixed = await call({ cursor: first.nextCursor, max_blocks: 5 });
    assert.equal(mixed.isError, true);
    assert.match(errorText(mixed), /^Invalid parameter 'max_blocks': 5\n/);
  });

  test("last_n runs newest day first and its cursors keep the same days", async () => {
    const r = await result({ last_n: 60000, max_blocks: 2 });
    const dates = r.entries.map((e) => e.date);
    assert.deepEqual(dates, [...dates].sort((a, b) => b - a));
    assert.match(r.warnings.at(-1).message, /newest day first/);
    const next = await result({ cursor: r.nextCursor });
    assert.deepEqual(next.dateRange, r.dateRange);
  });
});
