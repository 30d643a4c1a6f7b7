// Long blocks of text past ASCII (Japanese, emoji, accents) around quotes, backslashes and line
// breaks, end to end: Logseq's answers for them arrive in many pieces, cut anywhere within a
// character, and every tool that reads such blocks answers in full while the server stays up.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { scratchDir, startLogseq, startQuillmap } from "./harness.mjs";

const LONG_UUID = "65e00000-0000-4000-8000-000000000001";
const japanese = "日本語の文章".repeat(5000); // 90 KB
const emoji = "😀🎉".repeat(6000); // 48 KB
const accents = "éàüñ".repeat(8000); // 64 KB
// Few of them link the topic: the stand-in answers thousands of references slowly.
const mixedBlock = (i) => `Block ${i}: "quoted" 日本語 naïve café 😀 C:\\notes\\${i}${i % 300 === 0 ? " [[Topic]]" : ""}`;

function longPage() {
  return [
    `- said "hi" then ${japanese} [[Topic]]`,
    `  id:: ${LONG_UUID}`,
    `\t- a path C:\\Users\\me and ${emoji} "done" [[Topic]]`,
    `\t- first line ${accents.slice(0, 20000)}`,
    `\t  second line "${accents}" \\ [[Topic]]`,
    "",
  ].join("\n");
}

function mixedPage() {
  const lines = [];
  for (let i = 1; i <= 3000; i++) lines.push(`${i % 10 === 1 ? "" : "\t"}- ${mixedBlock(i)}`);
  return `${lines.join("\n")}\n`;
}

describe("long text past ASCII with quotes and backslashes", () => {
  let logseq;
  let quillmap;

  before(async () => {
    const dir = scratchDir("long-text-");
    await mkdir(join(dir, "pages"));
    await writeFile(join(dir, "pages", "Nihongo.md"), longPage());
    await writeFile(join(dir, "pages", "Mixed Scripts.md"), mixedPage());
    await writeFile(join(dir, "pages", "Topic.md"), "- the topic page\n");
    logseq = await startLogseq({ graph: dir });
    quillmap = await startQuillmap({ logseq, config: { tips: false } });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
  });

  // Every page of a call through its cursors (JSON's nextCursor, or Markdown's footer); each
  // must be an answer, not an error.
  async function readAll(name, args) {
    const texts = [];
    for (let pages = 0; pages < 500; pages++) {
      const result = await quillmap.client.callTool({ name, arguments: args });
      const text = result.content[0].text;
      assert.equal(result.isError, undefined, `${name} page ${pages + 1}: ${text.slice(0, 300)}`);
      texts.push(text);
      const cursor = text.startsWith("{") ? JSON.parse(text).nextCursor : text.match(/^nextCursor: (.+)$/m)?.[1];
      if (!cursor) return texts;
      args = { cursor };
    }
    assert.fail(`${name} did not end in 500 pages`);
  }

  test("every tool that reads the blocks answers, in every format, and the server stays up", async () => {
    const calls = [
      ["logseq_get_page", { page: "Nihongo", detail: "full" }],
      ["logseq_get_page", { page: "Nihongo", detail: "full", format: "markdown" }],
      ["logseq_get_page", { page: "Nihongo", detail: "outline" }],
      ["logseq_get_page", { page: "Mixed Scripts", detail: "full" }],
      ["logseq_get_page", { page: "Mixed Scripts", detail: "full", format: "markdown" }],
      ["logseq_get_block", { uuid: LONG_UUID, include_children: true }],
      ["logseq_get_block", { uuid: LONG_UUID, include_children: true, format: "markdown" }],
      ["logseq_find_blocks", { text: "said \"hi\"" }],
      ["logseq_find_blocks", { links_to: ["Topic"], limit: 500 }],
      ["logseq_explore_context", { page: "Topic" }],
      ["logseq_explore_context", { page: "Topic", format: "markdown" }],
    ];
    for (const [name, args] of calls) {
      const texts = await readAll(name, args);
      const all = texts.join("\n");
      assert.ok(/日本語|😀|é/.test(all), `${name} ${JSON.stringify(args)} shows the text`);
    }
    for (const uri of ["logseq://page/Nihongo", "logseq://page/Mixed%20Scripts"]) {
      const { contents } = await quillmap.client.readResource({ uri });
      assert.ok(contents[0].text.includes("日本語"), uri);
    }
    const graph = await quillmap.client.callTool({ name: "logseq_get_graph", arguments: {} });
    assert.equal(graph.isError, undefined);
  });

  test("the mixed page read through its cursors gives each of its 3000 blocks once, whole", async () => {
    const seen = [];
    const collect = (blocks) => {
      for (const b of blocks) {
        seen.push(b.content);
        collect(b.children ?? []);
      }
    };
    for (const text of await readAll("logseq_get_page", { page: "Mixed Scripts", detail: "full" })) {
      collect(JSON.parse(text).children ?? []);
    }
    assert.deepEqual(seen, Array.from({ length: 3000 }, (_, i) => mixedBlock(i + 1)));
  });
});
