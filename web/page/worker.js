// SPDX-License-Identifier: MIT
// The page's work, apart from its window so that the page stays responsive: the
// module checks each dropped archive, reading it in slices of the File the page
// lent, and runs QaxInfo and QaxCheck on the archive picked.
'use strict';

// The files the page lent, by the path the list shows. The module finds and reads
// them through these three calls; a slice is read only when the module asks for it.
const lentFiles = {
  files: [],
  indexByPath: new Map(),
  reader: new FileReaderSync(),
  find(path) {
    const index = this.indexByPath.get(path);
    return index === undefined ? -1 : index;
  },
  size(index) {
    return this.files[index].size;
  },
  read(index, offset, count) {
    const slice = this.files[index].slice(offset, offset + count);
    return new Uint8Array(this.reader.readAsArrayBuffer(slice));
  },
  lend(path, file) {
    const known = this.indexByPath.get(path);
    if (known === undefined) {
      this.indexByPath.set(path, this.files.length);
      this.files.push(file);
    } else {
      this.files[known] = file;
    }
  },
};
self.qaxFiles = lentFiles;

// A module of one function that returns a 128-bit vector: valid only where the
// browser has WebAssembly SIMD.
const SIMD_PROBE = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b, 3, 2, 1, 0,
  0x0a, 8, 1, 6, 0, 0x41, 0, 0xfd, 0x0f, 0x0b]);
const variant = WebAssembly.validate(SIMD_PROBE) ? 'qax_page_simd' : 'qax_page_plain';
importScripts(variant + '.js');
// Loaded once; every instance after the first is made from the compiled module,
// without another request.
const compiledModule = fetch(variant + '.wasm')
  .then((response) => response.arrayBuffer())
  .then((bytes) => WebAssembly.compile(bytes));

function newInstance(settings) {
  return createQaxPage(Object.assign({
    instantiateWasm(imports, done) {
      compiledModule.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => done(instance));
      return {};
    },
  }, settings));
}

function joinedBytes(chunks) {
  const whole = new Uint8Array(chunks.reduce((length, chunk) => length + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

// Runs `program` on `path` as its own process would run: a fresh instance, ended by
// the program's exit. The output is handed back as the bytes written.
async function runProgram(program, path, zone) {
  const chunks = [];
  const instance = await newInstance({ onStandardOutput: (bytes) => chunks.push(bytes) });
  const status = instance.callMain([program, zone, path]);
  return { status, output: joinedBytes(chunks) };
}

let lister = null;
const waiting = [];
let checking = false;

// Checks the waiting archives in slices of about 50 ms, so that a program run the
// page asks for meanwhile is not held up behind a large drop.
function checkWaiting() {
  const started = performance.now();
  const results = [];
  let bytes = 0;
  while (waiting.length > 0 && performance.now() - started < 50) {
    const path = waiting.shift();
    const [textLine, jsonLine, itemsLine] = lister.ccall('check_listed_archive', 'string', ['string'], [path])
      .split('\n');
    const verdict = JSON.parse(jsonLine);
    results.push({
      path,
      size: lentFiles.size(lentFiles.find(path)),
      textLine: textLine + '\n',
      jsonLine: jsonLine + '\n',
      status: verdict.status,
      message: verdict.message,
      tracks: verdict.tracks,
      items: itemsLine ? JSON.parse(itemsLine) : null,
    });
    bytes += verdict.bytes;
  }
  postMessage({ kind: 'results', results, bytes, left: waiting.length });
  if (waiting.length > 0) {
    setTimeout(checkWaiting, 0);
  } else {
    checking = false;
  }
}

const ready = newInstance({}).then((instance) => {
  lister = instance;
});

onmessage = async (event) => {
  const request = event.data;
  await ready;
  if (request.kind === 'check') {
    for (const { path, file } of request.archives) {
      lentFiles.lend(path, file);
      waiting.push(path);
    }
    if (!checking) {
      checking = true;
      checkWaiting();
    }
  } else if (request.kind === 'run') {
    const { status, output } = await runProgram(request.program, request.path, request.zone);
    postMessage({ kind: 'ran', id: request.id, program: request.program, path: request.path, status, output });
  }
};

ready.then(() => postMessage({ kind: 'ready', variant }));
