// Block trees nested deeper than a naive parse limit allows, end to end: chains of 63, 150 and
// 1200 nested blocks read through logseq_get_page (JSON and Markdown), logseq_get_block with its
// children, and the page resource. Every level up to the 1000th is read exactly once through the
// cursors, in order; the 1000th is marked as cut and nothing below it is shown.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { errorText, requireStandin, scratchDir, startLogseq, startQuillmap } from "./harness.mjs";

const BUDGET = 30000;
const MAX_LEVEL = 1000;
// The deepest nesting of arrays and objects read in an answer of Logseq.
const MAX_ANSWER_DEPTH = 4096;
const chars = (text) => [...text].length;
const rootUuid = (levels) => `65d00000-0000-4000-8000-${String(levels).padStart(12, "0")}`;
// A block's text names its level, so a page's levels can be read off it.
const content = (level) => `Level ${level} of the chain`;
const levelOf = (text) => Number(text.match(/^Level (\d+) of the chain/)?.[1]);

function chainPage(levels) {
  const lines = [];
  for (let level = 1; level <= levels; level++) {
    const indent = "\t".repeat(level - 1);
    lines.push(`${indent}- ${content(level)}`);
    if (level === 1) lines.push(`${indent}  id:: ${rootUuid(levels)}`);
  }
  return `${lines.join("\n")}\n`;
}

