// The page's side of the web host (hosts/web/web_host.cpp), run inside each
// instance of the program: the event queue and its wait, the canvases, the
// folder kept in IndexedDB, and the files the program writes there.
// Module.page (web/page.js) gives the canvases and what to do with a file
// the program wrote.

// The event kinds and modifier bits hosts/web/web_host.cpp reads.
var WEB_KEY = 1, WEB_CLICK = 2, WEB_MIDDLE_CLICK = 3, WEB_POINTER = 4;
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
  var canvas = Module.page.screen;
  var context = canvas.getContext('2d');
  var image = new ImageData(320, 200);
  image.data.set(bytes);
  context.putImageData(image, 0, 0);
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
// keeps it.
Module.webSync = function (done) {
  FS.syncfs(false, function (error) {
    if (error) Module.page.status('the folder could not be kept: ' + error);
    if (done) done();
  });
};

// A file the program finished writing in the folder: a save (renamed into
// place, or rewritten in place), a screenshot, a rescue.  A temporary file
// renamed away meanwhile is not one.
Module.webWritten = {};
Module.webFileWritten = function (path) {
  if (path.indexOf(WEB_FOLDER + '/') !== 0 || path.indexOf('/', WEB_FOLDER.length + 1) >= 0) return;
  if (Module.webWritten[path]) return;
  Module.webWritten[path] = true;
  setTimeout(function () {  // after the program's save has finished
    delete Module.webWritten[path];
    var bytes;
    try { bytes = FS.readFile(path); } catch (e) { return; }
    Module.webSync();
    Module.page.fileWritten(path.substring(WEB_FOLDER.length + 1), bytes);
  }, 0);
};

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir(WEB_FOLDER);
  FS.mount(IDBFS, {}, WEB_FOLDER);
  FS.chdir(WEB_FOLDER);
  var close = FS.close, rename = FS.rename;
  FS.close = function (stream) {
    var path = stream.path, writing = (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
    close(stream);
    if (writing && path) Module.webFileWritten(path);
  };
  FS.rename = function (from, to) {
    rename(from, to);
    Module.webFileWritten(FS.lookupPath(to).path);
  };
  if (Module.page.files) {  // files the page brings in (a drop, Open) before the program starts
    addRunDependency('page-files');
    FS.syncfs(true, function () {
      Module.page.files.forEach(function (file) { FS.writeFile(WEB_FOLDER + '/' + file.name, file.bytes); });
      Module.webSync(function () { removeRunDependency('page-files'); });
    });
  } else {
    addRunDependency('folder');
    FS.syncfs(true, function (error) {
      if (error) Module.page.status('the folder could not be read: ' + error);
      removeRunDependency('folder');
    });
  }
});
