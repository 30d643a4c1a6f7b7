// A Logseq that answers at once from a recording (see recording.mjs), so that a benchmark times
// the server and not Logseq. Run as its own process, so that serving a large body never delays
// the driver's clock:
//   node bench/replay/fake-logseq.mjs DIR
// It prints `listening on http://127.0.0.1:PORT` when ready and ends when its input closes. Every
// answer is read into memory first. A request it has no answer for gets 404 with the request in
// the body, which the server reports as a failed call.
import { readFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";

import { readRecording, requestKey } from "./recording.mjs";

const dir = process.argv[2];
const recording = readRecording(dir);
if (!recording) {
  process.stderr.write(`no recording in ${dir}\n`);
  process.exit(2);
}
const answers = new Map();
for (const [key, { file, status }] of Object.entries(recording.answers)) {
  answers.set(key, { status, body: readFileSync(join(dir, "answers", file)) });
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on("data", (chunk) => chunks.push(chunk));
  req.on("end", () => {
    const key = requestKey(Buffer.concat(chunks).toString("utf8"));
    const answer = answers.get(key);
    if (!answer) {
      process.stderr.write(`not recorded: ${key.slice(0, 300)}\n`);
      res.writeHead(404, { "content-type": "text/plain" });
      res.end(`not recorded: ${key}`);
      return;
    }
    res.writeHead(answer.status, { "content-type": "application/json", "content-length": answer.body.length });
    res.end(answer.body);
  });
});
server.keepAliveTimeout = 120_000;
server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`listening on http://127.0.0.1:${server.address().port}\n`);
});
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
