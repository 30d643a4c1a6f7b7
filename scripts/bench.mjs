// The whole-process benchmark and the results page: drives the release binary over raw JSON-RPC
// lines against the Logseq stand-in on generated graphs, runs the micro benchmarks of bench/, and
// writes every figure with its min, median and max to bench/RESULTS.md.
//
//   node scripts/bench.mjs --build build/release [--graphs 10000,100000] [--runs 5] [--out FILE]
//                          [--tools REGEX] [--skip memory,throughput,micro,replay]
//                          [--parts replay] [--binary PATH] [--before PATH,...] [--record]
//                          [--modes repeated,distinct]
//
// --skip leaves parts out, for a quick look at the per-call figures on a busy machine; the page
// then says which parts were not run. An empty --graphs ("") runs the micro benchmarks alone.
// --parts replay runs only the replay (bench/replay/): the answers recorded once under
// build/bench-replay/ (recorded first when missing, or again with --record) served at once to
// the binary (--binary, default the build's), and to each --before beside it; its page goes to
// build/bench-replay/RESULTS.md unless --out says otherwise; --tools then picks the replayed calls.
// The replay times its calls in two modes (--modes, both by default): each call repeated on its
// servers, and, on the graphs below 100k pages, distinct calls: four to six argument sets of each
// heavy tool, each made once on a fresh server after another of them. The recording holds the
// answers of both, whichever modes run.
// The driver speaks the protocol itself instead of through the MCP SDK so that as little client
// work as possible lands in the times it charges to the server. Start-up is timed by
// bench/startup_bench, which spawns the binary without Node's own cost of spawning.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import { join, relative } from "node:path";
import { parseArgs } from "node:util";

import { now, Server, sleep } from "../bench/driver.mjs";
import { figure, number, p95, stats, table, verdict } from "../bench/figures.mjs";
import {
  describeCall as describe, MODES as REPLAY_MODES, recordCalls, replayCalls, replayLargeCall, resolved,
} from "../bench/replay/replay.mjs";
import { replayedCpu, replaySection } from "../bench/replay/page.mjs";
import { readRecording } from "../bench/replay/recording.mjs";
import { repoRoot, startStandin } from "../tests/e2e/harness.mjs";

const GRAPH_SEED = 7;
// Loading 100k pages takes the stand-in one to two minutes on a quiet machine.
const STANDIN_READY_MS = 15 * 60_000;
// The longest a call may wait, in the server (its timeoutMs) and in this driver: the page list of
// the 100k graph takes the stand-in 20 s or more, its link-target queries longer on a busy machine.
const CALL_TIMEOUT_MS = 300_000;

const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: join(repoRoot, "build", "release") },
    graphs: { type: "string", default: "10000,100000" },
    runs: { type: "string", default: "5" },
    out: { type: "string" },
    // Only the tool calls whose tool name matches, and no micro benchmarks: for one tool's rows.
    tools: { type: "string" },
    skip: { type: "string", default: "" },
    parts: { type: "string", default: "graphs,replay,micro" },
    binary: { type: "string" },
    before: { type: "string" },
    record: { type: "boolean", default: false },
    modes: { type: "string", default: Object.keys(REPLAY_MODES).join(",") },
  },
});
const parts = new Set(options.parts.split(",").filter((part) => part !== ""));
for (const part of parts) {
  if (!["graphs", "replay", "micro"].includes(part)) throw new Error(`--parts: no part "${part}"`);
}
const skipped = new Set(options.skip.split(",").filter((part) => part !== ""));
for (const part of skipped) {
  if (!["memory", "throughput", "micro", "replay"].includes(part)) throw new Error(`--skip: no part "${part}"`);
}
for (const part of ["micro", "replay"]) if (!parts.has(part)) skipped.add(part);
const replayModes = options.modes.split(",").filter((mode) => mode !== "");
for (const mode of replayModes) if (!(mode in REPLAY_MODES)) throw new Error(`--modes: no mode "${mode}"`);
const replayOnly = !parts.has("graphs");
options.out ??= replayOnly ? join(repoRoot, "build", "bench-replay", "RESULTS.md") : join(repoRoot, "bench", "RESULTS.md");
const binary = join(options.build, "quillmap");
const graphSizes = options.graphs ? options.graphs.split(",").map(Number) : [];
const runs = Math.max(1, Number(options.runs));
const toolFilter = options.tools ? new RegExp(options.tools) : undefined;
// A call whose Logseq answer takes longer than this (a whole page list of a large graph) is
// measured over fewer calls and left out of the memory and throughput loops, which would
// otherwise spend hours waiting on the stand-in.
const SLOW_CALL_MS = 200;
const SLOW_CALLS = 5;
const MIX_CALL_MS = 50;

const log = (text) => process.stderr.write(`${text}\n`);

// ---------------------------------------------------------------- the server over raw lines

const startServer = (configPath) => Server.start(configPath, { binary, timeoutMs: CALL_TIMEOUT_MS });

/** Makes `total` calls with `inFlight` of them outstanding at a time; answers the seconds taken. */
async function callMany(server, calls, total, inFlight) {
  let started = 0;
  const worker = async () => {
    while (started < total) {
      const call = calls[started++ % calls.length];
      const { isError, text } = await server.call(call);
      if (isError && !call.expectError) throw new Error(`${call.tool} failed: ${text}`);
    }
  };
  const begin = now();
  await Promise.all(Array.from({ length: inFlight }, worker));
  return (now() - begin) / 1000;
}

// ---------------------------------------------------------------- the tool calls

/**
 * The calls whose server-added time is measured, one per tool and more where a tool has several
 * roads. A `heavy` call costs the stand-in tens of milliseconds or more (a link-target query
 * reads every page name: 80 ms on 100k pages), so it is measured over fewer calls and left out of
 * the ten thousand calls of the memory figures and of the throughput. Arguments come from the
 * graph's own pages so that the big results reach the result budget.
 */
