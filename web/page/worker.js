// SPDX-License-Identifier: MIT
// The page's work, apart from its window so that the page stays responsive. The
// engine starts this script, after the module's own (createQaxPage), in two roles,
// told by the Worker's name:
// - a checker: its own module instance checks the archives handed to it, and runs
//   QaxInfo and QaxCheck on the archive picked;
// - its reader: fills the checker's buffers with the bytes of the larger files lent
//   to it, on a thread of its own, so that the browser's reads go on while the checker
//   sums what it already has; the checker has it replaced now and then.
'use strict';

// Every read of the reader fills one buffer of this size; an archive up to this
// size is read whole in one. The checker owns this many buffers, so at most this
// much of the larger files is read ahead and not yet checked, whatever their sizes.
const READ_SIZE = 4 << 20;
const BUFFERS = 8;
const READ_PATIENCE = 10000;  // milliseconds
// The browser's reads leave garbage in the reader that its collector may let grow
// by a hundred megabytes and more before it runs: a reader is replaced by a new one
// once it has read this much, which frees all of it at once. Each read counts as at
// least READ_LEAST_COST, for the garbage of a read itself, however small.
const READER_LIFETIME_BYTES = 512 << 20;
const READ_LEAST_COST = 128 << 10;
// A file up to this size is read whole by the checker itself, up to this many
// ahead of the check: handing a small file on to the reader costs more than its
// read (in Firefox, tens of milliseconds a file).
const SMALL_FILE = 128 << 10;
const SMALL_READS = 32;
// A program's reads, which wait, are this large so that their round trips to the
// browser stay few.
const PROGRAM_READ_SIZE = 32 << 20;

// What the browser says when a read fails, as the list shows it; an error of the
// browser's insides says nothing a person can use.
function failureReason(error) {
  const said = error instanceof DOMException || error instanceof TypeError ? error.message.trim() : '';
  return said || 'The file could not be read.';
}

const SHORTER_THAN_PICKED = 'The file holds fewer bytes than when it was picked.';

// A byte of `file` at `at` to read as a test, or the whole file where it is small:
// a slice of a file removed since it was picked may read as empty.
function probeOf(file, at) {
  return at === 0 && file.size <= READ_SIZE ? file : file.slice(at, at + 1);
}

// The browser's own words on why `file` cannot be read from `at`: a stream that
// fails says less than a plain read does.
async function whyUnreadable(file, at, error) {
  try {
    await probeOf(file, at).arrayBuffer();
  } catch (wholeReadError) {
    return failureReason(wholeReadError);
  }
  return failureReason(error);
}

// Fills `buffer` (transferred, so that the same memory goes round) with the bytes
// of `file` from `at` on: the buffer back, the count filled (fewer at the end of
// the file), or the browser's reason where the file could not be read. A file the
// first read takes whole is read unsliced: a slice of a file removed since it was
// picked may read as empty.
async function fill(file, at, buffer) {
  const whole = at === 0 && file.size <= buffer.byteLength;
  const reader = (whole ? file : file.slice(at, at + buffer.byteLength)).stream().getReader({ mode: 'byob' });
  // Each read waits for the bytes wanted, or for the file's end, rather than
  // giving back each piece the browser has: far fewer reads, and far less garbage
  // left for the collector. An empty file is read too: the read tells whether the
  // file can be read at all.
  const wanted = Math.min(buffer.byteLength, Math.max(file.size - at, 0));
  let filled = 0;
  try {
    do {
      const { value, done } = await reader.read(new Uint8Array(buffer, filled), { min: Math.max(wanted - filled, 1) });
      buffer = value.buffer;
      filled += value.byteLength;
      if (done) {
        break;
      }
    } while (filled < wanted);
    await reader.cancel();
    if (filled < Math.min(buffer.byteLength, file.size - at)) {
      return { buffer, filled: 0, failure: SHORTER_THAN_PICKED };
    }
    return { buffer, filled };
  } catch (error) {
    // A failed read keeps the buffer it was given.
    reader.cancel().catch(() => {});
    return { buffer: new ArrayBuffer(READ_SIZE), filled: 0, failure: await whyUnreadable(file, at, error) };
  }
}

function startReader() {
  onmessage = (event) => {
    const port = event.data.port;
    port.onmessage = async ({ data: { serial, file, at, buffer } }) => {
      const filled = await fill(file, at, buffer);
      port.postMessage({ serial, ...filled }, [filled.buffer]);
    };
  };
}

