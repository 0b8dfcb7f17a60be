// SPDX-License-Identifier: MIT
// The page's engine: all of the window's talk with the Worker that checks the
// archives. The window sees only `engine`:
//
//   engine.add(entries)          entries [{ id, path, file }]: id a number unique per
//                                file added (two files of one name are two entries),
//                                path the name the lists and programs show
//   engine.run(program, id, zone) runs 'QaxInfo' or 'QaxCheck' on entry `id` with TZ
//                                set to `zone` as typed ('' leaves TZ unset); returns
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
//   engine.onResults(results)    in batches; each { id, path, size, lines: { text,
//                                json, csv }, status, message, catalog }
//   engine.onRan({ run, program, id, status, output: Uint8Array })
//   engine.onGroups({ form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines })
//                                the groups, the damaged archives by the answer for their twin,
//                                those counts in QaxScan's words, and the lines
//   engine.onChanges({ form, save, refused, summary, lines }) summary: the counts,
//                                or where the catalogue is refused, the line that fails
//   engine.onZone({ zone, understood })
//   engine.onUnavailable()       the browser refused the Worker or its module
'use strict';

const engine = (() => {
  let worker = null;
  let runs = 0;
  const api = {
    onReady() {},
    onResults() {},
    onRan() {},
    onGroups() {},
    onChanges() {},
    onZone() {},
    onUnavailable() {},
    add(entries) {
      worker?.postMessage({ kind: 'check', archives: entries.map(({ id, path, file }) => ({ id, path, file })) });
    },
    run(program, id, zone) {
      runs += 1;
      worker?.postMessage({ kind: 'run', run: runs, program, id, zone });
      return runs;
    },
    groups(form, save = false) {
      worker?.postMessage({ kind: 'groups', form, save });
    },
    changes(file, form, save = false) {
      worker?.postMessage({ kind: 'changes', file, form, save });
    },
    clear() {
      worker?.postMessage({ kind: 'clear' });
    },
    zone(text) {
      worker?.postMessage({ kind: 'zone', zone: text });
    },
  };
  // Told once the window's own script has set its callbacks.
  const unavailable = () => {
    if (document.readyState === 'complete') {
      api.onUnavailable();
    } else {
      document.addEventListener('DOMContentLoaded', () => api.onUnavailable());
    }
  };
  try {
    worker = new Worker('worker.js');
    worker.onerror = unavailable;
  } catch {
    unavailable();
    return api;
  }
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.kind === 'ready') {
      api.onReady({ variant: message.variant, csvHeaders: message.csvHeaders });
    } else if (message.kind === 'results') {
      api.onResults(message.results);
    } else if (message.kind === 'ran') {
      const { run, program, id, status, output } = message;
      api.onRan({ run, program, id, status, output });
    } else if (message.kind === 'groups') {
      const { form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines } = message;
      api.onGroups({ form, save, groups, twins, candidates, withoutTwin, withoutEvidence, summary, lines });
    } else if (message.kind === 'changes') {
      const { form, save, refused, summary, lines } = message;
      api.onChanges({ form, save, refused, summary, lines });
    } else if (message.kind === 'zone') {
      api.onZone({ zone: message.zone, understood: message.understood });
    }
  };
  return api;
})();
