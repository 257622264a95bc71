// The program's script as the page loads it: emscripten's glue with its
// names shortened and its dead code dropped by Debian's terser (emscripten
// would use closure for that, and Debian's is too old), about two thirds of
// its size, so less for the browser to compile before the program starts.
// Chromium's compile hint (web/compile_hints.js) goes back as the first line.
//   NODE_PATH=/usr/share/nodejs node minify.js SCRIPT HINTS
'use strict';
const fs = require('fs');
const { minify } = require('terser');

const [script, hintsFile] = process.argv.slice(2);
if (!script || !hintsFile) {
  console.error('usage: minify.js SCRIPT HINTS');
  process.exit(2);
}
const hints = fs.readFileSync(hintsFile, 'utf8').trimEnd();
const code = fs.readFileSync(script, 'utf8');
if (!code.startsWith(hints.split('\n')[0] + '\n')) {
  console.error(script + ': does not begin with the compile hint of ' + hintsFile);
  process.exit(1);
}
// Names only inside the glue's own function: createDacpal, which the page
// calls, and every property (Module's, the wasm's imports and exports) keep theirs.
minify(code, { ecma: 2020, compress: { passes: 2 }, mangle: true, format: { comments: false, preamble: hints } })
  .then((result) => {
    if (!/^var createDacpal=/m.test(result.code)) throw new Error('createDacpal is gone');
    fs.writeFileSync(script, result.code + '\n');
  })
  .catch((error) => {
    console.error(script + ': ' + (error && error.message || error));
    process.exit(1);
  });
