// The page around the program: the canvases' sizes, the keys and pointer,
// the Open and Picture buttons, a drop, and what happens to a file the
// program writes (a download, and where the browser allows it, written back
// to the file it was opened from).  Opening a file starts the program again
// on it, as `dacpal FILE` would; the folder (IndexedDB) stays.
(function () {
  'use strict';
  // The event kinds hosts/web/web_host.cpp reads.
  var WEB_KEY = 1, WEB_CLICK = 2, WEB_MIDDLE_CLICK = 3, WEB_POINTER = 4;
  var PICTURE_NAMES = /\.(pcx|bmp|png|gif|lbm|iff|ilbm)$/i;
  var MIB = 1024 * 1024;
  var PAGE_FILE_LIMIT = 256 * MIB;
  var $ = function (id) { return document.getElementById(id); };
  var screen = $('screen'), picture = $('picture'), captionLine = $('caption'), statusLine = $('status');
  screen.getContext('2d');  // made now, while the program's code still compiles
  var current = null;                 // the running program
  var opened = { file: '', picture: '' };
  var handles = {};                   // folder name -> the FileSystemFileHandle it came from
  var pictureZoom = 0;                // 0: fitted to the room beside the editor
  var timing = window.dacpalTiming = { firstFrame: null, firstDrawn: null, keyToFrame: [], downloads: [] };
  var keyAt = null;                   // when the key the next frame answers was pressed

  // 4:3 at a whole multiple of 320 x 240, in the room there is.
  function layout() {
    var shown = !picture.hidden;
    var roomW = window.innerWidth - 16, roomH = window.innerHeight - $('bar').offsetHeight - 16;
    // The editor first; the picture keeps at least its own size (or a third) beside it.
    var editorW = shown ? roomW - Math.min(picture.width, roomW / 3) - 8 : roomW;
    var k = Math.max(1, Math.floor(Math.min(editorW / 320, roomH / 240)));
    screen.style.width = 320 * k + 'px';
    screen.style.height = 240 * k + 'px';
    if (shown) {
      var fit = Math.floor(Math.min((roomW - 320 * k - 8) / picture.width, roomH / picture.height));
      var zoom = pictureZoom || Math.max(1, fit);
      picture.style.width = picture.width * zoom + 'px';
      picture.style.height = picture.height * zoom + 'px';
    }
  }
  window.addEventListener('resize', layout);

  function download(name, bytes) {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    timing.downloads.push(name);
  }

  async function writeBack(name, bytes) {
    var handle = handles[name];
    if (!handle) return;
    try {
      var writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
    } catch (e) {
      page.status('could not write ' + name + ' back: ' + e.message + ' (it was downloaded)');
    }
  }

  var page = {
    compiled: window.dacpalCompiled || null,
    folder: window.dacpalFolder || null,
    screen: screen,
    picture: picture,
    files: null,
    frameShown: function (m) {
      if (m !== current) return;
      if (timing.firstFrame === null) {
        timing.firstFrame = -1;
        timing.firstDrawn = performance.now();  // on the canvas; firstFrame: the paint after it
        requestAnimationFrame(function () { timing.firstFrame = performance.now(); });
      }
      if (keyAt !== null) {
        var at = keyAt;
        keyAt = null;
        requestAnimationFrame(function () { timing.keyToFrame.push(performance.now() - at); });
      }
    },
    pictureShown: function () {
      if (picture.hidden) {
        picture.hidden = false;
        layout();
      }
    },
    caption: function (text) { captionLine.textContent = text; },
    status: function (text) { statusLine.textContent = text; },
    message: function (text) { statusLine.textContent = text; },
    ended: function (m, status) {
      if (m !== current) return;
      var said = statusLine.textContent ? statusLine.textContent + ' \u2014 ' : '';
      page.status(said + 'dacpal ended' + (status ? ' with status ' + status : '') + '. Press a key to start it again.');
      current = null;
    },
    fileWritten: function (name, bytes) {
      download(name, bytes);
      writeBack(name, bytes);
    },
  };

  function start(args, files) {
    if (current) current.webStopped = true;  // its wait never ends; it is collected
    picture.hidden = true;
    captionLine.textContent = '';
    statusLine.textContent = '';
    layout();
    var m = { arguments: args, page: Object.assign({}, page, { files: files || null }) };
    current = m;
    createDacpal(m);
  }

  // A name as the folder keeps it: its last part, never a directory.
  function folderName(name) {
    var last = name.replace(/^.*[\\/]/, '');
    return last === '' || last === '.' || last === '..' ? 'file' : last;
  }
  // On the command line, never read as an option ("--help.pal").
  function asArgument(name) { return './' + name; }

  // Files from a drop or a button: copied into the folder, then the program
  // starts on them.  picture: the one file is the picture beside the editor.
  async function openFiles(list, asPicture) {
    var files = [], taken = {};
    for (var i = 0; i < list.length; ++i) {
      var item = list[i], file, name = folderName(item.name || '');
      try {
        file = item.getFile ? await item.getFile() : item;
        name = folderName(file.name);
        // The folder lives in the page's memory and in IndexedDB: a file
        // larger than any the program reads whole is refused before it is read.
        if (file.size > PAGE_FILE_LIMIT)
          throw new Error('too large for the page\'s folder (' + Math.ceil(file.size / MIB) + ' MiB; at most ' +
                          PAGE_FILE_LIMIT / MIB + ' MiB)');
        var bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        page.status('dacpal: ' + name + ': ' + e.message);
        return;
      }
      taken[name] = item.getFile ? item : null;
      files.push({ name: name, bytes: bytes });
    }
    if (!files.length) return;
    // Starting again on another file loses what was not saved, as quitting would.
    if (current && current.webKeysTaken > 0 &&
        !window.confirm('Open ' + files.map(function (f) { return f.name; }).join(' and ') +
                        '? Changes not saved with F5 are lost.')) return;
    if (asPicture) {
      opened.picture = files[0].name;
    } else if (files.length === 1) {
      opened = { file: files[0].name, picture: '' };
    } else {
      var pictures = files.filter(function (f) { return PICTURE_NAMES.test(f.name); });
      var others = files.filter(function (f) { return !PICTURE_NAMES.test(f.name); });
      var file = others.length ? others[0] : pictures.shift();
      opened = { file: file.name, picture: pictures.length ? pictures[0].name : '' };
    }
    Object.keys(taken).forEach(function (name) {
      if (taken[name]) handles[name] = taken[name]; else delete handles[name];
    });
    var args = [];
    if (opened.picture) args.push('--picture', asArgument(opened.picture));
    if (opened.file) args.push(asArgument(opened.file));
    start(args, files);
  }
  window.dacpal = { openFiles: openFiles, current: function () { return current; } };

  async function pick(asPicture) {
    if (window.showOpenFilePicker) {
      try {
        var picked = await window.showOpenFilePicker({ multiple: false });
        if (!asPicture) await picked[0].requestPermission({ mode: 'readwrite' });
        return openFiles(picked, asPicture);
      } catch (e) {
        if (e.name === 'AbortError') return;
      }
    }
    var input = asPicture ? $('pictureInput') : $('openInput');
    input.value = '';
    input.click();
  }
  $('open').addEventListener('click', function (e) { e.target.blur(); pick(false); });
  $('openPicture').addEventListener('click', function (e) { e.target.blur(); pick(true); });
  $('openInput').addEventListener('change', function (e) { openFiles(e.target.files, false); });
  $('pictureInput').addEventListener('change', function (e) { openFiles(e.target.files, true); });
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    openFiles(e.dataTransfer.files, false);
  });

  document.addEventListener('keydown', function (e) {
    if (e.target && (e.target.tagName === 'INPUT')) return;
    e.preventDefault();  // F5 saves here; it does not reload the page
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      if (!e.repeat) {
        if (document.fullscreenElement) document.exitFullscreen();
        else document.documentElement.requestFullscreen().catch(function () {});
      }
      return;
    }
    if (!current) {  // ended: a key starts it again
      opened = { file: '', picture: '' };
      start([]);
      return;
    }
    var modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                    (e.getModifierState('AltGraph') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
    var chars = Array.from(e.key);
    var character = chars.length === 1 ? chars[0].codePointAt(0) : 0;
    keyAt = e.timeStamp;
    current.webKeysTaken = (current.webKeysTaken || 0) + 1;
    current.webQueue(WEB_KEY, [modifiers, character, Math.floor(e.timeStamp), 0], e.code);
  });

  // The picture pixel under the pointer.
  function picturePixel(e) {
    var x = Math.floor(e.offsetX * picture.width / picture.clientWidth);
    var y = Math.floor(e.offsetY * picture.height / picture.clientHeight);
    return [Math.min(Math.max(x, 0), picture.width - 1), Math.min(Math.max(y, 0), picture.height - 1)];
  }
  picture.addEventListener('mousemove', function (e) {
    if (current) current.webQueue(WEB_POINTER, picturePixel(e).concat([0, 0]));
  });
  picture.addEventListener('mouseleave', function () { if (current) current.webQueue(WEB_POINTER, [-1, -1, 0, 0]); });
  picture.addEventListener('mousedown', function (e) {
    if (!current) return;
    if (e.button === 0) current.webQueue(WEB_CLICK, picturePixel(e).concat([0, 0]));
    if (e.button === 1) { e.preventDefault(); current.webQueue(WEB_MIDDLE_CLICK, [0, 0, 0, 0]); }
  });
  picture.addEventListener('wheel', function (e) {
    e.preventDefault();
    var now = Math.round(picture.clientWidth / picture.width);
    pictureZoom = Math.min(64, Math.max(1, now + (e.deltaY < 0 ? 1 : -1)));
    layout();
  }, { passive: false });

  start([]);
})();
