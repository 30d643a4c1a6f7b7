// The MCP Inspector's command-line mode, a second real client: it lists the tools and calls
// logseq_get_graph against the stand-in, lists and gets a prompt, and reads the guide.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

import { repoRoot, scratchDir, startLogseq } from "./harness.mjs";

const inspector = join(repoRoot, "node_modules", ".bin", "mcp-inspector");
let logseq;
let configPath;

before(async () => {
  logseq = await startLogseq();
  const dir = scratchDir("inspector-");
  configPath = join(dir, "config.json");
  await writeFile(configPath, JSON.stringify({ apiUrl: logseq.url, authToken: logseq.token }));
});
after(async () => await logseq?.stop());

async function inspect(...args) {
  const { stdout } = await promisify(execFile)(
    inspector,
    ["--cli", process.env.QUILLMAP_BINARY, "-e", `QUILLMAP_CONFIG=${configPath}`, ...args],
    { timeout: 60_000 },
  );
  return JSON.parse(stdout);
}

test("the Inspector lists the ten tools", async () => {
  const { tools } = await inspect("--method", "tools/list");
  assert.equal(tools.length, 10);
  assert.equal(tools[0].name, "logseq_check_links");
  assert.equal(tools[9].name, "logseq_get_page");
});

test("the Inspector calls logseq_get_graph", async () => {
  const result = await inspect("--method", "tools/call", "--tool-name", "logseq_get_graph");
  assert.equal(result.isError, undefined);
  assert.equal(typeof JSON.parse(result.content[0].text).name, "string");
});

test("the Inspector lists the prompts and gets one with its arguments", async () => {
  const { prompts } = await inspect("--method", "prompts/list");
  assert.deepEqual(prompts.map((p) => p.name),
    ["weekly_summary", "monthly_summary", "continue_on", "what_do_i_know", "prioritize_tasks"]);
  const result = await inspect("--method", "prompts/get", "--prompt-name", "continue_on",
    "--prompt-args", "topic=project atlas");
  assert.equal(result.messages.length, 1);
  assert.equal(result.messages[0].content.text.split("\n")[0],
    'Help me continue where I left off on "project atlas" in my LogSeq graph.');
});

test("the Inspector lists the resources and the template and reads the guide", async () => {
  const { resources } = await inspect("--method", "resources/list");
  assert.deepEqual(resources.map((r) => r.uri), ["logseq://guide"]);
  const { resourceTemplates } = await inspect("--method", "resources/templates/list");
  assert.deepEqual(resourceTemplates.map((t) => t.uriTemplate), ["logseq://page/{name}"]);
  const { contents } = await inspect("--method", "resources/read", "--uri", "logseq://guide");
  assert.equal(contents.length, 1);
  assert.equal(contents[0].mimeType, "text/markdown");
  assert.ok(contents[0].text.startsWith("# quillmap guide\n\nRead-only access to a LogSeq graph."));
  assert.ok(contents[0].text.endsWith("aliases and ISO dates work)\n"));
});
