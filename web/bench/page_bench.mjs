// SPDX-License-Identifier: MIT
// The page's speed in headless Chromium or Firefox. First the checksum alone, in the module
// built with WebAssembly SIMD and in the one without, over 64 MiB of its memory,
// best of RUNS. Then each folder (or file) given is picked on the page, and the
// time from the pick to the last verdict listed is taken, best of RUNS, against
// native QaxScan -j1 --quiet on the same files, best of RUNS. Writes one line per
// measure: archives, bytes, the page's and QaxScan's MB/s and their ratio.
//
// Also the peak memory of the page's processes over each measure.
//
//   node page_bench.mjs chromium|firefox PAGE_FOLDER NATIVE_PROGRAMS_FOLDER RUNS PATH...
import { spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { resolve } from 'node:path';
import { peakMemory, pickFolder, resetPeakMemory, servePage, startBrowser } from '../tests/browser.mjs';

const [kind, pageFolder, nativeFolder, runsText, ...inputs] = process.argv.slice(2);
const runs = Number(runsText);
if (!['chromium', 'firefox'].includes(kind) || !pageFolder || !nativeFolder || !(runs >= 1) || inputs.length === 0) {
  console.error('usage: node page_bench.mjs chromium|firefox PAGE_FOLDER NATIVE_PROGRAMS_FOLDER RUNS PATH...');
  process.exit(2);
}

function nativeSeconds(path) {
  let best = Infinity;
  for (let run = 0; run < runs; ++run) {
    const started = process.hrtime.bigint();
    spawnSync(resolve(nativeFolder, 'QaxScan'), ['-j', '1', '--quiet', path], { stdio: 'ignore' });
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e9);
  }
  return best;
}

const server = await servePage(resolve(pageFolder));
const session = await startBrowser(kind);
const { browser, close } = session;

const CHECKSUM_BYTES = 64 << 20;
{
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready]');
  for (const variant of ['qax_page_simd', 'qax_page_plain']) {
    // In a Worker of its own, made of the module's code as the page holds it.
    const rate = await page.evaluate((name, size, rounds) => new Promise((resolve, reject) => {
      const code = self.qaxPageCode.modules[name];
      const measure = `onmessage = async ({ data: { wasm, size, rounds } }) => {
        const compiled = await WebAssembly.compile(wasm);
        const module = await createQaxPage({
          instantiateWasm(imports, done) {
            WebAssembly.instantiate(compiled, imports).then(done);
            return {};
          },
        });
        const at = module._malloc(size);
        for (let index = 0; index < size; ++index) {
          module.HEAPU8[at + index] = Math.imul(index, 2654435761) >>> 24;
        }
        let best = Infinity;
        for (let round = 0; round < rounds; ++round) {
          const started = performance.now();
          module._checksum_of(at, size);
          best = Math.min(best, performance.now() - started);
        }
        postMessage(size / (best / 1000) / 1e6);
      };`;
      const worker = new Worker(URL.createObjectURL(new Blob([code.script, '\n', measure], { type: 'text/javascript' })));
      worker.onmessage = (event) => {
        worker.terminate();
        resolve(event.data);
      };
      worker.onerror = (event) => reject(new Error(event.message));
      const wasm = Uint8Array.from(atob(code.wasm), (character) => character.charCodeAt(0));
      worker.postMessage({ wasm, size, rounds });
    }), variant, CHECKSUM_BYTES, Math.max(runs, 3));
    console.log(`checksum, ${variant}: ${rate.toFixed(0)} MB/s over ${CHECKSUM_BYTES} bytes`);
  }
  await page.close();
}
for (const input of inputs) {
  const path = resolve(input);
  const folder = statSync(path).isDirectory();
  let best = Infinity;
  let archives = 0;
  let bytes = 0;
  let peak = 0;
  for (let run = 0; run < runs; ++run) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready]');
    await page.evaluate((selector) => {
      document.querySelector(selector).addEventListener('change', () => { window.pickedAt = performance.now(); }, true);
      new MutationObserver(() => { window.checkedAt = performance.now(); })
        .observe(document.body, { attributes: true, attributeFilter: ['data-checked'] });
    }, folder ? '#pick-folder' : '#pick-files');
    resetPeakMemory(browser);
    if (folder) {
      await pickFolder(session, page, '#pick-folder', path);
    } else {
      await (await page.$('#pick-files')).uploadFile(path);
    }
    await page.waitForSelector('body[data-checked]', { timeout: 0 });
    peak = Math.max(peak, peakMemory(browser));
    const measured = await page.evaluate(() => ({
      seconds: (window.checkedAt - window.pickedAt) / 1000,
      archives: Number(document.body.dataset.checked),
      bytes: Number(document.getElementById('progress').value),
    }));
    best = Math.min(best, measured.seconds);
    archives = measured.archives;
    bytes = measured.bytes;
    await page.close();
  }
  const native = nativeSeconds(path);
  const pageRate = bytes / best / 1e6;
  const nativeRate = bytes / native / 1e6;
  console.log(`${input}: ${archives} archives, ${bytes} bytes; page ${best.toFixed(3)} s, ${pageRate.toFixed(0)} MB/s; ` +
    `QaxScan -j1 ${native.toFixed(3)} s, ${nativeRate.toFixed(0)} MB/s; page/QaxScan time ${(best / native).toFixed(2)}; ` +
    `the page's processes peaked at ${(peak / 1e6).toFixed(0)} MB`);
}
await close();
server.close();
