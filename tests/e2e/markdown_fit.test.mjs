// Markdown full reads at the edge of the result budget, end to end: a page whose rendered text
// fits comes whole, and a cut page holds as many blocks as fit. Pages whose properties come from
// their pre-block (at 29990, 30000 and 30001 characters, and with twelve property lines over
// 401 blocks), a last block ending in blanks that the footer trims, and a block whose first
// child ends in blanks. Texts Logseq keeps trimmed come through the stand-in's answer faults;
// every page is the stand-in's fixture, so a real Logseq skips them all.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { requireStandin, scratchDir, startLogseq, startQuillmap, stopAll } from "./harness.mjs";

const BUDGET = 30000;
const chars = (text) => [...text].length;
const ROOT = "65d00000-0000-4000-8000-000000000001";
const PAGE_NOTE =
  "The last blocks are left out, and the last blocks kept may have lost some of their children. The next page " +
  "continues from there: a block that sits under another block has an [under: ...] line naming it. To read " +
  'less, list the top-level blocks with detail "outline" and read one with logseq_get_block and include_children.';
const BLOCK_NOTE =
  "The last blocks are left out, and the last blocks kept may have lost some of their children. The next page " +
  "continues from there: a block that sits under another block has an [under: ...] line naming it. To read " +
  "less, read a block below this one with logseq_get_block and include_children, or find blocks by their text " +
  "with logseq_find_blocks.";
const CUT =
  ": the result was cut to fit 30000 characters, since a larger one may be saved to a file by the host instead " +
  "of shown.";
const NEXT = "Pass nextCursor as cursor, with no other argument, to read the next page.";

/** The footer of a page cut to the budget, as the Markdown tools write it. */
const cutFooter = (showing, note, cursor) =>
  `---\nWarnings:\n- result_size_truncated: Showing ${showing}${CUT} ${note} ${NEXT}\nhasMore: true\nnextCursor: ${cursor}\n`;

/** A block's content written as a Markdown entry at `depth`. */
const entry = (content, depth) =>
  content
    .split("\n")
    .map((piece, i) => "\t".repeat(depth) + (i === 0 ? "- " : "  ") + piece)
    .join("\n");

const cursorOf = (text) => text.match(/^nextCursor: (.+)$/m)?.[1];

// Pages whose pre-block holds two property lines and whose rendering is 29990, 30000 and 30001
// characters long (the x's set the size; the names are alike in length).
const PROPERTIES = "type:: book\nstatus:: reading now";
const preBlockPages = [
  { name: "Pp", xs: 29942, size: 29990 },
  { name: "Pq", xs: 29952, size: 30000 },
  { name: "Pr", xs: 29953, size: 30001 },
];
const twelve = Array.from({ length: 12 }, (_, i) => `p${String(i + 1).padStart(2, "0")}:: the value of property ${i + 1}`);
// Each of these lines is 100 characters long.
const lines = Array.from({ length: 400 }, (_, i) => `Line ${String(i + 1).padStart(3, "0")} `.padEnd(98, "."));

