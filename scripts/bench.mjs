// The whole-process benchmark and the results page: runs the micro benchmarks, then drives the
// release binary over raw JSON-RPC lines against the Logseq stand-in on generated graphs, and
// writes every figure with its min, median and max to bench/RESULTS.md.
//
//   node scripts/bench.mjs --build build/release [--graphs 10000,100000] [--runs 5] [--out FILE]
//
// The driver speaks the protocol itself instead of through the MCP SDK so that as little client
// work as possible lands in the times it charges to the server.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import { join, relative } from "node:path";
import { parseArgs } from "node:util";

import { repoRoot, startStandin } from "../tests/e2e/harness.mjs";

const READY_LINE = "quillmap server running on stdio";
const NOT_AVAILABLE = "is not available in this build of quillmap.";
const GRAPH_SEED = 7;
// Loading 100k pages takes the stand-in one to two minutes on a quiet machine.
const STANDIN_READY_MS = 15 * 60_000;
const CALL_TIMEOUT_MS = 120_000;

const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: join(repoRoot, "build", "release") },
    graphs: { type: "string", default: "10000,100000" },
    runs: { type: "string", default: "5" },
    out: { type: "string", default: join(repoRoot, "bench", "RESULTS.md") },
  },
});
const binary = join(options.build, "quillmap");
const graphSizes = options.graphs.split(",").map(Number);
const runs = Math.max(1, Number(options.runs));

const log = (text) => process.stderr.write(`${text}\n`);
const now = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// ---------------------------------------------------------------- figures

/** A measured figure: its values across runs and how to write them. */
function figure(name, unit, values, target = undefined) {
  return { name, unit, values, target };
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { min: sorted[0], median, max: sorted[sorted.length - 1], n: sorted.length };
}

function number(v) {
  if (v === undefined || Number.isNaN(v)) return "–";
  if (Math.abs(v) >= 1000) return Math.round(v).toLocaleString("en-US");
  if (Math.abs(v) >= 100) return v.toFixed(0);
  if (Math.abs(v) >= 10) return v.toFixed(1);
  return v.toFixed(Math.abs(v) >= 1 ? 2 : 3);
}

// ---------------------------------------------------------------- the server over raw lines

/**
 * One quillmap process. `start` writes the initialize request and the initialized notification
 * into its input at once, and notes when the answer and the ready line come back.
 */
class Server {
  static async start(configPath) {
    const server = new Server();
    const start = now();
    server.child = spawn(binary, [], {
      env: { PATH: process.env.PATH ?? "", HOME: os.tmpdir(), QUILLMAP_CONFIG: configPath },
      stdio: ["pipe", "pipe", "pipe"],
    });
    server.ready = new Promise((done, fail) => {
      let err = "";
      server.child.stderr.setEncoding("utf8");
      server.child.stderr.on("data", (chunk) => {
        err += chunk;
        if (err.includes(`${READY_LINE}\n`)) done(now() - start);
      });
      server.child.once("exit", (code) => fail(new Error(`quillmap ended (${code}): ${err}`)));
    });
    server.ready.catch(() => {});
    server.listen();
    const initialized = server.request("initialize", {
      protocolVersion: "2025-06-18",
      capabilities: {},
      clientInfo: { name: "quillmap-bench", version: "1.0.0" },
    });
    server.notify("notifications/initialized");
    const init = await initialized;
    if (!init.message.result) throw new Error(`initialize failed: ${JSON.stringify(init.message)}`);
    server.initMs = now() - start;
    server.readyMs = await server.ready;
    return server;
  }

  constructor() {
    this.nextId = 1;
    this.pending = new Map();
  }

