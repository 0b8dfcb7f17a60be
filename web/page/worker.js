// SPDX-License-Identifier: MIT
// The page's work, apart from its window so that the page stays responsive: the
// module checks each dropped archive, reading it in slices of the File the page
// lent, and runs QaxInfo and QaxCheck on the archive picked.
'use strict';

// Reading a slice of a File costs a round trip to the browser of about a
// millisecond whatever its size, and reads made without waiting overlap. So the
// small archives of a drop are read whole ahead of their check, a few at a time
// without waiting; a larger one the list reads a few slices ahead without waiting,
// and a program in large slices that it waits for.
const PREFETCHED_FILE_SIZE = 4 << 20;  // archives up to this size are read ahead whole
const PREFETCHED_BYTES = 64 << 20;     // at most this much read ahead and not yet checked
const PREFETCHED_FILES = 64;
const SLICE_SIZE = 32 << 20;           // a larger archive is read this much at a time by a program
const AHEAD_SLICE_SIZE = 4 << 20;      // and by the list, this much a read, this many reads ahead
const AHEAD_SLICES = 8;

// The files the page lent, by the id of their entry: two files of one name are two
// entries. The module finds and reads them through find, size and read; a name
// finds the entry the instance works on, and only where it is that entry's path.
const lentFiles = {
  files: new Map(),       // id -> File
  paths: new Map(),       // id -> path
  reader: new FileReaderSync(),
  prefetched: new Map(),  // id -> Promise of the whole file, then its bytes
  slice: null,            // the last slice read: { index, offset, bytes }
  find(path, id) {
    return this.paths.get(id) === path ? id : -1;
  },
  size(index) {
    return this.files.get(index).size;
  },
  read(index, offset, count) {
    const whole = this.prefetched.get(index);
    if (whole instanceof Uint8Array) {
      return whole.subarray(offset, offset + count);
    }
    const held = this.slice;
    if (held === null || held.index !== index || offset < held.offset ||
        offset + count > held.offset + held.bytes.length && held.offset + held.bytes.length < this.size(index)) {
      const file = this.files.get(index);
      this.slice = null;
      const bytes = new Uint8Array(this.reader.readAsArrayBuffer(file.slice(offset, offset + Math.max(count, SLICE_SIZE))));
      this.slice = { index, offset, bytes };
    }
    const at = offset - this.slice.offset;
    return this.slice.bytes.subarray(at, at + count);
  },
  // The lister's streamed reads: slices of one archive read ahead of the position
  // without waiting, a few at a time, while the module checks what it has.
  ahead: null,  // { index, next: offset of the next slice to ask for, slices: [{ at, bytes: Promise }] }
  async readWaiting(index, offset, count) {
    const whole = this.prefetched.get(index);
    if (whole !== undefined || this.size(index) <= PREFETCHED_FILE_SIZE) {
      await whole;
      return this.read(index, offset, count);
    }
    let ahead = this.ahead;
    if (ahead === null || ahead.index !== index || ahead.slices.length === 0 || offset < ahead.slices[0].at) {
      ahead = this.ahead = { index, next: offset, slices: [] };
    }
    const file = this.files.get(index);
    while (ahead.slices.length > 0 && offset >= ahead.slices[0].at + AHEAD_SLICE_SIZE) {
      ahead.slices.shift();
    }
    while (ahead.slices.length < AHEAD_SLICES && ahead.next < file.size) {
      const at = ahead.next;
      ahead.slices.push({ at, bytes: file.slice(at, at + AHEAD_SLICE_SIZE).arrayBuffer().then((b) => new Uint8Array(b)) });
      ahead.next += AHEAD_SLICE_SIZE;
    }
    if (ahead.slices.length === 0) {
      return new Uint8Array(0);
    }
    const slice = ahead.slices[0];
    const bytes = await slice.bytes;
    return bytes.subarray(offset - slice.at, offset - slice.at + count);
  },
  lend(id, path, file) {
    this.files.set(id, file);
    this.paths.set(id, path);
  },
  clear() {
    this.files.clear();
    this.paths.clear();
    this.prefetched.clear();
    this.slice = null;
    this.ahead = null;
  },
  // Starts reading the small archives among the next entries `ids` whole, within the limits.
  prefetch(ids) {
    let bytes = 0;
    let files = 0;
    for (const index of ids) {
      const file = this.files.get(index);
      if (file.size > PREFETCHED_FILE_SIZE) {
        continue;
      }
      bytes += file.size;
      files += 1;
      if (bytes > PREFETCHED_BYTES || files > PREFETCHED_FILES) {
        return;
      }
      if (!this.prefetched.has(index)) {
        const reading = file.arrayBuffer().then((buffer) => {
          if (this.prefetched.get(index) === reading) {
            this.prefetched.set(index, new Uint8Array(buffer));
          }
        }, () => this.prefetched.delete(index));
        this.prefetched.set(index, reading);
      }
    }
  },
  async wholeRead(id) {
    await this.prefetched.get(id);
  },
  forget(id) {
    this.prefetched.delete(id);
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

// Runs `program` on entry `id` as its own process would run: a fresh instance, ended
// by the program's exit. The output is handed back as the bytes written.
async function runProgram(program, id, zone) {
  const chunks = [];
  const instance = await newInstance({ onStandardOutput: (bytes) => chunks.push(bytes) });
  instance.qaxEntry = id;
  const status = instance.callMain([program, zone, lentFiles.paths.get(id)]);
  return { status, output: joinedBytes(chunks) };
}

let lister = null;
let listerTurn = Promise.resolve();

// One call at a time into the lister: a check paused in a read must not have
// another call run on its instance meanwhile.
function withLister(call) {
  const turn = listerTurn.then(call);
  listerTurn = turn.catch(() => {});
  return turn;
}

const waiting = [];
let checking = false;

// Checks the waiting archives in turns of about 50 ms, so that a program run the
// page asks for meanwhile is not held up behind a large drop.
async function checkWaiting() {
  while (waiting.length > 0) {
    const started = performance.now();
    const results = [];
    let bytes = 0;
    while (waiting.length > 0 && performance.now() - started < 50) {
      lentFiles.prefetch(waiting);
      const id = waiting.shift();
      const path = lentFiles.paths.get(id);
      await lentFiles.wholeRead(id);
      const [textLine, jsonLine, csvRow] = (await withLister(() => {
        lister.qaxEntry = id;
        return lister.ccall('check_listed_archive', 'string', ['number', 'string'], [id, path], { async: true });
      })).split('\n');
      lentFiles.forget(id);
      if (!lentFiles.files.has(id)) {
        continue;  // the list was cleared while this one was checked
      }
      const verdict = JSON.parse(jsonLine);
      results.push({
        id,
        path,
        size: lentFiles.size(id),
        lines: { text: textLine + '\n', json: jsonLine + '\n', csv: csvRow + '\n' },
        status: verdict.status,
        message: verdict.message,
        catalog: verdict,
      });
      bytes += verdict.bytes;
    }
    postMessage({ kind: 'results', results, bytes, left: waiting.length });
    await new Promise((resume) => setTimeout(resume, 0));
  }
  checking = false;
}

const ready = newInstance({ readsMayWait: true }).then((instance) => {
  lister = instance;
});

onmessage = async (event) => {
  const request = event.data;
  await ready;
  if (request.kind === 'check') {
    for (const { id, path, file } of request.archives) {
      lentFiles.lend(id, path, file);
      waiting.push(id);
    }
    if (!checking) {
      checking = true;
      checkWaiting();
    }
  } else if (request.kind === 'groups') {
    const [counts, summary, ...lines] = (await withLister(() =>
      lister.ccall('duplicate_groups', 'string', ['number'], [request.form]))).split('\n');
    const [groups, twins, candidates, withoutTwin, withoutEvidence] = counts.split(' ').map(Number);
    postMessage({
      kind: 'groups', form: request.form, save: request.save, groups, twins, candidates, withoutTwin,
      withoutEvidence, summary, lines: lines.join('\n'),
    });
  } else if (request.kind === 'changes') {
    // The module reads the catalogue's bytes from qaxCatalogue while it compares.
    let catalogue;
    try {
      catalogue = new Uint8Array(await request.file.arrayBuffer());
    } catch {
      postMessage({ kind: 'changes', form: request.form, save: request.save, refused: true,
        summary: 'it cannot be read', lines: '' });
      return;
    }
    const [outcome, summary, ...lines] = (await withLister(() => {
      self.qaxCatalogue = catalogue;
      return lister.ccall('changes_since_catalogue', 'string', ['number'], [request.form]);
    })).split('\n');
    delete self.qaxCatalogue;
    postMessage({ kind: 'changes', form: request.form, save: request.save, refused: outcome === 'refused', summary,
      lines: lines.join('\n') });
  } else if (request.kind === 'run') {
    const { run, program, id, zone } = request;
    const { status, output } = await runProgram(program, id, zone);
    postMessage({ kind: 'ran', run, program, id, status, output });
  } else if (request.kind === 'zone') {
    const understood = await withLister(() => lister.ccall('zone_is_understood', 'number', ['string'], [request.zone]));
    postMessage({ kind: 'zone', zone: request.zone, understood: understood !== 0 });
  } else if (request.kind === 'clear') {
    waiting.length = 0;
    lentFiles.clear();
    await withLister(() => lister.ccall('forget_listed_archives', null, [], []));
  }
};

ready.then(() => postMessage({
  kind: 'ready',
  variant,
  csvHeaders: [0, 1].map((duplicates) => lister.ccall('csv_header', 'string', ['number'], [duplicates])),
}));