function toolCalls(graph) {
  return [
    { tool: "logseq_get_graph", args: {} },
    { tool: "logseq_get_current", args: {} },
    { tool: "logseq_get_page", args: { page: LONG_PAGE } },
    { tool: "logseq_get_page", args: { page: LONG_PAGE, detail: "full" } },
    { tool: "logseq_get_page", args: { page: LONG_PAGE, detail: "outline" } },
    { tool: "logseq_get_block", args: { uuid: graph.bigBlock } },
    { tool: "logseq_get_block", args: { uuid: LONG_BLOCK, include_children: true } },
    { tool: "logseq_get_block", args: { uuid: LONG_BLOCK, include_children: true, format: "markdown" } },
    { tool: "logseq_find_pages", args: { text: graph.commonWord } },
    { tool: "logseq_find_pages", args: {} },
    { tool: "logseq_find_pages", args: {}, cursorPage: true },
    { tool: "logseq_find_blocks", args: { links_to: [graph.popularPage] } },
    { tool: "logseq_find_blocks", args: { text: graph.commonWord } },
    propertySearch(graph),
    {
      tool: "logseq_check_links",
      args: { before: "", after: `See [[${graph.popularPage}]] and [[${graph.bigPage}]], not [[No Such Page 0]].` },
      heavy: true,
    },
    { tool: "logseq_explore_context", args: { page: graph.popularPage } },
    { tool: "logseq_explore_context", args: { page: NARROW_TOPIC } },
    { tool: "logseq_explore_context", args: { page: WIDE_TOPIC } },
    { tool: "logseq_explore_network", args: { page: graph.popularPage, max_depth: 2 } },
    { tool: "logseq_explore_network", args: { page: graph.popularPage, to: graph.bigPage, max_depth: 3 } },
    { tool: "logseq_explore_timeline", args: { start_date: 20250101, end_date: 20250630 } },
    linkPass(graph.linkTargets),
    { tool: "logseq_explore_timeline", args: { start_date: 20250601, end_date: 20250630 } },
    { tool: "logseq_explore_timeline", args: { start_date: 20240701, end_date: 20250630 } },
    { tool: "logseq_explore_timeline", args: { start_date: 20240701, end_date: 20250630 }, cursorPage: true },
    { tool: "logseq_explore_timeline", args: { page: graph.popularPage } },
  ];
}

// A property search over the whole graph takes the stand-in most of a second on 10k pages and
// minutes on 100k (its or-join over every block with properties grows faster than the graph), so
// on large graphs it is narrowed to the blocks that link the popular page, which the stand-in
// joins first.
const WHOLE_GRAPH_PROPERTY_PAGES = 50_000;

function propertySearch(graph) {
  const args = { property: "status", value: "active" };
  if (graph.pages >= WHOLE_GRAPH_PROPERTY_PAGES) args.links_to = [graph.popularPage];
  return { tool: "logseq_find_blocks", args };
}

// A link pass over a long text: 2000 links in 50000 characters, four letter cases of each of 500
// pages, so that every term of the most a call takes resolves and the answer must be cut.
const LINK_PASS_CHARS = 50_000;
const LINK_PASS_LINKS = 2000;

function linkPass(pages) {
  const cases = [(n) => n, (n) => n.toLowerCase(), (n) => n.toUpperCase(), (n) => ` ${n} `];
  const names = [];
  for (const variant of cases) for (const page of pages) names.push(variant(page));
  let after = names.slice(0, LINK_PASS_LINKS).map((n) => `[[${n}]] and `).join("");
  const length = [...after].length;
  if (length > LINK_PASS_CHARS) throw new Error(`the link pass is ${length} characters long`);
  after += ".".repeat(LINK_PASS_CHARS - length);
  const before = after.replaceAll("[[", "").replaceAll("]]", "");
  return {
    tool: "logseq_check_links",
    args: { before, after },
    label: `logseq_check_links, ${LINK_PASS_CHARS} characters with ${LINK_PASS_LINKS} links to ${pages.length} pages`,
    target: { op: "<=", value: 5 },
    requestsTarget: 1,
    heavy: true,
  };
}

// No API call at all: arguments, dispatch and the result's writing, the floor of every call.
const NO_LOGSEQ_CALL = { tool: "quillmap_bench_unknown_tool", args: {}, expectError: true };

// The most linked pages that the distinct calls of the replay start from, most linked first.
const POPULAR_PAGES = 4;

/** Facts of the graph that the tool calls name, asked of the stand-in. */
async function graphFacts(logseq, pages) {
  const counted = async (query) => {
    const rows = await logseq.query(query);
    return rows.sort((a, b) => b[1] - a[1] || String(a[0]).localeCompare(String(b[0])));
  };
  const [[bigPage]] = (await counted(
    "[:find ?name (count ?b) :where [?b :block/page ?p] [?p :block/original-name ?name]]"))
    .filter(([name]) => !name.startsWith("Bench "));
  const popularPages = (await counted(
    "[:find ?name (count ?b) :where [?b :block/refs ?p] [?p :block/original-name ?name]]"))
    .filter(([name]) => !name.startsWith("Bench ")).slice(0, POPULAR_PAGES).map(([name]) => name);
  const [popularPage] = popularPages;
  const tree = (await logseq.api("logseq.Editor.getPageBlocksTree", [bigPage])).json;
  const size = (b) => 1 + (b.children ?? []).reduce((n, c) => n + size(c), 0);
  const bigBlock = tree.reduce((best, b) => (size(b) > size(best) ? b : best)).uuid;
  const commonWord = popularPage.split(/\s+/)[0];
  // Link targets: the 500 pages with files whose names are shortest, then first in order. Only
  // ASCII names without brackets, so that every letter case of a name keeps one key and one
  // reference ("ß" upper-cases to "SS", which lower-cases to another key).
  const filed = await logseq.query("[:find ?name :where [?p :block/original-name ?name] [?p :block/file]]");
  const linkTargets = filed.map(([name]) => name)
    .filter((name) => /^[\x20-\x5a\x5e-\x7e]+$/.test(name))
    .sort((a, b) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0))
    .slice(0, 500);
  // What logseq_get_current finds open: zoomed into the big block (so its page is named by the
  // page-name query), that block being edited, and fifty blocks of the big page selected.
  const selected = [];
  const walk = (blocks) => {
    for (const b of blocks) {
      if (selected.length < 50) selected.push(b.uuid);
      walk(b.children ?? []);
    }
  };
  walk(tree);
  await logseq.setCurrent({ currentPage: bigBlock, currentBlock: bigBlock, selectedBlocks: selected });
  return { pages, bigPage, popularPage, popularPages, bigBlock, commonWord, linkTargets };
}

// ---------------------------------------------------------------- measurements

