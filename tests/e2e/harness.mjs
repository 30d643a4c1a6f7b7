// The end-to-end harness: starts the Logseq stand-in (or points at a real Logseq) and the built
// quillmap binary behind the official MCP client, and cleans both up. Tests call `stop()` on
// whatever they start, in an `after` hook; the children also die when this process does, since
// their standard input closes.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ReadBuffer, serializeMessage } from "@modelcontextprotocol/sdk/shared/stdio.js";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const standinCommand = join(repoRoot, "standin", "logseq-standin");
export const sampleGraph = join(repoRoot, "tests", "fixtures", "sample");

// Loading the sample graph takes about a second; a busy machine running every test at once
// may take much longer, and a graph of 100k pages minutes.
const READY_TIMEOUT_MS = 180_000;
const STOP_GRACE_MS = 5_000;

// Every folder a test file makes for configuration files and homes lies under one root, which
// goes when the test process ends, passed or failed: runs must not fill the machine's /tmp.
let scratchRoot;
export function scratchDir(prefix) {
  if (!scratchRoot) {
    scratchRoot = mkdtempSync(join(tmpdir(), "quillmap-test-"));
    process.on("exit", () => rmSync(scratchRoot, { recursive: true, force: true }));
  }
  return mkdtempSync(join(scratchRoot, prefix));
}

export function randomToken() {
  return randomBytes(16).toString("hex");
}

function waitForExit(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((done) => {
    const timer = setTimeout(() => done(false), ms);
    child.once("exit", () => {
      clearTimeout(timer);
      done(true);
    });
  });
}

async function stopChild(child) {
  child.stdin.end();
  child.kill("SIGTERM");
  if (!(await waitForExit(child, STOP_GRACE_MS))) {
    child.kill("SIGKILL");
    await waitForExit(child, STOP_GRACE_MS);
  }
}

/** Waits for the stand-in's one ready line and returns the URL it names. */
function readyUrl(child, stderr, timeoutMs = READY_TIMEOUT_MS) {
  return new Promise((done, fail) => {
    let out = "";
    const timer = setTimeout(() => fail(new Error(`the stand-in did not start in time\n${stderr()}`)), timeoutMs);
    const onData = (chunk) => {
      out += chunk;
      const line = out.match(/^listening on (http:\/\/127\.0\.0\.1:\d+)\n/);
      if (line) {
        clearTimeout(timer);
        child.stdout.off("data", onData);
        done(line[1]);
      }
    };
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", onData);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`the stand-in ended before it was ready (${code ?? signal})\n${stderr()}`));
    });
  });
}

/**
 * Starts the stand-in on a free port with a fresh token. Options: `graph` (a folder, default the
 * sample graph), `token`, `args` (more command-line options, such as fault flags or
 * `--spelling alt`), `readyTimeoutMs` (how long loading may take), `env` (more environment
 * variables, such as a larger heap in NODE_OPTIONS for a large graph). Returns the running stand-in: `url`, `token`, `stdout()`/`stderr()` (what it
 * wrote), `api()` and `post()` for raw requests, the control calls and `stop()`.
 */
export async function startStandin({
  graph = sampleGraph,
  token = randomToken(),
  args = [],
  readyTimeoutMs = READY_TIMEOUT_MS,
  env = {},
} = {}) {
  const child = spawn(standinCommand, ["--port", "0", "--token", token, "--graph", graph, ...args], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let errText = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (errText += chunk));
  const stderr = () => errText;
  let url;
  try {
    url = await readyUrl(child, stderr, readyTimeoutMs);
  } catch (e) {
    await stopChild(child);
    throw e;
  }
  return { ...logseqCalls(url, token), real: false, child, stderr, stop: () => stopChild(child) };
}

/**
 * The Logseq the tests talk to: a real one when QUILLMAP_TEST_LOGSEQ_URL and
 * QUILLMAP_TEST_LOGSEQ_TOKEN are set (tests that need faults or records then skip, see
 * `requireStandin`), else a stand-in started with `startStandin(options)`.
 */
