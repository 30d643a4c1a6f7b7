// logseq_explore_context end to end: the real MCP client, the built binary and the Logseq
// stand-in on a graph written here: a topic with an alias, linked from many pages (some through
// the alias, some from journals) with ties in their counts, a lone page linked from a few, and a
// page nothing links to. Each form, the ranking, every section read to its end through cursors,
// and a cursor whose snapshot is gone because the server started again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { errorText, startStandin, startQuillmap } from "./harness.mjs";

const BUDGET = 30000;
const chars = (text) => [...text].length;

// Source page i (of 40) links to the topic (i % 4) + 1 times, every third of them through its alias;
// journal pages link once each; "Solo" is linked from three pages and has no alias.
function writeGraph(dir) {
  mkdirSync(join(dir, "pages"));
  mkdirSync(join(dir, "journals"));
  writeFileSync(join(dir, "pages", "Topic.md"), "alias:: Subject\n\n- First block of the topic\n- Second block\n\t- A child\n");
  writeFileSync(join(dir, "pages", "Subject.md"), "- The alias page's own block\n");
  writeFileSync(join(dir, "pages", "Solo.md"), "- Solo's block\n");
  writeFileSync(join(dir, "pages", "Nobody.md"), "- Nothing links here\n");
  writeFileSync(join(dir, "pages", "Twin One.md"), "alias:: Twin\n\n- one\n");
  writeFileSync(join(dir, "pages", "Twin Two.md"), "alias:: Twin\n\n- two\n");
  for (let i = 1; i <= 40; i++) {
    const lines = [];
    for (let k = 0; k < (i % 4) + 1; k++) {
      const name = k % 3 === 2 ? "Subject" : "Topic";
      lines.push(`- Source ${i} line ${k} about [[${name}]] ${"words ".repeat(3)}`);
    }
    if (i <= 3) lines.push(`- Also [[Solo]] from ${i}`);
    writeFileSync(join(dir, "pages", `Source ${String(i).padStart(2, "0")}.md`), lines.join("\n") + "\n");
  }
  for (let d = 1; d <= 9; d++) {
    writeFileSync(join(dir, "journals", `2024_03_0${d}.md`), `- Day ${d} on #Topic\n`);
  }
}

