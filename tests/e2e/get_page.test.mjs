// logseq_get_page end to end: the real MCP client, the built binary and the Logseq stand-in on
// the sample graph. Every detail with every format it takes, the ways a name finds its page,
// names that would break a careless query, a miss with its close names, an ambiguous name,
// references and embeds, and a page of 3000 blocks read to its end through cursors.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { errorText, requireStandin, startBoth, stopAll } from "./harness.mjs";

const BUDGET = 30000;
const chars = (text) => [...text].length;
const size = (result) => result.content.reduce((n, c) => n + chars(c.text), 0);

describe("logseq_get_page", () => {
  let logseq;
  let quillmap;
  const call = (args) => quillmap.client.callTool({ name: "logseq_get_page", arguments: args });
  const json = async (args) => {
    const result = await call(args);
    assert.equal(result.isError, undefined, JSON.stringify(result));
    return JSON.parse(result.content[0].text);
  };

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  test("detail page as JSON: the page record, then its two tips", async () => {
    const result = await call({ page: "project atlas" });
    assert.equal(result.content.length, 2);
    const page = JSON.parse(result.content[0].text);
    assert.equal(page.originalName, "Project Atlas");
    assert.equal(page.children, undefined);
    assert.equal(page.nextCursor, undefined);
    assert.equal(page.resolvedFrom, undefined);
    assert.equal(
      result.content[1].text,
      '{"meta":{"tips":["For its blocks: logseq_get_page {\\"page\\":\\"Project Atlas\\",\\"detail\\":\\"full\\"}.","For what links here: logseq_explore_context {\\"page\\":\\"Project Atlas\\"}."]}}',
    );
  });

  test("detail full as JSON: the blocks nested under children, no paging members when it fits", async () => {
    const result = await call({ page: "Deep Tree", detail: "full", format: "json" });
    const page = JSON.parse(result.content[0].text);
    let depth = 0;
    for (let b = page; b.children?.length; b = b.children[0]) depth++;
    assert.equal(depth, 40);
    assert.equal(page.hasMore, undefined);
    assert.equal(page.warnings, undefined);
    assert.equal(
      result.content[1].text,
      '{"meta":{"tips":["For what links here: logseq_explore_context {\\"page\\":\\"Deep Tree\\"}."]}}',
    );
  });

  test("detail outline as JSON: top-level blocks with snippets and child counts", async () => {
    const result = await call({ page: "Big Page", detail: "outline" });
    const outline = JSON.parse(result.content[0].text);
    assert.deepEqual(Object.keys(outline), ["page", "blocks", "hasMore", "nextCursor", "warnings", "totals"]);
    assert.equal(outline.blocks.length, 200);
    assert.deepEqual(Object.keys(outline.blocks[0]), ["uuid", "snippet", "childCount"]);
    assert.equal(outline.blocks[0].snippet, "Section 1 of the big page");
    assert.equal(outline.blocks[0].childCount, 9);
    assert.deepEqual(outline.totals, { blocks: 300 });
    assert.equal(outline.warnings[0].message, "Showing 1-200 of 300 top-level blocks.");
    const rest = JSON.parse((await call({ cursor: outline.nextCursor })).content[0].text);
    assert.equal(rest.blocks.length, 100);
    assert.equal(rest.blocks[99].snippet, "Section 300 of the big page");
    assert.equal(rest.hasMore, false);
    assert.deepEqual(rest.warnings, []);
    assert.equal(
      result.content[1].text,
      `{"meta":{"tips":["To read a block and its children: logseq_get_block {\\"uuid\\":\\"${outline.blocks[0].uuid}\\",\\"include_children\\":true}."]}}`,
    );
  });

  test("detail page as Markdown: the title and properties, the tips in the footer", async () => {
    const result = await call({ page: "project atlas", format: "markdown" });
    assert.equal(result.content.length, 1);
    const text = result.content[0].text;
    assert.ok(text.startsWith("# Project Atlas\n\nstarted:: [[Jan 5th, 2024]]\n"), text);
    assert.ok(
      text.endsWith(
        '\n\n---\nTips:\n- For its blocks: logseq_get_page {"page":"Project Atlas","detail":"full"}.\n- For what links here: logseq_explore_context {"page":"Project Atlas"}.\n',
      ),
      text,
    );
    assert.ok(!text.includes("- Atlas is"), "no blocks with detail page");
  });

  test("detail full as Markdown: a long page read to its end, each page within the budget", async () => {
    let args = { page: "Big Page", detail: "full", format: "markdown" };
    const lines = [];
    let pages = 0;
    for (; pages < 100; pages++) {
      const result = await call(args);
      assert.equal(result.content.length, 1);
      const text = result.content[0].text;
      assert.ok(chars(text) <= BUDGET, `page ${pages + 1} is ${chars(text)} characters`);
      const [body, footer = ""] = text.split("\n\n---\n");
      lines.push(...body.split("\n").filter((l) => /^\t*- /.test(l)));
      const cursor = footer.match(/^nextCursor: (.+)$/m);
      if (!cursor) break;
      assert.match(footer, /^hasMore: true$/m);
      assert.match(footer, /Showing \d+-\d+ of 3000 blocks of the page \(nested ones counted, in page order\)/);
      args = { cursor: cursor[1] };
    }
    assert.ok(pages > 1);
    const items = lines.map((l) => l.replace(/^\t*- (TODO )?/, "").replace(/ about \[\[Project Atlas\]\]$/, ""));
    const expected = [];
    for (let s = 1; s <= 300; s++) {
      expected.push(`Section ${s} of the big page`);
      for (let c = 1; c <= 9; c++) expected.push(`Item ${(s - 1) * 9 + c} of section ${s}`);
    }
    assert.deepEqual(items, expected);
  });

  test("detail outline as TOON: the same object in TOON, the tip as TOON too", async () => {
    const result = await call({ page: "Rust", detail: "outline", format: "toon" });
    assert.equal(result.content.length, 2);
    const [text, tip] = result.content.map((c) => c.text);
    assert.match(
      text,
      /^page: Tech\/Languages\/Rust\nresolvedFrom:\n  name: Rust\n  matchedBy: namespace-leaf\n  resolvedTo: Tech\/Languages\/Rust\nblocks\[1\]\{uuid,snippet,childCount\}:\n  [0-9a-f-]{36},"Systems language\. Namespace Tech\/Languages\/Rust, parent Tech\/Languages\.",0\nhasMore: false\nwarnings: \[\]\ntotals:\n  blocks: 1$/,
    );
    assert.match(tip, /^meta:\n  tips\[1\]: "To read a block and its children: logseq_get_block/);
  });

  test("an alias, a journal date and a namespace leaf each say how they were resolved", async () => {
    const cases = [
      [{ page: "Atlas", detail: "full" }, { name: "Atlas", matchedBy: "alias", resolvedTo: "Project Atlas" }],
      [{ page: "2024-03-15" }, { name: "2024-03-15", matchedBy: "journal-date", resolvedTo: "Mar 15th, 2024" }],
      [{ page: "Rust" }, { name: "Rust", matchedBy: "namespace-leaf", resolvedTo: "Tech/Languages/Rust" }],
      [{ page: " Rust ", detail: "outline" }, { name: " Rust ", matchedBy: "namespace-leaf", resolvedTo: "Tech/Languages/Rust" }],
    ];
    for (const [args, resolvedFrom] of cases) {
      const page = await json(args);
      assert.deepEqual(page.resolvedFrom, resolvedFrom, JSON.stringify(args));
      if (args.detail === "full") assert.ok(page.children.length > 0);
    }
    // The exact name (in any letter case, spaces around it) needs no note.
    assert.equal((await json({ page: "  tech/languages/rust " })).resolvedFrom, undefined);
  });

  test("names with quotes, backslashes, brackets, percent signs and regex characters", async () => {
    const cases = [
      ['quote "marks"', 'Quote "Marks"'],
      ["back\\slash", "Back\\slash"],
      ["[draft] plan", "[Draft] Plan"],
      ["50% done", "50% done"],
      ["c++ (regex?) $1.*", "C++ (regex?) $1.*"],
      ["東京", "東京"],
    ];
    for (const [name, original] of cases) {
      assert.equal((await json({ page: name })).originalName, original, name);
      const outline = await json({ page: name, detail: "outline" });
      assert.equal(outline.page, original, name);
      assert.ok(outline.blocks.length > 0, name);
    }
  });

  test("a name of no page gives the closest names; a name of several pages lists them", async () => {
    const missing = await call({ page: "Projet Atlas", detail: "full" });
    assert.equal(missing.isError, true);
    assert.equal(
      errorText(missing),
      'No page "Projet Atlas". Closest: Project Atlas. Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.',
    );
    const ambiguous = await call({ page: "Notes", detail: "outline" });
    assert.equal(ambiguous.isError, undefined);
    const listed = JSON.parse(ambiguous.content[0].text);
    assert.equal(listed.ambiguous, true);
    assert.deepEqual(
      listed.candidates.map((c) => c.originalName),
      ["Home/Notes", "Work/Notes"],
    );
    assert.equal(listed.totalCandidates, 2);
    assert.equal(listed.warnings[0].code, "ambiguous_page");
  });

  test("references and embeds resolved on request, a cycle and a missing target marked", async () => {
    const page = await json({ page: "Refs and Embeds", detail: "full", resolve_refs: true });
    assert.equal(typeof page.hasMore, "boolean");
    assert.ok(Array.isArray(page.warnings));
    const byStart = (text) => page.children.find((b) => b.content.startsWith(text));
    const cycle = byStart("Cycle start");
    assert.deepEqual(
      cycle.resolvedRefs.map((r) => r.status),
      ["ok", "cycle"],
    );
    assert.ok(cycle.resolvedContent.startsWith("Cycle start: see Cycle end: back to"));
    const missing = byStart("A reference to a block that does not exist");
    assert.deepEqual(
      missing.resolvedRefs.map((r) => [r.uuid, r.status]),
      [["65a00000-0000-4000-8000-0000000000ff", "missing"]],
    );
    // Without resolve_refs the blocks come as Logseq gives them.
    const plain = await json({ page: "Refs and Embeds", detail: "full" });
    assert.equal(plain.children[0].resolvedRefs, undefined);
    assert.equal(plain.warnings, undefined);
  });

  test("a page of 3000 blocks read to its end: every block once, in order, each page within the budget", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const tree = (await logseq.api("logseq.Editor.getPageBlocksTree", ["Big Page"])).json;
    const expected = [];
    const walk = (blocks) => {
      for (const b of blocks) {
        expected.push(b.uuid);
        walk(b.children ?? []);
      }
    };
    walk(tree);
    assert.equal(expected.length, 3000);

    await logseq.takeRequests();
    const seen = [];
    const calls = [];
    let args = { page: "Big Page", detail: "full" };
    for (let pages = 0; pages < 100; pages++) {
      const result = await call(args);
      assert.equal(result.isError, undefined);
      assert.ok(size(result) <= BUDGET, `page ${pages + 1} is ${size(result)} characters`);
      const page = JSON.parse(result.content[0].text);
      const collect = (blocks) => {
        for (const b of blocks) {
          seen.push(b.uuid);
          collect(b.children ?? []);
        }
      };
      collect(page.children ?? []);
      calls.push((await logseq.takeRequests()).length);
      if (pages > 0) assert.equal(page.resolvedFrom, undefined);
      if (!page.nextCursor) {
        // The last page carries no paging members: nothing follows and nothing was cut.
        assert.equal(page.hasMore, undefined);
        assert.equal(page.warnings, undefined);
        break;
      }
      assert.equal(page.warnings.at(-1).code, "result_size_truncated");
      args = { cursor: page.nextCursor };
    }
    assert.deepEqual(seen, expected);
    assert.ok(calls.length > 2);
    // The first page asks Logseq for the page and its tree; the rest come from the snapshot.
    assert.deepEqual(calls, [2, ...Array(calls.length - 1).fill(0)]);
  });

  test("a cursor alone: anything beside it is refused, naming it", async () => {
    const first = await json({ page: "Big Page", detail: "outline" });
    const result = await call({ cursor: first.nextCursor, name: "Big Page" });
    assert.equal(
      errorText(result),
      'Invalid parameter \'page\': "Big Page"\n\nExpected: left out when cursor is given: the cursor holds the arguments of the call that made it, so page can\'t change\nExample: cursor: "<nextCursor>"',
    );
  });
});