export async function startLogseq(options = {}) {
  const url = process.env.QUILLMAP_TEST_LOGSEQ_URL;
  const token = process.env.QUILLMAP_TEST_LOGSEQ_TOKEN;
  if (url && token) {
    const refuse = async () => {
      throw new Error("faults and recorded requests need the Logseq stand-in");
    };
    return {
      ...logseqCalls(url.replace(/\/+$/, ""), token),
      real: true,
      control: refuse,
      setFault: refuse,
      clearFaults: refuse,
      takeRequests: refuse,
      setSpelling: refuse,
      setCurrent: refuse,
      stop: async () => {},
    };
  }
  return startStandin(options);
}

/** Skips the test (and answers false) when it runs against a real Logseq. */
export function requireStandin(t, logseq) {
  if (!logseq.real) return true;
  t.skip("needs the Logseq stand-in");
  return false;
}

function logseqCalls(url, token) {
  /** One raw POST: `body` is sent as it is; answers {status, headers, text, json}. */
  async function post(path, body, headers = { authorization: `Bearer ${token}`, "content-type": "application/json" }) {
    const res = await fetch(url + path, { method: "POST", headers, body });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: res.status, headers: res.headers, text, json };
  }

  /** One API call; answers what post() answers. */
  const api = (method, args = []) => post("/api", JSON.stringify({ method, args }));

  /** One Datalog query with its inputs (EDN texts); answers the parsed answer or throws. */
  async function query(text, ...inputs) {
    const res = await api("logseq.DB.datascriptQuery", [text, ...inputs]);
    if (res.status !== 200) throw new Error(`query answered HTTP ${res.status}: ${res.text}`);
    return res.json;
  }

  async function control(action, members = {}) {
    const res = await post("/__control", JSON.stringify({ action, ...members }));
    if (res.status !== 200) throw new Error(`control ${action} answered HTTP ${res.status}: ${res.text}`);
    return res.json;
  }

  return {
    url,
    token,
    post,
    api,
    query,
    control,
    /** Sets one fault (see standin/src/standin/faults.cljs for its members). */
    setFault: (fault) => control("setFault", { fault }),
    clearFaults: () => control("clearFaults"),
    /** The API requests received since the last call: {method, args, headers, status, answerMs}. */
    takeRequests: async () => (await control("takeRequests")).requests,
    /** "logseq" (id, journal?) or "alt" (db/id, journal) for the keys of query answers. */
    setSpelling: (spelling) => control("setSpelling", { spelling }),
    /** What is current in the app: {currentPage, currentBlock, selectedBlocks}. */
    setCurrent: (current) => control("setCurrent", { current }),
  };
}

/**
 * The SDK's stdio transport, but keeping every byte the server writes to standard output, so a
 * test can check that nothing but protocol messages ever goes there. `stdout()` gives them.
 */
