// SPDX-License-Identifier: MIT
// How the page reads the files it was given, in one browser: a file changed or
// removed after it was picked, or while it is checked, gets the verdict the
// programs give a file they cannot open or one that shrank, with the browser's
// reason (in its row and in QaxScan --compare's line) and without an uncaught error; and a 4 GiB archive is checked within the
// memory of the reads in flight. Served or opened from the disk.
//
//   node reading_test.mjs chromium|firefox served|file PAGE_FOLDER NATIVE_PROGRAMS_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bytesRead, findInList, peakMemory, resetPeakMemory, servePage, setPickedFiles, startBrowser } from './browser.mjs';
import { writeSparseArchive } from './sparse_archive.mjs';

const [kind, opening] = process.argv.slice(2, 4);
const [pageFolder, nativeFolder] = process.argv.slice(4).map((path) => resolve(path));
const SAMPLE = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples', 'SAMPLE.QAX'));
const GIB = 1024 ** 3;
// The most the page's processes may hold at once on a 4 GiB archive, whatever its
// size: the reads in flight are 32 MiB a checker, the rest (about 180 MB before
// the pick) is the browser's own.
const MEMORY_BOUND = 300e6;

const work = mkdtempSync(join(tmpdir(), 'qax-page-reading-'));
let server;
let browser;
let page;
const uncaught = [];

function native(program, args, folder) {
  const env = { ...process.env };
  delete env.TZ;
  const run = spawnSync(join(nativeFolder, program), args, { cwd: folder, env });
  return { status: run.status, output: run.stdout.toString() };
}

async function openPage() {
  const opened = await browser.browser.newPage();
  opened.on('pageerror', (error) => uncaught.push(error.message));
  await opened.goto(opening === 'file' ? pathToFileURL(join(pageFolder, 'index.html')).href : server.url);
  await opened.waitForSelector('body[data-ready]');
  return opened;
}

// Picks `paths` on the page as the file picker would, after `meanwhile` has run
// once the browser holds the files and before the page is told of them.
async function pick(paths, meanwhile = () => {}) {
  const before = await page.evaluate(() => Number(document.body.dataset.checked ?? 0));
  await setPickedFiles(page, '#pick-files', paths, { meanwhile });
  return before;
}

async function checked(before, count) {
  await page.waitForFunction((total) => Number(document.body.dataset.checked ?? 0) >= total,
    { timeout: 300000 }, before + count);
}

function reportsButton(path) {
  return `#archive-table tbody button[aria-label=${JSON.stringify(`Show the reports of ${path}`)}]`;
}

// The cells of the entry `path` as the list shows them: status, path, verdict, ...
async function rowOf(path) {
  await findInList(page, path);
  await page.waitForSelector(reportsButton(path));
  return page.$eval(reportsButton(path), (button) => [...button.closest('tr').cells].map((cell) => cell.textContent));
}

// QaxInfo and QaxCheck on the page's entry `path`: their outputs and statuses.
async function programsOn(path) {
  await findInList(page, path);
  await page.$eval('#zone', (field) => { field.value = 'EST5EDT'; });
  await (await page.waitForSelector(reportsButton(path))).click();
  await page.waitForFunction(() => ['info-output', 'check-output']
    .every((id) => document.getElementById(id).getAttribute('aria-busy') === 'false'));
  const shown = await page.evaluate(() => ({
    QaxInfo: { status: Number(/[0-9]+/.exec(document.getElementById('info-status').textContent)[0]),
      output: document.getElementById('info-output').qaxOutput },
    QaxCheck: { status: Number(/[0-9]+/.exec(document.getElementById('check-status').textContent)[0]),
      output: document.getElementById('check-output').qaxOutput },
  }));
  await page.click('#details-back');
  return shown;
}

