import { startLogseq, startQuillmap } from "../harness.mjs";
const logseq = await startLogseq();
const q = await startQuillmap({ logseq });
const call = (a) => q.client.callTool({ name: "logseq_explore_context", arguments: a });
for (const a of JSON.parse(process.argv[2])) {
  const r = await call(a);
  console.log(JSON.stringify(a), "=>", r.content[0].text.slice(0, 3000));
}
await q.stop(); await logseq.stop();