class RecordingStdioTransport {
  constructor({ command, args, env }) {
    this.child = spawn(command, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    this.stderr = this.child.stderr;
    this.pid = this.child.pid;
    this.chunks = [];
    this.buffer = new ReadBuffer({ maxBufferSize: 64 << 20 });
  }

  async start() {
    this.child.stdout.on("data", (chunk) => {
      this.chunks.push(chunk);
      this.buffer.append(chunk);
      for (;;) {
        let message;
        try {
          message = this.buffer.readMessage();
        } catch (e) {
          this.onerror?.(e);
          continue;
        }
        if (message === null) break;
        this.onmessage?.(message);
      }
    });
    this.child.on("error", (e) => this.onerror?.(e));
    this.child.on("close", () => this.onclose?.());
  }

  async send(message) {
    this.child.stdin.write(serializeMessage(message));
  }

  async close() {
    this.child.stdin.end();
    if (!(await waitForExit(this.child, STOP_GRACE_MS))) this.child.kill("SIGKILL");
  }

  stdout() {
    return Buffer.concat(this.chunks).toString("utf8");
  }
}

/**
 * Starts the built quillmap binary (QUILLMAP_BINARY, set by ctest) behind the MCP SDK's client,
 * with a temporary configuration file naming `logseq` (from startLogseq) and HOME set to a fresh
 * folder. Options: `timeoutMs` (the configuration's timeoutMs), `config` (members to add to or
 * override in the file), `env` (more environment variables), `binary` and `args` (another
 * program to start instead), `record` (keep the server's standard output, see `stdout()`).
 * Returns `client` (connected), `transport`, `stderr()`, `stdout()` (only with `record`),
 * `configPath` and `stop()`.
 */
export async function startQuillmap({
  logseq,
  timeoutMs = 10_000,
  config = {},
  env = {},
  binary = process.env.QUILLMAP_BINARY,
  args = [],
  record = false,
} = {}) {
  if (!binary) throw new Error("QUILLMAP_BINARY is not set (ctest sets it to the built binary)");
  const dir = await mkdtemp(join(tmpdir(), "quillmap-e2e-"));
  const configPath = join(dir, "config.json");
  const file = { ...(logseq ? { apiUrl: logseq.url, authToken: logseq.token } : {}), timeoutMs, ...config };
  await writeFile(configPath, JSON.stringify(file));

  const options = {
    command: binary,
    args,
    env: { PATH: process.env.PATH ?? "", HOME: dir, QUILLMAP_CONFIG: configPath, ...env },
    stderr: "pipe",
  };
  const transport = record ? new RecordingStdioTransport(options) : new StdioClientTransport(options);
  let errText = "";
  transport.stderr.setEncoding("utf8");
  transport.stderr.on("data", (chunk) => (errText += chunk));
  const client = new Client({ name: "quillmap-e2e", version: "1.0.0" });
  const stop = async () => {
    await client.close();
    await rm(dir, { recursive: true, force: true });
  };
  try {
    await client.connect(transport);
  } catch (e) {
    await stop();
    e.message += `\nquillmap wrote to stderr:\n${errText}`;
    throw e;
  }
  const stdout = record ? () => transport.stdout() : undefined;
  return { client, transport, configPath, stderr: () => errText, stdout, stop };
}

/**
 * Logseq (as `startLogseq` with `logseq` options) and quillmap in front of it (as `startQuillmap`
 * with the other options), the pair most test files start before their tests.
 */
export async function startBoth({ logseq: logseqOptions = {}, ...quillmapOptions } = {}) {
  const logseq = await startLogseq(logseqOptions);
  try {
    return { logseq, quillmap: await startQuillmap({ logseq, ...quillmapOptions }) };
  } catch (e) {
    await logseq.stop();
    throw e;
  }
}

/** Stops each server given that started, in the order given. */
export async function stopAll(...servers) {
  for (const server of servers) await server?.stop();
}

/** The message of a tool's error result: its one text content is {"error": message}. */
export const errorText = (result) => JSON.parse(result.content[0].text).error;

/** An initialize request line for raw sessions. */
export const initializeLine = (version = "2025-06-18", id = 0) =>
  JSON.stringify({
    jsonrpc: "2.0",
    id,
    method: "initialize",
    params: { protocolVersion: version, capabilities: {}, clientInfo: { name: "raw", version: "1" } },
  });

/** A tools/call request line for raw sessions. */
export const callLine = (id, name, args) =>
  JSON.stringify({ jsonrpc: "2.0", id, method: "tools/call", params: { name, ...(args ? { arguments: args } : {}) } });

/**
 * The binary on raw lines, without a client in between: writes `lines` (texts, or Buffers for
 * bytes that are no UTF-8), each followed by a line feed, closes its input, and gives back its
 * standard output as lines, its standard error, its exit status and the signal that ended it.
 * `stdin` other than "pipe" (a file descriptor, or "ignore" for /dev/null) is handed to the
 * binary as its standard input instead, and `lines` are not written.
 */
export async function rawSession(logseq, lines, { timeoutMs = 10_000, apiUrl = logseq.url, stdin = "pipe" } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "quillmap-raw-"));
  const configPath = join(dir, "config.json");
  await writeFile(configPath, JSON.stringify({ apiUrl, authToken: logseq.token, timeoutMs }));
  const child = spawn(process.env.QUILLMAP_BINARY, [], {
    env: { PATH: process.env.PATH, HOME: dir, QUILLMAP_CONFIG: configPath },
    stdio: [stdin, "pipe", "pipe"],
  });
  const out = [];
  let err = "";
  child.stdout.on("data", (c) => out.push(c));
  child.stderr.on("data", (c) => (err += c));
  child.stdin?.on("error", () => {});
  child.stdin?.end(Buffer.concat(lines.flatMap((l) => [Buffer.from(l), Buffer.from("\n")])));
  const [status, signal] = await new Promise((done) => child.on("exit", (code, sig) => done([code, sig])));
  await rm(dir, { recursive: true, force: true });
  const text = Buffer.concat(out).toString("utf8");
  return { lines: text.split("\n").filter((l) => l !== ""), stderr: err, status, signal };
}
