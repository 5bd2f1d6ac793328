// Reads a full report and a json output of the same run and checks that
// they hold the same findings: code, path, line, column and detail, each
// as often in one as in the other.
//
// Usage: node compare_json_report.js REPORT_FILE JSON_FILE
'use strict';
const fs = require('fs');

function reportFindings(text) {
  const found = [];
  let code = null;
  for (const line of text.split('\n')) {
    if (/^Found \d+ violations$/.test(line)) break;
    const header = /^(KEL[A-Z][0-9]{2}) - /.exec(line);
    if (header) {
      code = header[1];
      continue;
    }
    if (code === null || line.startsWith('    ') || line.startsWith('  Fix: ')) continue;
    const location = /^  (.+?):(\d+):(\d+)(?:: `(.*)`)?$/.exec(line);
    if (location) found.push([code, location[1], location[2], location[3], location[4] ?? null].join('\u0000'));
  }
  return found;
}

function jsonFindings(text) {
  return JSON.parse(text).map((f) => [f.code, f.path, String(f.line), String(f.column), f.detail].join('\u0000'));
}

function counts(keys) {
  const map = new Map();
  for (const key of keys) map.set(key, (map.get(key) ?? 0) + 1);
  return map;
}

const report = reportFindings(fs.readFileSync(process.argv[2], 'utf8'));
const json = jsonFindings(fs.readFileSync(process.argv[3], 'utf8'));
const a = counts(report);
const b = counts(json);
let differences = 0;
for (const [key, n] of a) {
  if (b.get(key) !== n) {
    if (differences++ < 10) console.log(`report ${n}, json ${b.get(key) ?? 0}: ${key.split('\u0000').join(' | ')}`);
  }
}
for (const [key, n] of b) {
  if (!a.has(key)) {
    if (differences++ < 10) console.log(`report 0, json ${n}: ${key.split('\u0000').join(' | ')}`);
  }
}
if (report.length === 0 || differences !== 0 || report.length !== json.length) {
  console.log(`FAIL: ${report.length} findings in the report, ${json.length} in json, ${differences} differ`);
  process.exit(1);
}
console.log(`ok   ${report.length} findings alike in the report and in json`);
