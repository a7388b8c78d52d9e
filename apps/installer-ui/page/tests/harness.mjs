// Loads the installer page the way the host does: a 940x620 window, the host's own initialisation script for
// window.ipc, the boot global, and host events delivered through the host's exact bridge script text.
import {existsSync, mkdirSync, readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const pageDir = join(here, '..');
export const repoRoot = join(pageDir, '..', '..', '..');
export const screenshotDir = join(repoRoot, 'build', 'page-screenshots');

export const documentText = readFileSync(join(pageDir, 'installer.html'), 'utf8');

// A 1x1 PNG stands in when the product logo has not been added yet.
const tinyPng = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const logoPath = join(pageDir, 'logo.png');
export const logoDataUrl =
    'data:image/png;base64,' + (existsSync(logoPath) ? readFileSync(logoPath).toString('base64') : tinyPng);

export const viewport = {
    width: 940,
    height: 620
};

// The text the host registers before any document script runs.
export const hostIpcScript =
    'Object.defineProperty(window, \'ipc\', { value: Object.freeze({ postMessage: s=> window.chrome.webview.postMessage(s) }) });';

// WebView2's page-to-host channel, replaced by a recorder. Like the real channel, it passes on only strings.
const recorderScript = `(() => {
  const posted = [];
  const screens = [];
  Object.defineProperty(window, "__hostReceived", { value: posted });
  Object.defineProperty(window, "__hostReceivedOnScreen", { value: screens });
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = {
    postMessage: (message) => {
      if (typeof message !== "string") return;
      posted.push(message);
      const active = document.querySelector("[data-screen].active");
      screens.push(active ? active.dataset.screen : "");
    },
  };
})();`;

export const chromiumArgs = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    '--disable-sync',
    '--disable-quic',
];

export function launchBrowser() { return chromium.launch({executablePath: '/usr/bin/chromium', args: chromiumArgs}); }

// Settings in the member order the host writes them.
export function makeSettings(overrides = {}) {
    const base = {
        version: '2.1.0',
        installDir: 'C:\\Program Files\\Harrow Launcher',
        resourceDir: 'D:\\Harrow Data',
        freshInstall: true,
        language: 'en',
        logoDataUrl,
        uninstall: false,
    };
    const merged = {...base, ...overrides};
    const ordered = {};
    for (const key of Object.keys(base)) ordered[key] = merged[key];
    return ordered;
}

export function bootScript(settings) { return 'window.__CORVANE_INSTALLER__ = ' + JSON.stringify(settings) + ';'; }

function sortedJson(value) {
    if (Array.isArray(value)) return '[' + value.map(sortedJson).join(',') + ']';
    if (value !== null && typeof value === 'object') {
        const keys = Object.keys(value).sort();
        return '{' + keys.map((key) => JSON.stringify(key) + ':' + sortedJson(value[key])).join(',') + '}';
    }
    return JSON.stringify(value);
}

export function bridgeScript(event) {
    return 'window.corvaneInstaller && window.corvaneInstaller.receive(' + sortedJson(event) + ');';
}

// Opens the document in a fresh context. `settings` null leaves the boot global out (preview);
// `hostBridge` false leaves window.ipc out as in an ordinary browser. Motion is reduced unless a test looks at
// it: state changes then show at once, and the endless glows do not keep a busy machine's renderer at work.
export async function openInstaller(browser, options = {}) {
    const {settings = makeSettings(), hostBridge = true, reducedMotion = 'reduce', beforeLoad} = options;
    const context = await browser.newContext({viewport, reducedMotion, deviceScaleFactor: 1});
    const page = await context.newPage();
    const outsideRequests = [];
    page.on('request', (request) => {
        if (!request.url().startsWith('data:')) outsideRequests.push(request.url());
    });
    const consoleLines = [];
    page.on('console', (message) => consoleLines.push(message.text()));
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(String(error)));

    const init = [recorderScript];
    if (hostBridge) init.push(hostIpcScript);
    if (settings) init.push(bootScript(settings));
    await page.addInitScript({content: init.join('\n')});
    if (beforeLoad) await beforeLoad(page);

    const url = 'data:text/html;charset=utf-8;base64,' + Buffer.from(documentText, 'utf8').toString('base64');
    await page.goto(url);
    return new Installer(context, page, {outsideRequests, consoleLines, pageErrors});
}

