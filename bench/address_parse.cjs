// address-parse (npm, pinned by package-lock.json) over the same pasted
// recipients as recognize_bench: parses every paste once to warm up, then
// three times over, and writes its findings of the best pass as they come,
// one JSON object a line, to OUT.jsonl; bench/recognize_bench.py maps them
// to the program's columns.  Its last line on standard output is
// {"pastes": N, "seconds": S}.
//
// usage: node address_parse.cjs PASTES.jsonl OUT.jsonl
'use strict';
const fs = require('fs');
const AddressParse = require('address-parse').default;

const [pastesFile, outFile] = process.argv.slice(2);
const pastes = fs.readFileSync(pastesFile, 'utf8').split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l).text);

for (const text of pastes) AddressParse.parse(text);
let best = Infinity, found = [];
for (let pass = 0; pass < 3; ++pass) {
  const start = process.hrtime.bigint();
  const results = pastes.map((text) => AddressParse.parse(text)[0] || {});
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  found = results;
}
fs.writeFileSync(outFile, found.map((r) => JSON.stringify(r)).join('\n') + '\n');
console.log(JSON.stringify({pastes: pastes.length, seconds: best}));