describe("Markdown full reads at the budget's edge", () => {
  let logseq;
  let plain;
  let tipped;
  const read = async (server, tool, args) => {
    const result = await server.client.callTool({ name: tool, arguments: args });
    assert.equal(result.isError, undefined, JSON.stringify(result).slice(0, 500));
    assert.equal(result.content.length, 1);
    return result.content[0].text;
  };
  const page = (server, args) => read(server, "logseq_get_page", args);
  const block = (server, args) => read(server, "logseq_get_block", args);

  before(async () => {
    const dir = scratchDir("markdown-fit-");
    await mkdir(join(dir, "pages"));
    for (const { name, xs } of preBlockPages) {
      await writeFile(join(dir, "pages", `${name}.md`), `${PROPERTIES}\n\n- A${"x".repeat(xs)}\n- B\n`);
    }
    await writeFile(join(dir, "pages", "Trailing Blanks.md"), "- a\n- b\n");
    await writeFile(join(dir, "pages", "Block Root.md"), `- Root\n  id:: ${ROOT}\n\t- A\n\t- B\n`);
    await writeFile(
      join(dir, "pages", "Twelve Properties.md"),
      `${twelve.join("\n")}\n\n${lines.map((line) => `- ${line}`).join("\n")}\n`,
    );
    logseq = await startLogseq({ graph: dir });
    plain = await startQuillmap({ logseq, config: { tips: false } });
    tipped = await startQuillmap({ logseq, config: { tips: true } });
  });
  after(async () => await stopAll(tipped, plain, logseq));

  test("a page whose properties come from its pre-block comes whole up to 30000 characters", async (t) => {
    if (!requireStandin(t, logseq)) return;
    for (const { name, xs, size } of preBlockPages.slice(0, 2)) {
      const text = await page(plain, { page: name, detail: "full", format: "markdown" });
      assert.equal(text, `# ${name}\n\n${PROPERTIES}\n\n- A${"x".repeat(xs)}\n- B\n`);
      assert.equal(chars(text), size);
    }
  });

  test("at 30001 characters it is cut after the pre-block, which shows as the page's properties", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const text = await page(plain, { page: "Pr", detail: "full", format: "markdown" });
    const cursor = cursorOf(text);
    assert.ok(cursor, text.slice(-300));
    assert.equal(
      text,
      `# Pr\n\n${PROPERTIES}\n\n(this page has no blocks)\n\n` +
        cutFooter("1 of 3 blocks of the page (nested ones counted, in page order)", PAGE_NOTE, cursor),
    );
  });

  test("a last block ending in blanks: the page of exactly 30000 characters once trimmed comes whole", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const tree = (await logseq.api("logseq.Editor.getPageBlocksTree", ["Trailing Blanks"])).json;
    assert.equal(tree.length, 2);
    const tail = `\n- b\n\n---\nTips:\n- For what links here: logseq_explore_context {"page":"Trailing Blanks"}.\n`;
    const as = BUDGET - chars(`# Trailing Blanks\n\n- ${tail}`);
    tree[0].content = "a".repeat(as);
    tree[1].content = `b${" ".repeat(500)}`;
    await logseq.setFault({ method: "logseq.Editor.getPageBlocksTree", argContains: "Trailing Blanks", answer: "body", body: tree });
    try {
      const text = await page(tipped, { page: "Trailing Blanks", detail: "full", format: "markdown" });
      assert.equal(text, `# Trailing Blanks\n\n- ${"a".repeat(as)}${tail}`);
      assert.equal(chars(text), BUDGET);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("a block whose first child ends in blanks: the root and that child fill the first page", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const answer = (await logseq.api("logseq.Editor.getBlock", [ROOT, { includeChildren: true }])).json;
    assert.equal(answer.children.length, 2);
    answer.children[0].content = `${"A".repeat(28600)}${" ".repeat(500)}`;
    answer.children[1].content = "B".repeat(29000);
    await logseq.setFault({ method: "logseq.Editor.getBlock", argContains: ROOT, answer: "body", body: answer });
    try {
      const first = await block(plain, { uuid: ROOT, include_children: true, format: "markdown" });
      const cursor = cursorOf(first);
      assert.ok(cursor, first.slice(-300));
      assert.equal(
        first,
        `# Block ((${ROOT}))\n\n${entry(answer.content, 0)}\n\t- ${"A".repeat(28600)}\n\n` +
          cutFooter("1-2 of 3 blocks (the block and its descendants, in document order)", BLOCK_NOTE, cursor),
      );
      assert.ok(chars(first) <= BUDGET);
      const second = await block(plain, { cursor });
      assert.equal(second, `# Block ((${ROOT})) (continued)\n\n- ${"B".repeat(29000)}\n`);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("twelve property lines over 401 blocks: each page holds every line that fits, each block once", async (t) => {
    if (!requireStandin(t, logseq)) return;
    let text = await page(tipped, { page: "Twelve Properties", detail: "full", format: "markdown" });
    assert.ok(text.startsWith(`# Twelve Properties\n\n${twelve.join("\n")}\n\n- ${lines[0]}\n`), text.slice(0, 1000));
    const seen = [];
    for (let pages = 0; ; pages++) {
      assert.ok(pages < 10);
      assert.ok(chars(text) <= BUDGET, `page ${pages + 1} is ${chars(text)} characters`);
      const shown = text.split("\n").filter((line) => line.startsWith("- Line "));
      seen.push(...shown.map((line) => line.slice(2)));
      const cursor = cursorOf(text);
      if (!cursor) break;
      // One more line would take 101 characters more, and the footer would keep its length.
      assert.ok(chars(text) + 101 > BUDGET, `page ${pages + 1} leaves room: ${chars(text)} characters`);
      text = await page(tipped, { cursor });
    }
    assert.deepEqual(seen, lines);
  });
});