// The checker's reads, in the order the entries are checked: a small file's its
// own, each of the others made by its reader into one of the checker's buffers,
// given back once the check has passed it.
const reads = {
  port: null,          // null while the reader is being replaced
  spare: [],
  made: 0,
  serial: 0,
  asked: 0,            // bytes asked of this reader
  answers: new Map(),  // serial -> resolve
  waiters: [],         // resolves of those waiting for a buffer to come back
  small: 0,            // small files read or being read, not yet given back
  // A read of `file` from `at`: a promise of { bytes, failure, pooled: whether
  // bytes are of a buffer of the checker's }, or null while every buffer is taken
  // or the reader is being replaced.
  ask(file, at) {
    if (at === 0 && file.size <= SMALL_FILE) {
      return this.readSmall(file);
    }
    if (this.port === null) {
      return null;
    }
    if (this.asked >= READER_LIFETIME_BYTES) {
      this.replaceOnceAnswered();
      return null;
    }
    let buffer = this.spare.pop();
    if (buffer === undefined) {
      if (this.made === BUFFERS) {
        return null;
      }
      buffer = new ArrayBuffer(READ_SIZE);
      this.made += 1;
    }
    this.asked += Math.max(Math.min(file.size - at, READ_SIZE), READ_LEAST_COST);
    return new Promise((resolve) => this.send(file, at, buffer, resolve));
  },
  // A small file read whole, into memory of its own: reads of Blob.arrayBuffer()
  // were always answered, so none is asked again.
  readSmall(file) {
    if (this.small === SMALL_READS) {
      return null;
    }
    this.small += 1;
    const unread = (failure) => ({ bytes: new Uint8Array(0), failure, pooled: false });
    return file.arrayBuffer().then((buffer) => (buffer.byteLength < file.size ? unread(SHORTER_THAN_PICKED)
      : { bytes: new Uint8Array(buffer, 0, file.size), failure: '', pooled: false }),
    (error) => unread(failureReason(error)));
  },
  // Once no read is left unanswered, the engine is asked for a new reader.
  replaceOnceAnswered() {
    if (this.port !== null && this.answers.size === 0 && this.asked >= READER_LIFETIME_BYTES) {
      this.port.close();
      this.port = null;
      postMessage({ kind: 'reader wanted' });
    }
  },
  // The new reader's port: reads go on through it.
  readerIs(port) {
    this.port = port;
    this.asked = 0;
    port.onmessage = (message) => this.answered(message.data);
    this.waiters.splice(0).forEach((resolve) => resolve());
  },
  // Under load the browser was seen to leave a read of a file unanswered for good:
  // one not answered in READ_PATIENCE is asked again, into a new buffer, and the
  // first answer to come is the one taken.
  send(file, at, buffer, resolve) {
    this.serial += 1;
    const serial = this.serial;
    this.answers.set(serial, resolve);
    this.port.postMessage({ serial, file, at, buffer }, [buffer]);
    setTimeout(() => {
      if (this.answers.delete(serial)) {
        this.send(file, at, new ArrayBuffer(READ_SIZE), resolve);
      }
    }, READ_PATIENCE);
  },
  answered({ serial, buffer, filled, failure }) {
    const resolve = this.answers.get(serial);
    if (resolve === undefined) {
      return;  // asked again meanwhile: its buffer stands in for this one
    }
    this.answers.delete(serial);
    resolve({ bytes: new Uint8Array(buffer, 0, filled), failure: failure ?? '', pooled: true });
    this.replaceOnceAnswered();
  },
  giveBack({ bytes, pooled }) {
    if (pooled) {
      this.spare.push(bytes.buffer);
    } else {
      this.small -= 1;
    }
    this.waiters.splice(0).forEach((resolve) => resolve());
  },
  // Resolves once a buffer or a small file's place has come back, or a new reader
  // has come.
  bufferBack() {
    return new Promise((resolve) => this.waiters.push(resolve));
  },
};

