// The server frame end to end: the real MCP client against the built binary and the Logseq
// stand-in. The handshake, the server information, the tool list, logseq_get_graph, unknown
// names, cancellation and many calls in flight (Logseq's failures are in faults.test.mjs).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { open, writeFile } from "node:fs/promises";
import { join } from "node:path";

import {
  callLine as call,
  errorText,
  initializeLine as initialize,
  rawSession,
  requireStandin,
  scratchDir,
  startBoth,
  startLogseq,
  stopAll,
} from "./harness.mjs";

const INSTRUCTIONS = [
  "Read-only access to a LogSeq graph. Nothing here edits it.",
  "",
  "Types: get (you name it), find (criteria in, hits out), explore (what it is, how it connects or changed), check (before writing).",
  "- recall a topic or refresh on a person: logseq_explore_context (one page per call, in parallel)",
  "- what happened in a period, or how a page changed: logseq_explore_timeline",
  "- how two pages connect: logseq_explore_network with to",
  "- keywords, blocks linking to pages, a block property: logseq_find_blocks",
  "- a page name you lack, or a page property: logseq_find_pages",
  "- before writing links: logseq_check_links",
  "- a named page or block: logseq_get_page (a miss suggests names), logseq_get_block; this page: logseq_get_current; long page: logseq_get_page detail outline, then logseq_get_block",
  "",
  "Reading results:",
  "- ((uuid)) is a block ref: logseq_get_block, or resolve_refs.",
  "- A warning means the result was cut or partial; read it before saying something doesn't exist. hasMore: true: pass nextCursor as cursor; false: the warning says why.",
  "- Search is literal (no synonyms); traversal follows only [[links]] and #tags.",
  "- Tips in the meta block are optional.",
].join("\n");

const TOOLS = [
  ["logseq_check_links", "Check Links"],
  ["logseq_explore_context", "Explore Context"],
  ["logseq_explore_network", "Explore Network"],
  ["logseq_explore_timeline", "Explore Timeline"],
  ["logseq_find_blocks", "Find Blocks"],
  ["logseq_find_pages", "Find Pages"],
  ["logseq_get_block", "Get Block"],
  ["logseq_get_current", "Get Current Context"],
  ["logseq_get_graph", "Get Graph Info"],
  ["logseq_get_page", "Get Page"],
];

describe("the server frame", () => {
  let logseq;
  let quillmap;

  before(async () => ({ logseq, quillmap } = await startBoth({ timeoutMs: 2000 })));
  after(async () => await stopAll(quillmap, logseq));

  test("initialize tells the server information, capabilities and instructions", () => {
    const client = quillmap.client;
    assert.deepEqual(client.getServerVersion(), { name: "quillmap", version: "2.0.1" });
    assert.deepEqual(client.getServerCapabilities(), { prompts: {}, resources: {}, tools: {} });
    assert.equal(client.getInstructions(), INSTRUCTIONS);
    assert.equal(Buffer.byteLength(client.getInstructions()), 1142);
  });

  test("each supported protocol version is answered as asked, any other with the newest", async () => {
    for (const [asked, answered] of [
      ["2025-11-25", "2025-11-25"],
      ["2025-06-18", "2025-06-18"],
      ["2025-03-26", "2025-03-26"],
      ["2024-11-05", "2024-11-05"],
      ["2023-01-01", "2025-11-25"],
    ]) {
      const run = await rawSession(logseq, [initialize(asked)]);
      assert.equal(JSON.parse(run.lines[0]).result.protocolVersion, answered, asked);
      assert.equal(run.status, 0);
    }
  });

  test("tools/list gives the ten tools in order, with titles and annotations", async () => {
    const { tools } = await quillmap.client.listTools();
    assert.deepEqual(tools.map((t) => [t.name, t.title]), TOOLS);
    for (const t of tools) {
      assert.deepEqual(t.annotations, {
        title: t.title,
        readOnlyHint: true,
        destructiveHint: false,
        idempotentHint: t.name !== "logseq_get_current",
        openWorldHint: false,
      });
    }
  });

  test("tool schemas keep their member order and have no $defs or additionalProperties", async () => {
    // The SDK reorders what it parses, so the order is read from the raw answer line.
    const run = await rawSession(logseq, [initialize(), JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/list" })]);
    const line = run.lines[1];
    const tools = JSON.parse(line).result.tools;
    assert.deepEqual(Object.keys(tools[0]), ["name", "title", "description", "inputSchema", "annotations"]);
    for (const t of tools) {
      const keys = Object.keys(t.inputSchema);
      assert.equal(keys[0], "$schema");
      assert.ok(!keys.includes("$defs") && !keys.includes("additionalProperties") && !keys.includes("title"));
      assert.equal(t.inputSchema.type, "object");
    }
    const graph = tools.find((t) => t.name === "logseq_get_graph").inputSchema;
    assert.deepEqual(Object.keys(graph), ["$schema", "type", "properties"]);
    assert.deepEqual(
      Object.keys(tools.find((t) => t.name === "logseq_check_links").inputSchema),
      ["$schema", "required", "properties", "type"],
    );
  });

  test("logseq_get_graph answers Logseq's graph object as compact JSON", async () => {
    const result = await quillmap.client.callTool({ name: "logseq_get_graph", arguments: { ignored: [1] } });
    assert.equal(result.isError, undefined);
    assert.deepEqual(result.content, [
      { type: "text", text: '{"url":"logseq_local_/graphs/sample","name":"sample","path":"/graphs/sample"}' },
    ]);
  });

  test("logseq_get_graph gives an empty graph object back as it came", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.App.getCurrentGraph", answer: "body", body: {} });
    try {
      const result = await quillmap.client.callTool({ name: "logseq_get_graph" });
      assert.equal(result.isError, undefined);
      assert.deepEqual(result.content, [{ type: "text", text: "{}" }]);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("a name that no tool has is an error result, also when it differs only in case or a blank", async () => {
    for (const name of ["logseq_Get_Page", "logseq_get_page ", "get_page", ""]) {
      const result = await quillmap.client.callTool({ name });
      assert.equal(result.isError, true);
      assert.equal(errorText(result), `Unknown tool: ${name}`);
    }
  });

  test("logseq_check_links without arguments is refused before Logseq is asked", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.takeRequests();
    const result = await quillmap.client.callTool({ name: "logseq_check_links" });
    assert.equal(errorText(result), "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: \"...\"");
    assert.deepEqual(await logseq.takeRequests(), []);
  });

  test("a cancelled call gets no answer and the server carries on", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.App.getCurrentGraph", delayMs: 1500 });
    try {
      const run = await rawSession(
        logseq,
        [
          initialize(),
          call(1, "logseq_get_graph"),
          JSON.stringify({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 1, reason: "test" } }),
          JSON.stringify({ jsonrpc: "2.0", id: 2, method: "ping" }),
        ],
        { timeoutMs: 5000 },
      );
      assert.deepEqual(run.lines.slice(1).map((l) => JSON.parse(l).id), [2]);
      assert.equal(run.status, 0);
    } finally {
      await logseq.clearFaults();
    }
  });

  test("100 interleaved calls against a slow Logseq are all answered, once each", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.App.getCurrentGraph", delayMs: 200 });
    try {
      const results = await Promise.all(
        Array.from({ length: 100 }, () => quillmap.client.callTool({ name: "logseq_get_graph" })),
      );
      assert.equal(results.length, 100);
      for (const r of results) assert.equal(r.isError, undefined);
    } finally {
      await logseq.clearFaults();
    }
  });
});

