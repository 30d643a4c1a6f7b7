// logseq_get_block end to end: the real MCP client, the built binary and the Logseq stand-in. A
// block alone and with its children, as JSON and as Markdown, references and embeds resolved
// (a cycle, a missing target), a malformed and an unknown uuid, and a block with thousands of
// descendants read to its end through cursors.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { errorText, requireStandin, startBoth, startLogseq, startQuillmap, stopAll } from "./harness.mjs";

const BUDGET = 30000;
const chars = (text) => [...text].length;
const DRAFT = "65a00000-0000-4000-8000-000000000020";
const GOALS = "65a00000-0000-4000-8000-000000000001";

/** Uuids of a block and its descendants, in document order. */
function documentOrder(block, out = []) {
  out.push(block.uuid);
  for (const child of block.children ?? []) documentOrder(child, out);
  return out;
}

describe("logseq_get_block", () => {
  let logseq;
  let quillmap;
  const call = (args) => quillmap.client.callTool({ name: "logseq_get_block", arguments: args });
  const json = async (args) => {
    const result = await call(args);
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 1);
    return JSON.parse(result.content[0].text);
  };

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  test("a block alone: Logseq's record unchanged, its children as uuid pairs, no paging members", async () => {
    const block = await json({ uuid: DRAFT });
    assert.equal(block.uuid, DRAFT);
    assert.match(block.content, /^DOING Draft the data model with \[\[Alice Martin\]\]/);
    assert.deepEqual(block.children, [
      ["uuid", "65a00000-0000-4000-8000-000000000021"],
      ["uuid", "65a00000-0000-4000-8000-000000000022"],
    ]);
    for (const key of ["hasMore", "nextCursor", "warnings", "childrenTruncated"]) assert.equal(block[key], undefined, key);
    // The alias reads the same block.
    assert.deepEqual(await json({ block_uuid: DRAFT }), block);
  });

  test("a block with its children: nested in one page when it fits, as JSON and as Markdown", async () => {
    const block = await json({ uuid: GOALS, include_children: true });
    assert.deepEqual(
      block.children.map((c) => c.content),
      ["Ship the first map by [[Mar 15th, 2024]]", "Keep the budget under 15000"],
    );
    for (const key of ["hasMore", "nextCursor", "warnings", "childrenTruncated"]) assert.equal(block[key], undefined, key);

    const markdown = await call({ uuid: DRAFT, include_children: true, format: "markdown" });
    assert.equal(
      markdown.content[0].text,
      `# Block ((${DRAFT}))\n\n- DOING Draft the data model with [[Alice Martin]]\n  id:: ${DRAFT}\n  effort:: 3\n\t- TODO Review the schema\n\t  id:: 65a00000-0000-4000-8000-000000000021\n\t- DONE Collect the sample data\n\t  id:: 65a00000-0000-4000-8000-000000000022\n`,
    );
  });

  test("references and embeds resolved on request: a cycle, an embed of itself, missing targets", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const tree = (await logseq.api("logseq.Editor.getPageBlocksTree", ["Refs and Embeds"])).json;
    const uuidOf = (start) => tree.find((b) => b.content.startsWith(start)).uuid;

    const cycle = await json({ uuid: uuidOf("Cycle start"), resolve_refs: true });
    assert.deepEqual(
      cycle.resolvedRefs.map((r) => [r.uuid, r.status]),
      [
        ["65a00000-0000-4000-8000-000000000011", "ok"],
        ["65a00000-0000-4000-8000-000000000010", "cycle"],
      ],
    );
    assert.ok(cycle.resolvedContent.startsWith("Cycle start: see Cycle end: back to"));
    // The resolution's meta comes last, after the block's own members.
    assert.deepEqual(Object.keys(cycle).slice(-2), ["hasMore", "warnings"]);
    assert.equal(cycle.hasMore, false);

    const selfEmbed = await json({ uuid: uuidOf("This block embeds itself"), resolve_refs: true });
    assert.deepEqual(selfEmbed.resolvedRefs.map((r) => r.status), ["cycle"]);

    for (const start of ["A reference to a block that does not exist", "An embed of a block that does not exist"]) {
      const missing = await json({ uuid: uuidOf(start), resolve_refs: true, include_children: true });
      assert.deepEqual(missing.resolvedRefs.map((r) => r.status), ["missing"], start);
    }

    // Without resolve_refs nothing is added.
    const plain = await json({ uuid: uuidOf("Cycle start") });
    assert.equal(plain.resolvedRefs, undefined);
    assert.equal(plain.warnings, undefined);
  });

  test("a malformed and an unknown uuid give their exact texts", async (t) => {
    const unknown = await call({ uuid: "65a00000-0000-4000-8000-0000000000ff" });
    assert.equal(unknown.isError, true);
    assert.equal(
      errorText(unknown),
      'Block not found: "65a00000-0000-4000-8000-0000000000ff"\n\nTip: Block UUIDs come from search results or page queries. Verify the UUID is correct.',
    );
    const missing = await call({});
    assert.equal(
      errorText(missing),
      "Invalid parameter 'uuid': missing\n\nExpected: a string (required unless cursor is given)\nExample: uuid: \"...\"",
    );
    if (!requireStandin(t, logseq)) return;
    // The uuid goes to Logseq as it was given, and Logseq's refusal comes back.
    const malformed = await call({ uuid: "not-a-uuid" });
    assert.equal(malformed.isError, true);
    assert.equal(errorText(malformed), "LogSeq API error: Invalid block uuid: not-a-uuid");
  });
});

