// The replay's part of the results page: per call and mode, the server's processor time beside
// Node's JSON.parse of the same answers for every replayed binary, the two modes side by side for
// the calls both timed, and the figures of the large page list (processor time, memory, a ping's
// wait).
import { figure, number, stats, table, verdict } from "../figures.mjs";
import { MODES, TIMED_PER_RUN } from "./replay.mjs";

// Calls whose answers reach this size are held to the parse ratio; below it start-up costs of a
// call (arguments, the request, the result's writing) outweigh the reading.
const RATIO_FROM_BYTES = 200_000;
const RATIO_TARGET = 1.0;
const LARGE_RATIO_TARGET = 0.5;
const RSS_AFTER_TARGET_MIB = 16;
const PING_TARGET_MS = 100;

/** The median server processor time of each repeated call on the first binary, by its label. */
export function replayedCpu(replay) {
  const byCall = new Map();
  for (const row of replay?.modes.repeated ?? []) byCall.set(row.what, stats(row.cpu[0]).median);
  return byCall;
}

// A ratio to a parse of next to nothing says nothing.
const ratio = (cpu, parse) => (parse >= 0.05 ? number(cpu / parse) : "–");

const escaped = (what) => what.replace(/\|/g, "\\|");

function callTable(replay, rows) {
  const head = ["Call", "Answers (MB)", "Node JSON.parse, median (ms)", "Node JSON.parse, best (ms)"];
  for (const binary of replay.binaries) {
    head.push(`Server CPU, ${binary}, median (ms)`, `× Node, ${binary}, medians`,
      `Server CPU, ${binary}, best (ms)`, `× Node, ${binary}, best`);
  }
  head.push("Target (first binary, best)");
  const lines = [`| ${head.join(" | ")} |`, `|${head.map((_, i) => (i ? "---:" : "---")).join("|")}|`];
  for (const row of rows) {
    const cells = [escaped(row.what), number(row.bytes / 1e6), number(row.nodeParse), number(row.nodeParseBest)];
    const cpu = row.cpu.map((times) => stats(times));
    for (const { median, min } of cpu) {
      cells.push(number(median), ratio(median, row.nodeParse), number(min), ratio(min, row.nodeParseBest));
    }
    const large = replay.large?.what === row.what;
    let target = "";
    if (large || row.bytes >= RATIO_FROM_BYTES) {
      target = verdict({ values: [cpu[0].min / row.nodeParseBest],
        target: { op: "<=", value: large ? LARGE_RATIO_TARGET : RATIO_TARGET } });
    }
    cells.push(target);
    lines.push(`| ${cells.join(" | ")} |`);
  }
  return lines.join("\n");
}

/** The calls that both modes timed: the server's processor time of each mode side by side. */
function modesTable(replay) {
  const distinct = new Map(replay.modes.distinct.map((row) => [row.what, row]));
  const head = ["Call", "Answers (MB)"];
  for (const binary of replay.binaries) {
    head.push(`${binary}, repeated, best (ms)`, `${binary}, distinct, best (ms)`,
      `${binary}, repeated, median (ms)`, `${binary}, distinct, median (ms)`);
  }
  const lines = [`| ${head.join(" | ")} |`, `|${head.map((_, i) => (i ? "---:" : "---")).join("|")}|`];
  for (const repeated of replay.modes.repeated) {
    const other = distinct.get(repeated.what);
    if (!other) continue;
    const cells = [escaped(repeated.what), number(repeated.bytes / 1e6)];
    repeated.cpu.forEach((times, b) => {
      const [r, d] = [stats(times), stats(other.cpu[b])];
      cells.push(number(r.min), number(d.min), number(r.median), number(d.median));
    });
    lines.push(`| ${cells.join(" | ")} |`);
  }
  return lines.join("\n");
}

