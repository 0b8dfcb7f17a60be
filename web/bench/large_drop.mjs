// SPDX-License-Identifier: MIT
// The page on a large folder pick, in headless Chromium or Firefox: for each COUNT, a folder
// of COUNT tiny archives (two tracks of 100 bytes, a thousand to a subfolder) is
// written in WORK_FOLDER and picked on a fresh page. While it is checked, a row of
// the list is clicked open and shut, and its heading clicked to sort, again and
// again. Writes one line per COUNT: the seconds the browser took to make the list
// of files before the page sees it, the seconds from then to the last verdict
// listed, archives a second, the slowest click of each kind (from the press to the
// frame after its answer, and of that the wait for the window and the page's own
// handling), the longest the window's thread was busy at a stretch, and the
// processor time and peak memory (proportional set size) of all of the browser's
// processes, from the pick to the last verdict, with the peak of the one process
// that runs the page. The clicks come as soon as the page has answered the one
// before; with --click-gap MS, at least MS apart (a person's pace: 1000), and with
// --no-clicks not at all.
//
//   node large_drop.mjs [--click-gap MS | --no-clicks] chromium|firefox PAGE_FOLDER NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT...
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pickFolder, servePage, startBrowser } from '../tests/browser.mjs';
import { megabytes, processMemory, processTree, runsPages, writeTinyCollection } from './tiny_collection.mjs';

const args = process.argv.slice(2);
let clickGap = 0;
let clicking = true;
if (args[0] === '--click-gap') {
  clickGap = Number(args[1]);
  args.splice(0, 2);
} else if (args[0] === '--no-clicks') {
  clicking = false;
  args.shift();
}
const [kind, pageFolder, nativeFolder, workFolder, ...countTexts] = args;
const counts = countTexts.map(Number);
if (!['chromium', 'firefox'].includes(kind) || !pageFolder || !nativeFolder || !workFolder || counts.length === 0 ||
    !counts.every((count) => count >= 1) || !(clickGap >= 0)) {
  console.error('usage: node large_drop.mjs [--click-gap MS | --no-clicks] chromium|firefox PAGE_FOLDER ' +
    'NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT...');
  process.exit(2);
}

// Waits until `gap` milliseconds have passed since the click before, then clicks.
let lastClick = 0;
async function clickPaced(page, selector) {
  await new Promise((resume) => setTimeout(resume, Math.max(lastClick + clickGap - Date.now(), 0)));
  lastClick = Date.now();
  await page.click(selector);
}

// The memory of all of the browser's processes, and of the largest that runs pages.
function treeMemory(root) {
  let all = 0;
  let pages = 0;
  for (const pid of processTree(root)) {
    const bytes = processMemory(pid);
    all += bytes;
    pages = runsPages(pid) ? Math.max(pages, bytes) : pages;
  }
  return { all, pages };
}

// The processor time all of them have taken, in seconds.
function treeSeconds(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return ticks / 100;
}

// The processor seconds of the browser's input-output thread (Chromium's, which
// answers the files' looks and reads) and of each page process's main thread.
function threadSeconds(root) {
  const seconds = { io: 0, windows: new Map() };
  const ticks = (path) => {
    const stat = readFileSync(path, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), seconds: (Number(fields[11]) + Number(fields[12])) / 100 };
  };
  for (const pid of processTree(root)) {
    try {
      if (pid === root) {
        for (const task of readdirSync(`/proc/${pid}/task`)) {
          const thread = ticks(`/proc/${pid}/task/${task}/stat`);
          seconds.io += thread.name === 'Chrome_IOThread' ? thread.seconds : 0;
        }
      } else if (runsPages(pid)) {
        seconds.windows.set(pid, ticks(`/proc/${pid}/task/${pid}/stat`).seconds);
      }
    } catch {
      // ended meanwhile
    }
  }
  return seconds;
}

// What the input-output thread and the busiest page's main thread took between two readings.
function threadsBetween(before, after) {
  let window = 0;
  for (const [pid, seconds] of after.windows) {
    window = Math.max(window, seconds - (before.windows.get(pid) ?? 0));
  }
  return { io: after.io - before.io, window };
}

// The slowest click of each kind: its time, how long it waited, how long the page took.
function slowest(clicks) {
  return ['open', 'back', 'sort'].map((what) => {
    const click = clicks.filter((one) => one.what === what).sort((a, b) => b.ms - a.ms)[0];
    return click === undefined ? `${what} none`
      : `${what} ${click.ms.toFixed(0)} ms (waited ${click.waited.toFixed(0)}, handled ${click.handled.toFixed(0)})`;
  }).join(', ');
}

