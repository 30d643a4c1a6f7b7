// logseq.DB.datascriptQuery: EDN query and inputs through real datascript, answers written as
// Logseq's plugin API writes them, in both key spellings.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startStandin } from "../../tests/e2e/harness.mjs";

let standin;
before(async () => {
  standin = await startStandin();
});
after(async () => {
  await standin?.stop();
});

// An EDN text for a string input: JSON's escapes are EDN's for these characters.
const edn = (text) => JSON.stringify(text);
const sorted = (rows) => [...rows].sort((a, b) => (JSON.stringify(a) < JSON.stringify(b) ? -1 : 1));
const pageId = (name) => standin.query("[:find ?e . :in $ ?n :where [?e :block/name ?n]]", edn(name));

test("inputs are EDN texts bound after the database: text, integer, list of texts, /leaf", async () => {
  const cases = [
    {
      name: "text",
      query: "[:find ?o . :in $ ?n :where [?p :block/name ?n] [?p :block/original-name ?o]]",
      inputs: [edn("project atlas")],
      expected: "Project Atlas",
    },
    {
      name: "integer",
      query: "[:find ?o . :in $ ?d :where [?p :block/journal-day ?d] [?p :block/original-name ?o]]",
      inputs: ["20240229"],
      expected: "Feb 29th, 2024",
    },
    {
      name: "list of texts",
      query: "[:find [?o ...] :in $ [?n ...] :where [?p :block/name ?n] [?p :block/original-name ?o]]",
      inputs: [JSON.stringify(["chain a", "chain b", "no such page"])],
      expected: ["Chain A", "Chain B"],
    },
    {
      name: "namespace leaf",
      query:
        "[:find [?n ...] :in $ ?suffix :where [?page :block/name ?n] [?page :block/namespace] [(clojure.string/ends-with? ?n ?suffix)]]",
      inputs: [edn("/notes")],
      expected: ["home/notes", "work/notes"],
    },
    {
      name: "two inputs",
      query: "[:find [?d ...] :in $ ?start ?end :where [?p :block/journal-day ?d] [(>= ?d ?start)] [(<= ?d ?end)]]",
      inputs: ["20240101", "20240229"],
      expected: [20240105, 20240131, 20240229],
    },
  ];
  for (const c of cases) {
    const answer = await standin.query(c.query, ...c.inputs);
    assert.deepEqual(Array.isArray(answer) ? [...answer].sort() : answer, c.expected, c.name);
  }
});

test("names holding quotes, backslashes, brackets and non-ASCII letters match as inputs", async () => {
  const query = "[:find ?o . :in $ ?n :where [?p :block/name ?n] [?p :block/original-name ?o]]";
  for (const original of ['Quote "Marks"', "Back\\slash", "C++ (regex?) $1.*", "[Draft] Plan", "50% done", "İstanbul", "Straße", "東京"]) {
    assert.equal(await standin.query(query, edn(original.toLowerCase())), original);
  }
});

test("the server's own query forms run: resolution with a journal day, a network with degree rows and snippets, a filtered block search", async () => {
  const resolution = await standin.query(
    '[:find (pull ?page [:db/id :block/name]) ?via :in $ ?n ?day :where (or-join [?n ?day ?page ?via] (and [?page :block/name ?n] [(ground "name") ?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground "alias") ?via]) (and [?page :block/name] [?page :block/journal-day ?day] [(ground "journal-date") ?via]))]',
    edn("squad"),
    "20240229",
  );
  assert.deepEqual(
    sorted(resolution.map(([page, via]) => [page.name, via])),
    [["alpha team", "alias"], ["beta team", "alias"], ["feb 29th, 2024", "journal-date"], ["squad", "name"]],
  );

  const atlas = await pageId("project atlas");
  const network = await standin.query(
    `[:find ?source ?connected ?name ?original-name ?journal ?rel-type (count-distinct ?block) (max ?key) :where [(ground [${atlas}]) [?source ...]] [?source :block/name] (or-join [?source ?connected ?block ?rel-type] ;; Outbound: blocks on the source page that reference other pages
(and [?block :block/page ?source] [?block :block/refs ?connected] [(ground "outbound") ?rel-type]) ;; Inbound: blocks on other pages that reference the source
(and [?block :block/refs ?source] [?block :block/page ?connected] [(ground "inbound") ?rel-type]) (and [?b1 :block/page ?source] [?b1 :block/refs ?connected] (not [?connected :block/journal? true]) [?o :block/page ?connected] [?o :block/refs ?block] [?block :block/name] [(not= ?block ?connected)] [(ground "degree") ?rel-type])) [?connected :block/name ?name] [(not= ?source ?connected)] [(get-else $ ?connected :block/original-name "") ?original-name] [(get-else $ ?connected :block/journal? false) ?journal] [(get-else $ ?block :block/content "") ?content] [(count ?content) ?n] [(min ?n 200) ?len] [(clojure.string/starts-with? ?content "[[") ?link] [(clojure.string/starts-with? ?content "#") ?tag] [(or ?link ?tag) ?bare] [(compare ?bare false) ?flag] [(- 1 ?flag) ?prose] [(vector ?prose ?len ?content) ?key]]`,
  );
  const row = (name, type) => network.find((r) => r[2] === name && r[5] === type);
  assert.deepEqual(row("big page", "inbound").slice(2, 7), ["big page", "Big Page", false, "inbound", 385]);
  assert.deepEqual(row("big page", "inbound")[7], [1, 53, "TODO Item 2660 of section 296 about [[Project Atlas]]"]);
  assert.deepEqual(row("alice martin", "degree").slice(2, 7), ["alice martin", "Alice Martin", false, "degree", 5]);
  assert.deepEqual(row("mar 15th, 2024", "outbound").slice(2, 7), ["mar 15th, 2024", "Mar 15th, 2024", true, "outbound", 1]);

  const alice = await pageId("alice martin");
  const hits = await standin.query(
    `[:find (pull ?b [:block/uuid {:block/page [:block/name]}]) :in $ ?key ?value ?pattern :where [(ground [${atlas}]) [?page ...]] [?page :block/name] [?b :block/page ?page] [(ground [${alice}]) [?ref0 ...]] [?b :block/refs ?ref0] [?b :block/properties ?props] [(keyword ?key) ?kw] [(get ?props ?kw) ?v] (or-join [?v ?value] (and [(str ?v) ?s] [(= ?s ?value)]) [(contains? ?v ?value)]) [?b :block/content ?c] [(re-pattern ?pattern) ?re] [(re-find ?re ?c)]]`,
    edn("effort"),
    edn("3"),
    edn("(?i)DATA model"),
  );
  assert.deepEqual(hits, [[{ uuid: "65a00000-0000-4000-8000-000000000020", page: { name: "project atlas" } }]]);
});

