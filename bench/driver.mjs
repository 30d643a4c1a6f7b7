// A quillmap process driven over raw JSON-RPC lines, for the benchmarks: the driver speaks the
// protocol itself instead of through the MCP SDK so that as little client work as possible lands
// in the times it charges to the server.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import os from "node:os";

const READY_LINE = "quillmap server running on stdio";

export const now = () => Number(process.hrtime.bigint()) / 1e6;
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/**
 * One quillmap process. `start` writes the initialize request and the initialized notification
 * into its input at once and comes back once the answer and the ready line are there. Options:
 * `binary` (the program) and `timeoutMs` (how long a request may wait for its answer).
 */
export class Server {
  static async start(configPath, { binary, timeoutMs }) {
    const server = new Server(timeoutMs);
    server.child = spawn(binary, [], {
      env: { PATH: process.env.PATH ?? "", HOME: os.tmpdir(), QUILLMAP_CONFIG: configPath },
      stdio: ["pipe", "pipe", "pipe"],
    });
    server.ready = new Promise((done, fail) => {
      let err = "";
      server.child.stderr.setEncoding("utf8");
      server.child.stderr.on("data", (chunk) => {
        err += chunk;
        if (err.includes(`${READY_LINE}\n`)) done();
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
    await server.ready;
    return server;
  }

  constructor(timeoutMs) {
    this.timeoutMs = timeoutMs;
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
      const timer = setTimeout(() => fail(new Error(`${method} got no answer`)), this.timeoutMs);
      this.pending.set(id, { done, timer, sent: now() });
      this.child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", id, method, params })}\n`);
    });
  }

  notify(method) {
    this.child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", method })}\n`);
  }

  /** A tool call; answers {ms, text (all contents together), texts, isError}. */
  async call({ tool, args }) {
    const { message, ms } = await this.request("tools/call", { name: tool, arguments: args });
    if (message.error) throw new Error(`${tool}: JSON-RPC error ${JSON.stringify(message.error)}`);
    const texts = message.result.content.map((c) => c.text);
    return { ms, text: texts.join(""), texts, isError: message.result.isError === true };
  }

  /** A member of /proc/PID/status in MiB ("VmRSS", "VmHWM"). */
  statusMiB(member) {
    const status = readFileSync(`/proc/${this.child.pid}/status`, "utf8");
    return Number(status.match(new RegExp(`^${member}:\\s+(\\d+) kB$`, "m"))[1]) / 1024;
  }

  /** The resident set size in MiB, from /proc. */
  rssMiB() {
    return this.statusMiB("VmRSS");
  }

  /**
   * The processor time the process has had, in milliseconds: the sum over its threads of the
   * nanoseconds on a processor that /proc/PID/task/TID/schedstat counts.
   */
  cpuMs() {
    let ns = 0;
    for (const task of readdirSync(`/proc/${this.child.pid}/task`)) {
      try {
        ns += Number(readFileSync(`/proc/${this.child.pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
      } catch {
        // A thread that ended between the listing and the reading.
      }
    }
    return ns / 1e6;
  }

  async stop() {
    this.child.stdin.end();
    const [code] = await once(this.child, "exit");
    if (code !== 0) throw new Error(`quillmap ended with status ${code}`);
  }
}