const server = await servePage(resolve(pageFolder));
const session = await startBrowser(kind);
const { browser, close } = session;
const browserPid = browser.process().pid;

for (const count of counts) {
  const folder = join(resolve(workFolder), `drop-${count}`);
  writeTinyCollection(nativeFolder, folder, count);
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready]');
  await page.evaluate(() => {
    window.clicks = [];
    window.busiest = 0;
    // From the page's first sight of the pick: the browser makes the files' list
    // before that, holding the window as it does.
    document.getElementById('pick-folder').addEventListener('change', () => {
      window.pickedAt = performance.now();
      window.busiest = 0;
    }, true);
    new MutationObserver(() => { window.checkedAt = performance.now(); })
      .observe(document.body, { attributes: true, attributeFilter: ['data-checked'] });
    // A click's time: from the press to the frame drawn after the page's answer, of
    // which it waited for the window's thread until the page saw it, and the page
    // took to handle it (the listeners on the document run before and after the
    // page's own).
    document.addEventListener('click', (event) => {
      const pressed = event.timeStamp;
      const click = {
        what: event.target.closest('th') ? 'sort' : event.target.closest('#details-back') ? 'back' : 'open',
        waited: performance.now() - pressed,
      };
      document.addEventListener('click', () => { click.handled = performance.now() - pressed - click.waited; },
        { once: true });
      requestAnimationFrame(() => setTimeout(() => window.clicks.push({ ...click, ms: performance.now() - pressed }), 0));
    }, true);
    // The window's thread busy at a stretch: how late a timer of 10 ms runs.
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      if (window.pickedAt !== undefined && last >= window.pickedAt) {
        window.busiest = Math.max(window.busiest, now - last - 10);
      }
      last = now;
    }, 10);
  });
  const peak = treeMemory(browserPid);
  const sample = () => {
    const now = treeMemory(browserPid);
    peak.all = Math.max(peak.all, now.all);
    peak.pages = Math.max(peak.pages, now.pages);
  };
  const secondsBefore = treeSeconds(browserPid);
  const threadsBefore = threadSeconds(browserPid);
  const sampler = setInterval(sample, 200);
  const uploaded = Date.now();
  await pickFolder(session, page, '#pick-folder', folder);
  // How long the browser took to make the list of files, before the page saw it.
  let listSeconds = null;
  while (listSeconds === null) {
    const sinceChange = await page.evaluate(() => (window.pickedAt === undefined ? null
      : performance.now() - window.pickedAt));
    listSeconds = sinceChange === null ? null : (Date.now() - uploaded - sinceChange) / 1000;
  }
  // Asked again and again rather than waited for: a wait longer than the browser
  // protocol's limit fails.
  const checked = () => page.evaluate(() => document.body.dataset.checked !== undefined);
  const listed = () => page.evaluate(() => document.querySelector('#archive-table tbody button.link') !== null);
  while (!(await listed())) {
    await new Promise((resume) => setTimeout(resume, 500));
  }
  while (!(await checked())) {
    if (clicking) {
      await clickPaced(page, '#archive-table tbody tr:first-child button.link').catch(() => {});
      await page.waitForSelector('#details[open]', { timeout: 5000 }).catch(() => {});
      await clickPaced(page, '#details-back').catch(() => {});
      await clickPaced(page, 'th[data-key="file_size"] button').catch(() => {});
    }
    await new Promise((resume) => setTimeout(resume, 500));
  }
  clearInterval(sampler);
  sample();
  const processorSeconds = treeSeconds(browserPid) - secondsBefore;
  const threads = threadsBetween(threadsBefore, threadSeconds(browserPid));
  const measured = await page.evaluate(() => ({
    seconds: (window.checkedAt - window.pickedAt) / 1000,
    archives: Number(document.body.dataset.checked),
    clicks: window.clicks,
    busiest: window.busiest,
  }));
  console.log(`${measured.archives} archives: the browser's list ${listSeconds.toFixed(1)} s, then ` +
    `${measured.seconds.toFixed(1)} s, ` +
    `${(measured.archives / measured.seconds).toFixed(0)} archives/s, processor ${processorSeconds.toFixed(1)} s ` +
    `(the window's thread ${threads.window.toFixed(1)} s${kind === 'chromium' ? `, the browser's input-output thread ${threads.io.toFixed(1)} s` : ''}); ` +
    `slowest of ${measured.clicks.length} clicks ${slowest(measured.clicks)}; window busiest ${measured.busiest.toFixed(0)} ms; ` +
    `peak memory ${megabytes(peak.all)}, of the page's process ${megabytes(peak.pages)}`);
  await page.close();
  rmSync(folder, { recursive: true, force: true });
}
await close();
server.close();
