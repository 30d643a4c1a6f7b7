// The answer corpus: records what a quillmap binary answers to a fixed list of calls, so that a
// change meant to leave every answer as it was (a refactor) can be shown to do so, byte for byte.
//
//   node scripts/corpus.mjs --binary build/release/quillmap --out /tmp/before.jsonl
//   node scripts/corpus.mjs --binary /tmp/after-quillmap --out /tmp/after.jsonl
//   node scripts/corpus.mjs --compare /tmp/before.jsonl /tmp/after.jsonl
//
// A recording starts the Logseq stand-in on two graphs, the sample graph (tests/fixtures/sample)
// and one written by `standin/gen --pages 3000 --seed 1` into a temporary folder (removed after),
// starts the binary against each through the official MCP client (tests/e2e/harness.mjs), and
// makes the same calls in the same order every time: every tool with every format and detail
// level, the main filters, paged listings, refusals of bad arguments, every prompt and resource,
// and the initialize answer with the tool, prompt and resource lists; on the sample graph also
// what is open in the app (set through the stand-in), Logseq failures, answers of the wrong
// shape and raw JSON texts with odd escapes and numbers for each reader of Logseq's answers
// (stand-in faults), and the alternative key spelling of query answers. On the generated graph the
// pages and blocks asked about are picked by Datalog queries to the stand-in (the most linked
// page, an alias, a namespaced page, the block with the most children...), the same for the same
// seed. Every `nextCursor` is followed to the end of its listing (at most 200 pages a listing;
// the recording says so on standard error, and in the line's `capped`, when that is reached).
//
// Each answer is one JSON line in --out: graph, label (the call), page (1 for the call, 2... for
// the pages read on with its cursor), isError, texts (every text the answer holds: the content
// texts of a tool result, a prompt's description and messages, a resource's contents, the list
// answers as JSON, or "code: message" of a JSON-RPC error), and wire, a hash of the answer's
// bytes as the server wrote them to standard output (JSON escaping, member order and framing
// included). Cursor tokens are replaced by "<cursor>" in both: their snapshot member holds a
// clock time and a counter, so they differ from run to run while the answers do not. The
// stand-in's URL, whose port is new every run, is replaced by "<logseq-url>".
//
// Some answers depend on today's date: the presets (today, last_week, this_year...), last_n, and
// the prompts' "this" and "last" week and month. The binary runs with TZ=UTC, so two recordings
// made the same UTC day (not across midnight) compare equal; recordings of different days do not.
//
// --compare A B prints the first differing answers (label, page and the text around the first
// difference) and a summary line, `N answers, N identical, N differ`; it exits 1 on any
// difference, answers present in one recording only included.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

import { repoRoot, sampleGraph, startStandin, startQuillmap } from "../tests/e2e/harness.mjs";

const GENERATED_PAGES = 3000;
const GENERATED_SEED = 1;
const MAX_PAGES_PER_LISTING = 200;
const CALL_TIMEOUT_MS = 300_000;
const SHOWN_DIFFERENCES = 10;
// A call that takes this long, its pages included, is named on standard error.
const SLOW_CALL_S = 5;

const log = (text) => process.stderr.write(`${text}\n`);

// ---------------------------------------------------------------- cursors

// A cursor is base64url text of a JSON object with "v" and "tool" members. Any run of base64url
// characters that decodes to one is replaced, wherever it stands (a JSON member, a Markdown or
// TOON line, a tip).
const CURSOR_MASK = "<cursor>";

function isCursorToken(word) {
  if (word.length < 20) return false;
  try {
    const value = JSON.parse(Buffer.from(word, "base64url").toString("utf8"));
    return value !== null && typeof value === "object" && "v" in value && "tool" in value;
  } catch {
    return false;
  }
}

const maskCursors = (text) => text.replace(/[A-Za-z0-9_-]{20,}/g, (word) => (isCursorToken(word) ? CURSOR_MASK : word));