describe("logseq_get_block on blocks with many descendants", () => {
  // A tree heavier than the snapshot store keeps for one entry (8 MiB of weight), so every page
  // reads it again and resumes after the block the page before ended on, and a lighter one that
  // the store keeps, so later pages cost Logseq nothing.
  const HEAVY = "65b00000-0000-4000-8000-000000000001";
  const LIGHT = "65b00000-0000-4000-8000-000000000002";
  let dir;
  let logseq;
  let quillmap;
  const call = (args) => quillmap.client.callTool({ name: "logseq_get_block", arguments: args });

  before(async () => {
    const lines = [];
    // Fifty branches of fifty leaves, every seventh leaf with a child of its own.
    lines.push("- Root of the heavy tree", `  id:: ${HEAVY}`);
    for (let b = 1; b <= 50; b++) {
      lines.push(`\t- Branch ${b} of the tree`);
      for (let l = 1; l <= 50; l++) {
        lines.push(`\t\t- Leaf ${l} of branch ${b}, with some words to give it weight`);
        if (l % 7 === 0) lines.push(`\t\t\t- Twig under leaf ${l} of branch ${b}`);
      }
    }
    // Ten branches of forty leaves with longer texts.
    lines.push("- Root of the light tree", `  id:: ${LIGHT}`);
    for (let b = 1; b <= 10; b++) {
      lines.push(`\t- Light branch ${b}`);
      for (let l = 1; l <= 40; l++) lines.push(`\t\t- Light leaf ${l} of branch ${b}: ${"text ".repeat(30)}`);
    }
    lines.push("- A block after both roots");
    dir = await mkdtemp(join(tmpdir(), "quillmap-block-tree-"));
    await mkdir(join(dir, "pages"));
    await writeFile(join(dir, "pages", "Block Tree.md"), `${lines.join("\n")}\n`);
    logseq = await startLogseq({ graph: dir });
    quillmap = await startQuillmap({ logseq });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  const cases = [
    { root: HEAVY, total: 1 + 50 + 2500 + 50 * 7, requestsAfterFirst: 1 },
    { root: LIGHT, total: 1 + 10 + 400, requestsAfterFirst: 0 },
  ];
  for (const { root, total, requestsAfterFirst } of cases) {
    test(`${total} blocks read to the end through cursors: every block once, in document order, each page within the budget`, async (t) => {
      if (!requireStandin(t, logseq)) return;
      const whole = (await logseq.api("logseq.Editor.getBlock", [root, { includeChildren: true }])).json;
      const expected = documentOrder(whole);
      assert.equal(expected.length, total);

      await logseq.takeRequests();
      const seen = [];
      const requests = [];
      let args = { uuid: root, include_children: true };
      for (let pages = 0; pages < 500; pages++) {
        const result = await call(args);
        assert.equal(result.isError, undefined, JSON.stringify(result));
        const text = result.content[0].text;
        assert.ok(chars(text) <= BUDGET, `page ${pages + 1} is ${chars(text)} characters`);
        const page = JSON.parse(text);
        requests.push((await logseq.takeRequests()).length);
        if (pages === 0) {
          assert.equal(page.uuid, root);
          assert.equal(page.childrenTruncated, true);
          seen.push(page.uuid);
        } else {
          assert.deepEqual(Object.keys(page).slice(0, 3), ["uuid", "continued", "children"]);
          assert.equal(page.uuid, root);
          assert.equal(page.continued, true);
        }
        for (const child of page.children) documentOrder(child, seen);
        if (!page.nextCursor) {
          assert.equal(page.hasMore, undefined);
          assert.equal(page.warnings, undefined);
          break;
        }
        assert.equal(page.hasMore, true);
        const warning = page.warnings.at(-1);
        assert.equal(page.warnings.length, 1, "no stale warning: the tree did not change");
        assert.equal(warning.code, "result_size_truncated");
        assert.match(
          warning.message,
          new RegExp(`^Showing \\d+-\\d+ of ${total} blocks \\(the block and its descendants, in document order\\): `),
        );
        assert.equal(warning.howToFetchAll, "Pass nextCursor as cursor, with no other argument, to read the next page.");
        args = { cursor: page.nextCursor };
      }
      assert.deepEqual(seen, expected);
      assert.ok(requests.length > 3);
      assert.deepEqual(requests, [1, ...Array(requests.length - 1).fill(requestsAfterFirst)]);
    });
  }

  test("as Markdown: a later page starts with the continued heading", async () => {
    const first = await call({ uuid: LIGHT, include_children: true, format: "markdown" });
    const text = first.content[0].text;
    assert.ok(text.startsWith(`# Block ((${LIGHT}))\n\n- Root of the light tree\n`), text.slice(0, 200));
    assert.match(text, /^hasMore: true$/m);
    const cursor = text.match(/^nextCursor: (.+)$/m)[1];
    const second = (await call({ cursor })).content[0].text;
    assert.ok(second.startsWith(`# Block ((${LIGHT})) (continued)\n`), second.slice(0, 200));
    assert.ok(chars(second) <= BUDGET);
  });
});