/** Resident memory of one server: idle after initialize, after 100 calls, after 10 000 calls. */
async function measureMemory(configPath, calls) {
  const server = await startServer(configPath);
  await sleep(200);
  const idle = server.rssMiB();
  await callMany(server, calls, 100, 8);
  await sleep(200);
  const after100 = server.rssMiB();
  await callMany(server, calls, 10_000 - 100, 8);
  await sleep(200);
  const after10k = server.rssMiB();
  await server.stop();
  return { idle, after100, after10k };
}

/**
 * The time the server adds to a call: the round trip minus the stand-in's own answer time for
 * the requests of that call. Answers both for each of `count` calls after a warm-up, the
 * result's size, and how many API requests the call made.
 */
async function measureAdded(server, logseq, planned, count) {
  const call = await resolved(server, planned);
  const warm = await server.call(call);
  const slow = warm.ms > SLOW_CALL_MS;
  if (slow) count = Math.min(count, SLOW_CALLS);
  for (let i = 0; i < (slow ? 1 : 19); ++i) await server.call(call);
  await logseq.takeRequests();
  const added = [];
  const logseqMs = [];
  let chars = 0;
  let requests = 0;
  for (let i = 0; i < count; ++i) {
    const { ms, text } = await server.call(call);
    const made = await logseq.takeRequests();
    const answering = made.reduce((sum, r) => sum + r.answerMs, 0);
    added.push(ms - answering);
    logseqMs.push(answering);
    chars = [...text].length;
    requests = made.length;
  }
  return { added, logseq: logseqMs, chars, requests };
}

// The delay the stand-in adds to each editor call when the concurrency of logseq_get_current is
// shown: long beside everything else a call costs, so one round trip and three stand apart.
const EDITOR_DELAY_MS = 50;
const CURRENT_READS = ["logseq.Editor.getCurrentPage", "logseq.Editor.getCurrentBlock", "logseq.Editor.getSelectedBlocks"];

/**
 * logseq_get_current asks its three editor questions at once. With each delayed by
 * EDITOR_DELAY_MS in the stand-in, its wall time is about one delay where one question after
 * another would take three; logseq_get_graph, one question with the same delay, is the measure
 * of one round trip. Answers the median wall times of both over `count` calls.
 */
async function measureConcurrency(configPath, logseq, count) {
  const server = await startServer(configPath);
  const wall = async (call) => {
    const times = [];
    for (let i = 0; i < count; ++i) times.push((await server.call(call)).ms);
    return stats(times).median;
  };
  try {
    for (const method of [...CURRENT_READS, "logseq.App.getCurrentGraph"]) {
      await logseq.setFault({ method, delayMs: EDITOR_DELAY_MS });
    }
    const current = await wall({ tool: "logseq_get_current", args: {} });
    const graph = await wall({ tool: "logseq_get_graph", args: {} });
    return { current, graph };
  } finally {
    await logseq.clearFaults();
    await server.stop();
    await logseq.takeRequests();
  }
}

/** Calls per second through quillmap with `inFlight` calls outstanding. */
async function measureThroughput(server, logseq, call, inFlight, total) {
  const seconds = await callMany(server, [call], total, inFlight);
  await logseq.takeRequests();
  return total / seconds;
}

/** A line's round trip through `cat`: what this driver and a pipe cost, the floor under every call. */
async function pipeFloor(count) {
  const child = spawn("cat", [], { stdio: ["pipe", "pipe", "inherit"] });
  child.stdout.setEncoding("utf8");
  const times = [];
  for (let i = 0; i < count; ++i) {
    const line = `${JSON.stringify({ jsonrpc: "2.0", id: i, method: "ping" })}\n`;
    const sent = now();
    const echoed = once(child.stdout, "data");
    child.stdin.write(line);
    await echoed;
    times.push(now() - sent);
  }
  child.stdin.end();
  await once(child, "exit");
  return stats(times).median;
}

// Pages of about 1000 blocks (top-level blocks of a few children each) added to every generated
// graph, whose own pages are short: the full read of a long page and its outline are measured on
// the first, and the distinct calls of the replay read each, every one of its own shape so that
// no two trees are alike. Their names sort after the generated ones and they link nothing, so
// the other figures keep their pages.
const LONG_PAGE = "Bench Long Page";
const LONG_PAGES = [
  { name: LONG_PAGE, heads: 100, items: 9 },
  { name: "Bench Long Page 2", heads: 60, items: 16 },
  { name: "Bench Long Page 3", heads: 160, items: 6 },
  { name: "Bench Long Page 4", heads: 40, items: 28 },
];

// Blocks of about 1000 descendants (children of a few children each), each on a page of its own
// beside the long pages: logseq_get_block with its children is measured on the first, and the
// distinct calls read each.
const LONG_BLOCK = "65c00000-0000-4000-8000-000000000001";
const LONG_BLOCKS = [
  { page: "Bench Long Block", uuid: LONG_BLOCK, heads: 100, items: 9 },
  { page: "Bench Long Block 2", uuid: "65c00000-0000-4000-8000-000000000002", heads: 50, items: 20 },
  { page: "Bench Long Block 3", uuid: "65c00000-0000-4000-8000-000000000003", heads: 180, items: 5 },
  { page: "Bench Long Block 4", uuid: "65c00000-0000-4000-8000-000000000004", heads: 30, items: 36 },
];

/** Outline lines: `heads` blocks `indent` tabs deep, each with `items` children. */
function longOutline({ heads, items }, indent, head, whole) {
  const tabs = "\t".repeat(indent);
  const lines = [];
  for (let s = 1; s <= heads; s++) {
    lines.push(`${tabs}- ${head} ${s} of the long ${whole}, with enough words to be a real heading`);
    for (let c = 1; c <= items; c++) {
      lines.push(`${tabs}\t- Item ${(s - 1) * items + c}: a line of notes under ${head.toLowerCase()} ${s}`);
    }
  }
  return lines;
}

async function addLongPages(dir) {
  for (const shape of LONG_PAGES) {
    await writeFile(join(dir, "pages", `${shape.name}.md`), `${longOutline(shape, 0, "Section", "page").join("\n")}\n`);
  }
  for (const shape of LONG_BLOCKS) {
    const lines = ["- The block with many descendants", `  id:: ${shape.uuid}`,
      ...longOutline(shape, 1, "Child", "block")];
    await writeFile(join(dir, "pages", `${shape.page}.md`), `${lines.join("\n")}\n`);
  }
}