/** The nextCursor an answer's texts hold, in any format (JSON member or `nextCursor: ` line). */
function nextCursorOf(texts) {
  for (const text of texts) {
    const found = text.match(/"?nextCursor"?\s*:\s*"?([A-Za-z0-9_-]+)/);
    if (found && isCursorToken(found[1])) return found[1];
  }
  return undefined;
}

// ---------------------------------------------------------------- the calls

// A call is { tool, args } | { prompt, args } | { read: uri } | { list: "tools" | "prompts" |
// "resources" | "templates" } | { initialize: true }, with an optional `label` (else made from
// the call itself). What the stand-in is set to before it: `fault` (one fault or a list, see
// standin/README.md; cleared after the call and its pages), `spelling` ("alt" for the call and
// its pages) and `current` (what is open in the app, kept until the next `current`). For a tool,
// `withCursor`: arguments to send beside the first page's cursor, recorded as an answer of its
// own (the refusals of a cursor with company).
const tool = (name, args = {}, extra = {}) => ({ tool: `logseq_${name}`, args, ...extra });
function labelOf(call) {
  if (call.label) return call.label;
  const base = call.tool ? `${call.tool} ${JSON.stringify(call.args)}`
    : call.prompt !== undefined ? `prompts/get ${call.prompt} ${JSON.stringify(call.args ?? null)}`
    : call.read ? `resources/read ${call.read}`
    : call.list ? `${call.list}/list`
    : "initialize";
  const settings = [
    call.fault && `fault ${JSON.stringify(call.fault)}`,
    call.spelling && `spelling ${call.spelling}`,
    call.current && `current ${JSON.stringify(call.current)}`,
  ].filter(Boolean);
  return settings.length > 0 ? `${base} with ${settings.join(", ")}` : base;
}

const PRESETS = ["today", "yesterday", "this_week", "last_week", "this_month", "last_month", "this_year", "year_to_date"];

/** The protocol's own answers, the prompts and the guide: the same on any graph. */
function protocolCalls() {
  const tooLong = "x".repeat(201);
  return [
    { initialize: true },
    { list: "tools" },
    { list: "prompts" },
    { list: "resources" },
    { list: "templates" },
    { read: "logseq://guide" },
    { prompt: "weekly_summary" },
    { prompt: "weekly_summary", args: { week: "this" } },
    { prompt: "weekly_summary", args: { week: "last" } },
    { prompt: "weekly_summary", args: { week: "2025-01-06" } },
    { prompt: "weekly_summary", args: { week: " 20250101 " } },
    { prompt: "weekly_summary", args: { week: "1900-01-01" } },
    { prompt: "monthly_summary" },
    { prompt: "monthly_summary", args: { month: "last" } },
    { prompt: "monthly_summary", args: { month: "2024-02" } },
    { prompt: "continue_on", args: { topic: "project atlas" } },
    { prompt: "continue_on", args: { topic: ' say "hi" \\ ' } },
    { prompt: "what_do_i_know", args: { topic: "Rust" } },
    { prompt: "what_do_i_know", args: { topic: "é".repeat(200) } },
    { prompt: "prioritize_tasks", args: {} },
    { prompt: "prioritize_tasks", args: { focus: "Project Atlas" } },
    { prompt: "Weekly_Summary", args: {} },
    { prompt: "weekly_summary", args: { week: 3 } },
    { prompt: "weekly_summary", args: { topic: "x", week: "last" } },
    { prompt: "continue_on" },
    { prompt: "what_do_i_know", args: { topic: "   " } },
    { prompt: "continue_on", args: { topic: tooLong }, label: "prompts/get continue_on {topic: 201 characters}" },
    { prompt: "weekly_summary", args: { week: "2025-02-29" } },
    { prompt: "weekly_summary", args: { week: "9999-12-27" } },
    { prompt: "weekly_summary", args: { week: "1899-06-01" } },
    { prompt: "monthly_summary", args: { month: "2025-13" } },
    { prompt: "monthly_summary", args: { month: "9999-12" } },
  ];
}

const DRAFT = "65a00000-0000-4000-8000-000000000020";
const GOALS = "65a00000-0000-4000-8000-000000000001";
const CYCLE = "65a00000-0000-4000-8000-000000000010";
const SELF_EMBED = "65a00000-0000-4000-8000-000000000012";
const CHAIN = "65a00000-0000-4000-8000-000000000030";
// What is open in the app as the sample graph's standin.json says (less its graph).
const { graph: _, ...SAMPLE_CURRENT } = JSON.parse(readFileSync(join(sampleGraph, "standin.json"), "utf8"));

/** The sample graph: hand-written pages with every odd case the tests know. */
async function sampleCalls(logseq) {
  const [[deepRoot]] = await logseq.query(
    '[:find ?u :where [?p :block/name "deep tree"] [?b :block/page ?p] [?b :block/parent ?p] [?b :block/uuid ?u]]',
  );
  const [[bigSection]] = await logseq.query(
    '[:find ?u :where [?b :block/content "Section 1 of the big page"] [?b :block/uuid ?u]]',
  );
  const bigPageBlocks = (await logseq.query(
    '[:find ?u :where [?p :block/name "big page"] [?b :block/page ?p] [?b :block/uuid ?u]]',
  )).map(([uuid]) => uuid).sort();
  const oddNames = ["Café Crème", "Straße", "İstanbul", "東京", "50% done", "[Draft] Plan", "Back\\slash", 'Quote "Marks"', "C++ (regex?) $1.*", "Odd Names", "Home/Notes"];
  const sixLinks = ["a", "b", "c", "d", "e", "f"];
  return [
    tool("get_graph"),
    tool("get_graph", { ignored: [1] }),
    tool("get_current"),
    tool("get_current", {}, { current: { currentPage: GOALS } }),
    tool("get_current", {}, { current: { currentPage: "Refs and Embeds", selectedBlocks: [CYCLE, "65a00000-0000-4000-8000-000000000022"] } }),
    tool("get_current", {}, { current: {} }),
    tool("get_current", {}, { current: { currentPage: "Big Page", selectedBlocks: bigPageBlocks }, label: "logseq_get_current with every block of Big Page selected" }),
    tool("get_current", {}, { current: SAMPLE_CURRENT, label: "logseq_get_current back as the sample graph has it" }),

    tool("get_page", { page: "project atlas" }),
    tool("get_page", { page: "Project Atlas", detail: "page", format: "markdown" }),
    tool("get_page", { page: "Project Atlas", detail: "page", format: "json" }),
    tool("get_page", { page: "Project Atlas", detail: "full" }),
    tool("get_page", { page: "Project Atlas", detail: "full", format: "markdown" }),
    tool("get_page", { page: "Project Atlas", detail: "outline" }),
    tool("get_page", { page: "Project Atlas", detail: "outline", format: "toon" }),
    tool("get_page", { page: "Atlas", detail: "full" }),
    tool("get_page", { page: "2024-03-15" }),
    tool("get_page", { page: "2024-03-15", detail: "full", format: "markdown" }),
    tool("get_page", { page: "Rust", detail: "outline", format: "toon" }),
    tool("get_page", { page: " Rust ", detail: "outline" }),
    tool("get_page", { page: "Big Page", detail: "full" }, { withCursor: { page: "Big Page" } }),
    tool("get_page", { page: "Big Page", detail: "full", format: "markdown" }),
    tool("get_page", { page: "Big Page", detail: "outline" }),
    tool("get_page", { page: "Big Page", detail: "outline", format: "toon" }),
    tool("get_page", { page: "Deep Tree", detail: "full", format: "json" }),
    tool("get_page", { page: "Deep Tree", detail: "full", format: "markdown" }),
    tool("get_page", { page: "Refs and Embeds", detail: "full" }),
    tool("get_page", { page: "Refs and Embeds", detail: "full", resolve_refs: true }),
    tool("get_page", { page: "Refs and Embeds", detail: "full", resolve_refs: true, format: "markdown" }),
    ...oddNames.map((page) => tool("get_page", { page, detail: "full" })),
    ...oddNames.map((page) => tool("get_page", { page, detail: "outline", format: "toon" })),
    tool("get_page", { page: "Projet Atlas", detail: "full" }),
    tool("get_page", { page: "Notes", detail: "outline" }),
    tool("get_page", { page: " " }),
    tool("get_page", {}),
    tool("get_page", { page: 5 }),
    tool("get_page", { page: "Project Atlas", detail: "everything" }),
    tool("get_page", { page: "Project Atlas", detail: "page", format: "toon" }),
    tool("get_page", { page: "Project Atlas", detail: "outline", format: "markdown" }),
    tool("get_page", { page: "Project Atlas", detail: "outline", resolve_refs: true }),
    tool("get_page", { cursor: "not a cursor!" }),

    tool("get_block", { uuid: DRAFT }),
    tool("get_block", { block_uuid: DRAFT }),
    tool("get_block", { uuid: DRAFT, format: "markdown" }),
    tool("get_block", { uuid: GOALS, include_children: true }),
    tool("get_block", { uuid: DRAFT, include_children: true, format: "markdown" }),
    tool("get_block", { uuid: CYCLE, resolve_refs: true }),
    tool("get_block", { uuid: SELF_EMBED, resolve_refs: true }),
    tool("get_block", { uuid: CHAIN, resolve_refs: true, include_children: true, format: "markdown" }),
    tool("get_block", { uuid: deepRoot, include_children: true }),
    tool("get_block", { uuid: deepRoot, include_children: true, format: "markdown" }),
    tool("get_block", { uuid: bigSection, include_children: true, resolve_refs: true }),
    tool("get_block", { uuid: "65a00000-0000-4000-8000-0000000000ff" }),
    tool("get_block", {}),
    tool("get_block", { uuid: "not-a-uuid" }),
    tool("get_block", { uuid: DRAFT, format: "toon" }),

    tool("find_pages"),
    tool("find_pages", { limit: 5 }, { withCursor: { limit: 5 } }),
    tool("find_pages", { limit: 5, format: "toon" }),
    tool("find_pages", { text: "TEAM" }),
    tool("find_pages", { text: "squ" }),
    tool("find_pages", { text: "café" }),
    tool("find_pages", { text: "languages", format: "toon" }),
    tool("find_pages", { text: "atlas" }),
    tool("find_pages", { names: ["books", "READING"] }),
    tool("find_pages", { names: ["  project ATLAS ", "pa", "Squad", "İSTANBUL", "STRAẞE", "istanbul", "Projct Atls"] }),
    tool("find_pages", { names: ["  project ATLAS ", "Squad", "Projct Atls"], format: "toon" }),
    tool("find_pages", { property: "role", value: "engineer" }),
    tool("find_pages", { property: "joined_at", value: 2021 }),
    tool("find_pages", { property: "joinedAt", value: "2021" }),
    tool("find_pages", { property: "tags", value: "person" }),
    tool("find_pages", { property: "public", value: false }),
    tool("find_pages", { text: "team", property: "alias", value: "Squad" }),
    tool("find_pages", { text: "no page has this" }),
    tool("find_pages", { limit: -1 }),
    tool("find_pages", { names: [] }),
    tool("find_pages", { format: "markdown" }),
    tool("find_pages", { value: 3 }),
    tool("find_pages", { property: "bad key!", value: 3 }),
    tool("find_pages", { cursor: "not a cursor!" }),

    tool("find_blocks", { text: "atlas" }, { withCursor: { limit: 5 } }),
    tool("find_blocks", { text: "atlas", limit: 3, slim_results: false, include_context: true }),
    tool("find_blocks", { text: "#meeting", include_context: true }),
    tool("find_blocks", { text: "C++ (REGEX?) $1.*" }),
    tool("find_blocks", { text: 'Quote "Marks"' }),
    tool("find_blocks", { text: "FIX THE IMPORTER" }),
    tool("find_blocks", { page: "atlas" }),
    tool("find_blocks", { page: "Big Page", limit: 500, slim_results: false }),
    tool("find_blocks", { page: "Big Page", limit: 100 }),
    tool("find_blocks", { links_to: ["Alice Martin"] }),
    tool("find_blocks", { links_to: ["alice martin", "atlas"], limit: 20 }),
    tool("find_blocks", { property: "effort", value: 3 }),
    tool("find_blocks", { start_date: 20240101, end_date: 20241231, slim_results: false }),
    tool("find_blocks", { start_date: 20240101, end_date: 20241231, include_context: true, limit: 2 }),
    tool("find_blocks", { text: "item", page: "Big Page", links_to: ["Project Atlas"], limit: 50 }),
    tool("find_blocks", { last_n: 7 }),
    tool("find_blocks", { last_n: 5000, limit: 10 }),
    ...PRESETS.map((preset) => tool("find_blocks", { preset })),
    tool("find_blocks", { text: "no block says this" }),
    tool("find_blocks", { text: "atlas", links_to: ["Tasks"] }),
    tool("find_blocks", {}),
    tool("find_blocks", { page: " " }),
    tool("find_blocks", { links_to: sixLinks }),
    tool("find_blocks", { links_to: ["No Such Page"] }),
    tool("find_blocks", { property: "effort" }),
    tool("find_blocks", { start_date: 20240101 }),
    tool("find_blocks", { preset: "last_week", last_n: 3 }),
    tool("find_blocks", { text: "atlas", limit: 501 }),
    tool("find_blocks", { preset: "next_week" }),

    tool("check_links", { before: "Met Alice Martin about Atlas.", after: "Met [[Alice Martin]] about [[Atlas]]." }),
    tool("check_links", {
      before: "Met [[Alice Martin]] about Atlas and the Squad.\nLater: Rust.",
      after: "Met Alice about [[Atlas [[Squad]]]].\nLater: [[Rust]] and [[No Such Page]].",
    }),
    tool("check_links", { before: "Read about Café Crème and 東京 in 2024-03-15.", after: "Read about [[Café Crème]] and #東京 in [[2024-03-15]]." }),
    tool("check_links", { before: "An [[open bracket", after: "An [[open bracket]] [[" }),
    tool("check_links", { before: "", after: "" }),
    tool("check_links", { before: 5, after: "x" }),
    tool("check_links", { before: "x", after: null }),
    tool("check_links", { after: "x" }),
    tool("check_links", { before: "", after: Array.from({ length: 501 }, (_, i) => `[[t${i}]]`).join(" ") }, { label: "logseq_check_links 501 terms" }),
    tool("check_links", { before: "x", after: "é".repeat(50001) }, { label: "logseq_check_links after of 50001 characters" }),

    tool("explore_context", { page: "Project Atlas" }),
    tool("explore_context", { page: "Project Atlas", format: "markdown" }),
    tool("explore_context", { page: "Project Atlas", format: "json", compact: true }),
    tool("explore_context", { page: "Project Atlas", format: "markdown", compact: true }),
    tool("explore_context", { page: "Atlas", compact: true, resolve_refs: true }),
    tool("explore_context", { page: "Project Atlas", max_blocks: 2, max_references: 25, max_related_pages: 3 }, { withCursor: { page: "Project Atlas" } }),
    tool("explore_context", { page: "Project Atlas", max_blocks: 2, max_references: 50, max_related_pages: 3, format: "markdown" }),
    tool("explore_context", { page: "Project Atlas", max_references: 1000 }),
    tool("explore_context", { page: "2024-01-05" }),
    tool("explore_context", { page: "2024-01-05", include_temporal_context: false }),
    tool("explore_context", { page: "Alice Martin", format: "markdown" }),
    tool("explore_context", { page: "Refs and Embeds", resolve_refs: true }),
    tool("explore_context", { page: "Tech/Languages/Rust", format: "markdown", resolve_refs: true }),
    tool("explore_context", {}),
    tool("explore_context", { page: "Projct Atlas" }),
    tool("explore_context", { page: "Notes" }),
    tool("explore_context", { page: "Project Atlas", max_blocks: -1 }),
    tool("explore_context", { page: "Project Atlas", format: "toon" }),
    tool("explore_context", {
      cursor: Buffer.from(JSON.stringify({ v: 1, tool: "logseq_get_page", args: { page: "Project Atlas", detail: "outline" }, position: { kind: "index", at: 1 }, anchor: "u", snapshot: { started: 1, n: 1 } })).toString("base64url"),
    }, { label: "logseq_explore_context a cursor of logseq_get_page" }),

    tool("explore_network", { page: "Alice Martin" }),
    tool("explore_network", { page: "Alice Martin", format: "markdown" }),
    tool("explore_network", { page: "Project Atlas", with_snippets: true }),
    tool("explore_network", { page: "Alice Martin", with_snippets: true, format: "markdown" }),
    tool("explore_network", { page: "Project Atlas", max_depth: 3, max_fanout: 100, max_nodes: 10 }, { withCursor: { max_nodes: 5 } }),
    tool("explore_network", { page: "Project Atlas", max_depth: 3, max_fanout: 100, max_nodes: 500, expand_journals: true }),
    tool("explore_network", { page: "Project Atlas", max_depth: 3, max_nodes: 20, expand_journals: true, format: "markdown" }),
    tool("explore_network", { page: "Project Atlas", max_depth: 1, format: "markdown" }),
    tool("explore_network", { page: "Project Atlas", max_depth: 0 }),
    tool("explore_network", { page: "2024-01-05", max_depth: 1 }),
    tool("explore_network", { page: "Alice Martin", to: "Chain A", max_depth: 3 }),
    tool("explore_network", { page: "Alice Martin", to: "Chain A", max_depth: 3, format: "markdown" }),
    tool("explore_network", { page: "Chain A", to: "Reading" }),
    tool("explore_network", { page: "Atlas", to: "pa" }),
    tool("explore_network", { page: "Straße", to: "Project Atlas", max_depth: 9 }),
    tool("explore_network", { page: "Odd Names", to: "Big Page", max_depth: 1 }),
    tool("explore_network", { page: "Odd Names", to: "Big Page", max_depth: 0, format: "markdown" }),
    tool("explore_network", {}),
    tool("explore_network", { page: "No Such Page" }),
    tool("explore_network", { page: "Alice Martin", to: "No Such Page" }),
    tool("explore_network", { page: "Alice Martin", to: "Chain A", with_snippets: false }),
    tool("explore_network", { page: "Alice Martin", to: "Chain A", max_fanout: 5, max_nodes: 10 }),
    tool("explore_network", { page: "Alice Martin", max_nodes: 0 }),
    tool("explore_network", { page: "Alice Martin", max_depth: "2" }),

    tool("explore_timeline", { start_date: 20241230, end_date: 20250105 }),
    tool("explore_timeline", { start_date: 20241230, end_date: 20250105, group_by: "week", include_content: false }),
    tool("explore_timeline", { start_date: 20241230, end_date: 20250105, group_by: "day", resolve_refs: true }),
    tool("explore_timeline", { start_date: 20240201, end_date: 20240229 }),
    tool("explore_timeline", { start_date: 20240201, end_date: 20240229, slim_results: false }),
    tool("explore_timeline", { start_date: 20240201, end_date: 20240229, include_content: false }),
    tool("explore_timeline", { start_date: 20240101, end_date: 20240229, group_by: "month" }),
    tool("explore_timeline", { start_date: 20231201, end_date: 20251231 }),
    tool("explore_timeline", { start_date: 20231201, end_date: 20251231, top_concepts_limit: 0, group_by: "month", include_content: false }),
    tool("explore_timeline", { page: "Atlas", include_content: false, max_blocks: 1000 }),
    tool("explore_timeline", { page: "Atlas", start_date: 20240101, end_date: 20240131 }),
    tool("explore_timeline", { page: "Atlas", max_blocks: 37 }, { withCursor: { max_blocks: 5 } }),
    tool("explore_timeline", { page: "Project Atlas", group_by: "week", slim_results: false, resolve_refs: true }),
    tool("explore_timeline", { page: "Alice Martin", group_by: "month", include_content: false }),
    tool("explore_timeline", { start_date: 19990101, end_date: 19991231 }),
    tool("explore_timeline", { last_n: 60000, max_blocks: 2 }),
    tool("explore_timeline", { last_n: 7 }),
    ...PRESETS.map((preset) => tool("explore_timeline", { preset })),
    tool("explore_timeline", { preset: "this_year", group_by: "month" }),
    tool("explore_timeline", { page: "  " }),
    tool("explore_timeline", { start_date: 20240101 }),
    tool("explore_timeline", { start_date: 20230229, end_date: 20230301 }),
    tool("explore_timeline", { start_date: 20240301, end_date: 20240201 }),
    tool("explore_timeline", { preset: "last_week", last_n: 3 }),
    tool("explore_timeline", { start_date: 20240101, end_date: 20240131, max_blocks: 1001 }),
    tool("explore_timeline", {}),

    { read: "logseq://page/Project%20Atlas" },
    { read: "logseq://page/atlas" },
    { read: "logseq://page/Tech%2FLanguages%2FRust" },
    { read: "logseq://page/Tech/Languages/Rust" },
    { read: "logseq://page/2024-01-05" },
    { read: "logseq://page/Big%20Page" },
    { read: "logseq://page/Caf%C3%A9%20Cr%C3%A8me" },
    { read: "logseq://page/50%25%20done" },
    { read: "logseq://page/Projct%20Atlas" },
    { read: "logseq://page/Notes" },
    { read: "logseq://page/" },
    { read: "logseq://page/%ZZ" },
    { read: "logseq://nothing" },
  ];
}

/**
 * Logseq answers that are wrong or odd, on the sample graph: each reader of Logseq's answers meets
 * a null, failures, answers of the wrong shape and raw JSON texts with escapes and numbers that
 * JSON.parse would change; and the alternative key spelling of query answers.
 */
function faultCalls() {
  const faulty = (name, args, method, faults) => faults.map((fault) => tool(name, args, { fault: { method, ...fault } }));
  const graphRaw = String.raw`{"url":"logseq_local_\/graphs\/odd","name":"caf\u00e9 \ud83d\ude00 \ud83d end","path":"\/graphs\/odd","extra":{"n":[1.0,-0,1e2,12.50,9007199254740993],"s":"\"\\\/\b\f\n\r\t\u0000"}}`;
  const pagesRaw = String.raw`[{"id":12.0,"name":"twelve","originalName":"Twelve"},` +
    String.raw`{"id":3,"name":"x \/ \"q\"","originalName":"\u0058 \/ \"q\"","alias":[{"id":12}],"file":{"id":1}},` +
    String.raw`{"id":4,"name":"broken \ud83d","originalName":"Broken \ud83d"},{"id":5,"name":"\udc00 \ud83d\ude00","originalName":"\uDC00 \ud83d\ude00","journal?":false,"unknown":{"deep":[[[]]]}}]`;
  const bigIdRaw = String.raw`[{"id":9007199254740993,"name":"big","originalName":"Big"}]`;
  const pageRaw = String.raw`{"id":14,"uuid":"65a00000-0000-4000-8000-0000000000aa","name":"project atlas","originalName":"Pro\u006aect \"Atlas\" \/ caf\u00e9",` +
    String.raw`"properties":{"n":1.50,"big":12345678901234567890,"neg":-0.0,"exp":1E-7,"t":true,"nil":null,"list":["a",1,[]]},"journal?":false,"extra":{}}`;
  const blockRaw = String.raw`{"id":1,"uuid":"65a00000-0000-4000-8000-000000000020","content":"tab\there \u2028 line \ud83d\ude00 \"q\"","properties":{"x":1e300,"y":-1.0},` +
    String.raw`"page":{"id":14},"children":[{"id":2,"uuid":"65a00000-0000-4000-8000-000000000021","content":"child","children":[]}]}`;
  const failures = [
    { answer: "null" },
    { answer: "notJson" },
    { answer: "raw", body: "" },
    { answer: "raw", body: '{"a":1} {"b":2}' },
    { answer: "error", error: "no graph is open" },
    { answer: "error", error: { code: 1, token: "none" } },
    { answer: "error", error: null },
    { answer: "status", status: 500 },
    { answer: "status", status: 401 },
    { answer: "close" },
  ];
  return [
    ...faulty("get_graph", {}, "logseq.App.getCurrentGraph", [
      ...failures,
      { answer: "body", body: [] },
      { answer: "body", body: "graph" },
      { answer: "body", body: 7 },
      { answer: "body", body: false },
      { answer: "body", body: { name: 5 } },
      { answer: "raw", body: graphRaw },
    ]),
    ...faulty("find_pages", {}, "logseq.Editor.getAllPages", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [{ id: 1, name: "a" }, "b"] },
      { answer: "body", body: [{ name: "a" }] },
      { answer: "body", body: [{ id: 1.5, name: "a" }] },
      { answer: "body", body: [{ id: 1, name: "a", alias: {} }] },
      { answer: "raw", body: pagesRaw },
      { answer: "raw", body: bigIdRaw },
    ]),
    ...faulty("find_pages", { names: ["Project Atlas"] }, "logseq.Editor.getAllPages", [{ answer: "null" }]),
    ...faulty("find_pages", { text: "\ud83d", format: "toon" }, "logseq.Editor.getAllPages", [{ answer: "raw", body: pagesRaw }]),
    ...faulty("check_links", { before: "Met Alice Martin", after: "Met [[Alice Martin]]" }, "logseq.DB.datascriptQuery", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [7] },
      { answer: "body", body: [[null]] },
      { answer: "body", body: [[null, 5, "alice martin"]] },
      { answer: "body", body: [[{ name: 5 }, "name", "alice martin"]] },
    ]),
    ...faulty("get_page", { page: "Project Atlas" }, "logseq.Editor.getPage", [
      { answer: "null" },
      { answer: "error", error: "getPage failed" },
      { answer: "body", body: [] },
      { answer: "body", body: { id: "14", name: "x" } },
      { answer: "raw", body: pageRaw },
    ]),
    ...faulty("get_page", { page: "Project Atlas", format: "markdown" }, "logseq.Editor.getPage", [{ answer: "raw", body: pageRaw }]),
    ...faulty("get_page", { page: "Project Atlas", detail: "full" }, "logseq.Editor.getPageBlocksTree", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [{ id: 1 }] },
    ]),
    ...faulty("get_page", { page: "Project Atlas", detail: "outline" }, "logseq.DB.datascriptQuery", [{ answer: "body", body: {} }]),
    ...faulty("get_block", { uuid: DRAFT, include_children: true }, "logseq.Editor.getBlock", [
      { answer: "null" },
      { answer: "body", body: [] },
      { answer: "body", body: { id: 1 } },
      { answer: "raw", body: blockRaw },
    ]),
    ...faulty("get_block", { uuid: DRAFT, include_children: true, format: "markdown" }, "logseq.Editor.getBlock", [{ answer: "raw", body: blockRaw }]),
    ...faulty("get_current", {}, "logseq.Editor.getCurrentPage", [
      { answer: "null" },
      { answer: "body", body: [] },
      { answer: "body", body: { name: "x" } },
      { answer: "body", body: { id: 1, page: { id: 2 } } },
    ]),
    ...faulty("get_current", {}, "logseq.Editor.getSelectedBlocks", [
      { answer: "error", error: "selection failed" },
      { answer: "body", body: {} },
      { answer: "body", body: [{ id: 1 }] },
    ]),
    ...faulty("find_blocks", { text: "atlas", limit: 3 }, "logseq.DB.datascriptQuery", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [[]] },
      { answer: "body", body: [["block"]] },
      { answer: "body", body: [[{ id: 1, content: "atlas" }]] },
    ]),
    tool("find_blocks", { text: "atlas", limit: 2, include_context: true }, { fault: { method: "logseq.DB.datascriptQuery", argContains: "(pull ?p [*])", answer: "null" } }),
    ...faulty("explore_context", { page: "Alice Martin" }, "logseq.Editor.getPageLinkedReferences", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [[null]] },
      { answer: "body", body: [[{ id: 1, name: null }, []]] },
    ]),
    ...faulty("explore_context", { page: "Project Atlas", max_references: 1 }, "logseq.DB.datascriptQuery", [{ answer: "body", body: {} }]),
    ...faulty("explore_network", { page: "Alice Martin", max_depth: 1 }, "logseq.DB.datascriptQuery", [
      { answer: "body", body: {} },
      { answer: "body", body: {}, argContains: "?rel-type" },
      { answer: "body", body: [[1, 2, "b", "", false, "outbound", 1, 0]], argContains: "?rel-type" },
    ]),
    ...faulty("explore_network", { page: "Alice Martin", to: "Books" }, "logseq.DB.datascriptQuery", [
      { answer: "body", body: [[1]], argContains: "?rel-type" },
      { answer: "body", body: [[1, 2, "b", "", false, "both", 1]], argContains: "?rel-type" },
    ]),
    ...faulty("explore_timeline", { start_date: 20240101, end_date: 20240131 }, "logseq.DB.datascriptQuery", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [[]] },
    ]),
    ...faulty("explore_timeline", { page: "Project Atlas", include_content: false, max_blocks: 1000 }, "logseq.Editor.getPageBlocksTree", [
      { answer: "null" },
      { answer: "body", body: {} },
      { answer: "body", body: [{ id: 1 }] },
    ]),
    { read: "logseq://page/Project%20Atlas", fault: { method: "logseq.Editor.getPage", answer: "error", error: "getPage failed" } },
    { read: "logseq://page/Project%20Atlas", fault: { method: "logseq.Editor.getPageBlocksTree", answer: "body", body: {} } },

    tool("find_pages", { text: "atlas" }, { spelling: "alt" }),
    tool("find_pages", { names: ["Squad", "Atlas"] }, { spelling: "alt" }),
    tool("get_page", { page: "Atlas", detail: "outline" }, { spelling: "alt" }),
    tool("find_blocks", { text: "atlas", limit: 3 }, { spelling: "alt" }),
    tool("check_links", { before: "Met Alice Martin about Atlas.", after: "Met [[Alice Martin]] about [[Atlas]]." }, { spelling: "alt" }),
    tool("explore_context", { page: "Alice Martin" }, { spelling: "alt" }),
    tool("explore_network", { page: "Books", max_depth: 1 }, { spelling: "alt" }),
    tool("explore_timeline", { start_date: 20240101, end_date: 20240131 }, { spelling: "alt" }),
  ];
}

