#!/usr/bin/env bash
# Lints the built extension as Firefox's add-on checks do (web-ext lint):
# no error, and no warning but those the one manifest for both browsers
# brings (Firefox ignores the service worker Chromium runs; Chromium's
# chrome.dom is looked for, and Firefox's own call used where it is
# missing). web-ext is a test tool only: installed here, at a pinned
# version, into the build folder. Exit 77 (skipped) without npm.
# usage: web_ext_lint.sh EXTENSION_FOLDER TOOLS_FOLDER
set -euo pipefail
extension=$1
tools=$2
version=10.7.0

if ! command -v npm > /dev/null; then
  echo "npm is not installed: web-ext cannot be had" >&2
  exit 77
fi
web_ext=$tools/node_modules/.bin/web-ext
if [ "$("$web_ext" --version 2> /dev/null)" != "$version" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --no-save --loglevel=error "web-ext@$version" >&2
fi
"$web_ext" lint --output json --source-dir "$extension" > "$tools/lint.json" || true
node - "$tools/lint.json" <<'JS'
const report = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const expected = new Set(['BACKGROUND_SERVICE_WORKER_IGNORED', 'UNSUPPORTED_API dom.openOrClosedShadowRoot']);
let failed = false;
for (const kind of ['errors', 'warnings', 'notices']) {
  for (const message of report[kind]) {
    const api = message.code === 'UNSUPPORTED_API' ? ' ' + message.message.split(' ')[0] : '';
    const known = kind !== 'errors' && expected.has(message.code + api);
    console.log(`${known ? 'expected' : 'FAILED'}: ${kind}: ${message.code}: ${message.message} (${message.file || ''})`);
    failed = failed || !known;
  }
}
console.log(`web-ext lint: ${report.summary.errors} errors, ${report.summary.warnings} warnings`);
process.exit(failed ? 1 : 0);
JS
