// SPDX-License-Identifier: MIT
// The page in headless Chromium or Firefox against the native programs on the same files:
// archives intact, with every kind of fault and with odd names are dropped on it,
// and its verdicts, saved lines and both programs' outputs must equal, byte for
// byte, what QaxScan, QaxInfo and QaxCheck give. Also: the progress bar on a large
// drop, a page that answers while it checks, and no request once it has loaded.
//
//   node page_test.mjs chromium|firefox PAGE_FOLDER NATIVE_PROGRAMS_FOLDER SCREENSHOT_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { findInList, servePage, setPickedFiles, startBrowser } from './browser.mjs';

const kind = process.argv[2];
const [pageFolder, nativeFolder, screenshotFolder] = process.argv.slice(3).map((path) => resolve(path));
// Answering a file chooser and dragging files onto the page need Chromium's own protocol.
const CHROMIUM_ONLY = kind === 'chromium' ? {} : { skip: 'needs Chromium\'s own protocol' };
const SAMPLE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples', 'SAMPLE.QAX');
for (const program of ['QaxInfo', 'QaxCheck', 'QaxScan', 'write_bench_archive', 'write_bench_collection']) {
  if (!existsSync(join(nativeFolder, program))) {
    throw new Error(`${join(nativeFolder, program)} is missing: build the release preset first`);
  }
}

// The sample's layout: the magic at 0, the information header at 4, track 0's
// header at 56 and its packed data from 76 to 7995.
const sample = readFileSync(SAMPLE);
function changed(edit) {
  const bytes = Buffer.from(sample);
  edit(bytes);
  return bytes;
}
// The archive's CRC-16 (reflected polynomial 0xA001, from 0) of `bytes`.
function crc16(bytes) {
  let crc = 0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xA001 : crc >>> 1;
    }
  }
  return crc;
}
// Another disk: track 0's USUM (header bytes 14 and 15) changed and its header CRC made right again.
const otherDisk = changed((bytes) => {
  bytes.writeUInt16BE(bytes.readUInt16BE(56 + 14) ^ 0x0101, 56 + 14);
  bytes.writeUInt16BE(crc16(bytes.subarray(56, 56 + 18)), 56 + 18);
});
const COLLECTION = {
  'intact.qax': sample,
  'info header crc.QAX': changed((bytes) => { bytes[10] ^= 0x01; }),
  'data crc.qax': changed((bytes) => { bytes[1000] = 0; }),
  'sub/track id.qax': changed((bytes) => { bytes[56] = 0x58; }),
  'sub/header crc.qax': changed((bytes) => { bytes[61] ^= 0x10; }),
  'sub/deeper/cut in data.qax': sample.subarray(0, 5000),
  'sub/deeper/cut in a header.qax': sample.subarray(0, 66),
  'sub/deeper/other disk cut.qax': otherDisk.subarray(0, 5000),
  'not an archive.qax': Buffer.from('only some text\n'),
  'empty.qax': Buffer.alloc(0),
  'magic after eight bytes.qax': Buffer.concat([Buffer.alloc(8), sample]),
  'ünïcødé 日本.qax': sample,
  'quote \' " percent %41 hash # & semicolon ;.qax': changed((bytes) => { bytes[2000] ^= 0x01; }),
  '-dash.Qax': sample,
  'back\\slash.qax': sample,
  'not listed.txt': sample,
};
const BIG_ARCHIVES = 3;
const ZONES = ['EST5EDT', 'GMT0', 'CET-1CEST', 'IST-5:30', ''];

const work = mkdtempSync(join(tmpdir(), 'qax-page-test-'));
const downloads = join(work, 'downloads');
let server;
let browser;
let page;
const requestsAfterLoad = [];
const uncaught = [];

function native(program, args, zone = 'EST5EDT', folder = work) {
  const env = { ...process.env };
  delete env.TZ;
  if (zone !== '') {
    env.TZ = zone;
  }
  const run = spawnSync(join(nativeFolder, program), args, { cwd: folder, env, maxBuffer: 1 << 28 });
  return { status: run.status, output: run.stdout, errors: run.stderr };
}

