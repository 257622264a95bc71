// The program's script as the page loads it: emscripten's glue with its
// names shortened and its dead code dropped by Debian's terser (emscripten
// would use closure for that, and Debian's is too old), about two thirds of
// its size, so less for the browser to compile before the program starts.
// Chromium's compile hint (web/compile_hints.js) goes back as the first line.
// One change first: the glue's file errors take Error's prototype without
// making an Error.  `prototype = new Error` captured a stack trace while the
// glue starts, and with DevTools attached (as the tests and make web-bench
// drive the page) that reparses the whole glue for its source positions:
// about 2.5 ms before main.  Every FS error is still an Error (instanceof),
// with its errno and message; none ever had a stack of its own.
// On any failure the script is removed, so the next build links it again.
//   NODE_PATH=/usr/share/nodejs node minify.js SCRIPT HINTS
'use strict';
const fs = require('fs');
const { minify } = require('terser');

function fail(message) {
  console.error(message);
  try { fs.unlinkSync(script); } catch (e) { /* already gone */ }
  process.exit(1);
}

const [script, hintsFile] = process.argv.slice(2);
if (!script || !hintsFile) {
  console.error('usage: minify.js SCRIPT HINTS');
  process.exit(2);
}
const hints = fs.readFileSync(hintsFile, 'utf8').trimEnd();
let code = fs.readFileSync(script, 'utf8');
if (!code.startsWith(hints.split('\n')[0] + '\n')) {
  fail(script + ': does not begin with the compile hint of ' + hintsFile);
}
const ERRNO_PROTOTYPE = 'FS.ErrnoError.prototype=new Error;';
const found = code.split(ERRNO_PROTOTYPE).length - 1;
if (found !== 1) {
  fail(script + ': expected the glue\'s "' + ERRNO_PROTOTYPE + '" once, found it ' + found + ' times');
}
code = code.replace(ERRNO_PROTOTYPE, 'FS.ErrnoError.prototype=Object.create(Error.prototype);');
// Names only inside the glue's own function: createDacpal, which the page
// calls, and every property (Module's, the wasm's imports and exports) keep theirs.
minify(code, { ecma: 2020, compress: { passes: 2 }, mangle: true, format: { comments: false, preamble: hints } })
  .then((result) => {
    if (!/^var createDacpal=/m.test(result.code)) throw new Error('createDacpal is gone');
    fs.writeFileSync(script, result.code + '\n');
  })
  .catch((error) => fail(script + ': ' + (error && error.message || error)));
