// How the stand-in derives Logseq's attributes from the sample graph's files, checked through
// Datalog as the server would ask.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startStandin } from "../../tests/e2e/harness.mjs";

let standin;
before(async () => {
  standin = await startStandin();
});
after(async () => {
  await standin?.stop();
});

const edn = (text) => JSON.stringify(text);
const names = (query, ...inputs) => standin.query(query, ...inputs).then((rows) => [...rows].sort());
const block = (uuid) =>
  standin.query(
    `[:find (pull ?b [* {:block/parent [:block/uuid :block/name] :block/left [:block/uuid :block/name] :block/page [:block/name] :block/refs [:block/uuid :block/name] :block/path-refs [:block/uuid :block/name]}]) . :where [?b :block/uuid #uuid "${uuid}"]]`,
  );
const label = (e) => e.name ?? e.uuid;
const labels = (list) => (list ?? []).map(label).sort();
const atlasBlock = (n) => `65a00000-0000-4000-8000-0000000000${n}`;

test("pages: lower-case names, original names, files, journal days", async () => {
  const cases = [
    { original: "Project Atlas", file: "pages/Project Atlas.md", day: null },
    { original: "Atlas", file: null, day: null },
    { original: "Chain C", file: null, day: null },
    { original: "Tech/Languages", file: null, day: null },
    { original: "Tech/Languages/Rust", file: "pages/Tech___Languages___Rust.md", day: null },
    { original: 'Quote "Marks"', file: "pages/quote-marks.md", day: null },
    { original: "Back\\slash", file: "pages/backslash.md", day: null },
    { original: "50% done", file: "pages/50%25 done.md", day: null },
    { original: "İstanbul", file: "pages/İstanbul.md", day: null },
    { original: "Feb 29th, 2024", file: "journals/2024_02_29.md", day: 20240229 },
    { original: "Apr 1st, 2024", file: null, day: 20240401 },
  ];
  for (const c of cases) {
    const page = await standin.query(
      "[:find (pull ?p [* {:block/file [:file/path]}]) . :in $ ?n :where [?p :block/name ?n]]",
      edn(c.original.toLowerCase()),
    );
    assert.ok(page, c.original);
    assert.equal(page.name, c.original.toLowerCase(), c.original);
    assert.equal(page["original-name"], c.original);
    assert.equal(page.file?.path ?? null, c.file, c.original);
    assert.equal(page["journal?"], c.day !== null, c.original);
    assert.equal(page["journal-day"] ?? null, c.day, c.original);
    assert.match(page.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}$/);
  }
  assert.equal(
    await standin.query("[:find ?t . :where [?p :block/journal-day 20240229] [?p :block/created-at ?t]]"),
    Date.UTC(2024, 1, 29),
  );
});

test("namespaces, aliases and tags are refs between pages", async () => {
  const pairs = (attr) =>
    names(`[:find ?a ?b :where [?x ${attr} ?y] [?x :block/name ?a] [?y :block/name ?b]]`);
  assert.deepEqual(await pairs(":block/namespace"), [
    ["home/notes", "home"],
    ["tech/languages", "tech"],
    ["tech/languages/rust", "tech/languages"],
    ["work/notes", "work"],
  ]);
  assert.deepEqual(await pairs(":block/alias"), [
    ["alpha team", "squad"],
    ["beta team", "squad"],
    ["books", "reading"],
    ["chain a", "chain b"],
    ["chain b", "chain c"],
    ["project atlas", "atlas"],
    ["project atlas", "pa"],
  ]);
  assert.deepEqual(await pairs(":block/tags"), [
    ["alice martin", "person"],
    ["project atlas", "active work"],
    ["project atlas", "project"],
  ]);
});

test("blocks: page, parent, left, marker, properties, refs and path refs", async () => {
  const doing = await block(atlasBlock(20));
  assert.equal(doing.content, "DOING Draft the data model with [[Alice Martin]]\nid:: 65a00000-0000-4000-8000-000000000020\neffort:: 3");
  assert.equal(doing.page.name, "project atlas");
  assert.equal(label(doing.parent), "project atlas");
  assert.equal(label(doing.left), atlasBlock("01"));
  assert.equal(doing.marker, "DOING");
  assert.deepEqual(doing.properties, { effort: 3 });
  assert.deepEqual(doing["properties-text-values"], { effort: "3" });
  assert.deepEqual(labels(doing.refs), ["alice martin"]);
  assert.deepEqual(labels(doing["path-refs"]), ["alice martin", "project atlas"]);

  const [first, second] = [await block(atlasBlock(21)), await block(atlasBlock(22))];
  assert.equal(label(first.parent), atlasBlock(20));
  assert.equal(label(first.left), atlasBlock(20), "a first child's left is its parent");
  assert.equal(label(second.left), atlasBlock(21));
  assert.deepEqual(labels(first["path-refs"]), ["alice martin", "project atlas"], "refs of the parents are inherited");
  assert.equal(first.refs, undefined);
});