async function pick(selector, path) {
  const input = await page.$(selector);
  const before = await page.evaluate(() => Number(document.body.dataset.checked ?? 0));
  await input.uploadFile(path);
  await page.waitForFunction((count) => Number(document.body.dataset.checked ?? 0) > count,
    { timeout: 120000 }, before);
}

async function saved(button, name) {
  rmSync(join(downloads, name), { force: true });
  await page.click(button);
  for (;;) {
    if (existsSync(join(downloads, name)) &&
        !readdirSync(downloads).some((file) => file.endsWith('.crdownload') || file.endsWith('.part'))) {
      return readFileSync(join(downloads, name));
    }
    await new Promise((done) => setTimeout(done, 20));
  }
}

async function rowButton(path) {
  await findInList(page, path);
  return page.waitForSelector(`#archive-table tbody button[aria-label=${JSON.stringify(`Show the reports of ${path}`)}]`);
}

// Picks `path` in the list, with `zone` in the zone field, and returns both outputs
// and statuses once both programs have run.
async function programsOn(path, zone) {
  const button = await rowButton(path);
  await page.$eval('#zone', (field, value) => { field.value = value; }, zone);
  await button.click();
  await page.waitForFunction(() => ['info-output', 'check-output']
    .every((id) => document.getElementById(id).getAttribute('aria-busy') === 'false'));
  return page.evaluate(() => ({
    info: document.getElementById('info-output').qaxOutput,
    infoStatus: document.getElementById('info-status').textContent,
    check: document.getElementById('check-output').qaxOutput,
    checkStatus: document.getElementById('check-status').textContent,
  }));
}

before(async () => {
  for (const [name, bytes] of Object.entries(COLLECTION)) {
    mkdirSync(dirname(join(work, 'collection', name)), { recursive: true });
    writeFileSync(join(work, 'collection', name), bytes);
  }
  // Archives larger than the Worker reads whole ahead of their check, with faults
  // past its first reads, so that the reads the list waits for are tested too.
  const big = join(work, 'collection', 'big');
  mkdirSync(big);
  const written = spawnSync(join(nativeFolder, 'write_bench_archive'), [join(big, 'intact.qax'), '200', '60000']);
  assert.equal(written.status, 0, written.stderr.toString());
  const bigArchive = readFileSync(join(big, 'intact.qax'));
  const deepFault = Buffer.from(bigArchive);
  deepFault[9000000] ^= 0x01;
  writeFileSync(join(big, 'data crc deep inside.qax'), deepFault);
  writeFileSync(join(big, 'cut deep inside.qax'), bigArchive.subarray(0, 10500000));
  mkdirSync(join(work, 'picked'));
  writeFileSync(join(work, 'picked', 'readme.txt'), 'not an archive\n');
  writeFileSync(join(work, 'picked', 'SAMPLE.QAX'), sample);
  mkdirSync(downloads);
  server = await servePage(pageFolder);
  browser = await startBrowser(kind, { downloads });
  page = await browser.browser.newPage();
  page.on('pageerror', (error) => uncaught.push(error.message));
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready]');
  server.requests.splice(0).forEach((path) => requestsAfterLoad.push(`load ${path}`));
  page.on('request', (request) => requestsAfterLoad.push(`after ${request.url()}`));
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The files below `folder`, each with its path from the folder's parent, as a
// folder pick gives them.
function filesBelow(folder, found = []) {
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      filesBelow(path, found);
    } else {
      found.push(path);
    }
  }
  return found;
}

// Picks `folder` with the folder picker. Firefox's driver cannot pick a folder: its
// files are picked and given the paths the browser gives a folder's files.
async function pickFolder(folder) {
  const input = await page.$('#pick-folder');
  if (kind === 'chromium') {
    await input.uploadFile(folder);
    return;
  }
  const files = filesBelow(folder);
  await setPickedFiles(page, '#pick-folder', files,
    { relativePaths: files.map((path) => relative(dirname(folder), path).replaceAll('\\', '/')) });
}

