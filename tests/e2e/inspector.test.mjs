// The MCP Inspector's command-line mode, a second real client: it lists the tools, runs every
// example call of the README's tool table the way a reader types it (one --tool-arg per member),
// lists and gets a prompt, and reads the guide. The examples are read out of README.md itself,
// so an example that stops working, or a tool the table leaves out, fails here.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

import { repoRoot, scratchDir, startLogseq } from "./harness.mjs";

const inspector = join(repoRoot, "node_modules", ".bin", "mcp-inspector");
let logseq;
let configPath;
let catalogPath;

before(async () => {
  logseq = await startLogseq();
  const dir = scratchDir("inspector-");
  configPath = join(dir, "config.json");
  // The Inspector may keep a catalog of servers, by default in the home folder: a test run's
  // goes to its scratch folder.
  catalogPath = join(dir, "catalog.json");
  await writeFile(configPath, JSON.stringify({ apiUrl: logseq.url, authToken: logseq.token }));
});
after(async () => await logseq?.stop());

async function inspect(...args) {
  let stdout;
  try {
    ({ stdout } = await promisify(execFile)(
      inspector,
      ["--cli", process.env.QUILLMAP_BINARY, "-e", `QUILLMAP_CONFIG=${configPath}`, ...args],
      { timeout: 60_000, env: { ...process.env, MCP_CATALOG_PATH: catalogPath } },
    ));
  } catch (failed) {
    // A tool's error result ends the Inspector with a non-zero status, the result still on its
    // output: the test then shows the error's own text.
    if (!failed.stdout?.startsWith("{")) throw failed;
    stdout = failed.stdout;
  }
  return JSON.parse(stdout);
}

/**
 * The rows of the README's tool table: each tool's name and the JSON object of its "Example
 * call (arguments)" column. Throws when the table or a row cannot be read, so that a reworded
 * README cannot quietly leave this test without examples.
 */
function readmeExamples(readme) {
  const lines = readme.split("\n");
  const header = lines.findIndex((line) => line.startsWith("| Tool |") && line.includes("| Example call (arguments) |"));
  if (header < 0) throw new Error("README.md has no tool table with an \"Example call (arguments)\" column");
  const rows = [];
  for (const line of lines.slice(header + 2)) {
    if (!line.startsWith("|")) break;
    const match = /^\| `(logseq_[a-z_]+)` \|.*\| `(\{.*\})` \|$/.exec(line);
    if (!match) throw new Error(`README.md: a tool table row without a tool name and an example: ${line}`);
    rows.push({ name: match[1], args: JSON.parse(match[2]) });
  }
  return rows;
}

// A member as a reader passes it on the command line: a text as it is, anything else (a list, a
// number, a flag) as JSON, which the Inspector reads back by the tool's schema.
function toolArgs(args) {
  return Object.entries(args).flatMap(([key, value]) => {
    const plain = typeof value === "string" && !isJsonOtherThanText(value);
    return ["--tool-arg", `${key}=${plain ? value : JSON.stringify(value)}`];
  });
}

function isJsonOtherThanText(text) {
  try {
    return typeof JSON.parse(text) !== "string";
  } catch {
    return false;
  }
}

const examples = readmeExamples(readFileSync(join(repoRoot, "README.md"), "utf8"));

// The pinned Inspector asks for Node 22 and runs on Node 20; on Debian 12's own Node 18 it
// fails before it starts (no CustomEvent), so there the calls through it are skipped, saying why.
const nodeMajor = Number(process.versions.node.split(".")[0]);
const inspectorSkip = nodeMajor < 20 && `the pinned MCP Inspector needs Node 20 or newer, not ${process.version}`;

test("the Inspector lists the ten tools, each a row of the README's tool table", { skip: inspectorSkip }, async () => {
  const { tools } = await inspect("--method", "tools/list");
  const names = tools.map((t) => t.name);
  assert.equal(names.length, 10);
  assert.equal(names[0], "logseq_check_links");
  assert.equal(names[9], "logseq_get_page");
  assert.deepEqual(examples.map((e) => e.name).sort(), [...names].sort(),
    "the README's tool table has one row for each tool the server lists");
});

test("the Inspector calls logseq_get_graph", { skip: inspectorSkip }, async () => {
  const result = await inspect("--method", "tools/call", "--tool-name", "logseq_get_graph");
  assert.equal(result.isError, undefined);
  assert.equal(typeof JSON.parse(result.content[0].text).name, "string");
});

describe("every example call of the README's tool table answers without an error", { skip: inspectorSkip }, () => {
  for (const { name, args } of examples) {
    test(`${name} ${JSON.stringify(args)}`, async () => {
      const result = await inspect("--method", "tools/call", "--tool-name", name, ...toolArgs(args));
      const text = (result.content ?? []).map((c) => c.text).join("\n");
      assert.notEqual(result.isError, true, text);
      assert.ok(text.length > 0, "the result has text");
    });
  }
});

test("the README's table is read row by row up to its end, and each example as a reader types it", () => {
  const table = [
    "| Tool | What it answers | Main arguments | Example call (arguments) |",
    "|---|---|---|---|",
    "| `logseq_get_graph` | the graph | none | `{}` |",
    '| `logseq_find_pages` | pages | `names` | `{"names": ["squad", "Projct Atlas"], "format": "toon"}` |',
    "",
    "| `logseq_after_the_table` | x | y | `{}` |",
  ].join("\n");
  assert.deepEqual(readmeExamples(table), [
    { name: "logseq_get_graph", args: {} },
    { name: "logseq_find_pages", args: { names: ["squad", "Projct Atlas"], format: "toon" } },
  ]);
  assert.deepEqual(toolArgs({ page: "Project Atlas", names: ["a b"], max_depth: 3, when: "20241230", flag: true }), [
    "--tool-arg", "page=Project Atlas",
    "--tool-arg", 'names=["a b"]',
    "--tool-arg", "max_depth=3",
    "--tool-arg", 'when="20241230"',
    "--tool-arg", "flag=true",
  ]);
  assert.throws(() => readmeExamples("# quillmap\n"), /no tool table/);
  assert.throws(
    () => readmeExamples("| Tool | What | Main | Example call (arguments) |\n|---|---|---|---|\n| `logseq_x` | a | b | none |\n"),
    /without a tool name and an example/);
});

test("the Inspector lists the prompts and gets one with its arguments", { skip: inspectorSkip }, async () => {
  const { prompts } = await inspect("--method", "prompts/list");
  assert.deepEqual(prompts.map((p) => p.name),
    ["weekly_summary", "monthly_summary", "continue_on", "what_do_i_know", "prioritize_tasks"]);
  const result = await inspect("--method", "prompts/get", "--prompt-name", "continue_on",
    "--prompt-args", "topic=project atlas");
  assert.equal(result.messages.length, 1);
  assert.equal(result.messages[0].content.text.split("\n")[0],
    'Help me continue where I left off on "project atlas" in my LogSeq graph.');
});

test("the Inspector lists the resources and the template and reads the guide", { skip: inspectorSkip }, async () => {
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
