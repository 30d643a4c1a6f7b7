// logseq_find_blocks end to end: the real MCP client, the built binary and the Logseq stand-in on
// the sample graph. Each filter, slim and full hits, hits with their context, a search of 3000
// blocks read to its end through cursors, a cursor whose listing is gone, and a search Logseq
// does not answer.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { errorText, requireStandin, startBoth, startQuillmap, stopAll } from "./harness.mjs";

const chars = (text) => [...text].length;
const size = (result) => result.content.reduce((n, c) => n + chars(c.text), 0);

describe("logseq_find_blocks", () => {
  let logseq;
  let quillmap;
  const call = (args, server = quillmap) => server.client.callTool({ name: "logseq_find_blocks", arguments: args });
  const page = async (args, server) => {
    const result = await call(args, server);
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 2);
    return { hits: JSON.parse(result.content[0].text), meta: JSON.parse(result.content[1].text).meta, result };
  };

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  test("text: literal, in either case, slim hits with their page names", async () => {
    const regex = await page({ text: "C++ (REGEX?) $1.*" });
    assert.ok(regex.hits.length > 0);
    for (const hit of regex.hits) assert.ok(hit.content.toLowerCase().includes("c++ (regex?) $1.*"), hit.content);
    assert.deepEqual((await page({ text: "(regex?) $1.*x" })).hits, []);
    const quoted = await page({ text: 'Quote "Marks"' });
    assert.ok(quoted.hits.length > 0 && quoted.hits.every((h) => h.content.includes('Quote "Marks"')));
    const atlas = await page({ text: "FIX THE IMPORTER" });
    assert.deepEqual(atlas.hits, [
      {
        uuid: atlas.hits[0].uuid,
        content: "NOW Fix the importer for [[Project Atlas]]",
        pageName: "Feb 29th, 2024",
        marker: "NOW",
        pageRefs: ["Project Atlas"],
      },
    ]);
    assert.deepEqual(atlas.meta, {
      hasMore: false,
      warnings: [],
      totals: { matches: 1 },
      tips: ['To read the topic most results mention: logseq_explore_context {"page":"Project Atlas"}.'],
    });
  });

  test("page through an alias: the page and its aliases, with the notes on the first page", async () => {
    const { hits, meta } = await page({ page: "atlas" });
    assert.ok(hits.length > 0);
    assert.ok(hits.every((h) => h.pageName === "Project Atlas"), JSON.stringify(hits));
    assert.deepEqual(meta.resolvedFrom, [{ name: "atlas", matchedBy: "alias", resolvedTo: "Project Atlas" }]);
    assert.deepEqual(meta.resolvedAliases, { "Project Atlas": ["Atlas", "PA", "Project Atlas"] });
  });

  test("links_to: a link under any name of the page counts, plain text does not", async () => {
    const { hits } = await page({ links_to: ["Alice Martin"] });
    assert.ok(hits.length > 0);
    for (const hit of hits) assert.ok(hit.pageRefs?.includes("Alice Martin") || hit.tags?.includes("Alice Martin"), JSON.stringify(hit));
    const both = await page({ links_to: ["Alice Martin", "atlas"] });
    // The page's own properties link to both as well.
    assert.deepEqual(both.hits.map((h) => h.content.split("\n")[0]), [
      "Kick-off of [[Atlas]] with [[Alice Martin]] #meeting",
      "alias:: Atlas, PA",
    ]);
  });

  test("property with value, and a period of journal days", async () => {
    const effort = await page({ property: "effort", value: 3 });
    assert.deepEqual(effort.hits.map((h) => h.properties), [{ effort: 3 }]);
    const year = await page({ start_date: 20240101, end_date: 20241231, slim_results: false });
    assert.ok(year.hits.length > 0);
    for (const hit of year.hits) assert.match(hit.page["original-name"], /2024$/);
    assert.deepEqual(year.meta.totals, { matches: year.hits.length });
  });

  test("full hits with context: the page entity, references and tags; one question for the pages", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.takeRequests();
    const { hits } = await page({ text: "atlas", limit: 3, slim_results: false, include_context: true });
    const requests = await logseq.takeRequests();
    assert.equal(requests.length, 2, JSON.stringify(requests.map((r) => r.args[0])));
    assert.equal(hits.length, 3);
    for (const hit of hits) {
      assert.equal(typeof hit.id, "number");
      assert.equal(hit.context.page.id, hit.page.id);
      assert.equal(hit.context.page.originalName, hit.page["original-name"]);
      assert.ok(Array.isArray(hit.context.references) && Array.isArray(hit.context.tags));
    }
    const slim = await page({ text: "#meeting", include_context: true });
    assert.deepEqual(slim.hits[0].context, {
      page: { name: "jan 5th, 2024", originalName: "Jan 5th, 2024", isJournal: true, journalDate: 20240105 },
      references: ["Atlas", "Alice Martin"],
      tags: ["meeting"],
    });
  });

  // The listing of 3000 full blocks weighs more than the store keeps for one entry, so each page
  // searches again: one question per call all the same, and the cursor's anchor keeps the pages
  // from overlapping.
  test("3000 blocks read to the end through cursors: each once, newest first, one search per page", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.takeRequests();
    let args = { page: "Big Page", limit: 500, slim_results: false };
    const ids = [];
    let pages = 0;
    let total;
    for (;;) {
      const { hits, meta, result } = await page(args);
      assert.ok(size(result) <= 30000);
      total ??= meta.totals.matches;
      ids.push(...hits.map((h) => h.id));
      pages++;
      if (!meta.hasMore) break;
      args = { cursor: meta.nextCursor };
    }
    assert.ok(total >= 3000, `${total}`);
    assert.equal(ids.length, total);
    assert.equal(new Set(ids).size, total);
    for (let i = 1; i < ids.length; i++) assert.ok(ids[i - 1] > ids[i], `${ids[i - 1]} before ${ids[i]}`);
    assert.ok(pages > 6, `${pages}`);
    const requests = await logseq.takeRequests();
    const searches = requests.filter((r) => r.args[0]?.startsWith("[:find (pull ?b"));
    assert.equal(searches.length, pages);
  });

  test("a listing the store keeps: later pages ask Logseq nothing", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.takeRequests();
    let { hits, meta } = await page({ text: "atlas" });
    const seen = hits.map((h) => h.uuid);
    assert.equal((await logseq.takeRequests()).length, 1);
    while (meta.hasMore) {
      ({ hits, meta } = await page({ cursor: meta.nextCursor }));
      seen.push(...hits.map((h) => h.uuid));
    }
    assert.deepEqual(await logseq.takeRequests(), []);
    assert.equal(seen.length, meta.totals.matches);
    assert.equal(new Set(seen).size, seen.length);
  });

  test("a cursor whose listing is gone (another start of the server) searches again and goes on", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const first = await page({ page: "Big Page", limit: 100 });
    const restarted = await startQuillmap({ logseq });
    try {
      await logseq.takeRequests();
      const next = await page({ cursor: first.meta.nextCursor }, restarted);
      const searches = (await logseq.takeRequests()).filter((r) => r.args[0]?.startsWith("[:find (pull ?b"));
      assert.equal(searches.length, 1);
      assert.equal(next.meta.warnings[0].message, `Showing 101-200 of ${first.meta.totals.matches} matching blocks.`);
      assert.equal(next.meta.resolvedFrom, undefined);
      const again = await page({ cursor: first.meta.nextCursor });
      assert.deepEqual(next.hits, again.hits);
      assert.equal(new Set([...first.hits, ...next.hits].map((h) => h.uuid)).size, 200);
    } finally {
      await restarted.stop();
    }
  });

  test("refusals: no filter, a cursor with another argument, a blank page", async () => {
    assert.match(errorText(await call({})), /^Invalid parameter 'filters': none given\n/);
    const { meta } = await page({ text: "atlas", limit: 1 });
    assert.equal(
      errorText(await call({ cursor: meta.nextCursor, limit: 5 })),
      "Invalid parameter 'limit': 5\n\nExpected: left out when cursor is given: the cursor holds the arguments of the call that made it, so limit can't change\nExample: cursor: \"<nextCursor>\"",
    );
    assert.equal((await call({ cursor: meta.nextCursor, limit: null })).isError, undefined);
    assert.equal(
      errorText(await call({ page: " " })),
      'Invalid parameter \'page\': " "\n\nExpected: a page name, alias or ISO date; a blank name is no page\nExample: page: "project atlas"',
    );
  });

  test("Logseq answers the search or the pages with null: an empty list or hits without context, and a warning", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.DB.datascriptQuery", argContains: "(pull ?b", answer: "null" });
    const none = await page({ text: "atlas" });
    await logseq.clearFaults();
    assert.deepEqual(none.hits, []);
    assert.deepEqual(none.meta.warnings.map((w) => w.code), ["search_unavailable"]);
    assert.deepEqual(none.meta.totals, {});

    await logseq.setFault({ method: "logseq.DB.datascriptQuery", argContains: "(pull ?p [*])", answer: "null" });
    const bare = await page({ text: "atlas", limit: 2, include_context: true });
    await logseq.clearFaults();
    assert.equal(bare.hits.length, 2);
    assert.ok(bare.hits.every((h) => h.context === undefined));
    assert.deepEqual(bare.meta.warnings.map((w) => w.code), ["results_truncated", "context_unavailable"]);
  });
});