// Drops `paths` on the page as a file manager would, and waits for their verdicts
// unless `checked` is false (a drop of a catalogue alone checks nothing); in
// Firefox, picks the one folder instead.
async function drop(paths, checked = true) {
  const before = await page.evaluate(() => Number(document.body.dataset.checked ?? 0));
  if (kind !== 'chromium') {
    await pickFolder(paths[0]);
    await page.waitForFunction((count) => Number(document.body.dataset.checked ?? 0) > count, {}, before);
    return;
  }
  const session = await page.createCDPSession();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, x: 200, y: 200, data });
  }
  await session.detach();
  if (checked) {
    await page.waitForFunction((count) => Number(document.body.dataset.checked ?? 0) > count, {}, before);
  }
}

test('a dropped folder is listed with QaxScan\'s verdicts and lines, byte for byte', async () => {
  await drop([join(work, 'collection')]);
  const forms = [['txt', []], ['jsonl', ['--json']], ['csv', ['--csv']]];
  for (const [extension, form] of forms) {
    const catalog = native('QaxScan', ['--quiet', '--catalog', ...form, 'collection']);
    assert.equal(catalog.status, 1);
    assert.equal((await saved(`#save-catalog-${extension.replace('txt', 'text').replace('jsonl', 'json')}`,
      `qaxscan-catalog.${extension}`)).toString(), catalog.output.toString(), `the catalogue as ${extension}`);
    const groups = native('QaxScan', ['--quiet', '--duplicates', ...form, 'collection']);
    assert.equal((await saved(`#save-groups-${extension.replace('txt', 'text').replace('jsonl', 'json')}`,
      `qaxscan-duplicates.${extension}`)).toString(), groups.output.toString(), `the groups as ${extension}`);
  }
  // The groups read as a list: each group apart, each member with its verdict, then
  // the damaged archives in none.
  await page.waitForSelector('body[data-groups]');
  const shownGroups = await page.$$eval('#group-list > li', (groups) => groups.map((group) =>
    [group.querySelector('.group-heading').textContent, ...[...group.querySelectorAll('li')].map((member) =>
      `${member.querySelector('button').textContent}\t${member.querySelector('.verdict').textContent}`)]));
  const nativeGroups = [];
  for (const line of native('QaxScan', ['--quiet', '--duplicates', '--json', 'collection']).output.toString()
    .split('\n').filter((text) => text !== '')) {
    const member = JSON.parse(line);
    if (nativeGroups.length === 0 || nativeGroups.at(-1).group !== member.group) {
      nativeGroups.push({ group: member.group, key: member.disk_key, bad: 0, members: [] });
    }
    nativeGroups.at(-1).bad += member.status === 0 ? 0 : 1;
    nativeGroups.at(-1).members.push(`${member.path}\t${member.status === 0 ? 'OK' : `${member.status}: ${member.message}`}`);
  }
  // Each group's heading: its size, its members not OK and its key, from QaxScan's lines.
  const headingOf = ({ group, key, bad, members: { length } }) => (group === null
    ? `${length} damaged archive${length === 1 ? '' : 's'} in no group`
    : `${length} archives of one disk${bad > 0 ? `, ${bad} not OK` : ''} (disk key ${key})`);
  assert.ok(nativeGroups.some((group) => group.bad > 0) && nativeGroups.some((group) => group.group === null));
  assert.deepEqual(shownGroups, nativeGroups.map((group) => [headingOf(group), ...group.members]));
  // The counts of the groups and of the answers, in the words of QaxScan's summary.
  const summary = native('QaxScan', ['--duplicates', 'collection']).errors.toString();
  const counts = summary.match(/, (\d+ groups? of archives of one disk, .* no evidence), /);
  assert.ok(counts, summary);
  assert.equal(await page.$eval('#groups-summary', (text) => text.textContent), `${counts[1]}.`);
  assert.equal(await page.$eval('#archive-table', (table) => table.getAttribute('aria-rowcount')),
    String(Object.keys(COLLECTION).length - 1 + BIG_ARCHIVES + 1));
});

