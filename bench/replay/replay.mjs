// The replay part of the benchmarks: the Logseq answers of the heavy calls are recorded once
// through a proxy in front of the stand-in, then served again at once by a fake Logseq, so that
// what is measured is the server's own work on those bytes. Beside each call's processor time
// stands what Node's JSON.parse alone spends on the same bodies, measured beside it in the same run.
// Two modes time the calls (see MODES): each call repeated on its servers, and distinct calls, each
// made once on a server that has only answered another call of its tool.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { now, Server, sleep } from "../driver.mjs";
import { stats } from "../figures.mjs";
import { answerTexts, readRecording, startRecorder } from "./recording.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// Replayed answers come at once; only the recording waits on the stand-in.
const REPLAY_TIMEOUT_MS = 120_000;
const PING_EVERY_MS = 10;
const RSS_SETTLE_MS = 1500;

export const describeCall = (call) =>
  `${call.label ?? `${call.tool} ${JSON.stringify(call.args)}`}${call.cursorPage ? ", the next page through its cursor" : ""}`;

/** The call as the server makes it: a cursor page asks for its first page first. */
export async function resolved(server, call) {
  if (!call.cursorPage) return call;
  const first = await server.call({ tool: call.tool, args: call.args });
  const { nextCursor } = JSON.parse(first.texts[0]);
  if (!nextCursor) throw new Error(`${describeCall(call)}: the first page has no nextCursor`);
  return { tool: call.tool, args: { cursor: nextCursor } };
}