test("the page-properties block and property values of every kind", async () => {
  const pre = await standin.query(
    "[:find (pull ?b [* {:block/refs [:block/name]}]) . :where [?p :block/name \"project atlas\"] [?b :block/page ?p] [?b :block/pre-block? true]]",
  );
  assert.ok(pre.content.startsWith("alias:: Atlas, PA\ntags:: project, [[Active Work]]\n"));
  assert.deepEqual(labels(pre.refs), ["active work", "alice martin", "atlas", "jan 5th, 2024", "pa", "project"]);
  const props = await standin.query("[:find ?props . :where [?p :block/name \"project atlas\"] [?p :block/properties ?props]]");
  assert.deepEqual(
    { ...props, alias: [...props.alias].sort(), tags: [...props.tags].sort() },
    {
      alias: ["Atlas", "PA"],
      budget: 12500.5,
      motto: '"maps, not territories"',
      owner: ["Alice Martin"],
      priority: 1,
      public: false,
      started: ["Jan 5th, 2024"],
      status: "active",
      tags: ["Active Work", "project"],
      type: ["project"],
      url: "https://example.com/atlas",
    },
  );
  assert.equal(
    await standin.query("[:find (count ?b) . :where [?b :block/pre-block? true]]"),
    10,
    "one pre-block per page file that starts with properties",
  );
});

test("references in text: links, tags, block refs, embeds; code and missing targets are no refs", async () => {
  const refsOf = async (content) =>
    labels(
      (await standin.query(
        "[:find (pull ?b [:block/uuid {:block/refs [:block/uuid :block/name]}]) . :in $ ?c :where [?b :block/content ?c]]",
        edn(content),
      )).refs,
    );
  const cases = [
    { content: "Overview: Atlas maps every [[Design Notes]] page to a #milestone.", refs: ["design notes", "milestone"] },
    { content: `Cycle start: see ((${"65a00000-0000-4000-8000-000000000011"}))\nid:: 65a00000-0000-4000-8000-000000000010`, refs: ["65a00000-0000-4000-8000-000000000011"] },
    { content: `Cycle end: back to ((${"65a00000-0000-4000-8000-000000000010"}))\nid:: 65a00000-0000-4000-8000-000000000011`, refs: ["65a00000-0000-4000-8000-000000000010"] },
    { content: "This block embeds itself: {{embed ((65a00000-0000-4000-8000-000000000012))}}\nid:: 65a00000-0000-4000-8000-000000000012", refs: ["65a00000-0000-4000-8000-000000000012"] },
    { content: "Embedded page: {{embed [[Alice Martin]]}}", refs: ["alice martin"] },
    { content: "A reference to a block that does not exist: ((65a00000-0000-4000-8000-0000000000ff))", refs: [] },
    { content: "An embed of a block that does not exist: {{embed ((65a00000-0000-4000-8000-0000000000fe))}}", refs: [] },
    { content: "The decision was ((65a00000-0000-4000-8000-000000000002)); code is not a link: `[[Not A Link]]`", refs: ["65a00000-0000-4000-8000-000000000002"] },
    { content: "Tags with awkward names: #Straße and #[[Café Crème]].", refs: ["café crème", "straße"] },
    { content: "Not a task: TODO in the middle does not count", refs: [] },
  ];
  for (const c of cases) assert.deepEqual(await refsOf(c.content), c.refs, c.content);
  assert.equal(await standin.query('[:find ?p . :where [?p :block/name "not a link"]]'), null);
});

test("task markers, a page of thousands of blocks and a deep tree", async () => {
  assert.deepEqual(
    await names('[:find ?m ?c :where [?p :block/name "tasks"] [?b :block/page ?p] [?b :block/marker ?m] [?b :block/content ?c]]'),
    [
      ["CANCELED", "CANCELED Old idea"],
      ["DOING", "DOING Review [[Alpha Team]] plans"],
      ["DONE", "DONE Book the venue"],
      ["LATER", "LATER Read about [[Tech/Languages/Rust]]"],
      ["NOW", "NOW Answer the mail"],
      ["TODO", "TODO Write the [[Project Atlas]] report by [[Apr 1st, 2024]]"],
      ["WAITING", "WAITING Budget approval"],
    ],
  );
  assert.equal(await standin.query('[:find (count ?b) . :where [?p :block/name "big page"] [?b :block/page ?p]]'), 3000);
  const depth = await standin.query(
    '[:find ?c . :where [?p :block/name "deep tree"] [?b :block/page ?p] [?b :block/content ?c] (not [?x :block/parent ?b])]',
  );
  assert.equal(depth, "Level 40 links [[Deep Tree]] itself");
  const tree = await standin.api("logseq.Editor.getPageBlocksTree", ["Deep Tree"]);
  let levels = 0;
  for (let b = tree.json[0]; b; b = b.children[0]) levels++;
  assert.equal(levels, 40);
});
