// The browser side of the web tests: Debian's chromium, headless, driven by
// puppeteer-core.  It reads one JSON command a line on standard input and
// answers each with one JSON line, so a Python test drives the page as the
// window tests drive the window (tests/web/web_harness.py).
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.DACPAL_CHROMIUM || '/usr/bin/chromium';

let browser = null, context = null, page = null, downloads = null, errors = [], dialogsSeen = [];

// Key names as puppeteer spells them, with modifiers: "Control+F5".
async function press(chord) {
  const parts = chord.split('+');
  const key = parts.pop();
  for (const m of parts) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of parts.reverse()) await page.keyboard.up(m);
}

// The 320 x 200 canvas as the program drew it (or the picture's), as RGB.
async function canvasPixels(id) {
  return page.evaluate((id) => {
    const canvas = document.getElementById(id);
    if (canvas.hidden) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  }, id);
}

// Every process of the browser: its CPU time in clock ticks, from /proc.
function browserTicks() {
  const root = browser.process().pid;
  const children = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children[entry] = { parent: fields[1], ticks: Number(fields[11]) + Number(fields[12]) };
    } catch (e) { /* gone meanwhile */ }
  }
  let total = 0;
  const wanted = new Set([String(root)]);
  let grown = true;
  while (grown) {
    grown = false;
    for (const [pid, p] of Object.entries(children))
      if (!wanted.has(pid) && wanted.has(p.parent)) { wanted.add(pid); grown = true; }
  }
  for (const pid of wanted) if (children[pid]) total += children[pid].ticks;
  return total;
}

const commands = {
  async launch({ downloadDir }) {
    browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
             '--disable-background-networking', '--disable-component-update'],
    });
    return {};
  },
  async open({ url, downloadDir, counters, picker, withoutJspi }) {
    if (context) await context.close();
    context = await browser.createBrowserContext();  // its own IndexedDB: a first visit
    page = await context.newPage();
    errors = [];
    dialogsSeen = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.setViewport({ width: 1280, height: 800 });
    downloads = downloadDir;
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior',
                       { behavior: 'allow', downloadPath: downloadDir, browserContextId: context.id });
    if (withoutJspi) {
      // A browser that cannot suspend wasm (no JavaScript Promise Integration).
      await page.evaluateOnNewDocument(() => {
        delete WebAssembly.Suspending;
        delete WebAssembly.promising;
      });
    }
    if (counters) {
      // Counts every timer and animation frame the page asks for, and every database it opens.
      await page.evaluateOnNewDocument(() => {
        const counts = window.dacpalCounts = { timeouts: 0, intervals: 0, frames: 0, databaseOpens: 0 };
        const wrap = (owner, name, key) => {
          const original = owner[name];
          owner[name] = function (...args) { counts[key]++; return original.apply(this, args); };
        };
        wrap(window, 'setTimeout', 'timeouts');
        wrap(window, 'setInterval', 'intervals');
        wrap(window, 'requestAnimationFrame', 'frames');
        wrap(indexedDB, 'open', 'databaseOpens');
      });
    }
    if (picker) {
      // A stand-in for the File System Access picker: it hands out handles
      // to the files the test gives (window.testPicks, one list a pick) and
      // keeps what the page writes through them (window.testWritten).
      await page.evaluateOnNewDocument(() => {
        window.testPicks = [];
        window.testWritten = [];
        window.showOpenFilePicker = async () => {
          const pick = window.testPicks.shift();
          if (!pick) throw new DOMException('no file', 'AbortError');
          return pick.map(({ name, base64 }) => ({
            kind: 'file',
            name,
            getFile: async () => new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name),
            requestPermission: async () => 'granted',
            createWritable: async () => {
              const parts = [];
              return {
                write: async (data) => { parts.push(...new Uint8Array(data)); },
                close: async () => { window.testWritten.push({ name, bytes: btoa(String.fromCharCode(...parts)) }); },
              };
            },
          }));
        };
      });
    }
    await page.goto(url);
    return {};
  },
  // The page's confirmation dialogs from now on: accepted or dismissed, and counted.
  async dialogs({ accept }) {
    page.removeAllListeners('dialog');
    page.on('dialog', (d) => { dialogsSeen.push(d.message()); accept ? d.accept() : d.dismiss(); });
    return {};
  },
  async dialogsSeen() { return { seen: dialogsSeen }; },
  async pick({ button, files }) {
    await page.evaluate((files) => window.testPicks.push(files), files);
    await page.click('#' + button);
    return {};
  },
  async reload() {
    await page.reload();
    return {};
  },
  async keys({ keys }) {
    for (const k of keys) await press(k);
    return {};
  },
  async type({ text }) {
    await page.keyboard.type(text);
    return {};
  },
  async screen() { return canvasPixels('screen'); },
  async picture() { return canvasPixels('picture'); },
  async eval({ js }) { return { value: await page.evaluate(js) }; },
  // A file dropped on the page, as a file manager drops it.
  async drop({ files }) {
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const f of files) {
        const bytes = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], f.name));
      }
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    return {};
  },
  // A button's file chooser, answered with these files.
  async choose({ button, paths }) {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#' + button)]);
    await chooser.accept(paths);
    return {};
  },
  // The mouse on picture pixel x, y (its centre on the canvas as shown).
  async pointAt({ x, y, click, button }) {
    const box = await page.evaluate(() => {
      const c = document.getElementById('picture'), r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, w: r.width, h: r.height, pw: c.width, ph: c.height };
    });
    const px = box.left + (x + 0.5) * box.w / box.pw, py = box.top + (y + 0.5) * box.h / box.ph;
    await page.mouse.move(px, py);
    if (click) await page.mouse.click(px, py, { button: button || 'left' });
    return {};
  },
  async wheel({ deltaY }) {
    await page.mouse.wheel({ deltaY });
    return {};
  },
  async screenshot({ file }) {
    await page.screenshot({ path: file });
    return {};
  },
  async ticks() { return { ticks: browserTicks() }; },
  // The page's own main thread: seconds of tasks and of script so far.
  async metrics() {
    const m = await page.metrics();
    return { task: m.TaskDuration, script: m.ScriptDuration };
  },
  async errors() { return { errors }; },
  async close() {
    if (browser) await browser.close();
    browser = null;
    return {};
  },
};

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  queue = queue.then(async () => {
    let answer;
    try {
      const command = JSON.parse(line);
      answer = { ok: true, ...(await commands[command.op](command)) };
    } catch (e) {
      answer = { ok: false, error: String(e && e.stack || e) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  });
});
lines.on('close', () => { queue.then(() => commands.close()).then(() => process.exit(0)); });
