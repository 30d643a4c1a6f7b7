// The five prompts end to end through the official MCP client: the list, every text whole for
// past weeks and months (today's date only moves "this" and "last"), and the protocol errors of
// bad names and arguments. Ranges around today and at year edges are unit-tested with a fixed
// clock in tests/prompts_test.cpp.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { startBoth, stopAll } from "./harness.mjs";

const RULES = (words, total) => [
  "Rules (hard limits):",
  `- Signals: at most 12 items, ${words} words each, one sentence, ${total} words in total, no em-dashes.`,
  "- Each signal is the thing plus the number or the stake, then stop. Cut explanations.",
  "- Keep what cannot be rebuilt from other systems (how a person works, a boundary, a judgment call) before ticket counts or figures.",
  "- Merge related items before dropping any. Use a flat list with no theme headers.",
  "- Mark sparingly with **Win:**, **Frustration:**, **Unusual:** or **Milestone:**. Leave routine items unmarked.",
  "- [[Link]] only significant people and topics. Open items are ((block-uuid)) refs, never pasted text, and only if still open.",
  '- Output: a "tags::" line, a 2-sentence gist, then "## Signals", "## Unresolved" and "## Personal" (all three, even if empty), indented with tabs.',
];
const READ_ONLY =
  "The logseq_* tools only read. Show the result here; write it into the graph only if I ask and you have file access.";

const weekly = (label, end, first, last, running = "") =>
  [
    `Write a weekly summary of my LogSeq journal for the work week starting Monday ${label}, through ${end}.${running}`,
    "If the fernpost skill is available, follow its weekly-summary workflow instead of the steps below.",
    "",
    "Steps:",
    `1. logseq_explore_timeline with start_date ${first}, end_date ${last} and max_blocks 200 (a bigger result can be saved to a file and never shown to you). If the first page has summary.topConcepts, use it to pick the threads to read closely. While hasMore is true, call it again with only its nextCursor as cursor. If a result comes back saved to a file, don't open the file or raise max_blocks: lower it (and keep the lower value for the pages after), and say in the gist that part of the week went unread.`,
    '2. For trend context, logseq_find_pages with text "Weekly", then logseq_get_page (detail "full") on the 2 or 3 most recent. A long page comes back a page of blocks at a time: while hasMore is true, call again with only its nextCursor as cursor. Names come A-Z, oldest first, so the newest are last: while hasMore is true, call again with only its nextCursor as cursor. The last 3 names are the newest. Read them for trends only, not for style.',
    "3. Find what is still open: look for TODO, DOING and NOW blocks in the week (and any closed since) with logseq_find_blocks. Report only items still open.",
    "4. Write the summary.",
    "",
    ...RULES("10-15", 150),
    "",
    `Name it "Weekly ${label}", tag it [[Weekly Summary]] and link the journal days that had content. ${READ_ONLY}`,
  ].join("\n");

const monthly = (label, end, first, last, running = "") =>
  [
    `Write a monthly summary of my LogSeq notes for ${label}, through ${end}.${running}`,
    "If the fernpost skill is available, follow its monthly-summary workflow instead of the steps below.",
    "",
    "A monthly summary diffs weeks against earlier months. Listing what happened is the failure mode.",
    "",
    "Steps:",
    `1. logseq_find_pages with text "Weekly ${label}", then logseq_get_page (detail "full") on each. A long page comes back a page of blocks at a time: while hasMore is true, call again with only its nextCursor as cursor. If a week is missing, say so; do not invent it.`,
    '2. logseq_find_pages with text "Monthly", then logseq_get_page on the 1 or 2 most recent, for trajectory context only. Names come A-Z, oldest first, so the newest are last: while hasMore is true, call again with only its nextCursor as cursor. The last 2 names are the newest.',
    `3. Spot-check the busiest days in the raw journal: logseq_explore_timeline with start_date ${first}, end_date ${last}, include_content false, top_concepts_limit 20 and max_blocks 500 for the shape (the first page's summary covers the whole month), then a narrow range with content and max_blocks 200 for any day a weekly flagged. While hasMore is true on either call, call it again with only its nextCursor as cursor, until a result has no nextCursor or you have what the step needs. If a result is saved to a file, don't open the file or raise max_blocks: lower it, and say in the gist that part of the month went unread.`,
    "4. For each candidate signal, state its trajectory against earlier months in the text: escalating, improving, unchanged, resolved or new. A candidate with no trajectory gets merged or dropped.",
    "5. Verify open items against the journal, past the end of the month, before listing any as unresolved.",
    "",
    ...RULES("12-18", 200),
    "",
    `Name it "Monthly ${label}", tag it [[Monthly Summary]] and link each [[Weekly YYYY-MM-DD]] page that had content. ${READ_ONLY}`,
  ].join("\n");

