// The editor and app methods on the sample graph, in the camel case of Logseq's editor API.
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

const call = async (method, ...args) => {
  const res = await standin.api(method, args);
  assert.equal(res.status, 200, res.text);
  return res.json;
};
const uuid = (n) => `65a00000-0000-4000-8000-0000000000${n}`;
const firstLine = (b) => b.content.split("\n")[0];
const outline = (blocks) => blocks.map((b) => (b.children.length ? [firstLine(b), outline(b.children)] : firstLine(b)));

test("getPage finds a page by name in any case, by entity id and by uuid; anything else is null", async () => {
  const page = await call("logseq.Editor.getPage", "Project Atlas");
  assert.equal(page.name, "project atlas");
  assert.equal(page.originalName, "Project Atlas");
  assert.equal(page["journal?"], false);
  assert.equal(page.format, "markdown");
  assert.deepEqual(Object.keys(page.file), ["id"]);
  assert.equal(page.alias.length, 2);
  assert.equal(page.properties.status, "active");
  assert.equal(page.propertiesTextValues.owner, "[[Alice Martin]]");

  for (const key of ["PROJECT ATLAS", "  project atlas ", page.id, page.uuid, page.uuid.toUpperCase()]) {
    assert.equal((await call("logseq.Editor.getPage", key))?.id, page.id, JSON.stringify(key));
  }
  const block = await call("logseq.Editor.getBlock", uuid(20));
  for (const key of ["no such page", "", uuid(20), block.id, 99999999, 0, -1, 1.5, 1e300]) {
    assert.equal(await call("logseq.Editor.getPage", key), null, JSON.stringify(key));
  }

  const journal = await call("logseq.Editor.getPage", "feb 29th, 2024");
  assert.equal(journal["journal?"], true);
  assert.equal(journal.journalDay, 20240229);
  const alice = await call("logseq.Editor.getPage", "Alice Martin");
  assert.deepEqual(alice.properties, { joinedAt: 2021, role: "engineer", tags: ["person"], team: ["Alpha Team"] });
  const stub = await call("logseq.Editor.getPage", "Atlas");
  assert.equal(stub.file, undefined, "a page that is only referenced has no file");
});

test("getAllPages lists every page, journals and referenced-only pages included", async () => {
  const pages = await call("logseq.Editor.getAllPages");
  const count = await standin.query("[:find (count ?p) . :where [?p :block/name]]");
  assert.equal(pages.length, count);
  const byName = new Map(pages.map((p) => [p.name, p]));
  assert.equal(byName.get("dec 28th, 2023")["journal?"], true);
  assert.equal(byName.get("tech/languages").namespace.id, byName.get("tech").id);
  assert.deepEqual(byName.get("books").alias, [{ id: byName.get("reading").id }]);
  assert.ok(pages.every((p) => typeof p.id === "number" && typeof p.name === "string" && typeof p.uuid === "string"));
});

test("getPageBlocksTree nests a page's blocks in order; an unknown page is null", async () => {
  const tree = await call("logseq.Editor.getPageBlocksTree", "project atlas");
  assert.deepEqual(outline(tree), [
    "alias:: Atlas, PA",
    "Overview: Atlas maps every [[Design Notes]] page to a #milestone.",
    ["Goals", ["Ship the first map by [[Mar 15th, 2024]]", "Keep the budget under 15000"]],
    ["DOING Draft the data model with [[Alice Martin]]", ["TODO Review the schema", "DONE Collect the sample data"]],
    "Decision: use [[Tech/Languages/Rust]] for the core",
    "Related: [[Chain A]], [[Squad]], [[Reading]], [[Café Crème]]",
  ]);
  assert.equal(tree[0]["preBlock?"], true);
  assert.deepEqual(tree[3].page, { id: (await call("logseq.Editor.getPage", "project atlas")).id });
  assert.deepEqual(tree[3].children[0].parent, { id: tree[3].id });
  assert.deepEqual(tree[3].children[0].left, { id: tree[3].id });
  assert.deepEqual(tree[3].children[1].left, { id: tree[3].children[0].id });
  assert.deepEqual(tree[3].properties, { effort: 3 });
  assert.deepEqual(tree[3].propertiesOrder, ["effort"]);

  assert.equal((await call("logseq.Editor.getPageBlocksTree", "big page")).length, 300);
  assert.deepEqual(await call("logseq.Editor.getPageBlocksTree", "Atlas"), []);
  assert.equal(await call("logseq.Editor.getPageBlocksTree", "no such page"), null);
});