// Two topics for the context explorer, each on a page of its own: one linked from 10 pages, one
// from 1000 (two blocks each, so that its gathered listing weighs more than the snapshot store
// keeps and a cursor chain over it gathers again on every page). API calls per call must not
// grow with the number of linking pages.
const NARROW_TOPIC = "Bench Topic Narrow";
const WIDE_TOPIC = "Bench Topic Wide";

async function addContextPages(dir) {
  await writeFile(join(dir, "pages", `${NARROW_TOPIC}.md`), "- A topic few pages link to\n");
  await writeFile(join(dir, "pages", `${WIDE_TOPIC}.md`), "- A topic many pages link to\n");
  const words = "with a sentence of notes long enough to weigh what real blocks weigh ".repeat(3);
  for (let i = 1; i <= 1000; i++) {
    const lines = [`- Link ${i} to [[${WIDE_TOPIC}]] ${words}`, `- Again [[${WIDE_TOPIC}]] from ${i} ${words}`];
    if (i <= 10) lines.push(`- And [[${NARROW_TOPIC}]] from ${i}`);
    await writeFile(join(dir, "pages", `Bench Link ${String(i).padStart(4, "0")}.md`), `${lines.join("\n")}\n`);
  }
}

/** The figures of a cursor chain read to its end on fresh servers, `runs` times. */
async function chainFigures(configPath, logseq, call) {
  const chains = [];
  for (let i = 0; i < runs; ++i) {
    const server = await startServer(configPath);
    chains.push(await measureChain(server, logseq, call));
    await server.stop();
  }
  const last = chains[chains.length - 1];
  const what = `${describe(call)} read to its end: ${last.pages} pages, ${last.requests} API requests`;
  return [
    figure(`Cursor chain, ${what}: total time`, "ms", chains.map((c) => c.ms)),
    figure(`Cursor chain, ${what}: server-added time`, "ms", chains.map((c) => c.ms - c.logseq)),
  ];
}

/**
 * A cursor chain read to its end: the first call and every nextCursor after it. Answers the
 * pages, the total time, the API requests and the stand-in's own share of the time.
 */
async function measureChain(server, logseq, call) {
  await logseq.takeRequests();
  const started = now();
  let pages = 0;
  let result = await server.call(call);
  for (;;) {
    pages++;
    const next = JSON.parse(result.texts[0]).nextCursor;
    if (!next) break;
    result = await server.call({ tool: call.tool, args: { cursor: next } });
  }
  const ms = now() - started;
  const made = await logseq.takeRequests();
  return { pages, ms, requests: made.length, logseq: made.reduce((sum, r) => sum + r.answerMs, 0) };
}

/** Writes the graph of `pages` pages once and keeps it under the build folder for later runs. */
async function generatedGraph(pages) {
  const dir = join(options.build, "bench-graphs", `gen-${pages}-${GRAPH_SEED}-context`);
  const done = join(dir, ".complete");
  if (!existsSync(done)) {
    await rm(dir, { recursive: true, force: true });
    await mkdir(dir, { recursive: true });
    log(`generating a graph of ${pages} pages in ${relative(repoRoot, dir)}`);
    execFileSync(join(repoRoot, "standin", "gen"), ["--pages", String(pages), "--seed", String(GRAPH_SEED), "--out", dir], {
      stdio: ["ignore", "ignore", "inherit"],
    });
    await writeFile(done, "");
  }
  // Written on every run, so that a graph kept from an earlier version of this script has them.
  await addLongPages(dir);
  await addContextPages(dir);
  await writeFile(done, "");
  return dir;
}

// The stand-in's heap ceiling: 8 GiB holds the graphs up to some 50k pages; the 100k graph and
// its heaviest queries need about twice that (Node's default would end the stand-in).
const standinHeapMiB = (pages) => Math.max(8192, Math.ceil(pages / 50_000) * 8192);

function loadStandin(dir, pages) {
  return startStandin({
    graph: dir,
    readyTimeoutMs: STANDIN_READY_MS,
    env: { NODE_OPTIONS: `${process.env.NODE_OPTIONS ?? ""} --max-old-space-size=${standinHeapMiB(pages)}`.trim() },
  });
}

// ---------------------------------------------------------------- the replay

// From this many pages on, the replay is of the page list alone, with its memory and a ping.
const LARGE_LIST_PAGES = 100_000;
// Made again when the replayed calls change.
const RECORDING_VERSION = 2;
const replayDir = (pages) => join(repoRoot, "build", "bench-replay", `gen-${pages}-${GRAPH_SEED}`);

/**
 * The distinct calls of the replay, by family: four to six argument sets of each heavy tool that
 * differ in pages, words, periods or limits, most families led by a call that the repeated mode
 * times too, so that the two modes stand side by side. Each is warmed up with the next of its
 * family, so no two neighbours read the same page, block or period. A family keeps to one form
 * of answer: a process's first Markdown answer costs more than later ones, whatever it renders,
 * and a Markdown call warmed up with a JSON one would pay that once-only cost as if it were its
 * own.
 */
function distinctFamilies(graph) {
  const [p0, p1, p2, p3] = graph.popularPages;
  const word = (name, at) => name.split(/[\s/]+/).at(at);
  const [page1, page2, page3, page4] = LONG_PAGES.map((p) => p.name);
  const [block1, block2, block3, block4] = LONG_BLOCKS.map((b) => b.uuid);
  const of = (tool, argSets) => argSets.map((args) => ({ tool, args }));
  return {
    logseq_find_pages: of("logseq_find_pages", [
      {}, { text: graph.commonWord }, { limit: 1000 }, { text: word(p1, 0) }, { property: "status", value: "active" },
    ]),
    logseq_find_blocks: of("logseq_find_blocks", [
      { text: "lantern" }, { links_to: [p0] }, { text: graph.commonWord }, { property: "status", value: "active" },
      { links_to: [p1], limit: 300 }, { text: word(p1, -1).toLowerCase(), limit: 500 },
    ]),
    logseq_explore_context: of("logseq_explore_context", [
      { page: p0 }, { page: WIDE_TOPIC }, { page: p1, max_references: 50 }, { page: p2, max_related_pages: 30 },
      { page: p3, max_blocks: 100 },
    ]),
    logseq_explore_network: of("logseq_explore_network", [
      { page: p0, max_depth: 2 }, { page: p1, max_depth: 2 }, { page: p0, to: graph.bigPage, max_depth: 3 },
      { page: p2, max_depth: 2, max_nodes: 200 }, { page: p3, max_depth: 3, with_snippets: true },
    ]),
    logseq_explore_timeline: of("logseq_explore_timeline", [
      { start_date: 20240701, end_date: 20250630 }, { page: p0 }, { start_date: 20250101, end_date: 20250630 },
      { start_date: 20230701, end_date: 20240630 }, { page: p1 },
      { start_date: 20220101, end_date: 20220630, max_blocks: 500 },
    ]),
    "logseq_get_page full": of("logseq_get_page",
      [page1, page2, page3, page4].map((page) => ({ page, detail: "full" }))),
    "logseq_get_page full, Markdown": of("logseq_get_page",
      [page2, page4].map((page) => ({ page, detail: "full", format: "markdown" }))),
    "logseq_get_block with children": of("logseq_get_block",
      [block1, block2, block3].map((uuid) => ({ uuid, include_children: true }))),
    "logseq_get_block with children, Markdown": of("logseq_get_block",
      [block1, block4].map((uuid) => ({ uuid, include_children: true, format: "markdown" }))),
  };
}