describe("block trees deeper than 62 levels", () => {
  const DEPTHS = [63, 150, 1200];
  let logseq;
  let quillmap;
  const call = async (name, args) => {
    const result = await quillmap.client.callTool({ name, arguments: args });
    assert.equal(result.isError, undefined, JSON.stringify(result).slice(0, 2000));
    return result.content[0].text;
  };
  // A page over the budget holds one block alone, and says so unless it is the last: deep in a
  // chain, the list of the blocks above the first one of a JSON page outgrows the budget.
  const checkSize = (text, blocks, last) => {
    if (chars(text) <= BUDGET) return;
    assert.equal(blocks, 1, `a page of ${chars(text)} characters`);
    if (!last) assert.match(text, /Even those are over that size/);
  };

  before(async () => {
    const dir = scratchDir("deep-trees-");
    await mkdir(join(dir, "pages"));
    for (const levels of DEPTHS) await writeFile(join(dir, "pages", `Deep${levels}.md`), chainPage(levels));
    logseq = await startLogseq({ graph: dir });
    quillmap = await startQuillmap({ logseq, config: { tips: false } });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
  });

  // Reads every page of a call through its cursors; gives the levels in the order they came, and
  // the levels of the blocks the last page marks as cut (earlier pages mark the blocks whose
  // children the next page continues with).
  async function readJson(name, args) {
    const levels = [];
    for (let pages = 0; pages < 5000; pages++) {
      const text = await call(name, args);
      const page = JSON.parse(text);
      const before = levels.length;
      const cut = [];
      const collect = (block) => {
        levels.push(levelOf(block.content));
        if (block.childrenTruncated) cut.push(levelOf(block.content));
        for (const child of block.children ?? []) collect(child);
      };
      if (page.content !== undefined && !page.continued) {
        collect(page);
      } else {
        for (const child of page.children ?? []) collect(child);
      }
      checkSize(text, levels.length - before, !page.nextCursor);
      if (!page.nextCursor) return { levels, cut };
      args = { cursor: page.nextCursor };
    }
    assert.fail("no last page");
  }

  async function readMarkdown(name, args) {
    const levels = [];
    for (let pages = 0; pages < 5000; pages++) {
      const text = await call(name, args);
      const before = levels.length;
      // The footer's warnings are list items too: only the lines above it are blocks.
      for (const line of text.split("\n---\n")[0].split("\n")) {
        const block = line.match(/^\t*- (.*)$/);
        if (block) levels.push(levelOf(block[1]));
      }
      const cursor = text.match(/^nextCursor: (\S+)$/m);
      checkSize(text, levels.length - before, !cursor);
      if (!cursor) return { levels, text };
      args = { cursor: cursor[1] };
    }
    assert.fail("no last page");
  }

  const shown = (levels) => Array.from({ length: Math.min(levels, MAX_LEVEL) }, (_, k) => k + 1);

  for (const levels of DEPTHS) {
    test(`Deep${levels} through logseq_get_page as JSON: every level once, in order`, async () => {
      const read = await readJson("logseq_get_page", { page: `Deep${levels}`, detail: "full" });
      assert.deepEqual(read.levels, shown(levels));
      assert.deepEqual(read.cut, levels > MAX_LEVEL ? [MAX_LEVEL] : []);
    });

    test(`Deep${levels} through logseq_get_page as Markdown: every level once, in order`, async () => {
      const read = await readMarkdown("logseq_get_page", { page: `Deep${levels}`, detail: "full", format: "markdown" });
      assert.deepEqual(read.levels, shown(levels));
    });

    test(`Deep${levels} through logseq_get_block with its children: every level once, in order`, async () => {
      const args = { uuid: rootUuid(levels), include_children: true };
      const markdown = await readMarkdown("logseq_get_block", { ...args, format: "markdown" });
      assert.deepEqual(markdown.levels, shown(levels));
      // Past some 400 levels every JSON page holds one block under its list of ancestors, so the
      // long chain's JSON paging, which logseq_get_page shares, is read through once, above.
      if (levels > MAX_LEVEL) return;
      const read = await readJson("logseq_get_block", args);
      assert.deepEqual(read.levels, shown(levels));
      assert.deepEqual(read.cut, []);
    });

    test(`Deep${levels} as a page resource: its levels from the first, in order`, async () => {
      const uri = `logseq://page/Deep${levels}`;
      const { contents } = await quillmap.client.readResource({ uri });
      assert.equal(contents.length, 1);
      const lines = contents[0].text.split("\n").filter((line) => /^\t*- /.test(line));
      const read = lines.map((line) => levelOf(line.replace(/^\t*- /, "")));
      // Deep blocks are indented by their level, so a long chain outgrows the resource's budget
      // and ends with its note; a shorter one comes whole.
      assert.deepEqual(read, shown(levels).slice(0, read.length));
      if (read.length < Math.min(levels, MAX_LEVEL)) assert.match(contents[0].text, /\[Cut at 50000 characters\./);
      else assert.equal(read.length, Math.min(levels, MAX_LEVEL));
    });
  }

  // Not only block trees nest: any value of an answer may, and everything that writes, renders or
  // frees it descends it. The page's record carries a property nested to the limit.
  test("an answer nested as deep as is read is written and rendered whole; one level more is refused", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const page = (depth) => {
      // The answer's object and the properties' object take two levels.
      const value = `${"[".repeat(depth - 2)}1${"]".repeat(depth - 2)}`;
      return `{"id":1,"name":"deep63","originalName":"Deep63","file":{"id":9},"properties":{"nested":${value}}}`;
    };
    try {
      await logseq.setFault({ method: "logseq.Editor.getPage", answer: "raw", body: page(MAX_ANSWER_DEPTH) });
      const json = JSON.parse(await call("logseq_get_page", { page: "Deep63" }));
      let depth = 2;
      for (let v = json.properties.nested; Array.isArray(v); v = v[0]) depth++;
      assert.equal(depth, MAX_ANSWER_DEPTH);
      const markdown = await call("logseq_get_page", { page: "Deep63", format: "markdown" });
      assert.ok(markdown.startsWith("# Deep63\n"), markdown.slice(0, 200));

      await logseq.setFault({ method: "logseq.Editor.getPage", answer: "raw", body: page(MAX_ANSWER_DEPTH + 1) });
      const refused = await quillmap.client.callTool({ name: "logseq_get_page", arguments: { page: "Deep63" } });
      assert.equal(refused.isError, true);
      assert.equal(
        errorText(refused),
        `LogSeq answered logseq.Editor.getPage with JSON nested more than ${MAX_ANSWER_DEPTH} levels deep, deeper than this server reads`,
      );
    } finally {
      await logseq.clearFaults();
    }
  });
});
