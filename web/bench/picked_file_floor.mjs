// SPDX-License-Identifier: MIT
// What a folder pick costs in headless Chromium or Firefox before the page does
// anything of its own: for each COUNT, a folder of COUNT tiny archives (as
// large_drop.mjs writes them) is picked on a bare page with nothing but a folder
// input. Writes one line per COUNT: the seconds the browser took to make the list
// of files, the memory (proportional set size) its own process and the page's
// process grew by for the list, the window's first look at every file's size
// (which passing a file to a Worker also takes), in seconds and µs a file, with
// the memory grown by it, and then the seconds to hand every file to four Workers
// that read each whole (Blob.arrayBuffer(), eight at a time each), as the page's
// checkers do. The page itself cannot do with less than these.
//
//   node picked_file_floor.mjs chromium|firefox NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT...
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pickFolder, servePage, startBrowser } from '../tests/browser.mjs';
import { megabytes, processMemory, processTree, runsPages, writeTinyCollection } from './tiny_collection.mjs';

const [kind, nativeFolder, workFolder, ...countTexts] = process.argv.slice(2);
const counts = countTexts.map(Number);
if (!['chromium', 'firefox'].includes(kind) || !nativeFolder || !workFolder || counts.length === 0 ||
    !counts.every((count) => count >= 1)) {
  console.error('usage: node picked_file_floor.mjs chromium|firefox NATIVE_PROGRAMS_FOLDER WORK_FOLDER COUNT...');
  process.exit(2);
}

const pageFolder = join(resolve(workFolder), 'bare-page');
mkdirSync(pageFolder, { recursive: true });
// Each Worker reads the files of each message whole, eight at a time, and answers
// with the count read.
const READER = `onmessage = async ({ data: files }) => {
  let next = 0;
  const readOn = async () => {
    while (next < files.length) {
      await files[next++].arrayBuffer();
    }
  };
  await Promise.all(Array.from({ length: 8 }, readOn));
  postMessage(files.length);
};`;
writeFileSync(join(pageFolder, 'index.html'), '<!doctype html><title>pick</title><input type="file" id="pick" webkitdirectory>' +
  '<script>document.getElementById("pick").addEventListener("change", (event) => {' +
  ' window.picked = [...event.target.files]; window.pickedAt = performance.now(); });' +
  `window.reader = URL.createObjectURL(new Blob([${JSON.stringify(READER)}], { type: "text/javascript" }));</script>`);

const server = await servePage(pageFolder);
const session = await startBrowser(kind);
const { browser, close } = session;

// Proportional set size in bytes of the browser's own process and of the page's
// (the renderer that grows: the bare page is the only one doing anything).
function memory() {
  const [own, ...others] = processTree(browser.process().pid);
  const sizes = { browser: processMemory(own), renderers: new Map() };
  for (const pid of others.filter(runsPages)) {
    sizes.renderers.set(pid, processMemory(pid));
  }
  return sizes;
}

function growth(before, after) {
  let renderer = 0;
  for (const [pid, bytes] of after.renderers) {
    renderer = Math.max(renderer, bytes - (before.renderers.get(pid) ?? 0));
  }
  return { browser: after.browser - before.browser, renderer };
}

for (const count of counts) {
  const folder = join(resolve(workFolder), `floor-${count}`);
  writeTinyCollection(nativeFolder, folder, count);
  const page = await browser.newPage();
  await page.goto(server.url);
  const before = memory();
  const uploaded = Date.now();
  await pickFolder(session, page, '#pick', folder);
  let listSeconds = null;
  while (listSeconds === null) {
    const sincePick = await page.evaluate(() => (window.pickedAt === undefined ? null : performance.now() - window.pickedAt));
    listSeconds = sincePick === null ? null : (Date.now() - uploaded - sincePick) / 1000;
  }
  await new Promise((resume) => setTimeout(resume, 1000));
  const listed = memory();
  // A slice at a time, as the page does, so that the protocol's calls are answered.
  let lookSeconds = 0;
  for (let from = 0; from < count; from += 2000) {
    lookSeconds += await page.evaluate((start) => {
      const started = performance.now();
      for (const file of window.picked.slice(start, start + 2000)) {
        file.size;
      }
      return (performance.now() - started) / 1000;
    }, from);
  }
  const looked = memory();
  // Handed on a slice at a time, in turns to the Workers.
  const readSeconds = await page.evaluate(() => new Promise((resolve) => {
    const started = performance.now();
    const workers = Array.from({ length: 4 }, () => new Worker(window.reader));
    let handed = 0;
    let answered = 0;
    for (const worker of workers) {
      worker.onmessage = ({ data: read }) => {
        answered += read;
        if (answered === window.picked.length) {
          workers.forEach((done) => done.terminate());
          resolve((performance.now() - started) / 1000);
        }
      };
    }
    const handSlice = () => {
      const slice = window.picked.slice(handed, handed + 500);
      workers[(handed / 500) % workers.length].postMessage(slice);
      handed += slice.length;
      if (handed < window.picked.length) {
        setTimeout(handSlice, 0);
      }
    };
    handSlice();
  }));
  const forList = growth(before, listed);
  const forLooks = growth(listed, looked);
  console.log(`${count} files: the browser's list ${listSeconds.toFixed(1)} s, its process +${megabytes(forList.browser)}, ` +
    `the page's +${megabytes(forList.renderer)}; the first look at every size ${lookSeconds.toFixed(1)} s, ` +
    `${(lookSeconds / count * 1e6).toFixed(0)} µs a file, the browser's process +${megabytes(forLooks.browser)}, ` +
    `the page's +${megabytes(forLooks.renderer)}; every file then read in four Workers ${readSeconds.toFixed(1)} s, ` +
    `${(readSeconds / count * 1e6).toFixed(0)} µs a file`);
  await page.close();
  rmSync(folder, { recursive: true, force: true });
}
await close();
server.close();
rmSync(pageFolder, { recursive: true, force: true });