const BUSY =
  "A busy page comes back a page at a time: while hasMore is true, call again with only its nextCursor as cursor.";

const continueOn = (q) =>
  [
    `Help me continue where I left off on ${q} in my LogSeq graph.`,
    "",
    "Steps:",
    `1. logseq_explore_context with page ${q} (include_temporal_context true). ${BUSY} If no page matches, try logseq_find_pages with text, or logseq_find_blocks for the words.`,
    `2. logseq_find_blocks for ${q}, limit 10, to catch recent mentions in journals that the page itself lacks. Results are newest first.`,
    "3. Note any TODO or DOING blocks that mention it, and how old they are.",
    "",
    "Then answer in under 200 words: where things stand, what changed most recently (with dates), what is still open, and the one or two obvious next steps. Cite page names. If a call returns hasMore or warnings, say what may be missing.",
    READ_ONLY,
  ].join("\n");

const whatDoIKnow = (q) =>
  [
    `What do I know about ${q}? Research my LogSeq graph.`,
    "If the fernpost skill is available, follow its research assistant workflow instead of the steps below.",
    "",
    "Steps:",
    `1. logseq_explore_context with page ${q} for the page, its blocks, related pages and references. ${BUSY} If the topic spans several pages, call it once per page, in parallel.`,
    `2. logseq_find_blocks for ${q} (limit 15) for mentions outside the main page. Search is literal, so try one or two spelling variants if it comes back thin.`,
    "3. logseq_explore_context on the one or two most relevant related pages to follow the connections, in parallel.",
    "",
    "Then synthesize, do not dump: the main points, how the notes connect, and gaps. Name the pages each point came from. Say if a result was cut (hasMore, warnings).",
    READ_ONLY,
  ].join("\n");

const prioritize = (q) =>
  [
    "What should I work on? Find my open tasks in LogSeq and recommend an order." +
      (q ? ` Only tasks related to ${q}.` : ""),
    "If the fernpost skill is available, follow its task prioritization workflow instead of the steps below.",
    "",
    "Steps:",
    '1. logseq_find_blocks for "TODO" and for "DOING" (limit 20 each).',
    '2. logseq_find_blocks with property "priority" and value "high", and again with property "status" and value "doing".',
    q
      ? `3. Keep only the tasks tied to ${q} (check with logseq_explore_context if a task is unclear).`
      : "3. Check unclear tasks with logseq_explore_context before ranking them.",
    "",
    "Then give a short ranked list: what is in progress, what is high priority, what looks stale (no activity in weeks) and could be dropped or revisited. Cite the page for each. Say if a result was cut.",
    READ_ONLY,
  ].join("\n");

const DESCRIPTIONS = {
  weekly_summary:
    "Summarize a Monday-to-Friday week of journal entries into a few short signals. Defaults to this week.",
  monthly_summary:
    "Summarize a month from its weekly summary pages, stating the trajectory of each thread. Defaults to this month.",
  continue_on:
    "Pick up where I left off on a topic: current state, latest activity, open tasks and a suggested next step.",
  what_do_i_know: "Research a topic across the graph: notes, connections and gaps, with sources.",
  prioritize_tasks: "Find open TODO and DOING tasks, spot stale ones and suggest what to do next.",
};