  listen() {
    let buffered = "";
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => {
      const at = now();
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf("\n")) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        const message = JSON.parse(line);
        const waiting = this.pending.get(message.id);
        if (!waiting) continue;
        this.pending.delete(message.id);
        clearTimeout(waiting.timer);
        waiting.done({ message, ms: at - waiting.sent });
      }
    });
  }

  /** Sends one request; answers {message, ms}, ms being the round trip as this driver sees it. */
  request(method, params) {
    const id = this.nextId++;
    return new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`${method} got no answer`)), CALL_TIMEOUT_MS);
      this.pending.set(id, { done, timer, sent: now() });
      this.child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", id, method, params })}\n`);
    });
  }

  notify(method) {
    this.child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", method })}\n`);
  }

  /** A tool call; answers {ms, text, isError}. */
  async call({ tool, args }) {
    const { message, ms } = await this.request("tools/call", { name: tool, arguments: args });
    if (message.error) throw new Error(`${tool}: JSON-RPC error ${JSON.stringify(message.error)}`);
    const text = message.result.content.map((c) => c.text).join("");
    return { ms, text, isError: message.result.isError === true };
  }

  /** The resident set size in MiB, from /proc. */
  rssMiB() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, "utf8");
    return Number(status.match(/^VmRSS:\s+(\d+) kB$/m)[1]) / 1024;
  }

  async stop() {
    this.child.stdin.end();
    const [code] = await once(this.child, "exit");
    if (code !== 0) throw new Error(`quillmap ended with status ${code}`);
  }
}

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
 * roads. Arguments come from the graph's own pages so that the big results reach the result
 * budget. A tool that this build does not have yet is listed as pending; once it lands its
 * figures appear without a change here (fix its arguments if it refuses them).
 */
function toolCalls(graph) {
  return [
    { tool: "logseq_get_graph", args: {} },
    { tool: "logseq_get_current", args: {} },
    { tool: "logseq_get_page", args: { page: graph.bigPage } },
    { tool: "logseq_get_page", args: { page: graph.bigPage, detail: "full" } },
    { tool: "logseq_get_page", args: { page: graph.bigPage, detail: "outline" } },
    { tool: "logseq_get_block", args: { uuid: graph.bigBlock, include_children: true } },
    { tool: "logseq_find_pages", args: { text: graph.commonWord } },
    { tool: "logseq_find_blocks", args: { links_to: [graph.popularPage] } },
    { tool: "logseq_find_blocks", args: { text: graph.commonWord } },
    {
      tool: "logseq_check_links",
      args: { before: "", after: `See [[${graph.popularPage}]] and [[${graph.bigPage}]], not [[No Such Page 0]].` },
    },
    { tool: "logseq_explore_context", args: { page: graph.popularPage } },
    { tool: "logseq_explore_network", args: { page: graph.popularPage } },
    { tool: "logseq_explore_network", args: { page: graph.popularPage, to: graph.bigPage } },
    { tool: "logseq_explore_timeline", args: { start_date: 20250101, end_date: 20250630 } },
  ];
}

// No API call at all: arguments, dispatch and the result's writing, the floor of every call.
const NO_LOGSEQ_CALL = { tool: "quillmap_bench_unknown_tool", args: {}, expectError: true };

const describe = (call) => `${call.tool} ${JSON.stringify(call.args)}`;

/** Facts of the graph that the tool calls name, asked of the stand-in. */
async function graphFacts(logseq, standinConfig) {
  const counted = async (query) => {
    const rows = await logseq.query(query);
    return rows.sort((a, b) => b[1] - a[1] || String(a[0]).localeCompare(String(b[0])));
  };
  const [[bigPage]] = await counted(
    "[:find ?name (count ?b) :where [?b :block/page ?p] [?p :block/original-name ?name]]");
  const [[popularPage]] = await counted(
    "[:find ?name (count ?b) :where [?b :block/refs ?p] [?p :block/original-name ?name]]");
  const tree = (await logseq.api("logseq.Editor.getPageBlocksTree", [bigPage])).json;
  const size = (b) => 1 + (b.children ?? []).reduce((n, c) => n + size(c), 0);
  const bigBlock = tree.reduce((best, b) => (size(b) > size(best) ? b : best)).uuid;
  const commonWord = popularPage.split(/\s+/)[0];
  return { bigPage, popularPage, bigBlock, commonWord, currentPage: standinConfig.currentPage };
}

// ---------------------------------------------------------------- measurements

async function measureStartup(configPath, spawns) {
  const ready = [];
  const init = [];
  for (let i = 0; i < spawns; ++i) {
    const server = await Server.start(configPath);
    ready.push(server.readyMs);
    init.push(server.initMs);
    await server.stop();
  }
  return { ready, init };
}

