// SPDX-License-Identifier: MIT
// The page's engine: all of the window's talk with the Workers that check the
// archives. The window sees only `engine`:
//
//   engine.add(entries)          entries [{ id, path, file }]: id a number unique per
//                                file added (two files of one name are two entries),
//                                path the name the lists and programs show
//   engine.run(program, id, zone) runs 'QaxInfo' or 'QaxCheck' on entry `id` with TZ
//                                set to `zone` as given ('' leaves TZ unset); returns
//                                the run's number, which onRan gives back
//   engine.groups(form, save)    the groups of one disk in form 0 text, 1 JSON, 2 CSV
//                                (without its header row), among every entry checked
//   engine.changes(file, form, save) the changes among every entry checked since the
//                                earlier catalogue `file` (a File), in form 0 text,
//                                1 JSON, 2 CSV (with its header row)
//   engine.clear()               forgets every entry
//   engine.zone(text)            asks whether QaxInfo understands the TZ value `text`
//
//   engine.onReady({ variant, csvHeaders: [catalogue's, groups'] })
//   engine.onHanded(handed)      in batches, in the order the entries were added, as
//                                they are handed to the checkers: each { id, size }
//   engine.onResults(results)    in batches, in the order the entries were added; each
//                                { id, path, size, lines: { text, json, csv }, reason }:
//                                the catalogue's lines, the verdict and items in the
//                                JSON one; reason is the browser's word where it could
//                                not read the file ('' elsewhere)
//   engine.onRan({ run, program, id, status, output: Uint8Array })
//   engine.onGroups({ form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines, listed })
//                                the groups, the damaged archives by the answer for their twin,
//                                those counts in QaxScan's words, and the lines; for the
//                                JSON lines asked to be shown (form 1, not saved), listed
//                                says where each group and member is in them: { first,
//                                numbers, keys, bad, at }, for group g its members from
//                                first[g] to first[g + 1], its number numbers[g] (null for
//                                the damaged archives in no group), its disk key keys[g],
//                                bad[g] of them not OK; member m's line from at[m] to
//                                at[m + 1], its line end included (null otherwise)
//   engine.onChanges({ form, save, refused, summary, lines }) summary: the counts,
//                                or where the catalogue is refused, the line that fails
//   engine.onZone({ zone, understood })
//   engine.onUnavailable()       the browser refused the Workers or their module
//
// Several checkers, each a Worker with its own module instance and its own reader
// Worker (a new one each time the checker asks, which frees the garbage the
// browser's reads left in the old), check the entries side by side: entries are handed out in the order they
// were added, a few megabytes ahead of each checker, and their results given back
// in that order; in Chromium a pick's small files are read in the window and handed
// out as their bytes. The groups of one disk and the changes since an earlier
// catalogue need every archive's evidence in one place: the first checker keeps
// them all, and answers the questions on the zone. The Workers are started from the code
// page_code.js holds, so that the page works opened from the disk as well as served.
'use strict';