test('the list shows the catalogue items and filters the archives that are not OK', async () => {
  const row = await page.$eval('#archive-table tbody tr', (first) => [...first.cells].map((cell) => cell.textContent));
  assert.deepEqual(row.slice(3), ['AMIGA 1.0 OFS', '1991-07-01T12:00:00Z', '80', '593.2 kB']);
  assert.equal(await page.$eval('#archive-table tbody tr', (first) => first.cells[6].title), '593200 bytes');
  await page.click('#damaged-only');
  const shown = await page.$$eval('#archive-table tbody tr', (all) => all.map((r) => r.cells[0].textContent));
  await page.click('#damaged-only');
  assert.deepEqual(shown.sort(), ['12', '12', '13', '15', '16', '17', '17', '17', '18', '18', '18']);
});

test('QaxInfo and QaxCheck on the page print what the programs print, under each zone', async () => {
  const names = Object.keys(COLLECTION).filter((file) => /\.qax$/i.test(file));
  for (const name of [...names, 'big/intact.qax', 'big/data crc deep inside.qax', 'big/cut deep inside.qax']) {
    const path = `collection/${name}`;
    for (const zone of ZONES) {
      const shown = await programsOn(path, zone);
      const info = native('QaxInfo', [path], zone);
      assert.equal(shown.info, info.output.toString(), `QaxInfo ${path} under TZ=${zone}`);
      assert.equal(shown.infoStatus, `(exit status ${info.status})`);
      if (zone === ZONES[0]) {
        const check = native('QaxCheck', [path]);
        assert.equal(shown.check, check.output.toString(), `QaxCheck ${path}`);
        assert.equal(shown.checkStatus, `(exit status ${check.status})`);
      }
    }
  }
});

test('a file picked by itself is checked as given, and the programs complete its name as they do', async () => {
  await pick('#pick-files', join(work, 'picked', 'readme.txt'));
  const line = native('QaxScan', ['--quiet', 'picked/readme.txt']).output.toString();
  assert.equal(line, '12\tpicked/readme.txt\tCan\'t find Info Header. Invalid QAX Archive.\n');
  const shown = await programsOn('readme.txt', ZONES[0]);
  const check = spawnSync(join(nativeFolder, 'QaxCheck'), ['readme.txt'], { cwd: join(work, 'picked') });
  assert.equal(shown.check, check.stdout.toString());
  assert.equal(shown.checkStatus, '(exit status 11)');
  await page.click('#details-back');
  const status = await page.$eval('#archive-table tbody tr', () =>
    [...document.querySelectorAll('#archive-table tbody tr')]
      .find((row) => row.cells[1].textContent === 'readme.txt').cells[0].textContent);
  assert.equal(status, '12');
});

