// logseq_explore_network end to end: the real MCP client, the built binary and the Logseq
// stand-in on a graph written here: a hub page linking forty pages, each linking three more; a
// chain Alpha -> Beta -> Gamma -> Delta with a cycle back, an alias, a self link, a roll-up page,
// journals and an island. Both modes, both forms, a network read to its end through cursors, a
// network read again unchanged, and a cursor whose snapshot is gone because the server started
// again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { errorText, startStandin, startQuillmap } from "./harness.mjs";

const BUDGET = 30000;
const chars = (text) => [...text].length;
const two = (i) => String(i).padStart(2, "0");

function writeGraph(dir) {
  mkdirSync(join(dir, "pages"));
  mkdirSync(join(dir, "journals"));
  const page = (name, lines) => writeFileSync(join(dir, "pages", `${name}.md`), lines.join("\n") + "\n");
  const hub = [];
  for (let i = 1; i <= 40; i++) hub.push(`- Hub points at [[Node ${two(i)}]]`);
  hub.push("- Also [[Alpha]] and [[Alpha]]");
  page("Hub", hub);
  for (let i = 1; i <= 40; i++) {
    const lines = [];
    for (let k = 1; k <= 3; k++) lines.push(`- Leaf link [[Leaf ${two(i)}-${k}]]`);
    page(`Node ${two(i)}`, lines);
  }
  page("Alpha", ["alias:: Al", "", "- Alpha leads to [[Beta]]", "- and to [[Index]]", "- [[Beta]] again"]);
  page("Beta", ["- Beta leads to [[Gamma]]", "- back to [[Al]]"]);
  page("Gamma", ["- Gamma leads to [[Delta]]"]);
  page("Delta", ["- Delta is the end"]);
  page("Selfie", ["- I am [[Selfie]] and [[Beta]]"]);
  page("Island", ["- Nothing links here"]);
  const index = [];
  for (let i = 1; i <= 35; i++) index.push(`- [[Rolled ${two(i)}]]`);
  page("Index", index);
  // Big: 100 pages, each linking six pages of its own: 700 pages within two hops.
  const big = [];
  for (let i = 1; i <= 100; i++) big.push(`- [[Big ${i}]]`);
  page("Big", big);
  for (let i = 1; i <= 100; i++) {
    const lines = [];
    for (let k = 1; k <= 6; k++) lines.push(`- [[Big ${i} leaf ${k}]]`);
    page(`Big ${i}`, lines);
  }
  for (let d = 1; d <= 3; d++) writeFileSync(join(dir, "journals", `2024_03_0${d}.md`), `- Day ${d} with [[Alpha]]\n`);
}

