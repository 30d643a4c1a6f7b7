// The replay's part of the results page: per call, the server's processor time beside Node's
// JSON.parse of the same answers for every replayed binary, and the figures of the large page
// list (processor time, memory, a ping's wait).
import { figure, number, stats, table, verdict } from "../figures.mjs";

// Calls whose answers reach this size are held to the parse ratio; below it start-up costs of a
// call (arguments, the request, the result's writing) outweigh the reading.
const RATIO_FROM_BYTES = 200_000;
const RATIO_TARGET = 1.0;
const LARGE_RATIO_TARGET = 0.5;
const RSS_AFTER_TARGET_MIB = 16;
const PING_TARGET_MS = 100;

/** The median server processor time of each replayed call on the first binary, by its label. */
export function replayedCpu(replay) {
  const byCall = new Map();
  for (const row of replay?.rows ?? []) byCall.set(row.what, stats(row.cpu[0]).median);
  return byCall;
}

// A ratio to a parse of next to nothing says nothing.
const ratio = (cpu, parse) => (parse >= 0.05 ? number(cpu / parse) : "–");

function callTable(replay) {
  const head = ["Call", "Answers (MB)", "Node JSON.parse, median (ms)", "Node JSON.parse, best (ms)"];
  for (const binary of replay.binaries) {
    head.push(`Server CPU, ${binary}, median (ms)`, `× Node, ${binary}, medians`,
      `Server CPU, ${binary}, best (ms)`, `× Node, ${binary}, best`);
  }
  head.push("Target (first binary, best)");
  const rows = [`| ${head.join(" | ")} |`, `|${head.map((_, i) => (i ? "---:" : "---")).join("|")}|`];
  for (const row of replay.rows) {
    const cells = [row.what.replace(/\|/g, "\\|"), number(row.bytes / 1e6), number(row.nodeParse),
      number(row.nodeParseBest)];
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
    rows.push(`| ${cells.join(" | ")} |`);
  }
  return rows.join("\n");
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
  const parts = [
    "",
    `## Replay, answers recorded on the graph of ${pages.toLocaleString("en-US")} generated pages`,
    "",
    `The Logseq answers of these calls were recorded once through a proxy in front of the stand-in`,
    `(\`${recordedIn}\`) and are served again at once by a fake Logseq (\`bench/replay/\`), so that`,
    "Logseq's own time is out. Server CPU is the processor time of the quillmap process per call",
    "(the sum over its threads of /proc/PID/task/TID/schedstat, read before and after the call), the",
    "median and the best (the least) over every timed call of fresh server processes (two warm-up",
    "calls each): one per call in each round through all the calls, so that a call's servers fall a",
    "round apart rather than within one slow spell of the host. Node's JSON.parse of the same answer",
    "bodies is timed in the driver again after each of those server processes, so that both see the",
    "machine alike: the median of each of those timings' medians, and the best of all its rounds. On",
    "a shared host other work only ever adds time to either side, and at times much of it, so the two",
    "bests are what the call and the parse cost undisturbed: they are compared with each other, the",
    "medians with each other.",
    `Calls with answers of ${RATIO_FROM_BYTES / 1000} KB or more are held to ≤ ${RATIO_TARGET} × Node's parse, best against best.`,
    "",
    callTable(replay),
  ];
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