describe("start-up and the end of the service", () => {
  let logseq;
  before(async () => (logseq = await startLogseq()));
  after(async () => await logseq?.stop());

  test("a normal run writes the ready line once, nothing on standard output but protocol, and ends with 0", async () => {
    const run = await rawSession(logseq, [initialize(), call(1, "logseq_get_graph")]);
    assert.equal(run.stderr, "quillmap server running on stdio\n");
    assert.equal(run.status, 0);
    assert.equal(run.lines.length, 2);
    for (const line of run.lines) assert.equal(JSON.parse(line).jsonrpc, "2.0");
  });

  test("an input that closes before initialize fails start-up with status 1", async () => {
    const run = await rawSession(logseq, []);
    assert.equal(run.stderr, "Failed to start server: the input closed before the client sent initialize\n");
    assert.equal(run.status, 1);
    assert.deepEqual(run.lines, []);
  });

  test("standard input may be a regular file; a line over 16 MiB gets an error and the rest is served", async () => {
    const dir = scratchDir("file-");
    const path = join(dir, "input.jsonl");
    const oversized = JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping", params: { pad: "x".repeat(17 << 20) } });
    const ping = JSON.stringify({ jsonrpc: "2.0", id: 2, method: "ping" });
    await writeFile(path, [initialize(), oversized, ping].join("\n") + "\n");
    const file = await open(path, "r");
    try {
      const run = await rawSession(logseq, [], { stdin: file.fd });
      assert.equal(run.status, 0);
      assert.deepEqual(run.lines.slice(1).map((l) => JSON.parse(l)), [
        { jsonrpc: "2.0", id: null, error: { code: -32600, message: "Invalid Request: the line is longer than 16777216 bytes" } },
        { jsonrpc: "2.0", id: 2, result: {} },
      ]);
    } finally {
      await file.close();
    }
  });

  test("standard input may be /dev/null: start-up fails as for any input that closes at once", async () => {
    const run = await rawSession(logseq, [], { stdin: "ignore" });
    assert.equal(run.stderr, "Failed to start server: the input closed before the client sent initialize\n");
    assert.equal(run.status, 1);
    assert.deepEqual(run.lines, []);
  });

  test("another message before initialize fails start-up with status 1", async () => {
    const run = await rawSession(logseq, [JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/list" })]);
    assert.equal(run.stderr, "Failed to start server: the client sent tools/list before initialize\n");
    assert.equal(run.status, 1);
  });
});