export class Installer {
    constructor(context, page, records) {
        this.context = context;
        this.page = page;
        this.outsideRequests = records.outsideRequests;
        this.consoleLines = records.consoleLines;
        this.pageErrors = records.pageErrors;
    }

    // Runs the host's bridge script for one event, as an indirect eval in the page's global scope.
    async send(event) { await this.page.evaluate((script) => (0, eval)(script), bridgeScript(event)); }

    async posted() { return this.page.evaluate(() => window.__hostReceived.slice()); }

    // The screen that was showing when each command reached the host.
    async postedOnScreens() { return this.page.evaluate(() => window.__hostReceivedOnScreen.slice()); }

    async clearPosted() {
        await this.page.evaluate(() => {
            window.__hostReceived.splice(0);
            window.__hostReceivedOnScreen.splice(0);
        });
    }

    // Resolves once every transition running on the page (a screen sliding in, a message fading) has run its
    // course; the endless idle animations are left out.
    async settled() {
        await this.page.evaluate(() =>
            Promise.all(
                document
                    .getAnimations()
                    .filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
                    .map((a) => a.finished.catch(() => {})),
            ),
        );
    }

    // A real mouse click at the element's centre, once the page's transitions have ended: a busy machine
    // draws a sliding screen late, and a click aimed at a moving element lands on another one. Playwright's
    // own wait for a still element is skipped: it compares two frames, which a slow machine may show alike.
    async click(selector) {
        await this.settled();
        await this.page.click(selector, {force: true});
    }

    async text(selector) { return this.page.textContent(selector); }

    async activeScreen() {
        return this.page.evaluate(
            () => Array.from(document.querySelectorAll('[data-screen].active')).map((s) => s.dataset.screen).join(','),
        );
    }

    // The footer and window buttons as the user sees them.
    async footer() {
        return this.page.evaluate(() => {
            const icon = document.getElementById('primary-icon');
            const secondary = document.getElementById('secondary-action');
            const primary = document.getElementById('primary-action');
            return {
                note: document.getElementById('footer-note').textContent,
                primary: document.getElementById('primary-label').textContent,
                primaryDisabled: primary.disabled,
                icon: icon.classList.contains('hidden') ? 'hidden' : icon.querySelector('path').getAttribute('d'),
                secondary: secondary.classList.contains('hidden') ? null : secondary.textContent,
                closeDisabled: document.getElementById('close').disabled,
            };
        });
    }

    async screenshot(name) {
        mkdirSync(screenshotDir, {recursive: true});
        await this.page.screenshot({path: join(screenshotDir, name + '.png')});
    }

    // Every test ends here: nothing may have left the page for the network, and the script must not have thrown.
    async close() {
        const requests = this.outsideRequests.slice();
        const errors = this.pageErrors.slice();
        await this.context.close();
        if (requests.length) throw new Error('the page made outside requests: ' + requests.join(', '));
        if (errors.length) throw new Error('the page threw: ' + errors.join('; '));
    }
}

// Expected texts of both tables, in table order, read from the document's own `copy` literal.
export function pageCopy() {
    const start = documentText.indexOf('const copy = {');
    let depth = 0;
    let end = -1;
    for (let i = documentText.indexOf('{', start); i < documentText.length; i++) {
        if (documentText[i] === '{')
            depth++;
        else if (documentText[i] === '}' && --depth === 0) {
            end = i + 1;
            break;
        }
    }
    return new Function('return ' + documentText.slice(documentText.indexOf('{', start), end))();
}

// One browser for a whole test file; each test gets a fresh installer page, closed whatever happens.
export function useInstallerBrowser() {
    let browser;
    before(async () => {
        browser = await launchBrowser();
    });
    after(async () => {
        await browser.close();
    });
    return async function withInstaller(options, body) {
        const installer = await openInstaller(browser, options);
        try {
            await body(installer);
        } finally {
            await installer.close();
        }
    };
}
