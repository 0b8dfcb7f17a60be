// SPDX-License-Identifier: MIT
// What the page's tests and benchmark share: the page served from loopback by a
// server that records every request, the system's Chromium or Firefox started
// headless with a new empty profile and nothing that talks to the network by
// itself, a pick of files or a folder as a person makes it, the find field that
// brings an entry of the list in view, and the peak memory of the processes that
// run the page.
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join } from 'node:path';

const puppeteer = await import('puppeteer-core').then((module) => module.default, () => {
  throw new Error('puppeteer-core is missing: run npm ci in web/');
});

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves the files of `folder` on 127.0.0.1; `requests` lists every path asked for.
export async function servePage(folder) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(path);
    const file = join(folder, path === '/' ? 'index.html' : path);
    try {
      if (!file.startsWith(folder) || !statSync(file).isFile()) {
        throw new Error('not a file of the page');
      }
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}

// The Chromium to drive: CHROMIUM when set, else the first `chromium` on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error('no chromium on PATH: install Debian\'s chromium or set CHROMIUM to its path');
}

// The browsers the page is tested in: Debian's chromium and firefox-esr.
export const BROWSERS = ['chromium', 'firefox'];

// The system's Firefox ESR: FIREFOX when set, else /usr/bin/firefox-esr.
export function findFirefox() {
  return process.env.FIREFOX ?? '/usr/bin/firefox-esr';
}