function largeFigures(large, binary, runs) {
  const bodyMiB = large.bytes / 2 ** 20;
  const peakTarget = Math.round((1.5 * bodyMiB + 16) * 10) / 10;
  const name = (what) => `${binary}: ${what}`;
  return [
    figure(name("processor time of the call"), "ms", runs.map((m) => m.cpu)),
    figure(name("processor time from the call to 1.5 s after it (what it leaves to do included)"), "ms",
      runs.map((m) => m.settled)),
    figure(name("× Node's JSON.parse of the answer"), "×", runs.map((m) => m.cpu / large.nodeParse),
      { op: "<=", value: LARGE_RATIO_TARGET }),
    figure(name("RSS idle before the call"), "MiB", runs.map((m) => m.idle)),
    figure(name("peak RSS (VmHWM)"), "MiB", runs.map((m) => m.peak), { op: "<=", value: peakTarget }),
    figure(name("RSS 1.5 s after the call"), "MiB", runs.map((m) => m.after), { op: "<=", value: RSS_AFTER_TARGET_MIB }),
    figure(name("slowest ping during the call"), "ms", runs.map((m) => m.worstPing), { op: "<=", value: PING_TARGET_MS }),
    figure(name("pings answered during the call"), "", runs.map((m) => m.pings)),
  ];
}

/** The replay section of one graph. */
export function replaySection(pages, replay, recordedIn) {
  const { repeated, distinct } = replay.modes;
  const parts = [
    "",
    `## Replay, answers recorded on the graph of ${pages.toLocaleString("en-US")} generated pages`,
    "",
    `The Logseq answers of these calls were recorded once through a proxy in front of the stand-in`,
    `(\`${recordedIn}\`) and are served again at once by a fake Logseq (\`bench/replay/\`), so that`,
    "Logseq's own time is out. Server CPU is the processor time of the quillmap process per call",
    "(the sum over its threads of /proc/PID/task/TID/schedstat, read before and after the call), the",
    "median and the best (the least) over every timed call of fresh server processes, one per call",
    "in each round through all the calls, so that a call's servers fall a round apart rather than",
    "within one slow spell of the host. Node's JSON.parse of the same answer bodies is timed in the",
    "driver again after each of those server processes, so that both see the machine alike: the",
    "median of each of those timings' medians, and the best of all of them. On a shared host other",
    "work only ever adds time to either side, and at times much of it, so the two bests are what the",
    "call and the parse cost undisturbed: they are compared with each other, the medians with each",
    `other. Calls with answers of ${RATIO_FROM_BYTES / 1000} KB or more are held to ≤ ${RATIO_TARGET} × Node's parse,`,
    "best against best.",
  ];
  if (repeated?.length) {
    parts.push(
      "",
      "### Repeated calls",
      "",
      `Each call made twice to warm up and then ${TIMED_PER_RUN} times on each of its servers, and Node's parse`,
      `timed ${MODES.repeated.reps} times after each: what a server keeps from an identical earlier call (a listing`,
      "in its snapshot store, a tree read again unchanged) helps all but the first of them.",
      "",
      callTable(replay, repeated),
    );
  }
  if (distinct?.length) {
    parts.push(
      "",
      "### Distinct calls",
      "",
      "Four to six argument sets of each heavy tool (other pages, words, periods or limits), each made",
      "once on each of its servers after one call of the same tool and form of answer (JSON or",
      "Markdown) with the next argument set below (the last of those rows after their first): nothing",
      "a server keeps from an identical earlier call helps, as when a user asks one thing after",
      "another. A process's first Markdown answer costs more than later ones, so no call is warmed up",
      "in the other form. Each timed call is the second of a young process, which still fills fresh",
      "memory and runs code for the first time where the repeated calls, made later in theirs, mostly",
      "do not: part of the difference between the two modes is that. There are",
      `${TIMED_PER_RUN} times as many rounds as for the repeated calls, so that each call is timed as often, and`,
      `Node's parse is timed ${MODES.distinct.reps} times after each server.`,
      "",
      callTable(replay, distinct),
    );
  }
  if (repeated?.length && distinct?.length) {
    parts.push(
      "",
      "The calls of both modes, the server's processor time side by side (Node's parse of their",
      "answers is in the tables above):",
      "",
      modesTable(replay),
    );
  }
  const { large } = replay;
  if (large) {
    parts.push(
      "",
      `${large.what}, answer ${number(large.bytes / 1e6)} MB, Node's JSON.parse ${number(large.nodeParse)} ms:`,
      "one call per fresh server process; peak RSS is VmHWM after the call, the later RSS VmRSS",
      "1.5 s after it, and a ping is sent every 10 ms while the call runs (its round trip as the",
      "driver sees it). Target of the peak: 1.5 × the answer + 16 MiB.",
      "",
      table(replay.binaries.flatMap((binary, b) => largeFigures(large, binary, large.runs[b]))),
    );
  }
  return parts;
}
