#!/usr/bin/env bash
# stage: the browser page built with Emscripten, its module under Node, the page in Chromium
#
# The browser page: builds it (scripts/web: Emscripten, the page in build/web), runs the tests of
# the WebAssembly module under Node against the release build's kelvo command, then the page in
# headless Chromium driven by playwright-core from npm (installed into build/web-test). The
# screenshots and the reported time per edit land in build/web-test. The kelvo command is built
# when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages chromium
release_build kelvo_cli

build="build/release${KELVO_BUILD_SUFFIX:-}"
./scripts/web --build-only

test_dir="$PWD/build/web-test${KELVO_BUILD_SUFFIX:-}"
mkdir -p "$test_dir"
if [ ! -f "$test_dir/node_modules/playwright-core/package.json" ]; then
    npm install --prefix "$test_dir" --no-audit --no-fund --loglevel=error playwright-core >/dev/null
fi

export KELVO_WEB_SITE="$PWD/build/web${KELVO_BUILD_SUFFIX:-}"
export KELVO_COMMAND="$PWD/$build/programs/kelvo"
export KELVO_PLAYWRIGHT="$test_dir/node_modules/playwright-core"
export KELVO_CHROMIUM="$(command -v chromium)"
export KELVO_WEB_TEST_OUTPUT="$test_dir"
node --test tests/web/module.test.mjs
node --test tests/web/browser.test.mjs
echo "screenshots and timings: $test_dir"
cat "$test_dir/timings.txt"