// Local dates as the server writes them.
const pad = (n, w = 2) => String(n).padStart(w, "0");
const iso = (d) => `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const dayNumber = (d) => iso(d).replaceAll("-", "");
const addDays = (d, n) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

function thisWeek(today) {
  const monday = addDays(today, -((today.getDay() + 6) % 7));
  const friday = addDays(monday, 4);
  const end = today < friday ? today : friday;
  const running = today < friday ? " The week is not over: say so in the gist." : "";
  return weekly(iso(monday), iso(end), dayNumber(monday), dayNumber(end), running);
}

function thisMonth(today) {
  const label = iso(today).slice(0, 7);
  const lastOfMonth = new Date(today.getFullYear(), today.getMonth() + 1, 0);
  const running = today.getDate() < lastOfMonth.getDate() ? " The month is not over: say so in the gist." : "";
  return monthly(label, iso(today), `${label.replace("-", "")}01`, dayNumber(today), running);
}

describe("prompts", () => {
  let logseq;
  let quillmap;

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  const text = (result) => {
    assert.equal(result.messages.length, 1);
    assert.equal(result.messages[0].role, "user");
    assert.equal(result.messages[0].content.type, "text");
    return result.messages[0].content.text;
  };

  test("listPrompts gives the five prompts in order, each with its one argument", async () => {
    const { prompts, nextCursor } = await quillmap.client.listPrompts();
    assert.equal(nextCursor, undefined);
    assert.deepEqual(prompts, [
      {
        name: "weekly_summary",
        title: "Weekly summary",
        description: DESCRIPTIONS.weekly_summary,
        arguments: [
          {
            name: "week",
            description: '"this" (default), "last", or any date in the week as YYYY-MM-DD or YYYYMMDD',
            required: false,
          },
        ],
      },
      {
        name: "monthly_summary",
        title: "Monthly summary",
        description: DESCRIPTIONS.monthly_summary,
        arguments: [{ name: "month", description: '"this" (default), "last", or YYYY-MM', required: false }],
      },
      {
        name: "continue_on",
        title: "Continue on a topic",
        description: DESCRIPTIONS.continue_on,
        arguments: [{ name: "topic", description: 'Page name or short phrase, e.g. "project atlas"', required: true }],
      },
      {
        name: "what_do_i_know",
        title: "What do I know about...",
        description: DESCRIPTIONS.what_do_i_know,
        arguments: [{ name: "topic", description: "Topic, page name or question", required: true }],
      },
      {
        name: "prioritize_tasks",
        title: "What should I work on",
        description: DESCRIPTIONS.prioritize_tasks,
        arguments: [
          { name: "focus", description: "Optional topic or project to narrow the tasks to", required: false },
        ],
      },
    ]);
  });

  test("every prompt's text, whole, for good arguments", async () => {
    const cases = [
      ["a past week by its Monday", "weekly_summary", { week: "2025-01-06" },
        weekly("2025-01-06", "2025-01-10", "20250106", "20250110")],
      ["a week across New Year by a day in it, without dashes", "weekly_summary", { week: " 20250101 " },
        weekly("2024-12-30", "2025-01-03", "20241230", "20250103")],
      ["a week by its Sunday", "weekly_summary", { week: "2024-06-16" },
        weekly("2024-06-10", "2024-06-14", "20240610", "20240614")],
      ["a leap February", "monthly_summary", { month: "2024-02" },
        monthly("2024-02", "2024-02-29", "20240201", "20240229")],
      ["a December", "monthly_summary", { month: "2024-12" },
        monthly("2024-12", "2024-12-31", "20241201", "20241231")],
      ["the first week the timeline reads", "weekly_summary", { week: "1900-01-01" },
        weekly("1900-01-01", "1900-01-05", "19000101", "19000105")],
      ["continue on a topic", "continue_on", { topic: "project atlas" }, continueOn('"project atlas"')],
      ["a topic with a double quote and a backslash", "continue_on", { topic: ' say "hi" \\ ' },
        continueOn('"say \\"hi\\" \\\\"')],
      ["research a topic", "what_do_i_know", { topic: "Rust" }, whatDoIKnow('"Rust"')],
      ["a topic of 200 characters", "what_do_i_know", { topic: "é".repeat(200) },
        whatDoIKnow(`"${"é".repeat(200)}"`)],
      ["tasks without a focus", "prioritize_tasks", {}, prioritize()],
      ["a blank focus is none", "prioritize_tasks", { focus: " \t " }, prioritize()],
      ["tasks with a focus", "prioritize_tasks", { focus: "Project Atlas" }, prioritize('"Project Atlas"')],
    ];
    for (const [what, name, args, expected] of cases) {
      const result = await quillmap.client.getPrompt({ name, arguments: args });
      assert.equal(result.description, DESCRIPTIONS[name], what);
      assert.equal(text(result), expected, what);
    }
  });

  test("this and last week and month follow today's date", async () => {
    const before = new Date();
    const got = {};
    for (const [key, name, args] of [
      ["week", "weekly_summary", undefined],
      ["this week", "weekly_summary", { week: "THIS" }],
      ["month", "monthly_summary", undefined],
    ]) {
      got[key] = text(await quillmap.client.getPrompt({ name, ...(args ? { arguments: args } : {}) }));
    }
    const after = new Date();
    // A run across midnight may see either day.
    const weeks = [thisWeek(before), thisWeek(after)];
    const months = [thisMonth(before), thisMonth(after)];
    assert.ok(weeks.includes(got.week), got.week.split("\n")[0]);
    assert.ok(weeks.includes(got["this week"]));
    assert.ok(months.includes(got.month), got.month.split("\n")[0]);

    const lastWeek = text(await quillmap.client.getPrompt({ name: "weekly_summary", arguments: { week: "last" } }));
    const lastWeeks = [before, after].map((day) => {
      const monday = addDays(day, -((day.getDay() + 6) % 7) - 7);
      const friday = addDays(monday, 4);
      return weekly(iso(monday), iso(friday), dayNumber(monday), dayNumber(friday));
    });
    assert.ok(lastWeeks.includes(lastWeek), lastWeek.split("\n")[0]);
  });

  test("bad names and arguments are -32602 errors that say what is wrong", async () => {
    const tooLong = "x".repeat(201);
    const cases = [
      ["Weekly_Summary", {}, 'Unknown prompt "Weekly_Summary". Available: weekly_summary, monthly_summary, continue_on, what_do_i_know, prioritize_tasks.'],
      ["", undefined, 'Unknown prompt "". Available: weekly_summary, monthly_summary, continue_on, what_do_i_know, prioritize_tasks.'],
      ["weekly_summary", { week: 3 }, 'Argument "week" of prompt "weekly_summary" must be a string.'],
      ["continue_on", { topic: null }, 'Argument "topic" of prompt "continue_on" must be a string.'],
      ["weekly_summary", { topic: "x", week: "last" }, 'Prompt "weekly_summary" has no argument "topic". Arguments: week.'],
      ["prioritize_tasks", { focus: "a", Focus: "b", page: "c" }, 'Prompt "prioritize_tasks" has no argument "Focus", "page". Arguments: focus.'],
      ["continue_on", undefined, 'Prompt "continue_on" needs a non-empty "topic" argument.'],
      ["what_do_i_know", { topic: "   " }, 'Prompt "what_do_i_know" needs a non-empty "topic" argument.'],
      ["continue_on", { topic: tooLong }, '"topic" is 201 characters; the limit is 200. Use a page name or a short phrase.'],
      ["prioritize_tasks", { focus: tooLong }, '"focus" is 201 characters; the limit is 200.'],
      ["weekly_summary", { week: "next" }, '"week" must be "this", "last", or a date as YYYY-MM-DD or YYYYMMDD (any day in the week); got "next".'],
      ["weekly_summary", { week: "2025-02-29" }, '"week" must be "this", "last", or a date as YYYY-MM-DD or YYYYMMDD (any day in the week); got "2025-02-29".'],
      ["weekly_summary", { week: "9999-12-27" }, 'The week of 9999-12-27 has not started yet. Use "this", "last", or a date in a past or current week.'],
      ["monthly_summary", { month: "2025-3" }, '"month" must be "this", "last", or YYYY-MM; got "2025-3".'],
      ["monthly_summary", { month: "2025-13" }, '"month" must be "this", "last", or YYYY-MM; got "2025-13".'],
      ["monthly_summary", { month: "9999-12" }, '9999-12 has not started yet. Use "this", "last", or a past or current month.'],
      ["weekly_summary", { week: "1899-06-01" }, 'The week of 1899-06-01 lies outside the days logseq_explore_timeline reads, 1900-01-01 to 2100-12-31. Use a date in a week within them.'],
      ["weekly_summary", { week: "0000-01-01" }, 'The week of 0000-01-01 lies outside the days logseq_explore_timeline reads, 1900-01-01 to 2100-12-31. Use a date in a week within them.'],
      ["monthly_summary", { month: "0000-01" }, '0000-01 lies outside the days logseq_explore_timeline reads, 1900-01-01 to 2100-12-31. Use a month within them.'],
    ];
    for (const [name, args, message] of cases) {
      await assert.rejects(
        quillmap.client.getPrompt({ name, ...(args ? { arguments: args } : {}) }),
        (e) => {
          assert.equal(e.code, -32602, message);
          assert.equal(e.message, `MCP error -32602: ${message}`);
          assert.equal(e.data, undefined);
          return true;
        },
      );
    }
  });
});
