// SPDX-License-Identifier: MIT
// Where a sort of a large list goes in Chromium, from the press to the frame that
// shows it: a folder of COUNT tiny archives is picked (as large_drop.mjs does) and,
// once the list shows, its heading is clicked to sort by size CLICKS times, one a
// second (a person's pace), while the browser's performance trace runs: with 70% of
// them listed, from the last verdict on, and three seconds later. For each click: how
// long it waited for the window's thread, how long the page took to handle it, the
// browser's own measure to the next frame drawn (Event Timing; not given below 16 ms,
// and in headless Chromium at times long after the frame was committed), the time
// from the press to the commit of the frame after the handling (the window's thread
// handing it on to be drawn), and what the window's thread did from the handling to
// that commit, by the trace's names of the work, the largest first.
//
//   node sort_click_trace.mjs PAGE_FOLDER NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT CLICKS
import { rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pickFolder, servePage, startBrowser } from '../tests/browser.mjs';
import { writeTinyCollection } from './tiny_collection.mjs';

const [pageFolder, nativeFolder, workFolder, countText, clicksText] = process.argv.slice(2);
const count = Number(countText);
const clicks = Number(clicksText);
if (!pageFolder || !nativeFolder || !workFolder || !(count >= 1) || !(clicks >= 1)) {
  console.error('usage: node sort_click_trace.mjs PAGE_FOLDER NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT CLICKS');
  process.exit(2);
}

const CATEGORIES = ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing',
  'v8.gc'];

// The work of the window's thread in [from, to] (trace microseconds): each task's
// time, and inside the tasks the time of each named kind of work, the outermost of
// each kind only.
function windowWork(events, mainThread, from, to) {
  const named = new Map();
  let tasks = 0;
  let taskTime = 0;
  for (const event of events) {
    if (event.tid !== mainThread || event.ph !== 'X' || event.dur === undefined) {
      continue;
    }
    const start = Math.max(event.ts, from);
    const end = Math.min(event.ts + event.dur, to);
    if (end <= start) {
      continue;
    }
    if (event.name === 'ThreadControllerImpl::RunTask') {
      tasks += 1;
      taskTime += end - start;
      continue;
    }
    if (event.name === 'RunTask') {
      continue;  // the same tasks, as the browser's tools name them
    }
    let name = event.name;
    if (name === 'FunctionCall' && event.args?.data?.functionName) {
      name = `FunctionCall ${event.args.data.functionName}`;
    } else if (name === 'EventDispatch' && event.args?.data?.type) {
      name = `EventDispatch ${event.args.data.type}`;
    }
    named.set(name, (named.get(name) ?? 0) + end - start);
  }
  const top = [...named].sort((a, b) => b[1] - a[1]).slice(0, 12)
    .map(([name, time]) => `${name} ${(time / 1000).toFixed(1)}`).join('; ');
  return `${tasks} tasks ${(taskTime / 1000).toFixed(1)} ms: ${top}`;
}

async function clickAndTrace(page, label) {
  await page.evaluate(() => { window.sortClicks = []; });
  await page.tracing.start({ categories: CATEGORIES });
  for (let click = 0; click < clicks; ++click) {
    await page.click('th[data-key="file_size"] button');
    await new Promise((resume) => setTimeout(resume, 1000));
  }
  const trace = JSON.parse(new TextDecoder().decode(await page.tracing.stop()));
  const { sortClicks, timings } = await page.evaluate(() => ({ sortClicks: window.sortClicks, timings: window.timings }));
  const events = trace.traceEvents;
  // The page's times and the trace's in one base: the mark of each click is in both.
  const marks = events.filter((event) => event.name === 'sort pressed').sort((a, b) => a.ts - b.ts);
  const mainThread = marks[0]?.tid;
  const offset = marks.length === sortClicks.length ? marks[0].ts - sortClicks[0].started * 1000 : null;
  console.log(`${label}:`);
  sortClicks.forEach((click, index) => {
    const timing = timings.find((entry) => Math.abs(entry.startTime - click.pressed) < 1);
    let line = `  click ${index + 1}: waited ${(click.started - click.pressed).toFixed(0)} ms, handled ` +
      `${(click.ended - click.started).toFixed(0)}, the browser's measure to the next frame ` +
      `${timing === undefined ? 'not given' : `${timing.duration} ms`}`;
    if (offset !== null) {
      // The frame with the page's answer, as the window's thread hands it on to be drawn.
      const from = offset + click.ended * 1000;
      const commit = events.find((event) => event.tid === mainThread && event.name === 'Commit' && event.ts >= from);
      if (commit !== undefined) {
        const to = commit.ts + commit.dur;
        line += `; its frame committed at ${((to - offset) / 1000 - click.pressed).toFixed(0)} ms, ` +
          `after the handling the window's ${windowWork(events, mainThread, from, to)}`;
      }
    }
    console.log(line);
  });
}

const server = await servePage(resolve(pageFolder));
const session = await startBrowser('chromium');
const folder = join(resolve(workFolder), `sort-${count}`);
writeTinyCollection(nativeFolder, folder, count);
const page = await session.browser.newPage();
await page.setViewport({ width: 1200, height: 900 });
await page.goto(server.url);
await page.waitForSelector('body[data-ready]');
await page.evaluate(() => {
  window.sortClicks = [];
  window.timings = [];
  // Each sort's press, the start of its handling (the listeners on the document run
  // before and after the page's own), and its end, marked for the trace.
  document.addEventListener('click', (event) => {
    if (event.target.closest('th')) {
      const click = { pressed: event.timeStamp, started: performance.mark('sort pressed').startTime };
      document.addEventListener('click', () => {
        click.ended = performance.now();
        window.sortClicks.push(click);
      }, { once: true });
    }
  }, true);
  // The browser's own measure of each click, from the press to the next frame drawn.
  new PerformanceObserver((found) => {
    for (const entry of found.getEntries()) {
      if (entry.name === 'click') {
        window.timings.push({ startTime: entry.startTime, duration: entry.duration });
      }
    }
  }).observe({ type: 'event', durationThreshold: 16 });
});
await pickFolder(session, page, '#pick-folder', folder);
const listed = () => page.evaluate(() => document.querySelector('#archive-table tbody button.link') !== null);
while (!(await listed())) {
  await new Promise((resume) => setTimeout(resume, 200));
}
// While they are checked, with most of them listed; as the last verdict comes (and
// with it the groups); and a few seconds later.
const listedCount = () => page.evaluate(() => Number(/^([0-9]+) of/.exec(document.getElementById('progress-text')
  .textContent)?.[1] ?? 0));
while ((await listedCount()) < count * 0.7) {
  await new Promise((resume) => setTimeout(resume, 200));
}
await clickAndTrace(page, `${count} archives, with 70% of them listed`);
while (!(await page.evaluate(() => document.body.dataset.checked !== undefined))) {
  await new Promise((resume) => setTimeout(resume, 100));
}
await clickAndTrace(page, `${count} archives, from the last verdict on`);
await new Promise((resume) => setTimeout(resume, 3000));
await clickAndTrace(page, `${count} archives, checked some seconds before`);
await page.close();
await session.close();
server.close();
rmSync(folder, { recursive: true, force: true });
