// SPDX-License-Identifier: MIT
// What a person sees and does on the page, in headless Chromium or Firefox, against
// the native programs where the page shows what they say: files of one path told
// apart, the zone field used as typed, the groups as links, the list cleared, the
// names the browser withholds, and a long list drawn a window at a time.
//
//   node page_window_test.mjs chromium|firefox PAGE_FOLDER NATIVE_PROGRAMS_FOLDER SCREENSHOT_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { pickFolder, servePage, startBrowser } from './browser.mjs';

const kind = process.argv[2];
const [pageFolder, nativeFolder, screenshotFolder] = process.argv.slice(3).map((path) => resolve(path));
const SAMPLE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples', 'SAMPLE.QAX');
const sample = readFileSync(SAMPLE);
const work = mkdtempSync(join(tmpdir(), 'qax-page-window-test-'));
let server;
let browser;

// Runs a native program in `folder` below the work folder, with TZ unset or `zone`.
function native(program, args, { folder = '', zone } = {}) {
  const env = { ...process.env };
  delete env.TZ;
  if (zone !== undefined) {
    env.TZ = zone;
  }
  const run = spawnSync(join(nativeFolder, program), args, { cwd: join(work, folder), env, maxBuffer: 1 << 28 });
  return { status: run.status, output: run.stdout.toString() };
}

function write(path, bytes) {
  mkdirSync(dirname(join(work, path)), { recursive: true });
  writeFileSync(join(work, path), bytes);
}