// Starts `kind` ('chromium' or 'firefox') headless with a new empty profile; files
// the page saves go to `downloads` (the profile's own folder when not given).
export async function startBrowser(kind = 'chromium', { downloads } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'qax-page-profile-'));
  const savedTo = downloads ?? join(profile, 'downloads');
  let browser;
  if (kind === 'firefox') {
    // Driven through WebDriver BiDi, with the access to the browser's own side that
    // pickFolder needs; the preferences keep it from reaching any network.
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: findFirefox(), headless: true, userDataDir: profile,
      args: ['-remote-allow-system-access'],
      extraPrefsFirefox: {
        'browser.download.dir': savedTo,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'text/plain,text/csv,application/jsonl',
        'network.captive-portal-service.enabled': false,
        'app.update.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        'extensions.update.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'toolkit.telemetry.enabled': false,
        'network.dns.disablePrefetch': true,
        'network.prefetch-next': false,
      },
    });
  } else {
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    ];
    // Chromium's sandbox refuses to run as root; an ordinary user keeps it.
    if (process.getuid?.() === 0) {
      args.push('--no-sandbox');
    }
    browser = await puppeteer.launch({ executablePath: findChromium(), ignoreDefaultArgs: true, args, pipe: true });
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: savedTo });
  }
  return {
    browser,
    kind,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs in Firefox's own privileged side: the next file picker a page opens
// chooses `folder` at once, and the question the browser asks before it hands a
// folder's files to a page is answered yes, each once, as a person would answer
// them.
function answerNextFolderPick(folder) {
  const registrar = Components.manager.QueryInterface(Ci.nsIComponentRegistrar);
  const contract = '@mozilla.org/filepicker;1';
  const browsersPicker = registrar.contractIDToCID(contract);
  const standIn = Services.uuid.generateUUID();
  const chosen = Cc['@mozilla.org/file/local;1'].createInstance(Ci.nsIFile);
  chosen.initWithPath(folder);
  const factory = {
    createInstance(iid) {
      registrar.unregisterFactory(standIn, factory);
      registrar.registerFactory(browsersPicker, '', contract, null);
      const picker = {
        init(parent, title, mode) {
          this.mode = mode;
        },
        appendFilter() {},
        appendFilters() {},
        appendRawFilter() {},
        open(shown) {
          Services.tm.dispatchToMainThread(() => shown.done(Ci.nsIFilePicker.returnOK));
        },
        file: chosen,
        QueryInterface: ChromeUtils.generateQI(['nsIFilePicker']),
      };
      return picker.QueryInterface(iid);
    },
    QueryInterface: ChromeUtils.generateQI(['nsIFactory']),
  };
  registrar.registerFactory(standIn, 'the next folder pick', contract, factory);
  const { PromptParent } = ChromeUtils.importESModule('resource:///actors/PromptParent.sys.mjs');
  const openPrompt = PromptParent.prototype.openPromptWithTabDialogBox;
  PromptParent.prototype.openPromptWithTabDialogBox = function answered(args) {
    if (args.promptType !== 'confirmEx') {
      return openPrompt.call(this, args);
    }
    PromptParent.prototype.openPromptWithTabDialogBox = openPrompt;
    return Promise.resolve({ ...args, ok: true, buttonNumClicked: 0, promptAborted: false });
  };
}

// Picks `folder` on the folder input `selector` of `page` as a person would, so
// that the browser lists the folder's files itself, each with its path from the
// folder on. Chromium's protocol sets a folder on the input; Firefox's sets only
// files, so there the input is clicked, and Firefox's picker and its question
// before a folder upload are answered by answerNextFolderPick.
export async function pickFolder(session, page, selector, folder) {
  if (session.kind !== 'firefox') {
    await (await page.$(selector)).uploadFile(folder);
    return;
  }
  const { connection } = session.browser;
  const { result: { contexts } } = await connection.send('browsingContext.getTree', { 'moz:scope': 'chrome' });
  const { result } = await connection.send('script.evaluate', {
    target: { context: contexts[0].context },
    expression: `(${answerNextFolderPick})(${JSON.stringify(folder)})`,
    awaitPromise: false,
  });
  if (result.type !== 'success') {
    throw new Error(`Firefox's folder pick could not be answered: ${JSON.stringify(result)}`);
  }
  await page.$eval(selector, (input) => input.click());
}

// Gives the file input `selector` of `page` the files at `paths` and tells the page,
// as the browser's picker would, through a hidden input of the test's own (the
// drivers set files only on an input that takes files, not a folder): `meanwhile`
// runs once the browser holds the files and before the page is told of them;
// `relativePaths`, where given, are the paths the browser gives a picked folder's
// files.
export async function setPickedFiles(page, selector, paths, { meanwhile = () => {}, relativePaths = null } = {}) {
  await page.evaluate(() => {
    const held = document.createElement('input');
    held.type = 'file';
    held.multiple = true;
    held.id = 'held-by-test';
    held.hidden = true;
    document.body.append(held);
  });
  await (await page.$('#held-by-test')).uploadFile(...paths);
  await meanwhile();
  await page.evaluate((target, relative) => {
    const held = document.getElementById('held-by-test');
    if (relative !== null) {
      [...held.files].forEach((file, index) => Object.defineProperty(file, 'webkitRelativePath', { value: relative[index] }));
    }
    const picker = document.querySelector(target);
    picker.files = held.files;
    held.remove();
    picker.dispatchEvent(new Event('change'));
  }, selector, relativePaths);
}

// The page's list shows only the rows in view: its find field brings the rows
// holding `text` in, with the details of an archive picked before closed.
export async function findInList(page, text) {
  if (await page.$eval('#details', (details) => details.open)) {
    await page.click('#details-back');
  }
  await page.$eval('#find', (field, value) => {
    field.value = value;
    field.dispatchEvent(new Event('input'));
  }, text);
}

// The browser's own process and every process below it, from /proc.
function browserProcesses(browser) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) {
      continue;
    }
    try {
      const parent = Number(/^PPid:\s+([0-9]+)/m.exec(readFileSync(`/proc/${name}/status`, 'utf8'))[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // ended meanwhile
    }
  }
  const found = [browser.process().pid];
  for (let next = 0; next < found.length; ++next) {
    found.push(...(children.get(found[next]) ?? []));
  }
  return found;
}

// The processes that run pages and their Workers: Chromium's renderers, Firefox's
// content processes.
export function pageProcesses(browser) {
  return browserProcesses(browser).filter((pid) => {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return command.includes('--type=renderer') || command.includes('-contentproc');
    } catch {
      return false;  // ended meanwhile
    }
  });
}

// The bytes the browser's processes have read so far, from files or elsewhere.
export function bytesRead(browser) {
  let read = 0;
  for (const pid of browserProcesses(browser)) {
    try {
      read += Number(/^rchar:\s+([0-9]+)/m.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))[1]);
    } catch {
      // ended meanwhile
    }
  }
  return read;
}

// Starts a new measure of the page processes' peak memory.
export function resetPeakMemory(browser) {
  for (const pid of pageProcesses(browser)) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // ended meanwhile
    }
  }
}

// The largest peak resident memory, in bytes, of any page process since the last
// resetPeakMemory.
export function peakMemory(browser) {
  let peak = 0;
  for (const pid of pageProcesses(browser)) {
    try {
      const kilobytes = Number(/^VmHWM:\s+([0-9]+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
      peak = Math.max(peak, kilobytes * 1024);
    } catch {
      // ended meanwhile
    }
  }
  return peak;
}