// The files the page lent, by the id of their entry: two files of one name are two
// entries. The module finds and reads them through find, size and read, from the
// platform's seams; a name finds the entry the instance works on, and only where
// it is that entry's path.
const lentFiles = {
  // id -> { path, file (null where only its bytes were given), size, given: the bytes
  // given for it and not yet checked, failedAt, failure, reason: the browser's word on
  // the first read that failed }
  entries: new Map(),
  reader: new FileReaderSync(),
  slice: null,            // a program's last read: { index, offset, bytes }
  find(path, id) {
    return this.entries.get(id)?.path === path ? id : -1;
  },
  // Why the file cannot be read at all, or '' where it can.
  failure(index) {
    return this.entries.get(index).failure;
  },
  // The same for the entry `id`, which may be unknown.
  refusal(id) {
    return this.entries.get(id)?.failure ?? '';
  },
  // A file whose read failed part way ends, for the reader, where the failure was:
  // it shrank under the check.
  size(index) {
    const entry = this.entries.get(index);
    return Math.min(entry.size, entry.failedAt);
  },
  failedAt(index, offset, reason) {
    const entry = this.entries.get(index);
    entry.failedAt = Math.min(entry.failedAt, offset);
    entry.reason ||= reason;
  },
  // A program's read, which waits for the browser: of the checker's reads where
  // they hold the bytes, else of the file itself.
  read(index, offset, count) {
    const held = planned.slicesOf(index).find((slice) => slice.bytes && slice.at <= offset &&
      offset + count <= slice.at + slice.bytes.length);
    if (held) {
      return held.bytes.subarray(offset - held.at, offset - held.at + count);
    }
    const last = this.slice;
    if (last === null || last.index !== index || offset < last.offset ||
        offset + count > last.offset + last.bytes.length && last.offset + last.bytes.length < this.size(index)) {
      const file = this.entries.get(index).file;
      this.slice = null;
      try {
        const end = Math.min(offset + Math.max(count, PROGRAM_READ_SIZE), this.size(index));
        const bytes = new Uint8Array(this.reader.readAsArrayBuffer(file.slice(offset, end)));
        if (bytes.length < end - offset) {
          this.failedAt(index, offset + bytes.length, SHORTER_THAN_PICKED);
        }
        this.slice = { index, offset, bytes };
      } catch (error) {
        this.failedAt(index, offset, failureReason(error));
        throw error;
      }
    }
    const at = offset - this.slice.offset;
    return this.slice.bytes.subarray(at, at + count);
  },
  // The lister's read: of the checker's reads, waiting for the one that holds
  // `offset`; the reads before it are done with.
  async readWaiting(index, offset, count) {
    const slice = await planned.sliceHolding(index, offset);
    if (slice === null) {
      return new Uint8Array(0);
    }
    await slice.ready;
    if (slice.failure) {
      this.failedAt(index, slice.at, slice.failure);
      throw new Error(slice.failure);
    }
    return slice.bytes.subarray(offset - slice.at, offset - slice.at + count);
  },
  // The entry `id` lent as its file or as the bytes the window read of it: a program
  // run on an entry checked from its bytes is lent its file then.
  lend(id, path, file, bytes = null) {
    const known = this.entries.get(id);
    if (known !== undefined && known.file === null && bytes === null) {
      known.file = file;
      return;
    }
    this.entries.set(id, { path, file: file ?? known?.file ?? null, size: bytes === null ? file.size : bytes.length,
      given: bytes, failedAt: Infinity, failure: '', reason: '' });
  },
};
self.qaxFiles = lentFiles;