before(async () => {
  server = await servePage(pageFolder);
  browser = await startBrowser(kind);
  page = await openPage();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// First, while the page's processes hold nothing of other tests.
test('a 4 GiB archive is checked within the memory of the reads in flight', async () => {
  const path = join(work, 'four gib.qax');
  writeSparseArchive(path, 4 * GIB);
  resetPeakMemory(browser.browser);
  await checked(await pick([path]), 1);
  const peak = peakMemory(browser.browser);
  assert.deepEqual((await rowOf('four gib.qax')).slice(0, 3), ['OK', 'four gib.qax', '']);
  assert.ok(peak < MEMORY_BOUND, `the page's processes peaked at ${(peak / 1e6).toFixed(0)} MB`);
  assert.deepEqual(uncaught, []);
});

test('a file removed or changed after it was picked is one that cannot be opened, with the browser\'s reason', async () => {
  const folder = join(work, 'after the pick');
  mkdirSync(folder);
  // The sample is read by the checker's reader; an archive of one track record the
  // checker reads whole itself.
  const small = join(work, 'small.qax');
  writeSparseArchive(small, 70000);
  const archives = { 'removed.qax': SAMPLE, 'changed.qax': SAMPLE, 'removed small.qax': readFileSync(small),
    'changed small.qax': readFileSync(small) };
  const names = Object.keys(archives);
  for (const name of names) {
    writeFileSync(join(folder, name), archives[name]);
  }
  // Picked with them: a catalogue of all while they were whole, to compare with.
  const earlier = join(work, 'earlier.jsonl');
  writeFileSync(earlier, native('QaxScan', ['--quiet', '--catalog', '--json', ...names], folder).output);
  const before = await pick([...names.map((name) => join(folder, name)), earlier], () => {
    for (const name of names) {
      if (name.startsWith('removed')) {
        unlinkSync(join(folder, name));
      } else {
        writeFileSync(join(folder, name), archives[name].subarray(0, 4000));
      }
    }
  });
  await checked(before, names.length);
  await page.waitForSelector('body[data-changes="shown"]');
  const changeLines = await page.$eval('#change-lines', (lines) => lines.textContent);
  // What the programs say of a file they cannot open, from a folder without it.
  const empty = join(work, 'empty');
  mkdirSync(empty);
  for (const name of names) {
    const [status, path, verdict] = await rowOf(name);
    const message = native('QaxScan', ['--quiet', name], empty).output.split('\t')[2].trimEnd();
    assert.equal(status, '11', name);
    assert.equal(path, name);
    assert.ok(verdict.startsWith(`${message} The browser: `) && verdict.length > `${message} The browser: `.length,
      `${name}: ${verdict}`);
    // QaxScan --compare's line, with the browser's reason where the system's would be.
    const reason = verdict.slice(`${message} The browser: `.length);
    assert.ok(changeLines.includes(`now-damaged\t11\t${name}\t${message}\t0\t\t\t${reason}\n`), changeLines);
    const shown = await programsOn(name);
    for (const program of ['QaxInfo', 'QaxCheck']) {
      assert.deepEqual(shown[program], native(program, [name], empty), `${program} ${name}`);
    }
  }
  assert.deepEqual(uncaught, []);
});

test('an archive cut or removed while it is checked gets what the programs give a file that shrank', async () => {
  for (const [name, change] of [['cut while checked.qax', (path) => truncateSync(path, 1 << 20)], ['removed while checked.qax', unlinkSync]]) {
    const folder = join(work, 'while checked');
    mkdirSync(folder, { recursive: true });
    const path = join(folder, name);
    writeSparseArchive(path, 2 * GIB);
    const readBefore = bytesRead(browser.browser);
    const before = await pick([path]);
    // Once the browser's processes have read a quarter of the archive's size (its
    // reads may count twice, from the file and from the process that read it), the
    // check is well under way and its first reads are done.
    while (bytesRead(browser.browser) - readBefore < GIB / 2) {
      await new Promise((resume) => setTimeout(resume, 5));
    }
    change(path);
    await checked(before, 1);
    const [status, , verdict] = await rowOf(name);
    assert.equal(status, '17', `${name}: ${verdict}`);
    assert.ok(verdict.startsWith('File IO error. Short Read The browser: '), `${name}: ${verdict}`);
    rmSync(path, { force: true });
  }
  assert.deepEqual(uncaught, []);
});