test("answers write keywords as names, uuids as strings and sets as arrays", async () => {
  const [[block]] = await standin.query(
    '[:find (pull ?b [*]) :where [?b :block/uuid #uuid "65a00000-0000-4000-8000-000000000020"]]',
  );
  assert.equal(block.uuid, "65a00000-0000-4000-8000-000000000020");
  assert.equal(block.format, "markdown");
  assert.deepEqual(block.properties, { effort: 3 });
  assert.deepEqual(block["properties-order"], ["effort"]);
  assert.deepEqual(Object.keys(block.parent), ["id"]);

  const [[props]] = await standin.query(
    "[:find (pull ?p [:block/properties]) :where [?p :block/name \"project atlas\"]]",
  );
  assert.deepEqual([...props.properties.alias].sort(), ["Atlas", "PA"]);
  assert.deepEqual(props.properties.owner, ["Alice Martin"]);
});

describe("key spellings", () => {
  const pullPage = (s) =>
    s.query("[:find (pull ?p [:db/id :block/name :block/journal? :block/journal-day {:block/file [:db/id]}]) . :where [?p :block/journal-day 20240229]]");

  test("Logseq's spelling by default, the other one after setSpelling alt, and back", async () => {
    const logseq = await pullPage(standin);
    assert.deepEqual(Object.keys(logseq).sort(), ["file", "id", "journal-day", "journal?", "name"]);
    assert.deepEqual(Object.keys(logseq.file), ["id"]);

    await standin.setSpelling("alt");
    try {
      const alt = await pullPage(standin);
      assert.deepEqual(Object.keys(alt).sort(), ["db/id", "file", "journal", "journal-day", "name"]);
      assert.deepEqual(alt, { "db/id": logseq.id, name: "feb 29th, 2024", journal: true, "journal-day": 20240229, file: { "db/id": logseq.file.id } });
      const page = await standin.api("logseq.Editor.getPage", ["Feb 29th, 2024"]);
      assert.equal(page.json.id, logseq.id, "editor answers keep their camel case");
      assert.equal(page.json["journal?"], true);
    } finally {
      await standin.setSpelling("logseq");
    }
    assert.deepEqual(await pullPage(standin), logseq);
  });

  test("--spelling alt on the command line", async () => {
    const alt = await startStandin({ args: ["--spelling", "alt"] });
    try {
      assert.deepEqual(Object.keys(await pullPage(alt)).sort(), ["db/id", "file", "journal", "journal-day", "name"]);
    } finally {
      await alt.stop();
    }
  });
});

test("a query or input that cannot be read or run answers an error member", async () => {
  const cases = [
    { name: "unbalanced query", args: ["[:find ?e :where [?e :block/name"], error: /cannot read the query as EDN/ },
    { name: "empty query", args: [""], error: /query failed|cannot read the query/ },
    { name: "unknown function", args: ["[:find ?e :where [?e :block/name ?n] [(no-such-fn ?n)]]"], error: /query failed/ },
    { name: "missing input", args: ["[:find ?e :in $ ?n :where [?e :block/name ?n]]"], error: /query failed/ },
    { name: "unreadable input", args: ["[:find ?e :in $ ?n :where [?e :block/name ?n]]", '"open'], error: /cannot read input 1 as EDN/ },
  ];
  for (const c of cases) {
    const res = await standin.api("logseq.DB.datascriptQuery", c.args);
    assert.equal(res.status, 200, c.name);
    assert.match(res.json.error, c.error, c.name);
  }
});