before(async () => {
  // One path twice: intact in one folder, cut in its track data in the other.
  write('one/x/DISK.QAX', sample);
  write('two/x/DISK.QAX', sample.subarray(0, 5000));
  write('three/DISK.QAX', sample);
  write('groups/intact.qax', sample);
  write('groups/copy.qax', sample);
  write('groups/damaged.qax', Buffer.concat([sample.subarray(0, 1000), Buffer.alloc(1), sample.subarray(1001)]));
  write('groups/other.qax', Buffer.concat([sample.subarray(0, 10), Buffer.from([sample[10] ^ 1]), sample.subarray(11)]));
  server = await servePage(pageFolder);
  browser = await startBrowser(kind);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

async function freshPage() {
  const page = await browser.browser.newPage();
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready]');
  return page;
}

// Picks `paths` with the picker `selector` in one pick, and waits for the list to
// hold `count` archives and for their groups to be shown.
async function pick(page, selector, paths, count) {
  if (selector === '#pick-folder') {
    for (const path of paths) {
      await pickFolder(browser, page, selector, join(work, path));
    }
  } else {
    await (await page.$(selector)).uploadFile(...paths.map((path) => join(work, path)));
  }
  await page.waitForFunction((wanted) => document.body.dataset.checked === String(wanted) &&
    document.body.dataset.groups !== undefined, { timeout: 300000 }, count);
}

function rowsShown(page) {
  return page.$$eval('#archive-table tbody tr', (rows) => rows.map((row) => [row.cells[0].textContent,
    row.cells[1].textContent]));
}

async function reportsOf(page, button) {
  await button.click();
  await page.waitForFunction(() => ['info-output', 'check-output']
    .every((id) => document.getElementById(id).getAttribute('aria-busy') === 'false'));
  const shown = await page.evaluate(() => ({
    name: document.getElementById('details-name').textContent,
    label: document.getElementById('details-label').textContent,
    info: document.getElementById('info-output').qaxOutput,
    check: document.getElementById('check-output').qaxOutput,
    checkStatus: document.getElementById('check-status').textContent,
  }));
  await page.click('#details-back');
  return shown;
}

// What the page saves on `button`, taken from the file it hands the browser to
// save, with the name it gives it; the browser's own saving is the page test's.
async function saved(page, button, name) {
  await page.evaluate(() => {
    window.savedFile = new Promise((resolve) => {
      const { click } = HTMLAnchorElement.prototype;
      const { createObjectURL } = URL;
      let blob = null;
      URL.createObjectURL = (made) => {
        blob = made;
        return createObjectURL.call(URL, made);
      };
      HTMLAnchorElement.prototype.click = function keep() {
        HTMLAnchorElement.prototype.click = click;
        URL.createObjectURL = createObjectURL;
        blob.text().then((text) => resolve({ name: this.download, text }));
      };
    });
  });
  await page.click(button);
  const file = await page.evaluate(() => window.savedFile);
  assert.equal(file.name, name);
  return file.text;
}

test('two files of one name are both listed, told apart by their folder or the order they were added', async () => {
  const intact = 'one/x/DISK.QAX';
  const cut = 'two/x/DISK.QAX';
  // Each case: the picks, each of files or folders, and the rows the list must show,
  // in its order: the file behind the row, its path on the page, and its mark.
  const cases = [
    // Loose files keep only their name: the order of adding tells them apart, in one
    // pick or two, either file first.
    ['#pick-files', [[cut, intact]], [[cut, 'DISK.QAX', '1st'], [intact, 'DISK.QAX', '2nd']]],
    ['#pick-files', [[intact, cut]], [[intact, 'DISK.QAX', '1st'], [cut, 'DISK.QAX', '2nd']]],
    ['#pick-files', [[cut], [intact]], [[cut, 'DISK.QAX', '1st'], [intact, 'DISK.QAX', '2nd']]],
    ['#pick-files', [[intact], [cut]], [[intact, 'DISK.QAX', '1st'], [cut, 'DISK.QAX', '2nd']]],
    // Folders of two names: the folder tells them apart, the list keeps path order.
    ['#pick-folder', [['two'], ['one']], [[intact, 'one/x/DISK.QAX', ''], [cut, 'two/x/DISK.QAX', '']]],
    ['#pick-folder', [['one'], ['two']], [[intact, 'one/x/DISK.QAX', ''], [cut, 'two/x/DISK.QAX', '']]],
    // Folders of one name give one path: the order of adding tells them apart.
    ['#pick-folder', [['two/x'], ['one/x']], [[cut, 'x/DISK.QAX', '1st'], [intact, 'x/DISK.QAX', '2nd']]],
    ['#pick-folder', [['one/x'], ['two/x']], [[intact, 'x/DISK.QAX', '1st'], [cut, 'x/DISK.QAX', '2nd']]],
  ];
  for (const [picker, picks, rows] of cases) {
    const what = `${picker} ${JSON.stringify(picks)}`;
    const page = await freshPage();
    let count = 0;
    for (const paths of picks) {
      count += picker === '#pick-files' ? paths.length : 1;
      await pick(page, picker, paths, count);
    }
    const statuses = rows.map(([file]) => (file === intact ? 0 : 17));
    assert.deepEqual(await rowsShown(page), rows.map(([, path, mark], index) =>
      [statuses[index] === 0 ? 'OK' : String(statuses[index]), mark ? `${path} (added ${mark})` : path]), what);
    assert.equal(await page.$eval('#summary', (summary) => summary.textContent), '2 archives checked, 1 OK, 1 not OK.',
      what);
    for (const [index, [file, path, mark]] of rows.entries()) {
      const buttons = await page.$$('#archive-table tbody button.link');
      const shown = await reportsOf(page, buttons[index]);
      assert.deepEqual([shown.name, shown.label], [path, mark ? `added ${mark}` : ''], what);
      // The programs run where the path the page shows names the same file.
      const check = native('QaxCheck', [path], { folder: file.slice(0, file.length - path.length) });
      assert.equal(shown.checkStatus, `(exit status ${check.status})`, what);
      assert.equal(shown.check, check.output, what);
    }
    const catalog = await saved(page, '#save-catalog-text', 'qaxscan-catalog.txt');
    assert.deepEqual(catalog.split('\n').map((line) => line.split('\t').slice(0, 2).join('\t')),
      [...rows.map(([, path], index) => `${statuses[index]}\t${path}`), ''], what);
    await page.close();
  }
});

test('the zone field is used as typed, and the page says when QaxInfo uses its default zone instead', async () => {
  const page = await freshPage();
  await pick(page, '#pick-files', ['groups/intact.qax'], 1);
  await page.click('#archive-table tbody button.link');
  const DEFAULT_USED = 'QaxInfo does not read this as a zone: it uses its default zone, EST5EDT.';
  const cases = [
    [' GMT0', DEFAULT_USED],
    ['\tPST8PDT', DEFAULT_USED],
    ['GMT0', ''],
    ['PST8PDT ', ''],
    ['CET-1CEST', ''],
    ['UTC', DEFAULT_USED],
    ['', 'TZ not set: QaxInfo uses its default zone, EST5EDT.'],
  ];
  for (const [zone, note] of cases) {
    await page.$eval('#zone', (field, value) => {
      field.value = value;
      field.dispatchEvent(new Event('input'));
      field.dispatchEvent(new Event('change'));
    }, zone);
    await page.waitForFunction(() => document.getElementById('info-output').getAttribute('aria-busy') === 'false');
    const shown = await page.evaluate(() => ({
      info: document.getElementById('info-output').qaxOutput,
      note: document.getElementById('zone-unknown').textContent,
    }));
    const info = native('QaxInfo', ['intact.qax'], { folder: 'groups', zone: zone === '' ? undefined : zone });
    assert.equal(shown.info, info.output, `TZ=${JSON.stringify(zone)}`);
    assert.equal(shown.note, note, `TZ=${JSON.stringify(zone)}`);
  }
  await page.close();
});

test('the columns are the catalogue\'s, by its names, and any of them can be shown', async () => {
  const page = await freshPage();
  await pick(page, '#pick-files', ['groups/intact.qax', 'groups/other.qax'], 2);
  const header = native('QaxScan', ['--quiet', '--catalog', '--csv', 'intact.qax'], { folder: 'groups' }).output
    .split('\r\n')[0].split(',');
  assert.deepEqual(await page.$$eval('#column-boxes input', (boxes) => boxes.map((box) => box.value)), header);
  // Shown, a column gives each archive's item as the catalogue gives it.
  await page.click('#column-choice summary');
  await page.click('#column-boxes input[value="serial_text"]');
  const keys = await page.$$eval('#archive-table thead th', (headings) => headings.map((heading) => heading.dataset.key));
  assert.deepEqual(keys, header.filter((name) => keys.includes(name)));
  const column = keys.indexOf('serial_text');
  const catalog = native('QaxScan', ['--quiet', '--catalog', '--json', 'intact.qax', 'other.qax'], { folder: 'groups' })
    .output.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  assert.deepEqual(await page.$$eval('#archive-table tbody tr', (rows, at) => rows.map((row) => row.cells[at].textContent),
    column), catalog.map((archive) => archive.serial_text ?? ''));
  await page.close();
});

test('the groups are a list whose members open their reports, and a cleared list starts again', async () => {
  const page = await freshPage();
  await pick(page, '#pick-folder', ['groups'], 4);
  const members = await page.$$eval('#group-list > li', (groups) => groups.map((group) =>
    [...group.querySelectorAll('li button')].map((button) => button.textContent)));
  // other.qax has a wrong information header CRC and every track of the others: an intact twin.
  assert.deepEqual(members, [['groups/copy.qax', 'groups/intact.qax', 'groups/damaged.qax', 'groups/other.qax']]);
  // Each damaged member's answer with its evidence, as QaxScan gives them.
  const answers = native('QaxScan', ['--quiet', '--duplicates', '--json', 'groups']).output.split('\n')
    .filter((line) => line !== '').map((line) => JSON.parse(line)).filter((member) => member.status !== 0)
    .map((member) => `${member.path} ${member.answer}: ${member.evidence}`);
  assert.deepEqual(await page.$$eval('#group-list li.damaged', (items) => items.map((item) =>
    `${item.querySelector('button').textContent} ${item.querySelector('.answer').textContent}`)), answers);
  assert.equal(answers.length, 2);
  const damaged = await page.$('#group-list li.damaged button');
  const shown = await reportsOf(page, damaged);
  assert.equal(shown.name, 'groups/damaged.qax');
  assert.equal(shown.check, native('QaxCheck', ['groups/damaged.qax']).output);

  await page.click('#clear');
  assert.deepEqual(await page.evaluate(() => ({
    results: document.getElementById('results').hidden,
    groups: document.getElementById('groups').hidden,
    rows: document.querySelectorAll('#archive-table tbody tr').length,
  })), { results: true, groups: true, rows: 0 });
  // What was cleared is in no list, saved or shown, after the next pick.
  await pick(page, '#pick-files', ['groups/intact.qax', 'groups/other.qax'], 2);
  assert.deepEqual(await rowsShown(page), [['OK', 'intact.qax'], ['13', 'other.qax']]);
  assert.deepEqual(await page.$$eval('#group-list > li', (groups) => groups.map((group) =>
    [...group.querySelectorAll('li button')].map((button) => button.textContent))), [['intact.qax', 'other.qax']]);
  assert.equal(await page.$eval('#groups-summary', (summary) => summary.textContent),
    '1 group of archives of one disk, 1 damaged archive has an intact twin, 0 have candidates, ' +
    '0 have no twin found, 0 have no evidence.');
  assert.equal(await saved(page, '#save-groups-text', 'qaxscan-duplicates.txt'),
    native('QaxScan', ['--quiet', '--duplicates', 'intact.qax', 'other.qax'], { folder: 'groups' }).output);

  // Two members of one name in a group are told apart as in the list, and each
  // opens its own entry.
  await page.click('#clear');
  await pick(page, '#pick-files', ['one/x/DISK.QAX', 'three/DISK.QAX'], 2);
  const namesakes = await page.$$('#group-list li.group li');
  assert.deepEqual(await Promise.all(namesakes.map((member) => member.evaluate((item) => item.textContent))),
    ['DISK.QAX (added 1st) OK', 'DISK.QAX (added 2nd) OK']);
  for (const [index, member] of namesakes.entries()) {
    const opened = await reportsOf(page, await member.$('button'));
    assert.equal(opened.label, `added ${['1st', '2nd'][index]}`);
  }
  await page.close();
});

test('a list cleared while a large pick is checked keeps nothing of it', async () => {
  const written = spawnSync(join(nativeFolder, 'write_bench_collection'), [join(work, 'midway'), '5000', '2', '100']);
  assert.equal(written.status, 0, written.stderr.toString());
  const page = await freshPage();
  await pickFolder(browser, page, '#pick-folder', join(work, 'midway'));
  await page.waitForFunction(() => /^[1-9]\d* of 5000 archives/.test(document.getElementById('progress-text').textContent),
    { timeout: 300000 });
  await page.click('#clear');
  await pick(page, '#pick-files', ['groups/intact.qax', 'groups/copy.qax'], 2);
  // Verdicts of the cleared pick still on their way must not come back either.
  await new Promise((resume) => setTimeout(resume, 500));
  assert.deepEqual(await rowsShown(page), [['OK', 'copy.qax'], ['OK', 'intact.qax']]);
  assert.equal(await page.$eval('#summary', (summary) => summary.textContent), '2 archives checked, 2 OK, 0 not OK.');
  assert.equal(await saved(page, '#save-catalog-text', 'qaxscan-catalog.txt'),
    native('QaxScan', ['--quiet', '--catalog', 'copy.qax', 'intact.qax'], { folder: 'groups' }).output);
  assert.equal(await saved(page, '#save-groups-text', 'qaxscan-duplicates.txt'),
    native('QaxScan', ['--quiet', '--duplicates', 'copy.qax', 'intact.qax'], { folder: 'groups' }).output);
  await page.close();
});

test('next to the count, the page says what the browser does with names that are not valid UTF-8', async () => {
  const folder = join(work, 'withheld');
  mkdirSync(folder);
  writeFileSync(join(folder, 'fine.qax'), sample);
  writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), Buffer.from([0xff, 0x2e, 0x71, 0x61, 0x78])]), sample);
  assert.equal(native('QaxScan', ['--quiet', 'withheld']).output.split('\n').length - 1, 2);
  // Chromium leaves the name out; Firefox lists it with U+FFFD for the byte.
  const listed = { chromium: ['fine.qax', 'withheld/fine.qax'],
    firefox: ['fine.qax', 'withheld/fine.qax', 'withheld/\ufffd.qax'] }[kind];
  const page = await freshPage();
  await pick(page, '#pick-files', ['withheld/fine.qax'], 1);
  assert.equal(await page.$eval('#withheld-note', (note) => note.hidden), true);
  await pick(page, '#pick-folder', ['withheld'], listed.length);
  const shown = await page.evaluate(() => ({
    summary: document.getElementById('summary').textContent,
    note: document.getElementById('withheld-note').hidden ? '' : document.getElementById('withheld-note').textContent,
  }));
  assert.equal(shown.summary, `${listed.length} archives checked, ${listed.length} OK, 0 not OK.`);
  assert.deepEqual((await rowsShown(page)).map(([, path]) => path).sort(), listed.sort());
  assert.match(shown.note, /names are not valid UTF-8/);
  await page.close();
});