/**
 * The replayed calls: the heavy reads of the issue's list first, then the per-call table's, then
 * (below the large graphs) the distinct calls, each with its family.
 */
function replayPlan(graph, pages, tableCalls) {
  const own = pages >= LARGE_LIST_PAGES ? [{ tool: "logseq_find_pages", args: {}, large: true }] : [
    { tool: "logseq_find_pages", args: {} },
    { tool: "logseq_find_blocks", args: { text: "lantern" } },
    { tool: "logseq_explore_context", args: { page: graph.popularPage } },
    { tool: "logseq_explore_network", args: { page: graph.popularPage, max_depth: 2 } },
    { tool: "logseq_get_page", args: { page: LONG_PAGE, detail: "full" } },
    { tool: "logseq_explore_timeline", args: { start_date: 20240701, end_date: 20250630 } },
  ];
  const planned = new Map(own.map((c) => [describe(c), c]));
  for (const c of tableCalls) if (!planned.has(describe(c))) planned.set(describe(c), c);
  const repeated = [...planned.values()]
    .map(({ tool, args, label, cursorPage, large }) => ({ tool, args, label, cursorPage, large }));
  if (pages >= LARGE_LIST_PAGES) return repeated;
  const distinct = Object.entries(distinctFamilies(graph))
    .flatMap(([family, calls]) => calls.map((c) => ({ ...c, family })));
  return [...repeated, ...distinct];
}

/** Records the replayed calls through `logseq` unless a recording is there; answers the failures. */
async function ensureRecording(pages, logseq, graph, tableCalls) {
  const dir = replayDir(pages);
  if (!options.record && readRecording(dir)?.version === RECORDING_VERSION) return [];
  log(`recording the answers of the replayed calls in ${relative(repoRoot, dir)}`);
  const calls = replayPlan(graph, pages, tableCalls);
  return recordCalls({ logseq, calls, dir, binary, timeoutMs: CALL_TIMEOUT_MS, version: RECORDING_VERSION });
}

/** The replay of one graph's recording on each binary; records it first when it is missing. */
async function replayGraph(pages) {
  const dir = replayDir(pages);
  const failed = [];
  if (options.record || readRecording(dir)?.version !== RECORDING_VERSION) {
    const logseq = await loadStandin(await generatedGraph(pages), pages);
    try {
      const graph = await graphFacts(logseq, pages);
      failed.push(...await ensureRecording(pages, logseq, graph, toolCalls(graph)));
    } finally {
      await logseq.stop();
    }
  }
  const binaries = [options.binary ?? binary, ...(options.before ? options.before.split(",") : [])];
  log(`replay of ${pages} pages on ${binaries.map((b) => relative(repoRoot, b)).join(" and ")}`);
  const modes = {};
  for (const mode of replayModes) {
    log(`the ${mode} calls`);
    modes[mode] = await replayCalls({ dir, binaries, runs, filter: toolFilter, mode });
  }
  const large = readRecording(dir).calls.some((c) => c.large)
    ? await replayLargeCall({ dir, binaries, runs: Math.max(runs, 3) })
    : undefined;
  const replay = { binaries: binaries.map((b) => relative(repoRoot, b)), modes, large };
  return { replay, failedRecording: failed, recordedIn: relative(repoRoot, dir) };
}

// ---------------------------------------------------------------- one graph