test('a large drop shows its progress and the page answers while it is checked', async () => {
  const large = join(work, 'large');
  const written = spawnSync(join(nativeFolder, 'write_bench_collection'), [large, '2000', '4', '1000']);
  assert.equal(written.status, 0, written.stderr.toString());
  await findInList(page, '');
  await page.evaluate(() => {
    window.seenProgress = [];
    new MutationObserver(() => window.seenProgress.push(document.getElementById('progress-text').textContent))
      .observe(document.getElementById('progress-text'), { childList: true, characterData: true, subtree: true });
    new MutationObserver(() => {
      if (document.querySelector('th[data-key="file_size"]').getAttribute('aria-sort') === 'ascending') {
        window.sortedWhileChecking ??= document.getElementById('progress').value < document.getElementById('progress').max;
      }
    }).observe(document.querySelector('#archive-table thead'), { attributes: true, attributeFilter: ['aria-sort'],
      childList: true, subtree: true });
  });
  await pickFolder(large);
  const midway = () => window.seenProgress.some((text) => {
    const [done, total] = text.split(' of ').map((part) => parseInt(part, 10));
    return done > 18 && done < total;
  });
  await page.waitForFunction(midway, { timeout: 120000 });
  await page.click('th[data-key="file_size"] button');
  await page.waitForFunction(() => Number(document.body.dataset.checked) === 2019, { timeout: 300000 });
  assert.equal(await page.evaluate(() => window.sortedWhileChecking), true);
  assert.match(await page.evaluate(() => window.seenProgress.at(-1)), /^2019 of 2019 archives, /);
  // The large group of one disk (with a damaged archive picked before) shows its
  // first members, then all of them, in QaxScan's order, each a link to its entry.
  await page.waitForSelector('body[data-groups]');
  const lines = native('QaxScan', ['--quiet', '--duplicates', '--json', 'large']).output.toString().split('\n')
    .filter((line) => line !== '').map((line) => JSON.parse(line));
  assert.equal(lines.length, 2000);
  const shownMembers = () => page.$$eval('#group-list > li', (groups, key) => [...groups
    .find((found) => found.querySelector('.group-heading').textContent.includes(key))
    .querySelectorAll('li button.link:not(:disabled)')].map((link) => link.textContent), lines[0].disk_key);
  const first = await shownMembers();
  await page.$$eval('#group-list > li', (groups, key) => groups
    .find((found) => found.querySelector('.group-heading').textContent.includes(key))
    .querySelector(':scope > button').click(), lines[0].disk_key);
  const all = await shownMembers();
  assert.equal(first.length, 50);
  assert.deepEqual(first, all.slice(0, 50));
  assert.equal(all.length, 2001);
  assert.deepEqual(all.filter((path) => path.startsWith('large/')), lines.map((member) => member.path));
});