const engine = (() => {
  // Each checker is handed entries while it has fewer than these outstanding.
  const HANDED_BYTES = 32 << 20;
  const HANDED_ENTRIES = 4096;
  // The window's own reads: a file up to SMALL_FILE is read whole, this many at once,
  // at most this far ahead of the checkers.
  const SMALL_FILE = 128 << 10;
  const WINDOW_READS = 64;
  const READ_AHEAD_ENTRIES = 4096;
  const READ_AHEAD_BYTES = 32 << 20;
  const HANDED_AT_ONCE = 256;
  const READ_PATIENCE = 10000;  // ms
  // A pick's first files are looked at, and the looks timed: a look that takes less
  // than this (ms) is no request to the browser.
  const LOOKS_TIMED = 64;
  const LOOK_AT_NO_COST = 0.04;
  const CHECKERS = Math.max(1, Math.min(4, Math.floor((navigator.hardwareConcurrency || 2) / 2)));
  // A module of one function that returns a 128-bit vector: valid only where the
  // browser has WebAssembly SIMD.
  const SIMD_PROBE = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b, 3, 2, 1, 0,
    0x0a, 8, 1, 6, 0, 0x41, 0, 0xfd, 0x0f, 0x0b]);

  const checkers = [];          // { worker, reader, bytes, entries: count outstanding }
  const waiting = [];           // entries added and not yet handed out, in order
  let waitingFrom = 0;          // waiting[waitingFrom] is the next to hand out
  let readFrom = 0;             // waiting[readFrom] is the next to read
  let readUpTo = 0;             // every entry before waiting[readUpTo] is read
  let reading = 0;              // reads in flight
  let readAheadBytes = 0;       // bytes read and not yet handed out
  let list = 0;                 // counts the clears: a read for a cleared list is dropped
  const readHere = new Map();   // id -> { path, file } of an entry handed out as its bytes, not yet lent
  const order = new Map();      // id -> its place in the order of adding
  const checkerOf = new Map();  // id -> the checker it was handed to, which holds its file or bytes
  const held = new Map();       // place -> result given back ahead of its turn
  let added = 0;
  let given = 0;                // places given back so far
  let ready = 0;
  let readyInfo = null;
  let runs = 0;

  const api = {
    onReady() {},
    onHanded() {},
    onResults() {},
    onRan() {},
    onGroups() {},
    onChanges() {},
    onZone() {},
    onUnavailable() {},
    add(entries) {
      const pick = { readHere: !looksCostNothing(entries.slice(0, LOOKS_TIMED).map(({ file }) => file)) };
      for (const { id, path, file } of entries) {
        order.set(id, added++);
        waiting.push({ id, path, file, pick, bytes: null, size: 0, read: false, readSince: 0, giveUp: null });
      }
      readAhead();
      handOut();
    },
    run(program, id, zone) {
      runs += 1;
      let checker = checkerOf.get(id);
      if (checker === undefined) {
        const { path, file } = waiting.find((waitingEntry) => waitingEntry?.id === id);
        checker = checkers[0];
        checker?.worker.postMessage({ kind: 'lend', id, path, file });
      } else if (readHere.has(id)) {
        // Its checker was given its bytes only.
        checker.worker.postMessage({ kind: 'lend', id, ...readHere.get(id) });
        readHere.delete(id);
      }
      checker?.worker.postMessage({ kind: 'run', run: runs, program, id, zone });
      return runs;
    },
    groups(form, save = false) {
      checkers[0]?.worker.postMessage({ kind: 'groups', form, save });
    },
    changes(file, form, save = false) {
      checkers[0]?.worker.postMessage({ kind: 'changes', file, form, save });
    },
    clear() {
      waiting.length = 0;
      waitingFrom = 0;
      readFrom = 0;
      readUpTo = 0;
      readAheadBytes = 0;
      list += 1;
      readHere.clear();
      order.clear();
      checkerOf.clear();
      held.clear();
      added = 0;
      given = 0;
      for (const checker of checkers) {
        checker.worker.postMessage({ kind: 'clear' });
      }
    },
    zone(text) {
      checkers[0]?.worker.postMessage({ kind: 'zone', zone: text });
    },
  };

  // Where a look at a file's size costs the window a request to the browser, which
  // it waits for one file at a time (in Chromium: answered on the browser's own
  // thread, a millisecond and more under load), the window reads the small files
  // itself, several at once, and hands them out as their bytes: a read goes on beside
  // others and tells the size. A file larger than SMALL_FILE, or one the read fails
  // on, is handed out as the file, whose checker reads it and says why it cannot;
  // once a pick's file is found larger, the rest of the pick is handed out as files,
  // looked at one by one: its reads, not its looks, are what such a pick waits for,
  // and the part of a large file read in the window would be read twice. Where the
  // browser knew the sizes when it made the list (Firefox), the files are handed out
  // as they are: reading them in the window would cost it more.
  function looksCostNothing(files) {
    const started = performance.now();
    for (const file of files) {
      void file.size;
    }
    return performance.now() - started < files.length * LOOK_AT_NO_COST;
  }

  // Starts the reads of the entries next in order, as far as the limits allow.
  function readAhead() {
    while (readFrom < waiting.length && readFrom - waitingFrom < READ_AHEAD_ENTRIES &&
           readAheadBytes < READ_AHEAD_BYTES) {
      const entry = waiting[readFrom];
      if (!entry.pick.readHere) {
        entry.size = entry.file.size;
        entry.read = true;
      } else if (!entry.read) {
        if (reading === WINDOW_READS) {
          break;
        }
        startRead(entry);
      }
      readFrom += 1;
    }
    while (readUpTo < readFrom && waiting[readUpTo].read) {
      readUpTo += 1;
    }
  }

  function startRead(entry) {
    const readFor = list;
    reading += 1;
    let answered = false;
    const settle = ({ bytes, larger }) => {
      if (answered) {
        return;
      }
      answered = true;
      reading -= 1;
      if (readFor !== list) {
        return;  // cleared meanwhile
      }
      entry.pick.readHere &&= !larger;
      entry.bytes = bytes;
      entry.size = bytes === null ? entry.file.size : bytes.length;
      entry.read = true;
      readAheadBytes += bytes === null ? 0 : bytes.length;
      readAhead();
      // Handed out in batches: a message to a checker costs the window more than a read.
      if (readUpTo - waitingFrom >= HANDED_AT_ONCE || reading === 0) {
        handOut();
      }
    };
    entry.readSince = performance.now();
    entry.giveUp = () => settle({ bytes: null, larger: false });
    readSmall(entry.file).then(settle);
  }

  // The browser was seen to leave a read unanswered for good under load, and every
  // entry after it waits for it: the first unread entry whose read has not been
  // answered in READ_PATIENCE is handed on as its file, whose checker asks again.
  setInterval(() => {
    const first = waiting[readUpTo];
    if (readUpTo < readFrom && !first.read && performance.now() - first.readSince > READ_PATIENCE) {
      first.giveUp();
    }
  }, READ_PATIENCE / 4);

  // { bytes } of `file` where it holds at most SMALL_FILE and can be read, else bytes
  // null, and `larger` where it holds more.
  async function readSmall(file) {
    const reader = file.stream().getReader();
    const chunks = [];
    let length = 0;
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) {
          const [only] = chunks;
          return { bytes: chunks.length === 1 && only.byteOffset === 0 && only.byteLength === only.buffer.byteLength
            ? only : joinedBytes(chunks, length), larger: false };
        }
        chunks.push(value);
        length += value.length;
        if (length > SMALL_FILE) {
          reader.cancel().catch(() => {});
          return { bytes: null, larger: true };
        }
      }
    } catch {
      return { bytes: null, larger: false };
    }
  }

  function joinedBytes(chunks, length) {
    const whole = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.length;
    }
    return whole;
  }

  // Hands the entries read, in order, to the checkers that have room: a small file
  // the window read as its bytes (the window keeps the file for the programs run on
  // it), any other as the file.
  function handOut() {
    if (ready < checkers.length) {
      return;
    }
    const hasRoom = (checker) => checker.bytes < HANDED_BYTES && checker.entries < HANDED_ENTRIES;
    const handed = [];
    for (;;) {
      readAhead();
      const checker = checkers.filter(hasRoom).sort((a, b) => a.bytes - b.bytes)[0];
      if (checker === undefined || waitingFrom === readUpTo) {
        break;
      }
      const archives = [];
      const transfer = [];
      while (waitingFrom < readUpTo && hasRoom(checker)) {
        const entry = waiting[waitingFrom];
        waiting[waitingFrom++] = null;
        checker.bytes += entry.size;
        checker.entries += 1;
        checkerOf.set(entry.id, checker);
        handed.push({ id: entry.id, size: entry.size });
        if (entry.bytes === null) {
          archives.push({ id: entry.id, path: entry.path, file: entry.file });
        } else {
          readAheadBytes -= entry.bytes.length;
          readHere.set(entry.id, { path: entry.path, file: entry.file });
          archives.push({ id: entry.id, path: entry.path, bytes: entry.bytes });
          transfer.push(entry.bytes.buffer);
        }
      }
      checker.worker.postMessage({ kind: 'check', archives }, transfer);
    }
    if (waitingFrom === waiting.length) {
      waiting.length = 0;
      waitingFrom = 0;
      readFrom = 0;
      readUpTo = 0;
    }
    if (handed.length > 0) {
      api.onHanded(handed);
    }
  }

  function giveBack(checker, results) {
    const evidence = [];
    for (const result of results) {
      checker.bytes -= result.size;
      checker.entries -= 1;
      const place = order.get(result.id);
      if (place === undefined) {
        continue;  // cleared meanwhile
      }
      order.delete(result.id);
      if (checker !== checkers[0]) {
        evidence.push({ id: result.id, path: result.path, evidence: result.evidence });
      }
      delete result.evidence;
      held.set(place, result);
    }
    if (evidence.length > 0) {
      checkers[0].worker.postMessage({ kind: 'evidence', archives: evidence });
    }
    handOut();
    const inTurn = [];
    while (held.has(given)) {
      inTurn.push(held.get(given));
      held.delete(given);
      given += 1;
    }
    if (inTurn.length > 0) {
      api.onResults(inTurn);
    }
  }

  // Told once the window's own script has set its callbacks.
  function unavailable() {
    if (document.readyState === 'complete') {
      api.onUnavailable();
    } else {
      document.addEventListener('DOMContentLoaded', () => api.onUnavailable());
    }
  }

  // An error the Workers did not catch is the page's fault: reported as the
  // window's own.
  function workerFault(event) {
    if (ready < checkers.length) {
      unavailable();
      return;
    }
    setTimeout(() => {
      throw new Error(`Worker: ${event.message}`);
    });
  }

  function onMessage(checker, message) {
    if (message.kind === 'ready') {
      ready += 1;
      if (checker === checkers[0]) {
        readyInfo = { variant: message.variant, csvHeaders: message.csvHeaders };
      }
      if (ready === checkers.length) {
        api.onReady(readyInfo);
        handOut();
      }
    } else if (message.kind === 'results') {
      giveBack(checker, message.results);
    } else if (message.kind === 'ran') {
      const { run, program, id, status, output } = message;
      api.onRan({ run, program, id, status, output });
    } else if (message.kind === 'groups') {
      const { form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines, listed } = message;
      api.onGroups({ form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines, listed });
    } else if (message.kind === 'changes') {
      const { form, save, refused, summary, lines } = message;
      api.onChanges({ form, save, refused, summary, lines });
    } else if (message.kind === 'zone') {
      api.onZone({ zone: message.zone, understood: message.understood });
    } else if (message.kind === 'reader wanted') {
      const port = startReader(checker);
      checker.worker.postMessage({ kind: 'reader', port }, [port]);
    }
  }

  let source = null;  // the Workers' code, as a Blob URL

  // Gives `checker` a new reader Worker in place of the one it has, if any: the
  // checker asks for it once every read of the old one is answered.
  function startReader(checker) {
    checker.reader?.terminate();
    checker.reader = new Worker(source, { name: 'reader' });
    checker.reader.onerror = workerFault;
    const channel = new MessageChannel();
    checker.reader.postMessage({ port: channel.port2 }, [channel.port2]);
    return channel.port1;
  }

  async function start() {
    const variant = WebAssembly.validate(SIMD_PROBE) ? 'qax_page_simd' : 'qax_page_plain';
    const code = self.qaxPageCode;
    const wasm = Uint8Array.from(atob(code.modules[variant].wasm), (character) => character.charCodeAt(0));
    const module = await WebAssembly.compile(wasm);
    source = URL.createObjectURL(new Blob([code.modules[variant].script, '\n', code.worker],
      { type: 'text/javascript' }));
    for (let index = 0; index < CHECKERS; ++index) {
      const worker = new Worker(source, { name: 'checker' });
      const checker = { worker, reader: null, bytes: 0, entries: 0 };
      checkers.push(checker);
      worker.onerror = workerFault;
      worker.onmessage = (event) => onMessage(checker, event.data);
      const port = startReader(checker);
      worker.postMessage({ kind: 'start', variant, module, port }, [port]);
    }
  }

  start().catch(unavailable);
  return api;
})();