async function benchGraph(pages) {
  const dir = await generatedGraph(pages);
  const load = os.loadavg()[0];
  log(`loading ${pages} pages into the stand-in`);
  const loadStart = now();
  const logseq = await loadStandin(dir, pages);
  const loadSeconds = (now() - loadStart) / 1000;
  const work = await mkdtemp(join(os.tmpdir(), "quillmap-bench-"));
  const figures = [];
  const calls = [];
  const mixes = [];
  const failedCalls = [];
  try {
    const configPath = join(work, "config.json");
    // The page list of the 100k graph takes the stand-in 20 s or more: the server's time-out (30 s
    // by default) must not end a call that the driver still waits for.
    await writeFile(configPath, JSON.stringify({ apiUrl: logseq.url, authToken: logseq.token, timeoutMs: CALL_TIMEOUT_MS }));
    const graph = await graphFacts(logseq, pages);

    // Which calls succeed; a failing one is reported and left out of the figures.
    const probe = await startServer(configPath);
    const measured = [];
    for (const call of toolCalls(graph).filter((c) => !toolFilter || toolFilter.test(c.tool))) {
      const { isError, text, ms } = await probe.call(call);
      if (isError) failedCalls.push(`${describe(call)}: ${text.slice(0, 300)}`);
      else measured.push({ ...call, slow: ms > SLOW_CALL_MS, probeMs: ms });
    }
    await probe.stop();
    await logseq.takeRequests();
    if (!measured.length) throw new Error(`no tool call succeeded:\n${failedCalls.join("\n")}`);
    log(`measuring ${measured.map(describe).join(", ")}`);
    if (!skipped.has("replay") && !toolFilter) failedCalls.push(...await ensureRecording(pages, logseq, graph, measured));

    // Many calls in a row only of those that do not wait seconds on the stand-in.
    const quick = measured.filter((c) => !c.slow && !c.cursorPage && !c.heavy);
    // The memory mix: every tool call the stand-in answers within MIX_CALL_MS, so that ten
    // thousand of them take minutes, not the hour the slower ones would.
    const mix = quick.filter((c) => c.probeMs <= MIX_CALL_MS);
    if (!toolFilter) {
      log("start-up");
      figures.push(...benchmarkProgram("startup_bench", { QUILLMAP_CONFIG: configPath }));
    }

    const pageList = measured.find((c) => c.tool === "logseq_find_pages" && !c.cursorPage && !Object.keys(c.args).length);
    if (pageList) {
      log("the page list");
      const answerBytes = Buffer.byteLength((await logseq.api("logseq.Editor.getAllPages")).text);
      figures.push(figure("Size of the getAllPages answer", "MB", [answerBytes / 1e6]));
      const rss = [];
      for (let i = 0; i < Math.min(runs, 3); ++i) {
        const server = await startServer(configPath);
        const cursorCall = await resolved(server, { ...pageList, cursorPage: true });
        await server.call(cursorCall);
        await sleep(200);
        rss.push(server.rssMiB());
        await server.stop();
      }
      figures.push(figure("RSS after logseq_find_pages {} and its next page", "MiB", rss));
      await logseq.takeRequests();
      // A fresh page reads the whole answer: at 200 MB/s of it, plus 1 ms.
      for (const c of measured) {
        if (c.tool === pageList.tool && !c.cursorPage) c.target = { op: "<=", value: Math.round(answerBytes / 20e3 + 10) / 10 };
      }
    }

    // A year of journals read to its end through cursors. Its listing weighs more than the
    // store keeps of one entry (8 MiB) on the large graphs, so each page gathers it again.
    const timelineYear = measured.find((c) => c.tool === "logseq_explore_timeline" && c.args.start_date === 20240701 && !c.cursorPage);
    if (timelineYear) {
      log("a timeline cursor chain");
      figures.push(...await chainFigures(configPath, logseq, { tool: timelineYear.tool, args: { ...timelineYear.args, max_blocks: 1000 } }));
    }

    if (!skipped.has("memory") && !toolFilter && mix.length) {
      log(`memory: ${mix.map(describe).join(", ")}`);
      mixes.push(mix.map(describe));
      const memory = [];
      for (let i = 0; i < Math.min(runs, 3); ++i) memory.push(await measureMemory(configPath, mix));
      figures.push(figure("RSS idle after initialize", "MiB", memory.map((m) => m.idle), { op: "<=", value: 8 }));
      figures.push(figure("RSS after 100 calls", "MiB", memory.map((m) => m.after100)));
      figures.push(figure("RSS after 10 000 calls", "MiB", memory.map((m) => m.after10k)));
      figures.push(figure("RSS growth from 100 to 10 000 calls", "MiB",
        memory.map((m) => m.after10k - m.after100), { op: "<=", value: 2 }));
    }

    log("server-added time");
    const floors = [];
    for (let i = 0; i < runs; ++i) floors.push(await pipeFloor(200));
    figures.push(figure("A line's round trip through cat: the driver's and the pipes' share", "ms", floors));
    for (const call of [NO_LOGSEQ_CALL, ...measured]) {
      const added = [];
      const logseqMs = [];
      let last;
      for (let i = 0; i < runs; ++i) {
        const server = await startServer(configPath);
        last = await measureAdded(server, logseq, call, call.heavy ? 40 : call.probeMs > MIX_CALL_MS ? 50 : 200);
        added.push(...last.added);
        logseqMs.push(...last.logseq);
        await server.stop();
      }
      calls.push({
        what: call === NO_LOGSEQ_CALL ? "no API call (an unknown tool name)" : describe(call),
        chars: last.chars,
        requests: last.requests,
        added,
        logseq: logseqMs,
        target: call.target ?? (call === NO_LOGSEQ_CALL || last.chars > 30_000 ? undefined : { op: "<=", value: 1 }),
        requestsTarget: call.requestsTarget,
      });
    }

    if (measured.some((call) => call.tool === "logseq_get_current")) {
      log("concurrency of logseq_get_current");
      const walls = [];
      for (let i = 0; i < runs; ++i) walls.push(await measureConcurrency(configPath, logseq, 20));
      figures.push(figure(
        `Wall time, logseq_get_current {} with ${EDITOR_DELAY_MS} ms added to each of its three editor calls ` +
          `(at once: about ${EDITOR_DELAY_MS}; one after another: over ${3 * EDITOR_DELAY_MS})`,
        "ms", walls.map((w) => w.current), { op: "<=", value: 2 * EDITOR_DELAY_MS }));
      figures.push(figure(`Wall time, logseq_get_graph {} with ${EDITOR_DELAY_MS} ms added to its one call: one round trip`,
        "ms", walls.map((w) => w.graph)));
    }

    const chainCall = { tool: "logseq_explore_context", args: { page: WIDE_TOPIC, max_references: 100 } };
    if (measured.some((c) => c.tool === chainCall.tool)) {
      log("a context cursor chain");
      figures.push(...await chainFigures(configPath, logseq, chainCall));
    }

    const throughputCall = quick[0];
    if (!skipped.has("throughput") && !toolFilter) log("throughput");
    for (const inFlight of skipped.has("throughput") || toolFilter || !throughputCall ? [] : [1, 8, 64]) {
      const total = inFlight === 1 ? 1000 : 3000;
      const through = [];
      const noLogseq = [];
      for (let i = 0; i < runs; ++i) {
        const server = await startServer(configPath);
        await callMany(server, [throughputCall], 100, inFlight);
        through.push(await measureThroughput(server, logseq, throughputCall, inFlight, total));
        noLogseq.push(await measureThroughput(server, logseq, NO_LOGSEQ_CALL, inFlight, total * 3));
        await server.stop();
      }
      figures.push(figure(`Calls per second, ${inFlight} in flight: ${describe(throughputCall)}`, "calls/s", through));
      figures.push(figure(`Calls per second, ${inFlight} in flight: no API call`, "calls/s", noLogseq));
    }
  } catch (e) {
    // A stand-in that died leaves only "connection refused" behind; its own last words say why.
    e.message += `\nthe stand-in's standard error ends with:\n${logseq.stderr().slice(-3000)}`;
    throw e;
  } finally {
    await rm(work, { recursive: true, force: true });
    await logseq.stop();
  }
  return { pages, load, loadSeconds, figures, calls, mix: mixes[0] ?? [], failedCalls };
}