async function withConfig(url, token, timeoutMs, body) {
  const work = await mkdtemp(join(os.tmpdir(), "quillmap-replay-"));
  const configPath = join(work, "config.json");
  await writeFile(configPath, JSON.stringify({ apiUrl: url, authToken: token, timeoutMs }));
  try {
    return await body(configPath);
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

/**
 * Makes each call once through a recording proxy in front of `logseq` (the stand-in) and keeps
 * the answers in `dir`; a call listed twice (repeated and distinct) is made once. A call that
 * fails is not recorded; answers the failures.
 */
export async function recordCalls({ logseq, calls, dir, binary, timeoutMs, version }) {
  const recorder = await startRecorder(logseq.url, dir);
  const recorded = [];
  const failed = [];
  try {
    await withConfig(recorder.url, logseq.token, timeoutMs, async (configPath) => {
      const server = await Server.start(configPath, { binary, timeoutMs });
      const asked = new Map();
      for (const call of calls) {
        const what = describeCall(call);
        if (!asked.has(what)) {
          const made = await resolved(server, call);
          recorder.take();
          const { isError, text } = await server.call(made);
          if (isError) failed.push(`${what}: ${text.slice(0, 300)}`);
          asked.set(what, isError ? undefined : recorder.take());
        }
        const requests = asked.get(what);
        if (requests) recorded.push({ ...call, requests });
      }
      await server.stop();
    });
    await recorder.save(recorded, version);
  } finally {
    await recorder.stop();
  }
  return failed;
}

/** Starts the fake Logseq on the recording in `dir`. */
async function startFake(dir) {
  const child = spawn(process.execPath, [join(here, "fake-logseq.mjs"), dir], { stdio: ["pipe", "pipe", "pipe"] });
  let err = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (err += chunk));
  child.stdout.setEncoding("utf8");
  const url = await new Promise((done, fail) => {
    child.stdout.on("data", (chunk) => {
      const line = chunk.match(/listening on (\S+)/);
      if (line) done(line[1]);
    });
    child.once("exit", (code) => fail(new Error(`the fake Logseq ended (${code}): ${err}`)));
  });
  return {
    url,
    misses: () => err,
    stop: async () => {
      child.stdin.end();
      if (child.exitCode === null) await once(child, "exit");
    },
  };
}

/** Milliseconds JSON.parse takes over all `texts` in each of `reps` rounds after a warm-up. */
function nodeParseMs(texts, reps) {
  for (let i = 0; i < 2; ++i) for (const t of texts) JSON.parse(t);
  const times = [];
  for (let i = 0; i < reps; ++i) {
    const start = now();
    for (const t of texts) JSON.parse(t);
    times.push(now() - start);
  }
  return times;
}

/**
 * One fresh server of each binary per run, the binaries taking turns so that a change in the
 * machine's load falls on all of them; `measure(server, call)` after the call is resolved. Node's
 * parse of `texts` (`reps` rounds) is timed after each server, so that it sees the machine as that
 * server's calls saw it: on a shared host both swing by half or more within a minute, and one
 * parse timed apart from the servers could fall on either side of that. Answers the results of
 * each binary, in the order of `binaries`, and Node's parse times after each server (`parses`).
 */
async function onFreshServers(configPath, binaries, runs, call, { texts, reps }, measure) {
  const results = binaries.map(() => []);
  const parses = [];
  for (let i = 0; i < runs; ++i) {
    for (const [b, binary] of binaries.entries()) {
      const server = await Server.start(configPath, { binary, timeoutMs: REPLAY_TIMEOUT_MS });
      try {
        results[b].push(await measure(server, await resolved(server, call)));
      } finally {
        await server.stop();
      }
      parses.push(nodeParseMs(texts, reps));
    }
  }
  return { results, parses };
}

/** The median of the medians of Node's parse times after each server, and the best of them all. */
const parseFigures = (parses) => ({
  nodeParse: stats(parses.map((times) => stats(times).median)).median,
  nodeParseBest: Math.min(...parses.flat()),
});

async function timedCall(server, call) {
  const before = server.cpuMs();
  const { isError, text } = await server.call(call);
  const cpu = server.cpuMs() - before;
  if (isError) throw new Error(`${call.tool} failed in the replay: ${text.slice(0, 300)}`);
  return cpu;
}

// How often each call is timed per run on each binary (`runs` asks for the runs).
export const TIMED_PER_RUN = 10;

/**
 * How a mode times its calls: `select(calls)` picks its calls from the recording; `units(calls)`
 * answers, per timed call, the calls a fresh server makes first to warm up and how many times it
 * then makes the timed call; `rounds(runs)` how many rounds go through all of them; `reps` how
 * many times Node parses the call's answers after each server.
 *
 * repeated: the same call twice to warm up and then TIMED_PER_RUN times, one server per call and
 * round: what the server keeps from an identical earlier call (a listing in the snapshot store, a
 * tree read again unchanged) helps every timed call after the first.
 *
 * distinct: each call once on its fresh server, after one call of the same family with other
 * arguments (the next call of the family, the last with the first), so that nothing kept from an
 * identical call helps, as when a user asks one thing after another. It takes TIMED_PER_RUN times
 * as many rounds, so that a call is timed as often as in the repeated mode and the bests of the
 * two are alike in luck; the parse is timed fewer times after each of its many more servers.
 */
export const MODES = {
  repeated: {
    select: (calls) => calls.filter((c) => !c.family),
    units: (calls) => calls.map((call) => ({ call, warmUp: [call, call], timed: TIMED_PER_RUN })),
    rounds: (runs) => runs,
    reps: 20,
  },
  distinct: {
    select: (calls) => calls.filter((c) => c.family),
    units: (calls) => calls.map((call) => {
      const family = calls.filter((c) => c.family === call.family);
      if (family.length < 2) throw new Error(`${describeCall(call)}: no other call of ${call.family} to warm up with`);
      return { call, warmUp: [family[(family.indexOf(call) + 1) % family.length]], timed: 1 };
    }),
    rounds: (runs) => runs * TIMED_PER_RUN,
    reps: 2,
  },
};

/**
 * Replays the recorded calls of `dir` that `mode` (see MODES) times on each of `binaries`: rounds
 * through all the calls, a fresh server of each binary per call and round. The rounds go through
 * every call in turn rather than one call's servers one after the other, so that a call's servers
 * fall a round apart: a slow spell of the host lasts seconds, and would otherwise cover all of
 * them. Answers per call its label, the bytes of its answers, the server's processor time of every
 * timed call per binary (`cpu[b]`) and Node's parse time of its answers (`nodeParse`,
 * `nodeParseBest`: see `parseFigures`). `filter`, when given, picks the calls by their tool's name.
 */
export async function replayCalls({ dir, binaries, runs, filter, mode }) {
  const recording = readRecording(dir);
  const { select, units, rounds, reps } = MODES[mode];
  const calls = select(recording.calls).filter((c) => !filter || filter.test(c.tool));
  const texts = calls.map((call) => answerTexts(dir, recording, call));
  const fake = await startFake(dir);
  try {
    return await withConfig(fake.url, "replay", REPLAY_TIMEOUT_MS, async (configPath) => {
      const cpu = calls.map(() => binaries.map(() => []));
      const parses = calls.map(() => []);
      const planned = units(calls);
      for (let round = 0; round < rounds(runs); ++round) {
        for (const [c, { call, warmUp, timed }] of planned.entries()) {
          const made = await onFreshServers(configPath, binaries, 1, call, { texts: texts[c], reps },
            async (server, resolvedCall) => {
              for (const other of warmUp) await timedCall(server, other === call ? resolvedCall : other);
              const times = [];
              for (let i = 0; i < timed; ++i) times.push(await timedCall(server, resolvedCall));
              return times;
            });
          made.results.forEach((perRun, b) => cpu[c][b].push(...perRun.flat()));
          parses[c].push(...made.parses);
        }
      }
      return calls.map((call, c) => ({
        what: describeCall(call),
        bytes: texts[c].reduce((n, t) => n + Buffer.byteLength(t), 0),
        cpu: cpu[c],
        ...parseFigures(parses[c]),
      }));
    });
  } catch (e) {
    e.message += `\n${fake.misses()}`;
    throw e;
  } finally {
    await fake.stop();
  }
}

/**
 * The recorded large call made once on each of `runs` fresh servers of each binary, with a ping
 * every 10 ms while it runs: its processor time, the peak resident set (VmHWM), the resident set
 * 1.5 s after it, and the slowest ping's round trip. Answers those per binary and run
 * (`runs[b]`), with the body size and Node's parse.
 */
export async function replayLargeCall({ dir, binaries, runs }) {
  const recording = readRecording(dir);
  const call = recording.calls.find((c) => c.large);
  const texts = answerTexts(dir, recording, call);
  const fake = await startFake(dir);
  try {
    const { results, parses } = await withConfig(fake.url, "replay", REPLAY_TIMEOUT_MS, (configPath) =>
      onFreshServers(configPath, binaries, runs, call, { texts, reps: 5 }, async (server, made) => {
        await sleep(200);
        const idle = server.rssMiB();
        const pings = [];
        const ticker = setInterval(() => pings.push(server.request("ping", {}).then(({ ms }) => ms)), PING_EVERY_MS);
        const before = server.cpuMs();
        let cpu;
        try {
          cpu = await timedCall(server, made);
        } finally {
          clearInterval(ticker);
        }
        const pingMs = await Promise.all(pings);
        const peak = server.statusMiB("VmHWM");
        await sleep(RSS_SETTLE_MS);
        const settled = server.cpuMs() - before;
        return { cpu, settled, idle, peak, after: server.rssMiB(), worstPing: Math.max(0, ...pingMs), pings: pingMs.length };
      }));
    return {
      what: describeCall(call),
      bytes: texts.reduce((n, t) => n + Buffer.byteLength(t), 0),
      nodeParse: parseFigures(parses).nodeParse,
      runs: results,
    };
  } catch (e) {
    e.message += `\n${fake.misses()}`;
    throw e;
  } finally {
    await fake.stop();
  }
}
