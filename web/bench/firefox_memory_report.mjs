// SPDX-License-Identifier: MIT
// Where Firefox's memory goes on a large folder pick: a folder of COUNT tiny archives
// (as large_drop.mjs writes it) is picked on a fresh page and checked, and then
// Firefox's own memory reports (those of about:memory) are gathered from all of its
// processes, after the collectors ran. Writes, for each process, its resident memory
// and the largest parts of what it allocated itself ("explicit", with the heap's
// memory that no report names), by the reports'
// paths cut to DEPTH parts (3 when not given), those of one kind (the Workers made from
// one script, the script zones) summed.
//
//   node firefox_memory_report.mjs PAGE_FOLDER NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT [DEPTH]
import { rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pickFolder, servePage, startBrowser } from '../tests/browser.mjs';
import { writeTinyCollection } from './tiny_collection.mjs';

const [pageFolder, nativeFolder, workFolder, countText, depthText = '3'] = process.argv.slice(2);
const count = Number(countText);
const depth = Number(depthText);
if (!pageFolder || !nativeFolder || !workFolder || !(count >= 1) || !(depth >= 1)) {
  console.error('usage: node firefox_memory_report.mjs PAGE_FOLDER NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT [DEPTH]');
  process.exit(2);
}

// Runs in Firefox's own privileged side: every process's memory reports, after a
// collection in each, as [process, path, kind, units, amount].
function memoryReports() {
  const manager = Cc['@mozilla.org/memory-reporter-manager;1'].getService(Ci.nsIMemoryReporterManager);
  const reports = [];
  return new Promise((done) => {
    Services.obs.notifyObservers(null, 'child-mmu-request');
    Components.utils.forceGC();
    Components.utils.forceCC();
    setTimeout(() => manager.getReports((process, path, kind, units, amount) => {
      reports.push([process || 'main', path, kind, units, amount]);
    }, null, () => done(JSON.stringify(reports)), null, false), 3000);
  });
}

const server = await servePage(resolve(pageFolder));
const session = await startBrowser('firefox');
const folder = join(resolve(workFolder), `memory-${count}`);
writeTinyCollection(nativeFolder, folder, count);
const page = await session.browser.newPage();
await page.goto(server.url);
await page.waitForSelector('body[data-ready]');
await pickFolder(session, page, '#pick-folder', folder);
while (!(await page.evaluate(() => document.body.dataset.groups !== undefined))) {
  await new Promise((resume) => setTimeout(resume, 500));
}
const { connection } = session.browser;
const { result: { contexts } } = await connection.send('browsingContext.getTree', { 'moz:scope': 'chrome' });
const { result } = await connection.send('script.evaluate', {
  target: { context: contexts[0].context },
  expression: `(${memoryReports})()`,
  awaitPromise: true,
});
if (result.type !== 'success') {
  throw new Error(`Firefox's memory reports could not be had: ${JSON.stringify(result)}`);
}
const BYTES = 0;
const megabytes = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;
const byProcess = new Map();
const HEAP = 1;
for (const [process, path, kind, units, amount] of JSON.parse(result.result.value)) {
  if (units !== BYTES) {
    continue;
  }
  const found = byProcess.get(process) ?? { resident: 0, explicit: 0, heap: 0, inHeap: 0, parts: new Map() };
  byProcess.set(process, found);
  if (path === 'resident') {
    found.resident = amount;
  } else if (path === 'heap-allocated') {
    found.heap = amount;

  } else if (path.startsWith('explicit/')) {
    // Only the leaves are reported, so each counts once in its part.
    found.explicit += amount;
    found.inHeap += kind === HEAP ? amount : 0;
    // The Workers, zones and the like of one kind summed, whatever their addresses.
    const part = path.split('/').slice(0, depth + 1).join('/').replace(/0x[0-9a-f]+/g, '0x…')
      .replace(/blob:[^,)]*/g, 'blob:…');
    found.parts.set(part, (found.parts.get(part) ?? 0) + amount);
  }
}
console.log(`${count} tiny archives checked in Firefox, its memory after a collection:`);
for (const [process, { resident, explicit, heap, inHeap, parts }] of
  [...byProcess].sort((a, b) => b[1].resident - a[1].resident)) {
  // What the heap holds that no report names, as about:memory counts it.
  parts.set('explicit/heap-unclassified', heap - inHeap);
  console.log(`${process}: resident ${megabytes(resident)}, explicit ${megabytes(explicit + heap - inHeap)}`);
  for (const [part, bytes] of [...parts].sort((a, b) => b[1] - a[1]).slice(0, 12)) {
    console.log(`  ${megabytes(bytes).padStart(7)}  ${part}`);
  }
}
await page.close();
await session.close();
server.close();
rmSync(folder, { recursive: true, force: true });
