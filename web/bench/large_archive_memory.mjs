// SPDX-License-Identifier: MIT
// The memory of the page's processes while one large archive is checked, in
// headless Chromium or Firefox: for each SIZE (in GiB) and ROUNDS times, a sparse
// intact archive of that size is written in WORK_FOLDER and picked on a fresh
// browser's page. Writes one line per round: the resident memory of the process
// that runs the page before the pick, its peak during the check (the high-water
// mark the page's test asserts), the peaks of its anonymous, file-backed and
// shared parts as sampled every 10 ms, and the seconds from the pick to the
// verdict. In Chromium also what its garbage collectors then free in the page and
// its Workers, asked to collect at once: memory held only because no collection
// ran during the check.
//
//   node large_archive_memory.mjs chromium|firefox PAGE_FOLDER WORK_FOLDER ROUNDS SIZE...
import { readFileSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { pageProcesses, resetPeakMemory, servePage, startBrowser } from '../tests/browser.mjs';
import { writeSparseArchive } from '../tests/sparse_archive.mjs';

const [kind, pageFolder, workFolder, roundsText, ...sizeTexts] = process.argv.slice(2);
const rounds = Number(roundsText);
const sizes = sizeTexts.map(Number);
if (!['chromium', 'firefox'].includes(kind) || !pageFolder || !workFolder || !(rounds >= 1) || sizes.length === 0 ||
    !sizes.every((size) => size > 0)) {
  console.error('usage: node large_archive_memory.mjs chromium|firefox PAGE_FOLDER WORK_FOLDER ROUNDS SIZE...');
  process.exit(2);
}

const MB = 1e6;

// The fields of /proc/PID/status named, in bytes.
function status(pid, names) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Object.fromEntries(names.map((name) => [name, Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)[1]) * 1024]));
}

const PARTS = ['VmRSS', 'RssAnon', 'RssFile', 'RssShmem'];
const shown = (bytes) => (bytes / MB).toFixed(0);

const server = await servePage(resolve(pageFolder));
for (const size of sizes) {
  const path = join(resolve(workFolder), `large ${size} GiB.qax`);
  writeSparseArchive(path, size * 1024 ** 3);
  for (let round = 1; round <= rounds; ++round) {
    const { browser, close } = await startBrowser(kind);
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready]');
    // The Workers' start settles.
    await new Promise((resume) => setTimeout(resume, 2000));
    const before = new Map(pageProcesses(browser).map((pid) => [pid, status(pid, PARTS)]));
    const peaks = new Map([...before.keys()].map((pid) => [pid, Object.fromEntries(PARTS.map((part) => [part, 0]))]));
    resetPeakMemory(browser);
    let checking = true;
    const sampling = (async () => {
      while (checking) {
        for (const [pid, peak] of peaks) {
          try {
            const now = status(pid, PARTS);
            PARTS.forEach((part) => { peak[part] = Math.max(peak[part], now[part]); });
          } catch {
            // ended meanwhile
          }
        }
        await new Promise((resume) => setTimeout(resume, 10));
      }
    })();
    const started = Date.now();
    await (await page.$('#pick-files')).uploadFile(path);
    await page.waitForSelector('body[data-checked]', { timeout: 0 });
    const seconds = (Date.now() - started) / 1000;
    checking = false;
    await sampling;
    // The page's process: the one whose memory rose the most.
    const highWater = new Map([...before.keys()].map((pid) => [pid, status(pid, ['VmHWM']).VmHWM]));
    const pid = [...before.keys()].sort((a, b) => (highWater.get(b) - before.get(b).VmRSS) -
      (highWater.get(a) - before.get(a).VmRSS))[0];
    const [was, peak] = [before.get(pid), peaks.get(pid)];
    let line = `${size} GiB, round ${round}: before ${shown(was.VmRSS)} MB (anonymous ${shown(was.RssAnon)}, ` +
      `file ${shown(was.RssFile)}), peak ${shown(highWater.get(pid))} MB (anonymous ${shown(peak.RssAnon)}, ` +
      `file ${shown(peak.RssFile)}, shared ${shown(peak.RssShmem)}), ${seconds.toFixed(1)} s`;
    if (kind === 'chromium') {
      const anonymousAfter = status(pid, ['RssAnon']).RssAnon;
      const sessions = [await page.createCDPSession(), ...page.workers().map((worker) => worker.client)];
      await Promise.all(sessions.map((session) => session.send('HeapProfiler.collectGarbage')));
      await new Promise((resume) => setTimeout(resume, 1000));
      line += `; collected at once after: ${shown(anonymousAfter - status(pid, ['RssAnon']).RssAnon)} MB`;
    }
    console.log(`${line}; load average ${loadavg()[0].toFixed(1)}`);
    await close();
  }
  rmSync(path, { force: true });
}
server.close();