// ---------------------------------------------------------------- micro benchmarks

// Readable names for the start-up benchmark and its counters, with their targets.
const STARTUP_FIGURES = {
  BM_StartToReady: { name: "Start to the ready line", target: { op: "<=", value: 5 } },
  "BM_StartToReady init_ms": { name: "Start to the initialize answer" },
  "BM_StartToReady child_cpu_ms": { name: "Processor time of a server's whole life (start, handshake, end)" },
  BM_FailedStart: { name: "Start that fails at once (no configuration file): loading the binary" },
  "BM_FailedStart child_cpu_ms": { name: "Processor time of that failed start" },
  BM_SpawnTrue: { name: "Spawning /bin/true until it ends: any process on this machine" },
  "BM_SpawnTrue child_cpu_ms": { name: "Processor time of /bin/true" },
};

/**
 * Runs one bench/*_bench program with repetitions and answers one figure per benchmark: bytes
 * per second of processor time, wall time for manually timed ones (with a figure for each of
 * their counters), else processor time per operation.
 */
function benchmarkProgram(program, env = {}, label = program.replace(/_bench$/, "")) {
  const out = execFileSync(join(options.build, "bench", program), [
    `--benchmark_repetitions=${runs}`, "--benchmark_format=json",
  ], { maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, ...env } });
  const byName = new Map();
  for (const b of JSON.parse(out).benchmarks) {
    if (b.run_type !== "iteration") continue;
    if (b.error_occurred) throw new Error(`${program} ${b.run_name}: ${b.error_message}`);
    const list = byName.get(b.run_name) ?? [];
    list.push(b);
    byName.set(b.run_name, list);
  }
  const figures = [];
  for (const [name, reps] of byName) {
    const manual = name.endsWith("/manual_time");
    const base = name.replace(/\/manual_time$/, "");
    const known = (key) => STARTUP_FIGURES[key] ?? { name: `${label}: ${key}` };
    if (reps[0].bytes_per_second !== undefined) {
      const target = label === "answer_reading" && name.startsWith("BM_Read") ? { op: ">=", value: 200 }
        : label === "render" ? { op: ">=", value: 100 } : undefined;
      figures.push(figure(known(base).name, "MB/s", reps.map((r) => r.bytes_per_second / 1e6), target));
    } else if (manual) {
      figures.push(figure(known(base).name, "ms", reps.map((r) => toMilliseconds(r.real_time, r.time_unit)),
        known(base).target));
      const counters = Object.keys(reps[0]).filter((k) => k.endsWith("_ms"));
      // The time to the initialize answer belongs beside the time to the ready line.
      counters.sort((a, b) => (b === "init_ms") - (a === "init_ms"));
      for (const counter of counters) {
        figures.push(figure(known(`${base} ${counter}`).name, "ms", reps.map((r) => r[counter])));
      }
    } else {
      figures.push(figure(known(base).name, "µs", reps.map((r) => toMilliseconds(r.cpu_time, r.time_unit) * 1e3)));
    }
  }
  return figures;
}

/** Every micro benchmark program but start-up, which the whole-process part runs. */
async function microBenchmarks() {
  const programs = (await readdir(join(options.build, "bench")))
    .filter((f) => f.endsWith("_bench") && f !== "startup_bench")
    .sort();
  const figures = [];
  for (const program of programs) {
    log(`micro benchmark ${program}`);
    figures.push(...benchmarkProgram(program));
  }
  return figures;
}

/**
 * Answer reading once more with glibc's fastbins turned off, the one allocator setting that
 * measurably changes it: the figures for the decision, not a setting of the server.
 */
function answerReadingWithoutFastbins() {
  log("micro benchmark answer_reading_bench without fastbins");
  return benchmarkProgram("answer_reading_bench", { GLIBC_TUNABLES: "glibc.malloc.mxfast=0" },
    "answer_reading, fastbins off");
}

function toMilliseconds(time, unit) {
  return time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[unit];
}

// ---------------------------------------------------------------- the page

function machine() {
  const cpus = os.cpus();
  const git = (...a) => execFileSync("git", a, { cwd: repoRoot, encoding: "utf8" }).trim();
  // The page this run writes is no local change of the build it measures.
  const out = relative(repoRoot, options.out);
  const ownPage = out.startsWith("..") ? [] : [`:!${out}`];
  const compiler = execFileSync("g++", ["--version"], { encoding: "utf8" }).split("\n")[0];
  return {
    cpu: `${cpus[0].model.trim()}, ${cpus.length} logical cores`,
    memory: `${(os.totalmem() / 2 ** 30).toFixed(1)} GiB`,
    system: `${os.type()} ${os.release()}`,
    compiler,
    commit: `${git("rev-parse", "--short", "HEAD")}${git("status", "--porcelain", "--untracked-files=no", "--", ".", ...ownPage) ? " (with local changes)" : ""}`,
  };
}

/** One row per measured call: its size, its API calls, and its times pooled over every run. */
function callTable(calls, replay) {
  const replayed = replayedCpu(replay);
  const rows = [
    "| Call | Result characters | API calls | Server-added median (ms) | Server-added p95 (ms) | Server CPU (replay) median (ms) | Logseq median (ms) | Calls timed | Target |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---|",
  ];
  for (const c of calls) {
    const targets = [];
    if (c.target) targets.push(`server-added ${verdict({ values: c.added, target: c.target })}`);
    if (c.requestsTarget !== undefined) {
      targets.push(`API calls ${verdict({ values: [c.requests], target: { op: "<=", value: c.requestsTarget } })}`);
    }
    const logseqMs = c.requests > 0 ? number(stats(c.logseq).median) : "–";
    rows.push(`| ${c.what.replace(/\|/g, "\\|")} | ${c.chars.toLocaleString("en-US")} | ${c.requests} | ` +
      `${number(stats(c.added).median)} | ${number(p95(c.added))} | ${number(replayed.get(c.what))} | ${logseqMs} | ` +
      `${c.added.length} | ${targets.join("; ")} |`);
  }
  return rows.join("\n");
}