test('the page is used with the keyboard alone, and reads at 200% zoom', CHROMIUM_ONLY, async () => {
  // From the top of the page, as on a page just opened.
  await page.evaluate(() => {
    const top = document.querySelector('header');
    top.tabIndex = -1;
    top.focus();
    top.removeAttribute('tabindex');
  });
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pick-files');
  // The file chooser the key opens is answered through the browser's own protocol,
  // its interception on before the key is pressed.
  const session = await page.createCDPSession();
  await session.send('Page.enable');
  await session.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const opened = new Promise((resolve) => session.once('Page.fileChooserOpened', resolve));
  const before = await page.evaluate(() => Number(document.body.dataset.checked));
  await page.keyboard.press('Space');
  const { backendNodeId } = await opened;
  await session.send('DOM.setFileInputFiles', { files: [join(work, 'picked', 'SAMPLE.QAX')], backendNodeId });
  await session.send('Page.setInterceptFileChooserDialog', { enabled: false });
  await session.detach();
  await page.waitForFunction((count) => Number(document.body.dataset.checked) > count, {}, before);
  await page.focus('#find');
  await page.keyboard.type('SAMPLE.QAX');
  await page.focus('#archive-table tbody button[aria-label="Show the reports of SAMPLE.QAX"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('check-output').getAttribute('aria-busy') === 'false' &&
    document.getElementById('details-name').textContent === 'SAMPLE.QAX');
  const unlabelled = await page.$$eval('input', (inputs) => inputs.filter((input) => input.labels.length === 0)
    .map((input) => input.id));
  assert.deepEqual(unlabelled, []);
  // A window 1280 pixels wide at 200% zoom lays the page out in 640: nothing may
  // need scrolling sideways but the table, in its own frame.
  await page.setViewport({ width: 640, height: 900 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  await page.setViewport({ width: 1200, height: 900 });
  assert.equal(overflow, 0);
});

test('a screenshot of the page after a drop', async () => {
  await findInList(page, 'collection/');
  await page.click('#damaged-only');
  mkdirSync(screenshotFolder, { recursive: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(screenshotFolder, 'page-after-drop.png'), fullPage: true });
  await programsOn('collection/data crc.qax', ZONES[0]);
  await page.screenshot({ path: join(screenshotFolder, 'page-details.png') });
  await findInList(page, '');
  await page.click('#damaged-only');
});

test('opened from the disk, the page checks and runs the programs as it does served', async () => {
  const opened = await browser.browser.newPage();
  opened.on('pageerror', (error) => uncaught.push(error.message));
  await opened.goto(pathToFileURL(join(pageFolder, 'index.html')).href);
  await opened.waitForSelector('body[data-ready]');
  const input = await opened.$('#pick-files');
  await input.uploadFile(join(work, 'collection', 'data crc.qax'));
  await opened.waitForFunction(() => document.body.dataset.checked === '1');
  const row = await opened.$eval('#archive-table tbody tr', (first) => [...first.cells].map((cell) => cell.textContent));
  await opened.click('#archive-table tbody button');
  await opened.waitForFunction(() => document.getElementById('check-output').getAttribute('aria-busy') === 'false');
  const check = await opened.$eval('#check-output', (output) => output.qaxOutput);
  await opened.close();
  assert.deepEqual(row.slice(0, 3), ['18', 'data crc.qax', native('QaxScan', ['--quiet', 'collection/data crc.qax'])
    .output.toString().split('\t')[2].trimEnd()]);
  assert.equal(check, native('QaxCheck', ['data crc.qax'], 'EST5EDT', join(work, 'collection')).output.toString());
});

test('the page loads only its own files, and nothing after', async () => {
  const loaded = ['/', '/page_code.js', '/engine.js', '/page.js', '/style.css'];
  assert.deepEqual(requestsAfterLoad.filter((request) => request.startsWith('load ')).sort(),
    loaded.map((path) => `load ${path}`).sort());
  // Saving a list makes a blob: address of the page's own, and Firefox loads fonts of
  // its own from data: addresses: neither reaches a network.
  assert.deepEqual(requestsAfterLoad.filter((request) => request.startsWith('after ') &&
    !request.startsWith('after blob:') && !request.startsWith('after data:')), []);
  assert.deepEqual(server.requests, []);
});

// After the test of the requests: its pages load the page again.
test('two files of one name are two entries, each with its own verdict, in either order', async () => {
  for (const folder of ['a', 'b']) {
    mkdirSync(join(work, 'same name', folder), { recursive: true });
  }
  writeFileSync(join(work, 'same name', 'a', 'DISK.QAX'), sample);
  writeFileSync(join(work, 'same name', 'b', 'DISK.QAX'), sample.subarray(0, 5000));
  for (const order of [['b', 'a'], ['a', 'b']]) {
    const fresh = await browser.browser.newPage();
    fresh.on('pageerror', (error) => uncaught.push(error.message));
    await fresh.goto(server.url);
    await fresh.waitForSelector('body[data-ready]');
    const input = await fresh.$('#pick-files');
    await input.uploadFile(...order.map((folder) => join(work, 'same name', folder, 'DISK.QAX')));
    await fresh.waitForFunction(() => document.body.dataset.checked === '2');
    const shown = await fresh.evaluate(() => ({
      summary: document.getElementById('summary').textContent,
      statuses: [...document.querySelectorAll('#archive-table tbody tr')].map((row) => row.cells[0].textContent).sort(),
    }));
    await fresh.close();
    assert.deepEqual(shown, { summary: '2 archives checked, 1 OK, 1 not OK.', statuses: ['17', 'OK'] },
      `picked in the order ${order}`);
  }
});

test('an earlier catalogue dropped with its folder shows the changes as QaxScan --compare writes them', CHROMIUM_ONLY,
  async () => {
  const kept = join(work, 'kept');
  mkdirSync(join(kept, 'sub'), { recursive: true });
  const written = spawnSync(join(nativeFolder, 'write_bench_archive'), [join(kept, 'sub', 'moves.qax'), '5', '1000']);
  assert.equal(written.status, 0, written.stderr.toString());
  writeFileSync(join(kept, 'stays.qax'), sample);
  writeFileSync(join(kept, 'rots.qax'), sample);
  writeFileSync(join(kept, 'gone.qax'), sample.subarray(0, 5000));
  // A link to a folder is listed, but is no archive that goes missing once it is gone.
  symlinkSync('sub', join(kept, 'link.qax'));
  // With a file that could not be opened then, whose reason the change line shows.
  const catalogue = native('QaxScan', ['--quiet', '--catalog', '--json', 'kept', 'kept/absent.qax']);
  // And one that could not be checked then for lack of resources, as such a line is written.
  const notChecked = (line) => {
    const record = JSON.parse(line);
    return record.path !== 'kept/stays.qax' ? line : JSON.stringify({
      ...JSON.parse(catalogue.output.toString().split('\n').find((other) => other.includes('"kept/absent.qax"'))),
      path: record.path, status: 2, message: 'Not checked for lack of resources: Too many open files.', reason: '',
    });
  };
  writeFileSync(join(work, 'kept-earlier.jsonl'),
    catalogue.output.toString().split('\n').map((line) => (line === '' ? line : notChecked(line))).join('\n'));
  rmSync(join(kept, 'gone.qax'));
  // A cut copy gone from its path and found at another moves with its information header, as QaxScan pairs it.
  writeFileSync(join(kept, 'went.qax'), sample.subarray(0, 5000));
  rmSync(join(kept, 'link.qax'));
  writeFileSync(join(kept, 'rots.qax'), changed((bytes) => { bytes[1000] ^= 0x01; }));
  writeFileSync(join(kept, 'moved.qax'), readFileSync(join(kept, 'sub', 'moves.qax')));
  rmSync(join(kept, 'sub'), { recursive: true });
  writeFileSync(join(kept, 'new.qax'), Buffer.from('no archive\n'));

  await page.click('#clear');
  await drop([kept, join(work, 'kept-earlier.jsonl')]);
  await page.waitForSelector('body[data-changes="shown"]');
  const compared = spawnSync(join(nativeFolder, 'QaxScan'), ['--compare=kept-earlier.jsonl', 'kept'], { cwd: work });
  assert.equal(compared.status, 1);
  assert.equal(await page.$eval('#change-lines', (lines) => lines.textContent), compared.stdout.toString());
  const summary = await page.$eval('#changes-summary', (shown) => shown.textContent);
  assert.match(summary,
    /^1 new, 1 missing, 2 moved, 1 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 0 unchanged, 1 not-checked-then\.$/);
  assert.ok(compared.stdout.toString().includes('not-checked-then\t0\tkept/stays.qax\t\t2\tNot checked for lack of '),
    compared.stdout.toString());
  assert.ok(compared.stderr.toString().includes(`changes since the catalogue: ${summary.slice(0, -1)}, `),
    compared.stderr.toString());
  for (const [extension, form, button] of [['txt', [], 'text'], ['jsonl', ['--json'], 'json'], ['csv', ['--csv'], 'csv']]) {
    const written = spawnSync(join(nativeFolder, 'QaxScan'), ['--quiet', ...form, '--compare=kept-earlier.jsonl', 'kept'],
      { cwd: work });
    assert.equal((await saved(`#save-changes-${button}`, `qaxscan-changes.${extension}`)).toString(),
      written.stdout.toString(), `the changes as ${extension}`);
  }

  // A catalogue that is none, dropped by itself on the list: refused by its line, as QaxScan refuses it.
  writeFileSync(join(work, 'cut.jsonl'), catalogue.output.subarray(0, catalogue.output.length - 10));
  await drop([join(work, 'cut.jsonl')], false);
  await page.waitForSelector('body[data-changes="refused"]');
  const refused = spawnSync(join(nativeFolder, 'QaxScan'), ['--compare=cut.jsonl', 'kept'], { cwd: work });
  assert.equal(refused.status, 2);
  const refusal = await page.$eval('#changes-summary', (shown) => shown.textContent);
  assert.equal(`QaxScan: cut.jsonl, ${refusal.replace('QaxScan --compare refuses this catalogue: ', '').slice(0, -1)}\n`,
    refused.stderr.toString());
});

test('no page had an uncaught error', () => {
  assert.deepEqual(uncaught, []);
});