// The reads the checker has asked for, entry by entry in the order they are checked:
// a file up to READ_SIZE in one read, a larger one in reads of READ_SIZE.
const planned = {
  queue: [],             // ids to check, the one checked first
  slices: new Map(),     // id -> [{ at, ready, bytes, failure, pooled }] in order, not yet released
  next: { index: 0, at: 0 },  // the next read to ask for: the entry at queue[index], from `at`
  slicesOf(id) {
    return this.slices.get(id) ?? [];
  },
  // Asks for reads, in order, while there are buffers.
  ask() {
    while (this.next.index < this.queue.length) {
      const id = this.queue[this.next.index];
      const entry = lentFiles.entries.get(id);
      // An empty file is read too: the read tells whether the file can be read at all.
      if (this.next.at >= entry.size && this.next.at > 0) {
        this.next = { index: this.next.index + 1, at: 0 };
        continue;
      }
      const at = this.next.at;
      if (entry.given !== null) {
        this.slices.set(id, [{ at, bytes: entry.given, failure: '', pooled: false, given: true, ready: Promise.resolve() }]);
        entry.given = null;
        this.next.at += READ_SIZE;
        continue;
      }
      const answer = reads.ask(entry.file, at);
      if (answer === null) {
        return;
      }
      const slice = { at, bytes: null, failure: '', pooled: false, given: false };
      slice.ready = answer.then(({ bytes, failure, pooled }) => {
        Object.assign(slice, { bytes, failure, pooled });
        if (slice.released) {
          reads.giveBack(slice);
        }
      });
      if (!this.slices.has(id)) {
        this.slices.set(id, []);
      }
      this.slices.get(id).push(slice);
      this.next.at += READ_SIZE;
    }
  },
  // The read of entry `id` (the one checked first) that holds `offset`, once it is
  // asked for: the reads before it are done with, and while every buffer is still
  // taken by reads passed but not yet answered, it waits for one. Null past the end.
  async sliceHolding(id, offset) {
    for (;;) {
      if (offset >= lentFiles.size(id) && offset > 0) {
        return null;
      }
      const passed = this.slicesOf(id);
      while (passed.length > 0 && offset >= passed[0].at + READ_SIZE) {
        this.release(passed.shift());
      }
      this.ask();
      const slices = this.slicesOf(id);
      if (slices.length > 0) {
        return slices[0];
      }
      await reads.bufferBack();
    }
  },
  release(slice) {
    slice.released = true;
    if (slice.bytes && !slice.given) {
      reads.giveBack(slice);
    }
  },
  // The entry checked first is done with.
  done() {
    const id = this.queue.shift();
    for (const slice of this.slicesOf(id)) {
      this.release(slice);
    }
    this.slices.delete(id);
    if (this.next.index === 0) {
      // Its reads were not all asked for: the next entry's start from its start.
      this.next.at = 0;
    } else {
      this.next.index -= 1;
    }
    this.ask();
    return id;
  },
  clear() {
    for (const id of this.queue) {
      this.slicesOf(id).forEach((slice) => this.release(slice));
    }
    this.queue.length = 0;
    this.slices.clear();
    this.next = { index: 0, at: 0 };
  },
};

// The module the engine compiled once; every instance is made from it.
let compiledModule = null;

