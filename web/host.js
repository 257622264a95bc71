// The page's side of the web host (hosts/web/web_host.cpp), run inside each
// instance of the program: the event queue and its wait, the canvases, the
// folder kept in IndexedDB, and the files the program writes there.
// Module.page (web/page.js) gives the canvases and what to do with a file
// the program wrote.

// The program's current directory: the folder kept in IndexedDB.
var WEB_FOLDER = '/dacpal';

Module.webEvents = [];
Module.webWake = null;
Module.webStopped = false;
Module.webFrames = 0;

Module.webQueue = function (kind, fields, code) {
  if (Module.webStopped) return;
  Module.webEvents.push({ kind: kind, fields: fields, code: code });
  if (Module.webWake) Module.webWake();
};

// Resolves on the next queued event, or after timeoutMs (never when
// negative): the only timer an idle page has is a colour cycle's.
Module.webWait = function (timeoutMs) {
  if (Module.webEvents.length) return Promise.resolve();
  return new Promise(function (resolve) {
    var timer = null;
    Module.webWake = function () {
      Module.webWake = null;
      if (timer !== null) clearTimeout(timer);
      if (!Module.webStopped) resolve();  // a stopped instance stays asleep and is collected
    };
    if (timeoutMs >= 0) timer = setTimeout(Module.webWake, timeoutMs);
  });
};

Module.webShowScreen = function (bytes) {
  if (!Module.webScreenImage) Module.webScreenImage = new ImageData(320, 200);
  Module.webScreenImage.data.set(bytes);
  Module.page.screen.getContext('2d').putImageData(Module.webScreenImage, 0, 0);
  if (Module.webFrames === 0) performance.mark('dacpal first frame');
  ++Module.webFrames;
  Module.page.frameShown(Module);
};

Module.webShowPicture = function (bytes, width, height) {
  var canvas = Module.page.picture;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  var image = new ImageData(width, height);
  image.data.set(bytes);
  canvas.getContext('2d').putImageData(image, 0, 0);
  Module.page.pictureShown(width, height);
};

Module.webCaption = function (text) { Module.page.caption(text); };
Module.webStatus = function (text) { Module.page.status(text); };

Module.webBeep = function () {
  try {
    var AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!Module.webAudio) Module.webAudio = new AudioContext();
    var audio = Module.webAudio, tone = audio.createOscillator(), gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 880;
    gain.gain.value = 0.05;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.08);
  } catch (e) {}  // no sound device: silent, as the contract allows
};

Module.webProgramEnded = function (status) {
  Module.webStopped = true;
  Module.webSync(function () { Module.page.ended(Module, status); });
};

// The folder goes to IndexedDB after every file written, so a closed tab
// keeps it.  One sync at a time: one asked for meanwhile runs after it.
Module.webSyncing = false;
Module.webSyncWaiting = [];
Module.webSync = function (done) {
  Module.webSyncWaiting.push(done || null);
  if (Module.webSyncing) return;
  Module.webSyncing = true;
  var callers = Module.webSyncWaiting;
  Module.webSyncWaiting = [];
  FS.syncfs(false, function (error) {
    Module.webSyncing = false;
    if (error) Module.page.status('the folder could not be kept: ' + error);
    callers.forEach(function (callback) { if (callback) callback(); });
    if (Module.webSyncWaiting.length) Module.webSync(Module.webSyncWaiting.pop());
  });
};

// What the program says on standard error (a file's name and what is
// wrong with it) shows on the page too.
Module.printErr = function (text) {
  console.warn(text);
  if (/^dacpal: /.test(text)) Module.page.message(text);
};

// A file the program finished writing in the folder: a save (renamed into
// place, or rewritten in place), a screenshot, a rescue.  A temporary file
// renamed away meanwhile is not one.
Module.webWritten = {};
Module.webBringingFiles = false;
Module.webFileWritten = function (path) {
  if (Module.webBringingFiles) return;  // the page's own copy of a file opened
  if (path.indexOf(WEB_FOLDER + '/') !== 0 || path.indexOf('/', WEB_FOLDER.length + 1) >= 0) return;
  if (Module.webWritten[path]) return;
  Module.webWritten[path] = true;
  setTimeout(function () {  // after the program's save has finished
    delete Module.webWritten[path];
    var bytes;
    try { bytes = FS.readFile(path); } catch (e) { return; }  // gone (a temporary file), or unreadable
    Module.webSync();
    Module.page.fileWritten(path.substring(WEB_FOLDER.length + 1), bytes);
  }, 0);
};

// Each start's steps on the page's timeline (make web-bench prints them):
// the script's own start, then main.
performance.mark('dacpal script');
Module.onRuntimeInitialized = function () { performance.mark('dacpal main'); };

// The folder is read from IndexedDB while the program's code is still
// being compiled (preInit runs before the wait for it, preRun after).
Module.preInit = Module.preInit || [];
Module.preInit.push(function () {
  FS.mkdir(WEB_FOLDER);
  FS.mount(IDBFS, {}, WEB_FOLDER);
  FS.chdir(WEB_FOLDER);
  var close = FS.close, rename = FS.rename, write = FS.write;
  FS.write = function (stream) {
    stream.webWritten = true;
    return write.apply(null, arguments);
  };
  // A file opened for writing but not written (a check that it may be) is not one.
  FS.close = function (stream) {
    var path = stream.path, written = stream.webWritten;
    close(stream);
    if (written && path) Module.webFileWritten(path);
  };
  FS.rename = function (from, to) {
    rename(from, to);
    Module.webFileWritten(FS.lookupPath(to).path);
  };
  addRunDependency('folder');
  // The page opens the folder's database while the code loads (web/dacpal.html):
  // where it is the one IDBFS would open, IDBFS takes it as opened.
  (Module.page.folder || Promise.resolve(null)).then(function (db) {
    if (db && db.name === WEB_FOLDER && db.version === IDBFS.DB_VERSION &&
        db.objectStoreNames.contains(IDBFS.DB_STORE_NAME))
      IDBFS.dbs[WEB_FOLDER] = db;
    FS.syncfs(true, webFolderRead);
  });
});

function webFolderRead(error) {
  if (error) Module.page.status('the folder could not be read: ' + error);
  if (!Module.page.files) return removeRunDependency('folder');
  // Files the page brings in (a drop, Open): into the folder before the program starts.
  Module.webBringingFiles = true;
  Module.page.files.forEach(function (file) { FS.writeFile(WEB_FOLDER + '/' + file.name, file.bytes); });
  Module.webBringingFiles = false;
  Module.webSync(function () { removeRunDependency('folder'); });
}

// The compiled code, once for every start of the program (web/dacpal.html
// begins compiling it while the page loads).  In the JSPI build (the glue
// has no Asyncify runtime) the program's waits are imports the browser
// suspends it on: they return the promise of what they wait for.
Module.instantiateWasm = function (imports, receiveInstance) {
  if (typeof Asyncify === 'undefined') {
    for (var module in imports) for (var name in imports[module]) {
      var f = imports[module][name];
      if (f === webWaitForEvent || f === webSleepForEver) imports[module][name] = new WebAssembly.Suspending(f);
    }
  }
  (Module.page.compiled || WebAssembly.compileStreaming(fetch(wasmBinaryFile)))
    .then(function (module) { return WebAssembly.instantiate(module, imports); })
    .then(function (instance) { receiveInstance(instance); })
    .catch(function (error) { Module.page.status('dacpal could not start: ' + error); });
  return {};
};