/** How long spawning a program takes this driver, up to its first output: a floor for start-up. */
async function spawnFloor(spawns) {
  const times = [];
  for (let i = 0; i < spawns; ++i) {
    const start = now();
    const child = spawn("/bin/echo", ["ready"], { stdio: ["pipe", "pipe", "pipe"] });
    await once(child.stdout, "data");
    times.push(now() - start);
    await once(child, "exit");
  }
  return times;
}

async function measureMemory(configPath, calls) {
  const server = await Server.start(configPath);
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
 * the requests of that call. Answers the median of `count` calls after a warm-up, the result's
 * size, and how many API requests the call made.
 */
async function measureAdded(server, logseq, call, count) {
  for (let i = 0; i < 20; ++i) await server.call(call);
  await logseq.takeRequests();
  const added = [];
  let chars = 0;
  let requests = 0;
  for (let i = 0; i < count; ++i) {
    const { ms, text } = await server.call(call);
    const made = await logseq.takeRequests();
    added.push(ms - made.reduce((sum, r) => sum + r.answerMs, 0));
    chars = [...text].length;
    requests = made.length;
  }
  return { median: stats(added).median, chars, requests };
}

/** Calls per second through quillmap, and straight to the stand-in for the same API method. */
async function measureThroughput(server, logseq, call, inFlight, total) {
  const seconds = await callMany(server, [call], total, inFlight);
  await logseq.takeRequests();
  return total / seconds;
}

async function standinThroughput(logseq, inFlight, total) {
  let started = 0;
  const worker = async () => {
    while (started++ < total) {
      const res = await logseq.api("logseq.App.getCurrentGraph");
      if (res.status !== 200) throw new Error(`the stand-in answered ${res.status}`);
    }
  };
  const begin = now();
  await Promise.all(Array.from({ length: inFlight }, worker));
  const seconds = (now() - begin) / 1000;
  await logseq.takeRequests();
  return total / seconds;
}

/** Writes the graph of `pages` pages once and keeps it under the build folder for later runs. */
async function generatedGraph(pages) {
  const dir = join(options.build, "bench-graphs", `gen-${pages}-${GRAPH_SEED}`);
  const done = join(dir, ".complete");
  if (existsSync(done)) return dir;
  await rm(dir, { recursive: true, force: true });
  await mkdir(dir, { recursive: true });
  log(`generating a graph of ${pages} pages in ${relative(repoRoot, dir)}`);
  execFileSync(join(repoRoot, "standin", "gen"), ["--pages", String(pages), "--seed", String(GRAPH_SEED), "--out", dir], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  await writeFile(done, "");
  return dir;
}

async function benchGraph(pages) {
  const dir = await generatedGraph(pages);
  log(`loading ${pages} pages into the stand-in`);
  const loadStart = now();
  const logseq = await startStandin({ graph: dir, readyTimeoutMs: STANDIN_READY_MS });
  const loadSeconds = (now() - loadStart) / 1000;
  const work = await mkdtemp(join(os.tmpdir(), "quillmap-bench-"));
  const figures = [];
  const pendingTools = new Set();
  const failedCalls = [];
  try {
    const configPath = join(work, "config.json");
    await writeFile(configPath, JSON.stringify({ apiUrl: logseq.url, authToken: logseq.token }));
    const graph = await graphFacts(logseq, JSON.parse(readFileSync(join(dir, "standin.json"), "utf8")));

    // Which calls this build answers; the others are pending or need their arguments fixed.
    const probe = await Server.start(configPath);
    const measured = [];
    for (const call of toolCalls(graph)) {
      const { isError, text } = await probe.call(call);
      if (isError && text.includes(NOT_AVAILABLE)) pendingTools.add(call.tool);
      else if (isError) failedCalls.push(`${describe(call)}: ${text.slice(0, 300)}`);
      else measured.push(call);
    }
    await probe.stop();
    await logseq.takeRequests();
    log(`measuring ${measured.map(describe).join(", ")}`);

    log("start-up");
    const startup = await measureStartup(configPath, runs * 4);
    figures.push(figure("Spawn floor: start of /bin/echo to its output", "ms", await spawnFloor(runs * 4)));
    figures.push(figure("Start to the ready line", "ms", startup.ready, { op: "<=", value: 5 }));
    figures.push(figure("Start to the initialize answer", "ms", startup.init));

    log("memory");
    const memory = [];
    for (let i = 0; i < Math.min(runs, 3); ++i) memory.push(await measureMemory(configPath, measured));
    figures.push(figure("RSS idle after initialize", "MiB", memory.map((m) => m.idle), { op: "<=", value: 8 }));
    figures.push(figure("RSS after 100 calls", "MiB", memory.map((m) => m.after100)));
    figures.push(figure("RSS after 10 000 calls", "MiB", memory.map((m) => m.after10k)));
    figures.push(figure("RSS growth from 100 to 10 000 calls", "MiB",
      memory.map((m) => m.after10k - m.after100), { op: "<=", value: 2 }));

    log("server-added time");
    for (const call of [NO_LOGSEQ_CALL, ...measured]) {
      const perRun = [];
      let last;
      for (let i = 0; i < runs; ++i) {
        const server = await Server.start(configPath);
        last = await measureAdded(server, logseq, call, 200);
        perRun.push(last.median);
        await server.stop();
      }
      const what = call === NO_LOGSEQ_CALL ? "no API call (an unknown tool name)" : describe(call);
      const sized = `${what}: ${last.chars} characters, ${last.requests} API request${last.requests === 1 ? "" : "s"}`;
      figures.push(figure(`Server-added time, ${sized}`, "ms", perRun,
        call === NO_LOGSEQ_CALL || last.chars > 30_000 ? undefined : { op: "<=", value: 1 }));
    }

    log("throughput");
    const throughputCall = measured[0];
    for (const inFlight of [1, 8, 64]) {
      const total = inFlight === 1 ? 1000 : 3000;
      const through = [];
      const direct = [];
      const noLogseq = [];
      for (let i = 0; i < runs; ++i) {
        const server = await Server.start(configPath);
        await callMany(server, [throughputCall], 100, inFlight);
        through.push(await measureThroughput(server, logseq, throughputCall, inFlight, total));
        noLogseq.push(await measureThroughput(server, logseq, NO_LOGSEQ_CALL, inFlight, total * 3));
        await server.stop();
        direct.push(await standinThroughput(logseq, inFlight, total));
      }
      figures.push(figure(`Calls per second, ${inFlight} in flight: ${describe(throughputCall)}`, "calls/s", through));
      figures.push(figure(`Calls per second, ${inFlight} in flight: no API call`, "calls/s", noLogseq));
      figures.push(figure(`Requests per second, ${inFlight} in flight: getCurrentGraph straight to the stand-in`,
        "requests/s", direct));
    }
  } finally {
    await rm(work, { recursive: true, force: true });
    await logseq.stop();
  }
  return { pages, loadSeconds, figures, pendingTools: [...pendingTools], failedCalls };
}

// ---------------------------------------------------------------- micro benchmarks

/** Runs every bench/*_bench program with repetitions; answers one figure per benchmark. */
async function microBenchmarks() {
  const dir = join(options.build, "bench");
  const programs = (await readdir(dir)).filter((f) => f.endsWith("_bench")).sort();
  const figures = [];
  for (const program of programs) {
    log(`micro benchmark ${program}`);
    const out = execFileSync(join(dir, program), [
      `--benchmark_repetitions=${runs}`, "--benchmark_format=json",
    ], { maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "inherit"] });
    const byName = new Map();
    for (const b of JSON.parse(out).benchmarks) {
      if (b.run_type !== "iteration") continue;
      const list = byName.get(b.run_name) ?? [];
      list.push(b);
      byName.set(b.run_name, list);
    }
    for (const [name, reps] of byName) {
      const label = `${program.replace(/_bench$/, "")}: ${name}`;
      if (reps[0].bytes_per_second !== undefined) {
        const target = name.startsWith("BM_Read") ? { op: ">=", value: 200 } : undefined;
        figures.push(figure(label, "MB/s", reps.map((r) => r.bytes_per_second / 1e6), target));
      } else {
        figures.push(figure(label, "µs", reps.map((r) => toMicroseconds(r.cpu_time, r.time_unit))));
      }
    }
  }
  return figures;
}

function toMicroseconds(time, unit) {
  return time * { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[unit];
}

// ---------------------------------------------------------------- the page

function machine() {
  const cpus = os.cpus();
  const git = (...a) => execFileSync("git", a, { cwd: repoRoot, encoding: "utf8" }).trim();
  const compiler = execFileSync("g++", ["--version"], { encoding: "utf8" }).split("\n")[0];
  return {
    cpu: `${cpus[0].model.trim()}, ${cpus.length} logical cores`,
    memory: `${(os.totalmem() / 2 ** 30).toFixed(1)} GiB`,
    system: `${os.type()} ${os.release()}`,
    compiler,
    commit: `${git("rev-parse", "--short", "HEAD")}${git("status", "--porcelain", "--untracked-files=no") ? " (with local changes)" : ""}`,
  };
}

function verdict(f) {
  if (!f.target) return "";
  const m = stats(f.values).median;
  const met = f.target.op === "<=" ? m <= f.target.value : m >= f.target.value;
  return `${f.target.op === "<=" ? "≤" : "≥"} ${f.target.value}: ${met ? "met" : "**missed**"}`;
}

function table(figures) {
  const rows = ["| Figure | Unit | Min | Median | Max | Runs | Target |", "|---|---|---:|---:|---:|---:|---|"];
  for (const f of figures) {
    const s = stats(f.values);
    rows.push(`| ${f.name} | ${f.unit} | ${number(s.min)} | ${number(s.median)} | ${number(s.max)} | ${s.n} | ${verdict(f)} |`);
  }
  return rows.join("\n");
}

function page({ started, ended, loadBefore, loadAfter, micro, graphs }) {
  const m = machine();
  const parts = [
    "# Benchmark results",
    "",
    `Written by \`scripts/bench\` (${started.toISOString().slice(0, 16).replace("T", " ")} to ${ended.toISOString().slice(11, 16)} UTC).`,
    "Figures are the min, median and max over the runs; for the per-call times each run is one",
    "fresh server process and its figure is the median of its calls. The machine is shared with other",
    "work, so read the spread as well as the median.",
    "",
    "| Machine | |",
    "|---|---|",
    `| CPU | ${m.cpu} |`,
    `| Memory | ${m.memory} |`,
    `| System | ${m.system} |`,
    `| Compiler | ${m.compiler}, release preset (-O2) |`,
    `| Commit | ${m.commit} |`,
    `| Load average (1 min) | ${loadBefore.toFixed(1)} at the start, ${loadAfter.toFixed(1)} at the end |`,
    "",
    "## Micro benchmarks",
    "",
    "Google Benchmark programs of `bench/`, CPU time per operation (or bytes of answer read per",
    "second of CPU time), one figure per repetition.",
    "",
    table(micro),
  ];
  for (const g of graphs) {
    parts.push(
      "",
      `## Whole process, graph of ${g.pages.toLocaleString("en-US")} generated pages`,
      "",
      `\`standin/gen --pages ${g.pages} --seed ${GRAPH_SEED}\`; the stand-in took ${g.loadSeconds.toFixed(0)} s to load it.`,
      "Server-added time is the call's round trip, as the driver sees it on the server's standard",
      "input and output, minus the stand-in's own answer time (`answerMs`) for the requests of that call;",
      "it includes the loopback HTTP exchange and the driver's pipe reads. Calls per second through",
      "quillmap are bound by the stand-in (one single-threaded Node process): compare the rows that",
      "call the stand-in directly, and the rows that make no API call.",
      "",
      table(g.figures),
    );
    if (g.pendingTools.length) {
      parts.push("", `Not in this build yet, so not measured: ${g.pendingTools.map((t) => `\`${t}\``).join(", ")}.`);
    }
    if (g.failedCalls.length) {
      parts.push("", "Calls that failed (their arguments need fixing in `scripts/bench.mjs`):", "",
        ...g.failedCalls.map((c) => `- ${c.replace(/\n/g, " ")}`));
    }
  }
  parts.push("");
  return parts.join("\n");
}

// ---------------------------------------------------------------- main

const started = new Date();
const loadBefore = os.loadavg()[0];
const micro = await microBenchmarks();
const graphs = [];
for (const pages of graphSizes) graphs.push(await benchGraph(pages));
const text = page({ started, ended: new Date(), loadBefore, loadAfter: os.loadavg()[0], micro, graphs });
await writeFile(options.out, text);
log(`wrote ${relative(repoRoot, options.out)}`);