test('a folder\'s symbolic links are left out and a hard link is a file of its own, as the note says', async () => {
  const folder = join(work, 'linked');
  mkdirSync(folder);
  writeFileSync(join(folder, 'a.qax'), sample);
  linkSync(join(folder, 'a.qax'), join(folder, 'hard.qax'));
  symlinkSync('a.qax', join(folder, 'soft.qax'));
  // QaxScan lists the three names, one file: no group of copies.
  assert.equal(native('QaxScan', ['--quiet', 'linked']).output.split('\n').length - 1, 3);
  assert.equal(native('QaxScan', ['--quiet', '--duplicates', 'linked']).output, '');
  const page = await freshPage();
  await pick(page, '#pick-folder', ['linked'], 2);
  assert.deepEqual((await rowsShown(page)).map(([, path]) => path).sort(), ['linked/a.qax', 'linked/hard.qax']);
  assert.match(await page.$eval('#withheld-note', (note) => note.textContent),
    /leave out a folder's symbolic links.*names of one file \(hard links\): the page takes those for copies/s);
  await page.close();
});

test('a long list draws only the rows in view, in the order chosen, to its last row', async () => {
  const large = join(work, 'large');
  const written = spawnSync(join(nativeFolder, 'write_bench_collection'), [large, '3000', '2', '100']);
  assert.equal(written.status, 0, written.stderr.toString());
  // One of another size, so that the order by size is not the order by path.
  write('large/d000/disk-0000000.qax', sample);
  const catalog = native('QaxScan', ['--quiet', '--catalog', '--json', 'large']).output.split('\n')
    .filter((line) => line !== '').map((line) => JSON.parse(line));
  const page = await freshPage();
  await pick(page, '#pick-folder', ['large'], 3000);
  const lastRow = async () => {
    await page.$eval('#table-frame', (frame) => { frame.scrollTop = frame.scrollHeight; });
    await page.waitForFunction(() => {
      const rows = document.querySelectorAll('#archive-table tbody tr');
      return Number(rows[rows.length - 1].getAttribute('aria-rowindex')) === 3001;
    });
    return page.evaluate(() => {
      const rows = [...document.querySelectorAll('#archive-table tbody tr')];
      return { drawn: rows.length, last: rows.at(-1).cells[1].textContent };
    });
  };
  const byPath = await lastRow();
  assert.ok(byPath.drawn < 100, `${byPath.drawn} rows drawn`);
  assert.equal(byPath.last, catalog.at(-1).path);
  await page.click('th[data-key="file_size"] button');
  await page.click('th[data-key="file_size"] button');
  assert.equal(await page.$eval('th[data-key="file_size"]', (heading) => heading.getAttribute('aria-sort')),
    'descending');
  const bySize = [...catalog].sort((a, b) => b.file_size - a.file_size || (a.path < b.path ? 1 : -1));
  assert.equal((await lastRow()).last, bySize.at(-1).path);
  // The whole list in that order, and in the other direction its reverse.
  const listed = () => page.evaluate(() => list.shown.map((entry) => entry.path));
  assert.deepEqual(await listed(), bySize.map((entry) => entry.path));
  await page.click('th[data-key="file_size"] button');
  assert.deepEqual(await listed(), bySize.map((entry) => entry.path).reverse());
  await page.click('th[data-key="file_size"] button');
  await page.$eval('#table-frame', (frame) => { frame.scrollTop = 0; });
  await page.waitForFunction((path) => document.querySelector('#archive-table tbody tr').cells[1].textContent === path,
    {}, bySize[0].path);
  mkdirSync(screenshotFolder, { recursive: true });
  await page.screenshot({ path: join(screenshotFolder, 'page-long-list.png') });
  await page.close();
});

test('screenshots of the list, the groups and the reports of an archive', async () => {
  const page = await freshPage();
  await pick(page, '#pick-folder', ['groups'], 4);
  await pick(page, '#pick-folder', ['one/x'], 5);
  await pick(page, '#pick-folder', ['two/x'], 6);
  mkdirSync(screenshotFolder, { recursive: true });
  await page.screenshot({ path: join(screenshotFolder, 'page-list-and-groups.png'), fullPage: true });
  await page.click('#group-list li.damaged button');
  await page.waitForFunction(() => document.getElementById('check-output').getAttribute('aria-busy') === 'false');
  await page.screenshot({ path: join(screenshotFolder, 'page-reports.png') });
  await page.close();
});