test("getPageLinkedReferences groups the blocks that refer to a page or its aliases by page", async () => {
  const summary = (groups) => groups.map(([page, blocks]) => [page.name, blocks.map(firstLine)]);
  assert.deepEqual(summary(await call("logseq.Editor.getPageLinkedReferences", "Alice Martin")), [
    [
      "project atlas",
      ["alias:: Atlas, PA", "DOING Draft the data model with [[Alice Martin]]", "TODO Review the schema", "DONE Collect the sample data"],
    ],
    ["refs and embeds", ["Embedded page: {{embed [[Alice Martin]]}}"]],
    ["jan 5th, 2024", ["Kick-off of [[Atlas]] with [[Alice Martin]] #meeting", "Agreed on the goals: ((65a00000-0000-4000-8000-000000000001))"]],
  ]);
  const viaAlias = summary(await call("logseq.Editor.getPageLinkedReferences", "atlas"));
  assert.ok(!viaAlias.some(([name]) => name === "project atlas"), "blocks on the alias group's own pages are left out");
  assert.deepEqual(viaAlias.find(([name]) => name === "jan 31st, 2024"), ["jan 31st, 2024", ["Month-end review of [[PA]] and [[Squad]]"]]);
  const [page, blocks] = (await call("logseq.Editor.getPageLinkedReferences", "alice martin"))[2];
  assert.equal(page.journalDay, 20240105);
  assert.equal(blocks[0].page.originalName, "Jan 5th, 2024");

  assert.deepEqual(await call("logseq.Editor.getPageLinkedReferences", "deep tree"), [], "only its own blocks refer to it");
  assert.equal(await call("logseq.Editor.getPageLinkedReferences", "no such page"), null);
});

test("getBlock by uuid or id: children as uuid pairs, or nested with includeChildren", async () => {
  const block = await call("logseq.Editor.getBlock", uuid(20));
  assert.equal(block.uuid, uuid(20));
  assert.equal(block.marker, "DOING");
  assert.deepEqual(block.children, [["uuid", uuid(21)], ["uuid", uuid(22)]]);
  assert.deepEqual(block.refs, [{ id: (await call("logseq.Editor.getPage", "alice martin")).id }]);

  const nested = await call("logseq.Editor.getBlock", uuid(20), { includeChildren: true });
  assert.deepEqual(outline([nested]), [["DOING Draft the data model with [[Alice Martin]]", ["TODO Review the schema", "DONE Collect the sample data"]]]);
  assert.deepEqual(await call("logseq.Editor.getBlock", block.id), block);
  assert.deepEqual(await call("logseq.Editor.getBlock", uuid(20).toUpperCase(), { includeChildren: false }), block);

  const deep = await call("logseq.Editor.getBlock", (await call("logseq.Editor.getPageBlocksTree", "Deep Tree"))[0].uuid, { includeChildren: true });
  let levels = 0;
  for (let b = deep; b; b = b.children[0]) levels++;
  assert.equal(levels, 40);

  const page = await call("logseq.Editor.getPage", "project atlas");
  for (const key of ["65a00000-0000-4000-8000-0000000000ee", page.uuid, page.id, 0, -3, 2.5]) {
    assert.equal(await call("logseq.Editor.getBlock", key), null, JSON.stringify(key));
  }
});

