// The whole server under load: a thousand calls at once, mixed across every tool, prompt and
// resource, against a Logseq that answers slowly; then a flood of cursor-making calls past the
// snapshot store's limits. Memory is reported (RSS), not asserted: benchmarks measure it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { requireStandin, startLogseq, startQuillmap } from "./harness.mjs";

const CALLS = 1000;
const PAGE = "Alpha Team";

const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

// A tool listed but not yet built answers this; once every tool is in, none may.
const unavailable = (name) => `${name} is not available in this build of quillmap.`;

describe("load", () => {
  let logseq;
  let quillmap;
  before(async () => {
    logseq = await startLogseq();
    quillmap = await startQuillmap({ logseq, timeoutMs: 30_000, record: true });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
  });

  test("a thousand mixed calls at once are each answered once, with only the errors asked for", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const { client } = quillmap;
    const rows = await logseq.query("[:find ?u :where [?b :block/uuid ?u] [?b :block/page _]]");
    const uuid = rows[0][0];

    // Each entry: the request, and whether its answer must be an error.
    const toolCalls = [
      ["logseq_get_graph", {}],
      ["logseq_find_pages", { text: "a" }],
      ["logseq_get_page", { page: PAGE }],
      ["logseq_get_block", { uuid }],
      ["logseq_get_current", {}],
      ["logseq_find_blocks", { text: "a" }],
      ["logseq_check_links", { before: "Alpha Team met", after: "[[Alpha Team]] met" }],
      ["logseq_explore_context", { page: PAGE }],
      ["logseq_explore_network", { page: PAGE }],
      ["logseq_explore_timeline", { page: PAGE }],
    ];
    // Until prompts and resources are built, their lists are an unknown method.
    const listed = async (list, key) => {
      try {
        return (await list())[key];
      } catch (e) {
        if (e.code !== -32601) throw e;
        missing.add(key);
        return [];
      }
    };
    const missing = new Set();
    const prompts = await listed(() => client.listPrompts(), "prompts");
    const resources = await listed(() => client.listResources(), "resources");
    const mix = [];
    for (const [name, args] of toolCalls) {
      mix.push({ kind: "tool", name, run: () => client.callTool({ name, arguments: args }), error: false });
    }
    // Asked-for errors: a bad argument and an unknown page.
    mix.push({ kind: "tool", name: "logseq_find_pages", error: true,
      run: () => client.callTool({ name: "logseq_find_pages", arguments: { limit: -1 } }) });
    mix.push({ kind: "tool", name: "logseq_get_page", error: true,
      run: () => client.callTool({ name: "logseq_get_page", arguments: { page: "no such page 0xq" } }) });
    for (const prompt of prompts) {
      const args = Object.fromEntries((prompt.arguments ?? []).filter((a) => a.required).map((a) => [a.name, PAGE]));
      mix.push({ kind: "prompt", name: prompt.name, run: () => client.getPrompt({ name: prompt.name, arguments: args }), error: false });
    }
    for (const resource of resources) {
      mix.push({ kind: "resource", name: resource.uri, run: () => client.readResource({ uri: resource.uri }), error: false });
    }

    await logseq.setFault({ delayMs: 200 });
    const rssBefore = rssKiB(quillmap.transport.pid);
    let answers;
    try {
      answers = await Promise.all(
        Array.from({ length: CALLS }, async (_, i) => {
          const entry = mix[i % mix.length];
          try {
            return { entry, result: await entry.run() };
          } catch (e) {
            return { entry, failure: e };
          }
        }),
      );
    } finally {
      await logseq.clearFaults();
    }
    const rssAfter = rssKiB(quillmap.transport.pid);

    for (const { entry, result, failure } of answers) {
      if (entry.kind !== "tool") {
        assert.equal(failure, undefined, `${entry.kind} ${entry.name}: ${failure?.message}`);
        continue;
      }
      assert.equal(failure, undefined, `${entry.name}: ${failure?.message}`);
      if (result.isError && result.content[0].text.includes(unavailable(entry.name))) {
        missing.add(entry.name);
        continue;
      }
      assert.equal(Boolean(result.isError), entry.error, `${entry.name}: ${result.content[0].text.slice(0, 300)}`);
    }

    // Every id on standard output exactly once (the id of the handshake and the list calls too).
    const counts = new Map();
    for (const line of quillmap.stdout().split("\n").filter(Boolean)) {
      const message = JSON.parse(line);
      if (message.id === undefined) continue;
      counts.set(message.id, (counts.get(message.id) ?? 0) + 1);
    }
    assert.ok(counts.size >= CALLS);
    for (const [id, n] of counts) assert.equal(n, 1, `id ${id} answered ${n} times`);

    t.diagnostic(`RSS before ${rssBefore} KiB, after ${CALLS} calls ${rssAfter} KiB`);
    t.diagnostic(`tools not in this build: ${[...missing].sort().join(", ") || "none"}`);
  });

  test("a flood of cursors past the snapshot limits stays bounded and never gives a wrong page", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const { client } = quillmap;
    // Well over 16 listings, taken and followed within the snapshots' 60 seconds.
    const COUNT = 5000;
    const pages = [];
    for (let i = 0; i < COUNT; ++i) {
      const name = `page ${String(i).padStart(6, "0")} ${"x".repeat(60)}`;
      pages.push({ id: 10 + i, name, originalName: name, file: { id: 1 } });
    }
    const expected = pages.map((p) => p.originalName);
    const call = async (args) => JSON.parse((await client.callTool({ name: "logseq_find_pages", arguments: args })).content[0].text);
    await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "body", body: pages });
    try {
      const FLOOD = 24;
      const firsts = [];
      for (let i = 0; i < FLOOD; ++i) firsts.push(await call({ limit: 100 + i }));
      const rssFlooded = rssKiB(quillmap.transport.pid);
      await logseq.takeRequests();
      let fresh = 0;
      for (let i = 0; i < FLOOD; ++i) {
        const limit = 100 + i;
        assert.deepEqual(firsts[i].pages.map((p) => p.name), expected.slice(0, limit));
        const second = await call({ cursor: firsts[i].nextCursor });
        assert.deepEqual(second.pages.map((p) => p.name), expected.slice(limit, 2 * limit), `cursor ${i}`);
        const reads = (await logseq.takeRequests()).filter((r) => r.method === "logseq.Editor.getAllPages").length;
        fresh += reads;
      }
      // At most 16 snapshots can have survived; the rest were read afresh.
      assert.ok(fresh >= FLOOD - 16, `${fresh} fresh reads`);
      t.diagnostic(`RSS after ${FLOOD} listings of ${COUNT} pages: ${rssFlooded} KiB; fresh reads ${fresh} of ${FLOOD}; now ${rssKiB(quillmap.transport.pid)} KiB`);
    } finally {
      await logseq.clearFaults();
    }
  });
});