function newInstance(settings) {
  return createQaxPage(Object.assign({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiledModule, imports).then((instance) => done(instance));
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

// Whether the file of entry `id` can be read now: a file removed or changed since
// it was picked cannot, and opening it fails with the browser's reason.
async function lookAtFile(id) {
  const entry = lentFiles.entries.get(id);
  try {
    const probe = probeOf(entry.file, 0);
    entry.failure = (await probe.arrayBuffer()).byteLength < probe.size ? SHORTER_THAN_PICKED : '';
  } catch (error) {
    entry.failure = failureReason(error);
  }
}

// Runs `program` on entry `id` as its own process would run: a fresh instance, ended
// by the program's exit. The output is handed back as the bytes written.
async function runProgram(program, id, zone) {
  const chunks = [];
  const instance = await newInstance({ onStandardOutput: (bytes) => chunks.push(bytes) });
  await lookAtFile(id);
  instance.qaxEntry = id;
  const status = instance.callMain([program, zone, lentFiles.entries.get(id).path]);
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

let checking = false;

// The groups' JSON lines as the window lists them, read here so that the window reads
// only the members it draws: the members' lines, each ended by a line end; where each
// member's line starts in them (`at`, and their length last); and for each group, where
// its members start among them (`first`, and their count last), its number (null for
// the damaged archives in no group), its disk key, and how many of its members are
// not OK.
function membersByGroup(lines) {
  const members = lines.filter((line) => line !== '');
  const at = new Uint32Array(members.length + 1);
  const first = [];
  const numbers = [];
  const keys = [];
  const bad = [];
  let length = 0;
  members.forEach((line, index) => {
    const member = JSON.parse(line);
    if (index === 0 || numbers[numbers.length - 1] !== member.group) {
      first.push(index);
      numbers.push(member.group);
      keys.push(member.disk_key);
      bad.push(0);
    }
    bad[bad.length - 1] += member.status === 0 ? 0 : 1;
    at[index] = length;
    length += line.length + 1;
  });
  at[members.length] = length;
  first.push(members.length);
  return {
    listed: { first: Uint32Array.from(first), numbers, keys, bad: Uint32Array.from(bad), at },
    lines: members.map((line) => `${line}\n`).join(''),
  };
}

// Checks the entry checked first: its first read tells whether its file can be
// read at all.
async function checkFirst() {
  const id = planned.queue[0];
  const entry = lentFiles.entries.get(id);
  const first = await planned.sliceHolding(id, 0);
  if (first !== null) {
    await first.ready;
    entry.failure = first.failure;
    entry.reason = first.failure;
  }
  const [textLine, jsonLine, csvRow, evidence] = (await withLister(() => {
    lister.qaxEntry = id;
    return lister.ccall('check_listed_archive', 'string', ['number', 'string'], [id, entry.path], { async: true });
  })).split('\n');
  if (!lentFiles.entries.has(id)) {
    return null;  // the list was cleared while this one was checked
  }
  planned.done();
  return {
    id,
    path: entry.path,
    size: entry.size,
    lines: { text: textLine + '\n', json: jsonLine + '\n', csv: csvRow + '\n' },
    reason: entry.reason,
    evidence,
  };
}

// Checks the waiting archives in turns of about 50 ms, each turn's results handed
// back in one message, so that a program run the page asks for meanwhile is not
// held up behind a large drop.
async function checkWaiting() {
  while (planned.queue.length > 0) {
    const started = performance.now();
    const results = [];
    while (planned.queue.length > 0 && performance.now() - started < 50) {
      const result = await checkFirst();
      if (result !== null) {
        results.push(result);
      }
    }
    postMessage({ kind: 'results', results });
    await new Promise((resume) => setTimeout(resume, 0));
  }
  checking = false;
}

// The engine's first message gives the compiled module, its variant and the port
// to the reader; requests that come while the lister starts wait for it.
function startChecker() {
  const requests = [];
  onmessage = async ({ data: { variant, module, port } }) => {
    onmessage = (event) => requests.push(event);
    compiledModule = module;
    reads.readerIs(port);
    lister = await newInstance({ readsMayWait: true });
    postMessage({
      kind: 'ready',
      variant,
      csvHeaders: [0, 1].map((duplicates) => lister.ccall('csv_header', 'string', ['number'], [duplicates])),
    });
    onmessage = answer;
    requests.forEach(answer);
  };
}

async function answer(event) {
  const request = event.data;
  if (request.kind === 'check') {
    for (const { id, path, file, bytes } of request.archives) {
      lentFiles.lend(id, path, file ?? null, bytes ?? null);
      planned.queue.push(id);
    }
    if (!checking) {
      checking = true;
      checkWaiting();
    }
  } else if (request.kind === 'evidence') {
    await withLister(() => {
      for (const { id, path, evidence } of request.archives) {
        lister.ccall('add_listed_evidence', null, ['number', 'string', 'string'], [id, path, evidence]);
      }
    });
  } else if (request.kind === 'groups') {
    const [counts, summary, ...lines] = (await withLister(() =>
      lister.ccall('duplicate_groups', 'string', ['number'], [request.form]))).split('\n');
    const [groups, twins, candidates, withoutTwin, withoutEvidence] = counts.split(' ').map(Number);
    const shown = request.form === 1 && !request.save ? membersByGroup(lines) : { listed: null, lines: lines.join('\n') };
    postMessage({
      kind: 'groups', form: request.form, save: request.save, groups, twins, candidates, withoutTwin,
      withoutEvidence, summary, ...shown,
    }, shown.listed === null ? [] : [shown.listed.first.buffer, shown.listed.bad.buffer, shown.listed.at.buffer]);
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
  } else if (request.kind === 'reader') {
    reads.readerIs(request.port);
  } else if (request.kind === 'lend') {
    lentFiles.lend(request.id, request.path, request.file);
  } else if (request.kind === 'run') {
    const { run, program, id, zone } = request;
    const { status, output } = await runProgram(program, id, zone);
    postMessage({ kind: 'ran', run, program, id, status, output });
  } else if (request.kind === 'zone') {
    const understood = await withLister(() => lister.ccall('zone_is_understood', 'number', ['string'], [request.zone]));
    postMessage({ kind: 'zone', zone: request.zone, understood: understood !== 0 });
  } else if (request.kind === 'clear') {
    planned.clear();
    lentFiles.entries.clear();
    await withLister(() => lister.ccall('forget_listed_archives', null, [], []));
  }
}

// A promise the Worker let fail unawaited is the page's fault, as an uncaught error is.
self.onunhandledrejection = (event) => {
  throw event.reason;
};

if (self.name === 'reader') {
  startReader();
} else {
  startChecker();
}