// The members quillmap's readers take from editor answers, with their kinds; "!" marks a member
// they require. A member that is present must hold its kind: null is never read as absent.
const BLOCK = { id: "whole!", uuid: "text!", content: "text", page: "ref", parent: "ref", left: "ref", properties: "object", marker: "text", refs: "refs" };
const PAGE = { id: "whole!", name: "text!", originalName: "text", "journal?": "boolean", file: "ref", alias: "refs", properties: "object", journalDay: "number" };
const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const isWhole = (v) => Number.isInteger(v) && Math.abs(v) <= 2 ** 53;
const isRef = (v) => isObject(v) && isWhole(v.id);
const KINDS = {
  whole: isWhole,
  text: (v) => typeof v === "string",
  boolean: (v) => typeof v === "boolean",
  number: (v) => typeof v === "number",
  object: isObject,
  ref: isRef,
  refs: (v) => Array.isArray(v) && v.every(isRef),
};
function shapeProblems(value, shape, path) {
  if (!isObject(value)) return [`${path}: not an object`];
  return Object.entries(shape).flatMap(([key, kind]) => {
    if (!(key in value)) return kind.endsWith("!") ? [`${path}.${key}: missing`] : [];
    return KINDS[kind.replace("!", "")](value[key]) ? [] : [`${path}.${key}: ${JSON.stringify(value[key])}`];
  });
}
const treeProblems = (blocks, path) =>
  blocks.flatMap((b, i) => [...shapeProblems(b, BLOCK, `${path}[${i}]`), ...treeProblems(b.children ?? [], `${path}[${i}].children`)]);

test("every page, block tree and linked reference of the sample graph has the shape quillmap reads", async () => {
  const problems = [];
  const pages = await call("logseq.Editor.getAllPages");
  for (const page of pages) {
    problems.push(...shapeProblems(page, PAGE, `getAllPages ${page.name}`));
    problems.push(...shapeProblems(await call("logseq.Editor.getPage", page.name), PAGE, `getPage ${page.name}`));
    problems.push(...treeProblems(await call("logseq.Editor.getPageBlocksTree", page.name), `getPageBlocksTree ${page.name}`));
    for (const [i, [source, blocks]] of (await call("logseq.Editor.getPageLinkedReferences", page.name)).entries()) {
      const where = `getPageLinkedReferences ${page.name} [${i}]`;
      problems.push(...shapeProblems(source, { ...PAGE, id: "whole", name: "text" }, where), ...treeProblems(blocks, where));
    }
  }
  problems.push(...shapeProblems(await call("logseq.Editor.getCurrentBlock"), BLOCK, "getCurrentBlock"));
  problems.push(...treeProblems(await call("logseq.Editor.getSelectedBlocks"), "getSelectedBlocks"));
  assert.ok(pages.length > 40);
  assert.deepEqual(problems, []);
});

describe("what is current in the app", () => {
  after(() => standin.setCurrent({ currentPage: "Project Atlas", currentBlock: uuid(20), selectedBlocks: [uuid(21), uuid(22)] }));

  test("the fixture's page, block, selection and graph", async () => {
    assert.equal((await call("logseq.Editor.getCurrentPage")).name, "project atlas");
    const focused = await call("logseq.Editor.getCurrentBlock");
    assert.equal(focused.uuid, uuid(20));
    assert.deepEqual(focused.children, [["uuid", uuid(21)], ["uuid", uuid(22)]]);
    assert.deepEqual((await call("logseq.Editor.getSelectedBlocks")).map((b) => b.uuid), [uuid(21), uuid(22)]);
    assert.deepEqual(await call("logseq.App.getCurrentGraph"), { url: "logseq_local_/graphs/sample", name: "sample", path: "/graphs/sample" });
  });

  test("zoomed into a block, getCurrentPage answers the block", async () => {
    await standin.setCurrent({ currentPage: uuid("01") });
    const current = await call("logseq.Editor.getCurrentPage");
    assert.equal(current.uuid, uuid("01"));
    assert.equal(current.name, undefined);
    assert.ok(current.page);
  });

  test("with nothing open, selected or edited every answer is null", async () => {
    await standin.setCurrent({ currentPage: null, currentBlock: null, selectedBlocks: [] });
    for (const method of ["getCurrentPage", "getCurrentBlock", "getSelectedBlocks"]) {
      assert.equal(await call(`logseq.Editor.${method}`), null, method);
    }
  });

  test("setCurrent refuses what it cannot mean", async () => {
    for (const current of [[], { currentBlock: "nope" }, { selectedBlocks: "x" }, { currentPage: 3 }, { page: "x" }]) {
      await assert.rejects(standin.setCurrent(current), /HTTP 400/, JSON.stringify(current));
    }
  });
});