/**
 * The generated graph: its pages and blocks are found by asking the stand-in, sorted so that the
 * same graph gives the same picks.
 */
async function generatedCalls(logseq) {
  const byCountThenName = (a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
  const sorted = (rows) => rows.map((row) => row.join("\u0000")).sort().map((row) => row.split("\u0000"));

  const linked = (await logseq.query(
    "[:find ?name (count ?b) :where [?b :block/refs ?p] [?p :block/original-name ?name] [?p :block/file _] (not [?p :block/journal? true])]",
  )).sort(byCountThenName);
  const [top, second] = [linked[0][0], linked[1][0]];
  const quiet = linked.find(([, count]) => count === 2)[0];
  const aliases = sorted(await logseq.query(
    "[:find ?name ?alias :where [?p :block/alias ?a] [?p :block/original-name ?name] [?a :block/original-name ?alias]]",
  ));
  const [aliasedPage, alias] = aliases[0];
  const shared = aliases.find(([page, name]) => aliases.some(([other, same]) => same === name && other !== page))[1];
  const names = sorted(await logseq.query("[:find ?name :where [?p :block/original-name ?name] [?p :block/file _] (not [?p :block/journal? true])]"))
    .map(([name]) => name);
  // A namespaced page three levels deep whose last segment names no other page, so that the
  // segment alone finds it.
  const leafOf = (name) => name.split("/").at(-1).toLowerCase();
  const namespaced = names.find(
    (name) => name.split("/").length === 3 && names.filter((other) => other.toLowerCase() === leafOf(name) || leafOf(other) === leafOf(name)).length === 1,
  );
  const leaf = namespaced.split("/").at(-1);
  const days = (await logseq.query("[:find ?day :where [?p :block/journal-day ?day] [?p :block/file _]]")).map(([day]) => day).sort();
  const [firstDay, lastDay] = [days[0], days.at(-1)];
  const isoOf = (day) => `${String(day).slice(0, 4)}-${String(day).slice(4, 6)}-${String(day).slice(6)}`;
  const parents = (await logseq.query(
    "[:find ?u (count ?c) :where [?c :block/parent ?b] [?b :block/uuid ?u] [?b :block/page ?pg] [(not= ?b ?pg)]]",
  )).sort(byCountThenName);
  const parent = parents[0][0];
  const referenced = (await logseq.query(
    "[:find ?u (count ?b) :where [?b :block/refs ?t] [?t :block/uuid ?u] [?t :block/page _]]",
  )).sort(byCountThenName)[0][0];
  const [referring] = sorted(await logseq.query(
    "[:find ?u :where [?b :block/refs ?t] [?t :block/page _] [?b :block/uuid ?u] [?b :block/parent ?pg] [?b :block/page ?pg]]",
  )).map(([uuid]) => uuid).filter((uuid) => uuid !== parent);
  const manyTerms = names.slice(0, 500);
  log(`  picked: top "${top}", second "${second}", quiet "${quiet}", alias "${alias}" of "${aliasedPage}", shared alias "${shared}", leaf "${leaf}" of "${namespaced}", days ${firstDay}-${lastDay}, parent ${parent}, referenced ${referenced}, referring ${referring}`);

  return [
    tool("get_graph"),
    tool("get_current"),

    tool("get_page", { page: top }),
    tool("get_page", { page: top, format: "markdown" }),
    tool("get_page", { page: top, detail: "full" }),
    tool("get_page", { page: top, detail: "full", format: "markdown" }),
    tool("get_page", { page: top, detail: "outline", format: "toon" }),
    tool("get_page", { page: alias, detail: "full", resolve_refs: true }),
    tool("get_page", { page: leaf, detail: "outline" }),
    tool("get_page", { page: isoOf(lastDay), detail: "full", format: "markdown" }),
    tool("get_page", { page: shared }),
    tool("get_page", { page: top.slice(0, -1) }),

    tool("get_block", { uuid: parent }),
    tool("get_block", { uuid: parent, include_children: true }),
    tool("get_block", { uuid: parent, include_children: true, format: "markdown" }),
    tool("get_block", { uuid: referenced, include_children: true, resolve_refs: true }),
    tool("get_block", { uuid: referring, resolve_refs: true }),
    tool("get_block", { uuid: referring, resolve_refs: true, format: "markdown" }),

    tool("find_pages"),
    tool("find_pages", { limit: 1000, format: "toon" }),
    tool("find_pages", { limit: 1000 }),
    tool("find_pages", { text: "garden" }),
    tool("find_pages", { text: "alias", format: "toon" }),
    tool("find_pages", { names: [top, alias, leaf, shared, "no such page", top.toLowerCase().slice(1)] }),
    tool("find_pages", { property: "status", value: "active", limit: 100 }),
    tool("find_pages", { property: "rating", value: 5, format: "toon" }),
    tool("find_pages", { property: "archived", value: true }),
    tool("find_pages", { property: "type", value: "project" }),
    tool("find_pages", { property: "tags", value: "garden" }),

    tool("find_blocks", { text: "garden" }),
    tool("find_blocks", { text: "garden", include_context: true, limit: 200 }),
    tool("find_blocks", { links_to: [top], limit: 500, slim_results: false }),
    tool("find_blocks", { links_to: [top, second] }),
    tool("find_blocks", { page: alias, include_context: true }),
    tool("find_blocks", { page: isoOf(lastDay) }),
    tool("find_blocks", { start_date: 20250101, end_date: 20250630, include_context: true }),
    tool("find_blocks", { start_date: firstDay, end_date: lastDay, text: "TODO", limit: 50 }),
    tool("find_blocks", { property: "status", value: "active" }),
    tool("find_blocks", { last_n: 800 }),
    tool("find_blocks", { preset: "this_year" }),
    tool("find_blocks", { preset: "last_month" }),

    tool("check_links", {
      before: `Talked about ${top} and ${alias}, then ${leaf}, ${shared} and a page that is not there.`,
      after: `Talked about [[${top}]] and [[${alias}]], then [[${leaf}]], [[${shared}]] and [[a page that is not there]].`,
    }),
    tool("check_links", {
      before: manyTerms.join(", "),
      after: manyTerms.map((name) => `[[${name}]]`).join(", "),
    }, { label: "logseq_check_links the first 500 page names" }),

    tool("explore_context", { page: top }),
    tool("explore_context", { page: top, format: "markdown" }),
    tool("explore_context", { page: top, compact: true, max_references: 1000, max_related_pages: 100 }),
    tool("explore_context", { page: top, compact: true, format: "markdown", max_references: 200 }),
    tool("explore_context", { page: alias, resolve_refs: true }),
    tool("explore_context", { page: isoOf(lastDay) }),
    tool("explore_context", { page: quiet, format: "markdown" }),

    tool("explore_network", { page: top }),
    tool("explore_network", { page: top, max_depth: 3, max_fanout: 100, max_nodes: 500 }),
    tool("explore_network", { page: top, max_depth: 3, max_fanout: 100, max_nodes: 500, format: "markdown" }),
    tool("explore_network", { page: top, max_depth: 2, max_fanout: 100, max_nodes: 100, expand_journals: true, with_snippets: true }),
    tool("explore_network", { page: second, with_snippets: true, format: "markdown" }),
    tool("explore_network", { page: quiet, to: second, max_depth: 3 }),
    tool("explore_network", { page: quiet, to: second, max_depth: 3, format: "markdown" }),
    tool("explore_network", { page: isoOf(firstDay), to: alias, max_depth: 3 }),

    tool("explore_timeline", { start_date: firstDay, end_date: lastDay }),
    tool("explore_timeline", { start_date: firstDay, end_date: lastDay, include_content: false, max_blocks: 1000 }),
    tool("explore_timeline", { start_date: firstDay, end_date: lastDay, group_by: "week", include_content: false }),
    tool("explore_timeline", { start_date: firstDay, end_date: lastDay, group_by: "month", slim_results: false, max_blocks: 1000 }),
    tool("explore_timeline", { page: top, max_blocks: 1000 }),
    tool("explore_timeline", { page: top, group_by: "month", include_content: false }),
    tool("explore_timeline", { page: alias, start_date: 20250101, end_date: 20250630, resolve_refs: true }),
    tool("explore_timeline", { last_n: 800 }),
    tool("explore_timeline", { preset: "this_year", group_by: "week" }),

    { read: `logseq://page/${encodeURIComponent(top)}` },
    { read: `logseq://page/${encodeURIComponent(namespaced)}` },
    { read: `logseq://page/${isoOf(lastDay)}` },
    { read: `logseq://page/${encodeURIComponent(shared)}` },
  ];
}

// ---------------------------------------------------------------- recording

/**
 * What the server wrote to standard output since the last call, masked, hashed. The first call's
 * bytes include the answer to the client's initialize request.
 */
function wireReader(quillmap, mask) {
  const chunks = quillmap.transport.chunks;
  let seen = 0;
  return () => {
    const bytes = Buffer.concat(chunks.slice(seen)).toString("utf8");
    seen = chunks.length;
    return createHash("sha256").update(mask(bytes)).digest("hex");
  };
}

const requestOptions = { timeout: CALL_TIMEOUT_MS };

/** One call's answer as {isError, texts}; a JSON-RPC error is an answer too. */
async function answer(client, call) {
  try {
    if (call.tool) {
      const result = await client.callTool({ name: call.tool, arguments: call.args }, undefined, requestOptions);
      const { content, isError, ...rest } = result;
      const texts = content.map((item) => (item.type === "text" ? item.text : JSON.stringify(item)));
      if (Object.keys(rest).length > 0) texts.push(JSON.stringify(rest));
      return { isError: isError === true, texts };
    }
    if (call.prompt !== undefined) {
      const result = await client.getPrompt({ name: call.prompt, ...(call.args ? { arguments: call.args } : {}) }, requestOptions);
      const texts = [result.description ?? "", ...result.messages.map((m) => `${m.role}: ${m.content.type === "text" ? m.content.text : JSON.stringify(m.content)}`)];
      return { isError: false, texts };
    }
    if (call.read) {
      const { contents } = await client.readResource({ uri: call.read }, requestOptions);
      return { isError: false, texts: contents.map((c) => `${c.uri} ${c.mimeType}\n${c.text ?? c.blob}`) };
    }
    if (call.list) {
      const list = {
        tools: () => client.listTools(undefined, requestOptions),
        prompts: () => client.listPrompts(undefined, requestOptions),
        resources: () => client.listResources(undefined, requestOptions),
        templates: () => client.listResourceTemplates(undefined, requestOptions),
      }[call.list];
      return { isError: false, texts: [JSON.stringify(await list())] };
    }
    // The initialize answer, as the client kept it.
    return {
      isError: false,
      texts: [JSON.stringify(client.getServerVersion()), JSON.stringify(client.getServerCapabilities()), client.getInstructions() ?? ""],
    };
  } catch (e) {
    if (typeof e.code !== "number") throw e;
    return { isError: true, texts: [`${e.code}: ${e.message}${e.data === undefined ? "" : `\n${JSON.stringify(e.data)}`}`] };
  }
}

async function recordGraph(graphName, graphDir, makeCalls, binary, lines) {
  const started = Date.now();
  const logseq = await startStandin({ graph: graphDir, readyTimeoutMs: 600_000 });
  let quillmap;
  try {
    quillmap = await startQuillmap({ logseq, binary, timeoutMs: CALL_TIMEOUT_MS, env: { TZ: "UTC" }, record: true });
    const calls = await makeCalls(logseq);
    // The stand-in's port is new every run; failures to reach it name its URL.
    const mask = (text) => maskCursors(text).replaceAll(logseq.url, "<logseq-url>");
    const wire = wireReader(quillmap, mask);
    const labels = new Set();
    let answers = 0;
    const write = (label, page, result, capped = false) => {
      const texts = result.texts.map(mask);
      lines.push(JSON.stringify({ graph: graphName, label, page, isError: result.isError, texts, wire: wire(), ...(capped ? { capped } : {}) }));
      answers++;
    };
    // The call, then for a tool the pages its cursors lead to.
    const pages = async (label, call) => {
      const first = await answer(quillmap.client, call);
      write(label, 1, first);
      if (!call.tool) return;
      let cursor = nextCursorOf(first.texts);
      if (cursor && call.withCursor) {
        const args = { cursor, ...call.withCursor };
        write(`${label} + cursor with ${JSON.stringify(call.withCursor)}`, 1, await answer(quillmap.client, { tool: call.tool, args }));
      }
      for (let page = 2; cursor; page++) {
        const next = await answer(quillmap.client, { tool: call.tool, args: { cursor } });
        cursor = nextCursorOf(next.texts);
        const capped = cursor !== undefined && page === MAX_PAGES_PER_LISTING;
        write(label, page, next, capped);
        if (capped) {
          log(`  ${label}: stopped after ${MAX_PAGES_PER_LISTING} pages, the listing goes on`);
          break;
        }
      }
    };
    for (const call of calls) {
      const label = labelOf(call);
      if (labels.has(label)) throw new Error(`two calls have the label ${label}`);
      labels.add(label);
      const callStarted = Date.now();
      for (const fault of [call.fault ?? []].flat()) await logseq.setFault(fault);
      if (call.spelling) await logseq.setSpelling(call.spelling);
      if (call.current) await logseq.setCurrent(call.current);
      await pages(label, call);
      if (call.fault) await logseq.clearFaults();
      if (call.spelling) await logseq.setSpelling("logseq");
      const seconds = (Date.now() - callStarted) / 1000;
      if (seconds >= SLOW_CALL_S) log(`  ${label.slice(0, 150)}: ${seconds.toFixed(1)} s`);
    }
    log(`${graphName}: ${calls.length} calls, ${answers} answers in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await quillmap?.stop();
    await logseq.stop();
  }
}

async function record(binary, out) {
  const started = Date.now();
  const lines = [];
  await recordGraph("sample", sampleGraph, async (logseq) => [...protocolCalls(), ...(await sampleCalls(logseq)), ...faultCalls()], binary, lines);
  const dir = mkdtempSync(join(tmpdir(), "quillmap-corpus-"));
  try {
    const graph = join(dir, "graph");
    execFileSync(join(repoRoot, "standin", "gen"), ["--pages", String(GENERATED_PAGES), "--seed", String(GENERATED_SEED), "--out", graph], { stdio: ["ignore", "ignore", "inherit"] });
    await recordGraph(`gen-${GENERATED_PAGES}-${GENERATED_SEED}`, graph, generatedCalls, binary, lines);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  writeFileSync(out, lines.map((line) => `${line}\n`).join(""));
  log(`${lines.length} answers written to ${out} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

// ---------------------------------------------------------------- comparing

const keyOf = (entry) => `${entry.graph} | ${entry.label} | page ${entry.page}`;

function readRecording(file) {
  const entries = new Map();
  for (const line of readFileSync(file, "utf8").split("\n")) {
    if (line === "") continue;
    const entry = JSON.parse(line);
    entries.set(keyOf(entry), entry);
  }
  return entries;
}

/** A few lines around the first difference of two texts. */
function around(a, b) {
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) at++;
  const from = Math.max(0, at - 120);
  const cut = (text) => JSON.stringify(text.slice(from, at + 120));
  return `    at character ${at}:\n    A: ${cut(a)}\n    B: ${cut(b)}`;
}

function describeDifference(a, b) {
  if (a.isError !== b.isError) return `  isError: ${a.isError} / ${b.isError}`;
  if (a.texts.length !== b.texts.length) return `  ${a.texts.length} texts / ${b.texts.length} texts`;
  for (let i = 0; i < a.texts.length; i++) {
    if (a.texts[i] !== b.texts[i]) return `  text ${i + 1} of ${a.texts.length} (${a.texts[i].length} / ${b.texts[i].length} characters)\n${around(a.texts[i], b.texts[i])}`;
  }
  if (a.wire !== b.wire) return "  the texts are the same, the bytes written are not (JSON escaping, member order or framing)";
  if (Boolean(a.capped) !== Boolean(b.capped)) return `  capped: ${Boolean(a.capped)} / ${Boolean(b.capped)}`;
  return undefined;
}

function compare(fileA, fileB) {
  const a = readRecording(fileA);
  const b = readRecording(fileB);
  let identical = 0;
  let differ = 0;
  const report = (text) => {
    differ++;
    if (differ <= SHOWN_DIFFERENCES) console.log(text);
    else if (differ === SHOWN_DIFFERENCES + 1) console.log("(more differences follow, not shown)\n");
  };
  for (const [key, entry] of a) {
    const other = b.get(key);
    if (!other) {
      report(`${key}\n  only in A\n`);
      continue;
    }
    const difference = describeDifference(entry, other);
    if (difference) report(`${key}\n${difference}\n`);
    else identical++;
  }
  for (const key of b.keys()) if (!a.has(key)) report(`${key}\n  only in B\n`);
  const total = new Set([...a.keys(), ...b.keys()]).size;
  console.log(`${total} answers, ${identical} identical, ${differ} differ`);
  return differ === 0;
}

// ---------------------------------------------------------------- command line

const { values: options, positionals } = parseArgs({
  options: {
    binary: { type: "string" },
    out: { type: "string" },
    compare: { type: "boolean", default: false },
  },
  allowPositionals: true,
});

if (options.compare) {
  if (positionals.length !== 2) throw new Error("usage: node scripts/corpus.mjs --compare A.jsonl B.jsonl");
  process.exitCode = compare(positionals[0], positionals[1]) ? 0 : 1;
} else {
  if (!options.binary || !options.out) throw new Error("usage: node scripts/corpus.mjs --binary PATH --out FILE");
  await record(resolve(options.binary), resolve(options.out));
}
