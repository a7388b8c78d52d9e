// The page's own boot in Chromium: from the moment its script starts to the first screen drawn.
// The page is loaded as the host loads it (a data: URL at 940x620, window.ipc and the boot global
// defined at document start); a document-start probe notes when the page's script element is about
// to run (the parser's microtask checkpoint right before it), when the script has defined
// window.corvaneInstaller, when the first frame's main-thread work is done, and the first
// contentful paint. The first screen drawn is that paint: the first frame with the welcome screen on it,
// rasterised and shown (software raster, as in the page tests). The glow layers' 120px blur is most of it.
//
// Run from the repository root: node apps/installer-ui/bench/startup/page_boot.mjs [loads] [page.html]
// (another copy of the page, e.g. an older one from git show, to compare against).
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const pageDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'page');
const loads = Number(process.argv[2] || 30);

const html = readFileSync(process.argv[3] || join(pageDir, 'installer.html'));
const url = 'data:text/html;charset=utf-8;base64,' + html.toString('base64');
const logo = 'data:image/png;base64,' + readFileSync(join(pageDir, 'logo.png')).toString('base64');
const settings = {
    version: '2.1.0', installDir: '/opt/harrow', resourceDir: '/opt/harrow-data', freshInstall: true, language: 'en',
    logoDataUrl: logo, uninstall: false,
};
const channel = 'if (!window.chrome) window.chrome = {}; window.chrome.webview = { postMessage: () => {} };';
const ipc = 'Object.defineProperty(window, \'ipc\', { value: Object.freeze({ postMessage: s=> ' +
    'window.chrome.webview.postMessage(s) }) });';
const boot = 'window.__CORVANE_INSTALLER__ = ' + JSON.stringify(settings) + ';';
const probe = `(() => {
  const marks = {};
  Object.defineProperty(window, '__bootMarks', { value: marks });
  new MutationObserver((records, observer) => {
    for (const record of records) for (const node of record.addedNodes) {
      if (node.nodeName === 'SCRIPT') { marks.scriptStart = performance.now(); observer.disconnect(); return; }
    }
  }).observe(document, { childList: true, subtree: true });
  Object.defineProperty(window, 'corvaneInstaller', { configurable: true, set(value) {
    marks.scriptEnd = performance.now();
    // The first frame after the script: its main-thread work (style, layout, paint records) is done
    // when a task posted from the frame's callback runs; rasterising it comes after.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { marks.frame = performance.now(); };
      channel.port2.postMessage(0);
    });
    Object.defineProperty(window, 'corvaneInstaller', { value, writable: true, configurable: true, enumerable: true });
  } });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (entry.name === 'first-contentful-paint') marks.firstPaint = entry.startTime;
  }).observe({ type: 'paint', buffered: true });
})();`;

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--no-first-run', '--disable-sync'],
});
const script = [], frame = [], paint = [];
try {
    const context = await browser.newContext({viewport: {width: 940, height: 620}});
    await context.addInitScript(channel + ipc + boot + probe);
    for (let i = 0; i < loads + 3; i++) {  // the first three warm the browser up
        const page = await context.newPage();
        await page.goto(url);
        const marks = await page.waitForFunction(() => {
            const m = window.__bootMarks;
            return m && m.scriptEnd !== undefined && m.frame !== undefined && m.firstPaint !== undefined && m;
        }).then((handle) => handle.jsonValue());
        await page.close();
        if (i < 3) continue;
        script.push(marks.scriptEnd - marks.scriptStart);
        frame.push(marks.frame - marks.scriptStart);
        paint.push(marks.firstPaint - marks.scriptStart);
    }
} finally {
    await browser.close();
}
console.log(`page boot in ${execFileSync('/usr/bin/chromium', ['--version']).toString().trim()}, ` +
            `${loads} loads, medians from the page script's start: window.corvaneInstaller defined ` +
            `${median(script).toFixed(1)} ms, first frame's main-thread work done ${median(frame).toFixed(1)} ms, ` +
            `first screen drawn (first contentful paint) ${median(paint).toFixed(1)} ms`);