describe("logseq_explore_network", () => {
  let dir;
  let logseq;
  let quillmap;
  const call = (args) => quillmap.client.callTool({ name: "logseq_explore_network", arguments: args });
  const text = async (args) => {
    const result = await call(args);
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 1);
    return result.content[0].text;
  };
  const json = async (args) => {
    const out = await text(args);
    assert.ok(chars(out) <= BUDGET);
    return JSON.parse(out);
  };
  const names = (result) => result.nodes.map((n) => n.name);

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "quillmap-network-"));
    writeGraph(dir);
    logseq = await startStandin({ graph: dir });
    quillmap = await startQuillmap({ logseq });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("a network around a page with an alias, a cycle, a self link, journals and a roll-up", async () => {
    const net = await json({ name: "Alpha", with_snippets: true });
    assert.equal(net.page, "Alpha");
    assert.deepEqual(net.resolvedAliases, ["Al", "Alpha"]);
    assert.equal(net.truncated, false);
    assert.equal(net.hasMore, false);
    assert.equal(net.nextCursor, undefined);
    assert.deepEqual(names(net), ["Alpha", "Beta", "Hub", "Index", "Mar 1st, 2024", "Mar 2nd, 2024", "Mar 3rd, 2024", "Gamma", "Selfie"]);
    assert.deepEqual(net.nodes.map((n) => n.depth), [0, 1, 1, 1, 1, 1, 1, 2, 2]);
    const id = Object.fromEntries(net.nodes.map((n) => [n.name, n.id]));
    // The alias's own link back counts for Alpha; the alias is never a node.
    const beta = net.edges.find((e) => e.from === id.Alpha && e.to === id.Beta);
    assert.deepEqual(beta, { from: id.Alpha, to: id.Beta, type: "reference", count: 3, outbound: 2, inbound: 1, snippet: "Alpha leads to [[Beta]]" });
    assert.deepEqual(net.edges.find((e) => e.to === id.Hub), { from: id.Alpha, to: id.Hub, type: "backlink", count: 1, outbound: 0, inbound: 1, snippet: "Also [[Alpha]] and [[Alpha]]" });
    assert.ok(net.edges.every((e) => e.from !== e.to));
    assert.ok(net.edges.filter((e) => e.from !== id.Alpha).every((e) => e.snippet === undefined));
    assert.deepEqual(net.warnings.map((w) => w.code), ["hub_pages_not_expanded"]);
    assert.equal(net.warnings[0].message, "2 pages link more than 30 pages each, like roll-ups, so they are shown but their links are not followed: Hub (41 pages), Index (35 pages). To see the links of one, start from it.");
    // Journals and roll-ups are walked through on request.
    const expanded = await json({ page: "Alpha", expand_journals: true, max_fanout: 100, max_nodes: 500 });
    assert.ok(names(expanded).includes("Node 01") && names(expanded).includes("Rolled 35"));
    assert.deepEqual(expanded.warnings, []);
  });

  test("Markdown of a network, with the footer", async () => {
    assert.equal(await text({ page: "Gamma", max_depth: 1, format: "markdown" }),
      "# Concept network: [[Gamma]]\n\n## Depth 1 (2)\n\n[[Beta]], [[Delta]]\n\n## Links (2)\n\n- [[Gamma]] <- [[Beta]] (1)\n- [[Gamma]] -> [[Delta]] (1)\n");
    assert.equal(await text({ page: "Island", format: "markdown" }), "# Concept network: [[Island]]\n\n(no linked pages)\n");
    const root = await json({ page: "island", max_depth: 0 });
    assert.deepEqual(root.nodes.map((n) => [n.name, n.depth]), [["Island", 0]]);
    assert.deepEqual(root.edges, []);
  });

  test("paths of 0 to 3 hops, through an alias, backwards, and none", async () => {
    const same = await json({ page: "Alpha", to: " al" });
    assert.deepEqual(same, { page: "Alpha", to: " al", resolvedFrom: { to: { name: " al", matchedBy: "alias", resolvedTo: "Alpha" } }, resolvedAliases: { page: ["Al", "Alpha"], to: ["Al", "Alpha"] }, hasMore: false,
      warnings: [{ code: "same_page", message: "\"Alpha\" and \" al\" are names of the same page, so there is no path to find. Ask about two different pages." }], nodes: [], edges: [] });
    const one = await json({ page: "Gamma", to: "Delta" });
    assert.equal(one.hops, 1);
    assert.deepEqual(one.edges.map((e) => [e.type, e.count]), [["reference", 1]]);
    const back = await json({ page: "Delta", to: "Gamma" });
    assert.deepEqual(back.edges.map((e) => [e.type, e.outbound, e.inbound]), [["backlink", 0, 1]]);
    const three = await json({ page: "Alpha", to: "Delta", max_depth: 3 });
    assert.equal(three.hops, 3);
    assert.deepEqual(names(three), ["Alpha", "Beta", "Gamma", "Delta"]);
    assert.deepEqual(three.nodes.map((n) => n.depth), [0, 1, 2, 3]);
    assert.deepEqual(three.warnings, []);
    // The target reached through its alias: the path ends at the page itself.
    const alias = await json({ page: "Gamma", to: "Al" });
    assert.equal(alias.hops, 2);
    assert.deepEqual(names(alias), ["Gamma", "Beta", "Alpha"]);
    assert.deepEqual(alias.edges.at(-1), { from: alias.nodes[1].id, to: alias.nodes[2].id, type: "reference", count: 3, outbound: 1, inbound: 2 });
    const none = await json({ page: "Island", to: "Alpha" });
    assert.equal(none.hasMore, false);
    assert.deepEqual(none.warnings, [{ code: "no_path_within", message: "No path from \"Island\" to \"Alpha\": every page linked within 1 hop was reached and none is \"Alpha\". A larger max_depth finds nothing more." }]);
    const capped = await json({ page: "Delta", to: "Island", max_depth: 9 });
    assert.deepEqual(capped.warnings, [{ code: "no_path_within", message: "No path from \"Delta\" to \"Island\" within 3 hops. max_depth 9 was capped at 3. max_depth is capped at 3, so no longer path can be searched." }]);
    const short = await json({ page: "Alpha", to: "Delta" });
    assert.deepEqual(short.warnings, [{ code: "no_path_within", message: "No path from \"Alpha\" to \"Delta\" within 2 hops.", howToFetchAll: "Set max_depth to 3 to look one hop further (max 3)." }]);
    assert.equal(short.hasMore, true);
    assert.equal(await text({ page: "Alpha", to: "Gamma", format: "markdown" }),
      "# Path: [[Alpha]] to [[Gamma]] (2 hops)\n\n[[Alpha]] -> [[Beta]] -> [[Gamma]]\n\n## Links (2)\n\n- [[Alpha]] <-> [[Beta]] (2/1)\n- [[Beta]] -> [[Gamma]] (1)\n");
    assert.equal(await text({ page: "Alpha", to: "Delta", max_depth: 0, format: "markdown" }),
      "# Path: [[Alpha]] to [[Delta]]\n\n(no path)\n\n---\nWarnings:\n- no_path_within: No path from \"Alpha\" to \"Delta\" within 0 hops. Set max_depth to 1 to look one hop further (max 3).\nhasMore: true\n");
  });

  test("refusals: network-only arguments with to, no page, a cursor with company, bad names", async () => {
    assert.equal(errorText(await call({ page: "Alpha", to: "Beta", with_snippets: false })),
      "Invalid parameter 'with_snippets': false\n\nExpected: left out when to is given: with_snippets sizes the network, and with to the result is one path, at most max_depth hops long\nExample: max_depth: 3");
    assert.match(errorText(await call({ page: "Alpha", to: "Beta", max_fanout: 5, max_nodes: 10 })), /^Invalid parameter 'max_nodes': 10\n/);
    assert.equal((await call({ page: "Alpha", to: "Beta", max_nodes: null })).isError, undefined);
    assert.equal(errorText(await call({})), "Invalid parameter 'page': missing\n\nExpected: a string (required unless cursor is given)\nExample: page: \"...\"");
    assert.match(errorText(await call({ page: "Alpha", max_nodes: 0 })), /^Invalid parameter 'max_nodes'/);
    assert.match(errorText(await call({ page: "No Such Page" })), /No Such Page/);
    assert.match(errorText(await call({ page: "Alpha", to: "No Such Page" })), /No Such Page/);
    const first = await json({ page: "Hub", max_nodes: 5 });
    assert.equal(errorText(await call({ cursor: first.nextCursor, page: "Hub" })),
      "Invalid parameter 'page': \"Hub\"\n\nExpected: left out when cursor is given: the cursor holds the arguments of the call that made it, so page can't change\nExample: cursor: \"<nextCursor>\"");
  });

  test("a network paged to its end through cursors: every page once, every edge once with both ends shown", async () => {
    const whole = await json({ page: "Hub", max_fanout: 100, max_nodes: 500 });
    assert.equal(whole.hasMore, false);
    // Hub, its 40 pages and Alpha, their 120 pages and Alpha's six (Al among them: only the
    // root's own aliases are folded into it).
    assert.equal(whole.nodes.length, 168);
    let page = await json({ page: "Hub", max_fanout: 100, max_nodes: 7 });
    assert.equal(page.warnings.at(-1).howToFetchAll, "Pass nextCursor as cursor, with no other argument, to read the next page. Or set max_nodes to 168 for a larger page (a result holds at most 30000 characters).");
    const seen = [];
    const edges = [];
    for (;;) {
      seen.push(...page.nodes.map((n) => n.id));
      for (const e of page.edges) {
        assert.ok(seen.includes(e.from) && seen.includes(e.to));
        edges.push(e);
      }
      assert.ok(page.warnings.every((w) => w.code !== "cursor_stale"));
      if (!page.hasMore) break;
      page = await json({ cursor: page.nextCursor });
    }
    assert.deepEqual(seen, whole.nodes.map((n) => n.id));
    assert.deepEqual(new Set(edges.map((e) => `${e.from}-${e.to}`)).size, edges.length);
    assert.deepEqual(edges.map((e) => `${e.from}-${e.to}`).sort(), whole.edges.map((e) => `${e.from}-${e.to}`).sort());
  });

  test("a network read again unchanged goes on alike from the cursors of both readings", async () => {
    const first = await json({ page: "Hub", max_fanout: 100, max_nodes: 20 });
    const second = await json({ page: "Hub", max_fanout: 100, max_nodes: 20 });
    assert.deepEqual(second.nodes, first.nodes);
    assert.notEqual(second.nextCursor, first.nextCursor);
    const fromFirst = await json({ cursor: first.nextCursor });
    const fromSecond = await json({ cursor: second.nextCursor });
    assert.ok(fromFirst.warnings.every((w) => w.code !== "cursor_stale"));
    assert.deepEqual(fromSecond, { ...fromFirst, nextCursor: fromSecond.nextCursor });
    const wider = await json({ page: "Hub", max_fanout: 100, max_nodes: 40 });
    const ids = (nodes) => nodes.map((n) => n.id);
    assert.deepEqual(ids(fromSecond.nodes), ids(wider.nodes.slice(20, 20 + fromSecond.nodes.length)));
  });

  test("a walk that reaches 500 pages says so", async () => {
    const net = await json({ page: "Big", max_fanout: 100, max_nodes: 500 });
    assert.equal(net.truncated, true);
    assert.deepEqual(net.warnings[0], { code: "network_truncated", message: "The walk holds 500 pages; at least 201 more connected pages were dropped. The walk stops at 500 pages. No parameter fetches the rest. To narrow the walk instead, lower max_depth." });
    // 500 pages do not fit one result: the budget cuts the page and the cursor reads on.
    const shown = net.nodes.length;
    assert.ok(shown > 100 && shown < 500);
    assert.deepEqual(net.warnings[1], { code: "result_size_truncated", message: `Showing 1-${shown} of 500 pages: the result was cut to fit 30000 characters, since a larger one may be saved to a file by the host instead of shown. Start from a more specific page, or lower max_depth, to see a smaller network.`, howToFetchAll: "Pass nextCursor as cursor, with no other argument, to read the next page." });
    let total = shown;
    for (let page = net; page.hasMore; ) {
      page = await json({ cursor: page.nextCursor });
      total += page.nodes.length;
    }
    assert.equal(total, 500);
  });

  test("a cursor from an earlier start of the server walks again and goes on", async () => {
    const first = await json({ page: "Hub", max_nodes: 10, format: "json" });
    await quillmap.stop();
    quillmap = await startQuillmap({ logseq });
    const second = await json({ cursor: first.nextCursor });
    assert.deepEqual(second.warnings.map((w) => w.code), ["network_truncated", "pages_truncated"]);
    assert.equal(second.nodes[0].id, (await json({ page: "Hub", max_nodes: 11 })).nodes[10].id);
  });
});