describe("logseq_explore_context", () => {
  let dir;
  let logseq;
  let quillmap;
  const call = (args) => quillmap.client.callTool({ name: "logseq_explore_context", arguments: args });
  const json = async (args) => {
    const result = await call(args);
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 1);
    assert.ok(chars(result.content[0].text) <= BUDGET);
    return JSON.parse(result.content[0].text);
  };

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "quillmap-context-"));
    writeGraph(dir);
    logseq = await startStandin({ graph: dir });
    quillmap = await startQuillmap({ logseq });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("an alias group: own blocks first, most-linking pages first, ties by name, Datalog only", async () => {
    await logseq.takeRequests();
    const page = await json({ name: "Topic", max_references: 200, max_related_pages: 200, compact: true });
    const methods = (await logseq.takeRequests()).map((r) => r.method);
    assert.ok(!methods.includes("logseq.Editor.getPageLinkedReferences"), methods.join());
    assert.deepEqual(Object.keys(page), ["page", "resolvedAliases", "hasMore", "warnings", "totals", "summary", "mainPage", "directBlocks", "relatedPages", "references", "temporalContext"]);
    assert.deepEqual(page.resolvedAliases, ["Subject", "Topic"]);
    assert.equal(page.hasMore, false);
    assert.deepEqual(page.warnings, []);
    assert.deepEqual(page.temporalContext, { isJournal: false });
    assert.deepEqual(page.directBlocks.map((b) => b.snippet), ["alias:: Subject", "First block of the topic", "Second block", "A child", "The alias page's own block"]);
    // 10 pages with 4 blocks (i % 4 == 3), then 3, 2, then 1 with the journals; by name within.
    const order = [];
    for (const r of page.references) {
      const name = r.sourcePage.originalName ?? r.sourcePage["original-name"];
      if (order.at(-1) !== name) order.push(name);
    }
    const sources = (rest) => Array.from({ length: 40 }, (_, i) => i + 1).filter((i) => i % 4 === rest).map((i) => `Source ${String(i).padStart(2, "0")}`);
    const journals = ["Mar 1st, 2024", "Mar 2nd, 2024", "Mar 3rd, 2024", "Mar 4th, 2024", "Mar 5th, 2024", "Mar 6th, 2024", "Mar 7th, 2024", "Mar 8th, 2024", "Mar 9th, 2024"];
    assert.deepEqual(order, [...sources(3), ...sources(2), ...sources(1), ...[...journals, ...sources(0)].sort((a, b) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1))]);
    assert.equal(page.totals.references, 10 * 4 + 10 * 3 + 10 * 2 + 10 + 9);
    assert.equal(page.totals.relatedPages, 49);
    assert.ok(page.relatedPages.every((p) => p.relationshipType === "inbound"));
  });

  test("a lone page reads Logseq's linked references; a page nothing links to has empty lists", async () => {
    await logseq.takeRequests();
    const solo = await json({ page: "solo" });
    const methods = (await logseq.takeRequests()).map((r) => r.method);
    assert.deepEqual(methods.filter((m) => m !== "logseq.DB.datascriptQuery"), ["logseq.Editor.getPageLinkedReferences"]);
    assert.equal(solo.resolvedAliases, undefined);
    assert.deepEqual(solo.references.map((r) => r.block.content), ["Also [[Solo]] from 1", "Also [[Solo]] from 2", "Also [[Solo]] from 3"]);
    const nobody = await json({ page: "Nobody" });
    assert.deepEqual([nobody.references, nobody.relatedPages, nobody.warnings, nobody.hasMore], [[], [], [], false]);
    assert.deepEqual(nobody.totals, { blocks: 1, relatedPages: 0, references: 0 });
  });

  test("every section read to its end through cursors, each entry exactly once", async () => {
    const whole = await json({ page: "Topic", max_blocks: 100, max_references: 500, max_related_pages: 500, compact: true });
    const seen = { blocks: [], references: [], related: [] };
    let page = await json({ page: "Topic", max_blocks: 2, max_references: 7, max_related_pages: 5 });
    assert.equal(page.warnings[0].howToFetchAll, "Pass nextCursor as cursor, with no other argument, to read the next page. Or set max_blocks to 5 (or higher) to get all 5 in one call.");
    let pages = 1;
    for (;;) {
      seen.blocks.push(...page.directBlocks.map((b) => b.uuid));
      seen.references.push(...page.references.map((r) => r.block.uuid));
      seen.related.push(...page.relatedPages.map((p) => p.page.id));
      if (!page.nextCursor) break;
      assert.equal(page.hasMore, true);
      page = await json({ cursor: page.nextCursor });
      assert.equal(page.summary, undefined);
      assert.ok(page.warnings.every((w) => w.code !== "cursor_stale"));
      pages++;
    }
    assert.equal(pages, Math.ceil(whole.totals.references / 7));
    assert.deepEqual(seen.blocks, whole.directBlocks.map((b) => b.uuid));
    assert.deepEqual(seen.references, whole.references.map((r) => r.block.uuid));
    assert.deepEqual(seen.related, whole.relatedPages.map((p) => p.page.id));
  });

  test("the budget cuts a large window and the cursor goes on from the cut", async () => {
    let page = await json({ page: "Topic", max_references: 1000 });
    const cut = page.warnings.find((w) => w.code === "result_size_truncated");
    assert.match(cut.message, /^Showing \d+ of \d+ entries \(blocks, then references, then related pages\): the result was cut to fit 30000 characters/);
    const uuids = page.references.map((r) => r.block.uuid);
    while (page.nextCursor) {
      page = await json({ cursor: page.nextCursor });
      uuids.push(...page.references.map((r) => r.block.uuid));
    }
    assert.equal(new Set(uuids).size, uuids.length);
    assert.equal(uuids.length, 109);
  });

  test("compact JSON and Markdown with the footer", async () => {
    const compact = await json({ page: "Solo", compact: true, resolve_refs: true });
    assert.deepEqual(compact.mainPage.originalName, "Solo");
    assert.deepEqual(Object.keys(compact.references[0].block), ["uuid", "snippet"]);
    assert.equal(compact.warnings[0].code, "resolve_refs_ignored_in_compact");
    const result = await call({ page: "Topic", format: "markdown", max_blocks: 2, max_references: 2, max_related_pages: 2 });
    const text = result.content[0].text;
    // The window's first block is the page's pre-block: its lines are the page's properties.
    assert.ok(text.startsWith("# Topic\n\nalias:: Subject\n\n## Blocks (2 of 5)\n\n- First block of the topic\n\n## Related pages (2 of 49)\n\n"), text);
    assert.match(text, /\n## References \(2 of 109\)\n\n### \[\[Source 03\]\]\n\n- Source 3 line 0 about \[\[Topic\]\]/);
    assert.match(text, /\n---\nWarnings:\n- blocks_truncated: Showing 1-2 of 5 blocks\./);
    assert.match(text, /\nhasMore: true\nnextCursor: \S+\n$/);
    const cursor = text.match(/nextCursor: (\S+)\n$/)[1];
    const next = (await call({ cursor })).content[0].text;
    assert.ok(next.startsWith("# Topic\n\n"), next);
    assert.match(next, /## Related pages \(2 of 49\)/);
  });

  test("journal pages show their day unless asked not to", async () => {
    const day = await json({ page: "2024-03-05" });
    assert.deepEqual(day.temporalContext, { isJournal: true, date: 20240305 });
    assert.deepEqual(day.resolvedFrom, { name: "2024-03-05", matchedBy: "journal-date", resolvedTo: "Mar 5th, 2024" });
    const without = await json({ page: "2024-03-05", include_temporal_context: false });
    assert.equal(without.temporalContext, undefined);
  });

  test("refusals: no page, a cursor with another argument, a missing page, an ambiguous name", async () => {
    assert.equal(errorText(await call({})), "Invalid parameter 'page': missing\n\nExpected: a string (required unless cursor is given)\nExample: page: \"...\"");
    const first = await json({ page: "Topic", max_blocks: 1 });
    assert.equal(
      errorText(await call({ cursor: first.nextCursor, name: "Topic" })),
      "Invalid parameter 'page': \"Topic\"\n\nExpected: left out when cursor is given: the cursor holds the arguments of the call that made it, so page can't change\nExample: cursor: \"<nextCursor>\"",
    );
    assert.ok((await call({ cursor: first.nextCursor, max_blocks: null })).isError === undefined);
    assert.equal(errorText(await call({ page: "Topc" })), 'No page "Topc". Closest: Topic. Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.');
    const twin = await call({ page: "twin" });
    assert.equal(twin.isError, undefined);
    const listing = JSON.parse(twin.content[0].text);
    assert.equal(listing.ambiguous, true);
    assert.deepEqual(listing.candidates.map((c) => c.originalName), ["Twin One", "Twin Two"]);
    const foreign = { v: 1, tool: "logseq_get_page", args: { page: "Topic", detail: "outline" }, position: { kind: "index", at: 1 }, anchor: "u", snapshot: { started: 1, n: 1 } };
    const other = await call({ cursor: Buffer.from(JSON.stringify(foreign)).toString("base64url") });
    assert.match(errorText(other), /this cursor was made by another tool; pass it to the tool that returned it\)/);
  });

  test("a cursor from an earlier start of the server gathers again and goes on without a warning", async () => {
    const first = await json({ page: "Topic", max_blocks: 2, max_references: 3, max_related_pages: 3 });
    const second = await json({ cursor: first.nextCursor });
    await quillmap.stop();
    quillmap = await startQuillmap({ logseq });
    await logseq.takeRequests();
    const again = await json({ cursor: first.nextCursor });
    assert.ok((await logseq.takeRequests()).length >= 3);
    assert.deepEqual(again.warnings.map((w) => w.code), second.warnings.map((w) => w.code));
    assert.deepEqual(again.references, second.references);
    assert.deepEqual(again.directBlocks, second.directBlocks);
    assert.notEqual(again.nextCursor, second.nextCursor);
  });
});
