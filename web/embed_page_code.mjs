// SPDX-License-Identifier: MIT
// Writes page_code.js: the Worker's script and each variant of the module, its
// script and its code in base64, as one script the page loads with a plain
// <script> element, so that the page starts its Workers from a Blob even opened
// from the disk, where a browser refuses to fetch the page's other files.
//
//   node embed_page_code.mjs OUTPUT WORKER_SCRIPT MODULE_FOLDER VARIANT...
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [output, workerScript, moduleFolder, ...variants] = process.argv.slice(2);
const code = { worker: readFileSync(workerScript, 'utf8'), modules: {} };
for (const variant of variants) {
  code.modules[variant] = {
    script: readFileSync(join(moduleFolder, `${variant}.js`), 'utf8'),
    wasm: readFileSync(join(moduleFolder, `${variant}.wasm`)).toString('base64'),
  };
}
writeFileSync(output, '// SPDX-License-Identifier: MIT\n// Made by web/embed_page_code.mjs from worker.js and the page\'s module.\n' +
  `self.qaxPageCode = ${JSON.stringify(code)};\n`);
