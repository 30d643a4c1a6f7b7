// logseq_check_links end to end: the real MCP client against the built binary and the Logseq
// stand-in on the sample graph. A good pass and a bad one with their whole answers, the one
// query with the names as its input, the refusals, and a long text cut to the result budget.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { errorText, requireStandin, startBoth, stopAll } from "./harness.mjs";

const LINK_TARGETS_QUERY =
  '[:find (pull ?page [:db/id :block/name :block/original-name :block/file]) ?via ?n :in $ [?n ...] :where (or-join [?n ?page ?via] (and [?page :block/name ?n] [(ground "name") ?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground "alias") ?via]))]';

describe("logseq_check_links", () => {
  let logseq;
  let quillmap;
  const check = (args) => quillmap.client.callTool({ name: "logseq_check_links", arguments: args });

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

  test("a good pass is ok, and its terms go to Logseq in one query, as its input", async (t) => {
    const result = await check({
      before: "Met Alice Martin about Atlas.",
      after: "Met [[Alice Martin]] about [[Atlas]].",
      ignored: "unknown arguments change nothing",
    });
    assert.equal(result.isError, undefined);
    assert.equal(result.content.length, 1);
    assert.equal(
      result.content[0].text,
      '{"hasMore":false,"warnings":[],"totals":{"refsBefore":0,"refsAfter":2,"terms":2},"ok":true,"prose":{"ok":true},"brackets":{"ok":true,"opens":2,"closes":2},"refs":{"ok":true,"resolved":[{"term":"Alice Martin","page":"Alice Martin","matchedBy":"name"},{"term":"Atlas","page":"Project Atlas","matchedBy":"alias"}],"unresolved":[],"ambiguous":[]},"refsPreserved":{"ok":true,"removed":[]}}',
    );
    if (!requireStandin(t, logseq)) return;
    const requests = await logseq.takeRequests();
    assert.deepEqual(
      requests.map((r) => r.args),
      [[LINK_TARGETS_QUERY, '["alice martin","atlas"]']],
    );
  });

  test("a bad pass says what is wrong, everything at once", async () => {
    const result = await check({
      before: "Met [[Alice Martin]] about Atlas and the Squad.\nLater: Rust.",
      after: "Met Alice about [[Atlas [[Squad]]]].\nLater: [[Rust]] and [[No Such Page]].",
    });
    assert.equal(result.isError, undefined);
    assert.equal(
      result.content[0].text,
      '{"hasMore":false,"warnings":[],"totals":{"refsBefore":1,"refsAfter":4,"terms":4},"ok":false,"prose":{"ok":false,"firstDifference":{"line":1,"column":11,"before":"Met Alice Martin about Atlas and the Squad.","after":"Met Alice about Atlas Squad."}},"brackets":{"ok":false,"opens":4,"closes":4,"nested":{"line":1,"excerpt":"Met Alice about [[Atlas [[Squad]]]]."}},"refs":{"ok":false,"resolved":[],"unresolved":["Atlas [[Squad]]","No Such Page","Rust"],"ambiguous":[{"term":"Squad","candidates":["Alpha Team","Beta Team"],"totalCandidates":2,"preexisting":false}]},"refsPreserved":{"ok":false,"removed":[{"term":"Alice Martin","before":1,"after":0}]}}',
    );
  });

  test("bad arguments and too many terms are refused before Logseq is asked", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.takeRequests();
    const manyTerms = Array.from({ length: 501 }, (_, i) => `[[t${i}]]`).join(" ");
    const cases = [
      [{ before: 5, after: "x" }, "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: \"...\""],
      [{ before: "x", after: null }, "Invalid parameter 'after': missing\n\nExpected: a string (required)\nExample: after: \"...\""],
      [{ after: "x" }, "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: \"...\""],
      [{ before: "", after: manyTerms }, "Invalid parameter 'after': 501 distinct [[terms]]\n\nExpected: at most 500 distinct [[terms]]. Check the text in parts"],
    ];
    for (const [args, text] of cases) {
      const result = await check(args);
      assert.equal(result.isError, true, JSON.stringify(args).slice(0, 80));
      assert.equal(errorText(result), text);
    }
    const tooLong = await check({ before: "x", after: "\u00e9".repeat(50001) });
    assert.ok(errorText(tooLong).endsWith('"\n\nExpected: at most 50000 characters'), "over 50000 characters");
    const longest = await check({ before: "\u00e9".repeat(50000), after: "\u00e9".repeat(50000) });
    assert.equal(JSON.parse(longest.content[0].text).ok, true);
    assert.deepEqual(await logseq.takeRequests(), []);
  });

  test("50000 characters with 2000 links: one query, and the answer within the budget", async (t) => {
    // 2000 names of one page in letter cases of their own: every one resolves.
    const names = Array.from({ length: 2000 }, (_, i) =>
      [..."project atlas"].map((c, at) => (i >> (at > 7 ? at - 1 : at)) & 1 ? c.toUpperCase() : c).join(""));
    let text = names.map((n) => `[[${n}]] `).join("");
    text += ".".repeat(50000 - [...text].length);
    const result = await check({ before: text.replaceAll("[[", "").replaceAll("]]", ""), after: text });
    assert.equal(result.isError, undefined);
    const body = result.content[0].text;
    assert.ok([...body].length <= 30000, `${[...body].length} characters`);
    const answer = JSON.parse(body);
    assert.equal(answer.ok, true);
    assert.equal(answer.totals.terms, 2000);
    assert.equal(answer.warnings.length, 1);
    assert.match(answer.warnings[0].message, new RegExp(`^Showing ${answer.refs.resolved.length} of 2000 resolved refs: `));
    if (!requireStandin(t, logseq)) return;
    const requests = await logseq.takeRequests();
    assert.deepEqual(requests.map((r) => r.args[1]), ['["project atlas"]']);
  });
});
