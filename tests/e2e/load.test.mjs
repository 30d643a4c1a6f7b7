// The whole server under load: a thousand calls at once, mixed across every tool, prompt and
// resource, against a Logseq that answers slowly; then a flood of cursor-making calls past the
// snapshot store's limits. Memory is reported (RSS), not asserted: benchmarks measure it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { requireStandin, startBoth, startQuillmap, stopAll } from "./harness.mjs";

const CALLS = 1000;
// No call of the thousand is given up on by the client: each waits for the server's answer.
const patient = { timeout: 600_000 };
const PAGE = "Alpha Team";

const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

describe("load", () => {
  let logseq;
  let quillmap;
  // The stand-in answers Datalog one query at a time, each behind the delay of the test, while
  // the thousand calls queue theirs: on a machine of two busy cores a heavy call may wait more
  // than 30 s for its last answer, which is the stand-in's pace and not what this test is about.
  before(async () => ({ logseq, quillmap } = await startBoth({ timeoutMs: 180_000, record: true })));
  after(async () => await stopAll(quillmap, logseq));

  test("a thousand mixed calls at once are each answered once, with only the errors asked for", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const { client } = quillmap;
    const rows = await logseq.query("[:find ?u :where [?b :block/uuid ?u] [?b :block/page _]]");
    const uuid = rows[0][0];

    // The searches and explorers each run Datalog queries that the stand-in answers one at a time,
    // tens of milliseconds each; marked heavy, they come once each, and the rest of the thousand
    // are calls the stand-in answers at once, so that the load is on quillmap, not on the stand-in.
    const toolCalls = [
      ["logseq_get_graph", {}],
      ["logseq_find_pages", { text: "a" }],
      ["logseq_get_page", { page: PAGE }],
      ["logseq_get_block", { uuid }],
      ["logseq_get_current", {}],
      ["logseq_find_blocks", { text: "a" }, "heavy"],
      ["logseq_check_links", { before: "Alpha Team met", after: "[[Alpha Team]] met" }, "heavy"],
      ["logseq_explore_context", { page: PAGE }, "heavy"],
      ["logseq_explore_network", { page: PAGE }, "heavy"],
      ["logseq_explore_timeline", { page: PAGE }, "heavy"],
    ];
    const { prompts } = await client.listPrompts();
    const { resources } = await client.listResources();
    const mix = [];
    for (const [name, args, weight] of toolCalls) {
      mix.push({ kind: "tool", name, run: () => client.callTool({ name, arguments: args }, undefined, patient), error: false, heavy: weight === "heavy" });
    }
    // Asked-for errors: a bad argument and an unknown page.
    mix.push({ kind: "tool", name: "logseq_find_pages", error: true,
      run: () => client.callTool({ name: "logseq_find_pages", arguments: { limit: -1 } }, undefined, patient) });
    mix.push({ kind: "tool", name: "logseq_get_page", error: true,
      run: () => client.callTool({ name: "logseq_get_page", arguments: { page: "no such page 0xq" } }, undefined, patient) });
    for (const prompt of prompts) {
      const args = Object.fromEntries((prompt.arguments ?? []).filter((a) => a.required).map((a) => [a.name, PAGE]));
      mix.push({ kind: "prompt", name: prompt.name, run: () => client.getPrompt({ name: prompt.name, arguments: args }, patient), error: false });
    }
    for (const resource of resources) {
      mix.push({ kind: "resource", name: resource.uri, run: () => client.readResource({ uri: resource.uri }, patient), error: false });
    }

    const light = mix.filter((entry) => !entry.heavy);
    await logseq.setFault({ delayMs: 200 });
    const rssBefore = rssKiB(quillmap.transport.pid);
    let answers;
    try {
      answers = await Promise.all(
        Array.from({ length: CALLS }, async (_, i) => {
          const entry = i < mix.length ? mix[i] : light[i % light.length];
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
  });

  // The store keeps at most 16 listings and 32 MiB, and no listing above 8 MiB, weighing each
  // at 13 times its JSON text, which holds every name at least once. Cursors are followed newest
  // first, so the listings still kept are met before fresh reads push them out.
  // (A listing is not kept when it ends on the first page; these never do.)
  const MiB = 1024 * 1024;
  const floods = [
    { label: "more listings than entries", count: 400, nameLength: 40, kept: (n) => n <= 16 && n >= 1 },
    { label: "more bytes than the store holds", count: 3000, nameLength: 100, kept: (n, weight) => n >= 1 && n * weight <= 32 * MiB },
    { label: "each listing above the entry limit", count: 8000, nameLength: 100, kept: (n) => n === 0 },
  ];
  for (const flood of floods) {
    test(`a flood of cursors, ${flood.label}: a cursor past its snapshot reads afresh, never a wrong page`, async (t) => {
      if (!requireStandin(t, logseq)) return;
      await quillmap.stop();
      quillmap = await startQuillmap({ logseq, timeoutMs: 30_000, record: true });
      const { client } = quillmap;
      const pages = [];
      for (let i = 0; i < flood.count; ++i) {
        const name = `page ${String(i).padStart(6, "0")} `.padEnd(flood.nameLength, "x");
        pages.push({ id: 10 + i, name, originalName: name, file: { id: 1 } });
      }
      const expected = pages.map((p) => p.originalName);
      const weight = 13 * expected.reduce((sum, name) => sum + name.length, 0);
      const call = async (args) => {
        const result = await client.callTool({ name: "logseq_find_pages", arguments: args });
        assert.equal(result.isError, undefined, result.content[0].text.slice(0, 300));
        return JSON.parse(result.content[0].text);
      };
      await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "body", body: pages });
      try {
        const FLOOD = 24;
        const firsts = [];
        for (let i = 0; i < FLOOD; ++i) firsts.push(await call({ limit: 10 + i }));
        const rssFlooded = rssKiB(quillmap.transport.pid);
        // The graph changes meanwhile: a fresh read says so, and still resumes after the last
        // page shown; a kept listing is the one the cursor was made from.
        await logseq.setFault({ method: "logseq.Editor.getAllPages", answer: "body",
          body: [{ id: 1, name: "aaa", originalName: "aaa", file: { id: 1 } }, ...pages] });
        await logseq.takeRequests();
        let kept = 0;
        for (let i = FLOOD - 1; i >= 0; --i) {
          const limit = 10 + i;
          assert.deepEqual(firsts[i].pages.map((p) => p.name), expected.slice(0, limit));
          const second = await call({ cursor: firsts[i].nextCursor });
          assert.deepEqual(second.pages.map((p) => p.name), expected.slice(limit, 2 * limit), `cursor ${i}`);
          const reads = (await logseq.takeRequests()).filter((r) => r.method === "logseq.Editor.getAllPages").length;
          assert.ok(reads <= 1);
          const stale = (second.warnings ?? []).some((w) => w.code === "cursor_stale");
          assert.equal(stale, reads === 1, `cursor ${i}: ${JSON.stringify(second.warnings)}`);
          if (reads === 0) ++kept;
        }
        assert.ok(flood.kept(kept, weight), `${kept} of ${FLOOD} listings kept, each weighing at least ${weight} bytes`);
        t.diagnostic(`${FLOOD} listings of ${flood.count} pages (at least ${(weight / MiB).toFixed(1)} MiB each): ${kept} kept; RSS ${rssFlooded} KiB after the flood, ${rssKiB(quillmap.transport.pid)} KiB after the cursors`);
      } finally {
        await logseq.clearFaults();
      }
    });
  }
});