/** The whole-process section of one graph: its figures and its per-call table. */
function wholeProcessSection(g) {
  const parts = [];
  parts.push(
    "",
    `## Whole process, graph of ${g.pages.toLocaleString("en-US")} generated pages`,
    "",
    `\`standin/gen --pages ${g.pages} --seed ${GRAPH_SEED}\`, loaded by the stand-in in ${g.loadSeconds.toFixed(0)} s;`,
    `load average ${g.load.toFixed(1)} when this part began.`,
    "",
    `- The stand-in runs with a heap ceiling of ${standinHeapMiB(g.pages)} MiB (\`--max-old-space-size\`); every call`,
    `  may wait ${CALL_TIMEOUT_MS / 1000} s for its answer (the server's \`timeoutMs\` and this driver's limit).`,
    "- Start-up (`bench/startup_bench`): the release binary spawned with the initialize request",
    "  already in its input; times to the initialize answer and to the ready line, and beside them",
    "  what loading the binary alone and what any process cost here.",
    "- Memory: resident set size from /proc, idle 200 ms after initialize, after 100 calls and after",
    `  10 000 calls (8 in flight, in turn the measured calls the stand-in answers within ${MIX_CALL_MS} ms:`,
    `  ${g.mix.length} of them, ${g.mix.length ? g.mix.join("; ") : "none"}).`,
    "- Server-added time (the per-call table): the call's round trip as this driver sees it on the",
    "  server's standard input and output, minus the stand-in's own answer time (`answerMs`) for the",
    "  requests of that call; it includes the loopback HTTP exchange and the driver's own reading of",
    "  the pipe. For a call whose requests overlap, the sum of their answer times overstates the",
    `  stand-in's share. A call the stand-in answers in over ${SLOW_CALL_MS} ms is timed ${SLOW_CALLS} times per run, a heavy`,
    `  one 40, one over ${MIX_CALL_MS} ms 50, any other 200, after a warm-up.`,
    `- Concurrency: logseq_get_current with ${EDITOR_DELAY_MS} ms of delay added by the stand-in to each of`,
    "  its three editor calls, beside logseq_get_graph with the same delay on its one call: the",
    "  wall time of one round trip. The current state is set for the whole part: zoomed into the",
    "  largest block of the largest page, that block edited, fifty blocks of the page selected.",
    "- Calls per second with 1, 8 and 64 calls in flight; through `logseq_get_graph` they are bound",
    "  by the stand-in, a single-threaded Node process, as the rows without an API call show.",
    "",
    table(g.figures),
    "",
    `Per call on this graph, over ${runs} fresh server process${runs === 1 ? "" : "es"}:`,
    "",
    callTable(g.calls, g.replay),
  );
  if (g.failedCalls.length) {
    parts.push("", "Calls that failed (their arguments need fixing in `scripts/bench.mjs`):", "",
      ...g.failedCalls.map((c) => `- ${c.replace(/\n/g, " ")}`));
  }
  return parts;
}

function page({ started, ended, loadBefore, loadAfter, microLoad, micro, withoutFastbins, graphs }) {
  const m = machine();
  const parts = [
    "# Benchmark results",
    "",
    `Written by \`scripts/bench\` (${started.toISOString().slice(0, 16).replace("T", " ")} to ${ended.toISOString().slice(11, 16)} UTC).`,
    "Each figure gives the min, median and max over its runs. A run of a Google Benchmark program is",
    "one repetition; a run of a whole-process figure is one fresh server process. The per-call",
    "tables pool the calls of every run, each in a fresh server process, and give their median and",
    "95th percentile. The load average below says how busy the machine was.",
    "",
    "| Machine | |",
    "|---|---|",
    `| CPU | ${m.cpu} |`,
    `| Memory | ${m.memory} |`,
    `| System | ${m.system} |`,
    `| Compiler | ${m.compiler}, release preset (-O3) |`,
    `| Commit | ${m.commit} |`,
    `| Load average (1 min) | ${loadBefore.toFixed(1)} at the start, ${loadAfter.toFixed(1)} at the end |`,
  ];
  for (const g of graphs) {
    if (g.calls) parts.push(...wholeProcessSection(g));
    if (g.replay) parts.push(...replaySection(g.pages, g.replay, g.recordedIn));
    if (g.failedRecording?.length) {
      parts.push("", "Calls that failed while the replay recorded them:", "",
        ...g.failedRecording.map((c) => `- ${c.replace(/\n/g, " ")}`));
    }
  }
  if (skipped.size) {
    parts.push("", `Not run this time (\`--skip ${[...skipped].join(",")}\`): ${[...skipped].join(", ")}.`);
  }
  if (skipped.has("micro") || toolFilter) return `${parts.join("\n")}\n`;
  if (!micro) return `${[...parts, "", "The micro benchmarks had not run when this page was written."].join("\n")}\n`;
  parts.push(
    "",
    "## Micro benchmarks",
    "",
    "Google Benchmark programs of `bench/`: processor time per operation, or bytes of answer read",
    `per second of processor time; load average ${microLoad.toFixed(1)} when this part began.`,
    "",
    table(micro),
    "",
    "## Answer reading with glibc's fastbins off",
    "",
    "The same reading with `GLIBC_TUNABLES=glibc.malloc.mxfast=0`: most of the reading's time is",
    "malloc, and most of that is glibc consolidating the freed small blocks of the answer before",
    "the next large allocation. The server does not set this; the figures are here for that",
    "decision.",
    "",
    table(withoutFastbins),
    "",
  );
  return parts.join("\n");
}

// ---------------------------------------------------------------- main

const started = new Date();
const loadBefore = os.loadavg()[0];
const graphs = [];
for (const pages of graphSizes) {
  const measured = replayOnly ? { pages } : await benchGraph(pages);
  if (!skipped.has("replay") && (replayOnly || !toolFilter)) Object.assign(measured, await replayGraph(pages));
  graphs.push(measured);
  // Written after each graph, so that a run that fails later keeps what it measured.
  await writeFile(options.out, page({
    started, ended: new Date(), loadBefore, loadAfter: os.loadavg()[0], microLoad: 0, micro: null,
    withoutFastbins: null, graphs,
  }));
}
const microLoad = os.loadavg()[0];
const micro = skipped.has("micro") || toolFilter ? [] : await microBenchmarks();
const withoutFastbins = skipped.has("micro") || toolFilter ? [] : answerReadingWithoutFastbins();
const text = page({
  started, ended: new Date(), loadBefore, loadAfter: os.loadavg()[0], microLoad, micro, withoutFastbins, graphs,
});
await writeFile(options.out, text);
log(`wrote ${relative(repoRoot, options.out)}`);
