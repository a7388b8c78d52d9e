// Debian's Chromium with remote debugging on a loopback port: the engine behind the stand-in
// runtime, and the browser Playwright attaches to over the same DevTools endpoint.
import {spawn} from 'node:child_process';
import {mkdtempSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {chromium} from 'playwright-core';

import {waitFor, within} from './desktop.mjs';
import {endMarked, removeScratch} from './processes.mjs';

// The browser and its crash handler, which leaves the browser's session, carry the profile folder
// in this variable; the zygote, renderers, GPU and utility processes, which Chromium starts with an
// environment of its own, stay in the session the browser leads. A kill of the browser alone
// leaves them running, writing into the profile for a moment.
const browserMark = 'HARROW_WALK_CHROMIUM';

// The page tests' switches: no sandbox (root in a container), no GPU, nothing reaching the network.
const quiet = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-sync',
    '--disable-quic',
];

// headless false: a visible browser window on `display` (the clickable demo).
export async function startChromium({headless = true, display} = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'harrow-walk-chromium-'));
    const args = [...quiet, `--user-data-dir=${profile}`, '--remote-debugging-address=127.0.0.1',
                  '--remote-debugging-port=0'];
    // Room for the 940 x 620 page below the browser's own tab and address bars; no translation offer.
    if (headless) args.push('--headless=new');
    else args.push('--window-position=0,0', '--window-size=980,760', '--disable-features=Translate');
    args.push('about:blank');
    const env = {...process.env, [browserMark]: profile};
    if (display) env.DISPLAY = display;
    // A session of its own (detached), which every process it starts stays in.
    const browserProcess = spawn('/usr/bin/chromium', args, {env, stdio: 'ignore', detached: true});
    const stopBrowser = async () => {
        await endMarked(browserMark, profile, {session: browserProcess.pid, what: 'chromium'});
        removeScratch(profile);
    };
    let endpoint;
    let browser;
    try {
        // Port 0: Chromium picks a free port and writes it to DevToolsActivePort in the profile.
        const port = await waitFor(() => {
            if (browserProcess.exitCode !== null) throw new Error(`chromium ended (${browserProcess.exitCode})`);
            try {
                return Number(readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]) || 0;
            } catch {
                return 0;
            }
        }, 30000, 'chromium\'s DevTools port');
        endpoint = `127.0.0.1:${port}`;
        browser = await chromium.connectOverCDP(`http://${endpoint}`);
    } catch (error) {
        await stopBrowser();
        throw error;
    }
    return {
        endpoint,
        browser,
        process: browserProcess,
        // Every page target Chromium has, with its DevTools target id.
        async pages() {
            const found = [];
            for (const context of browser.contexts()) {
                for (const page of context.pages()) found.push(page);
            }
            return found;
        },
        async stop() {
            // A browser that was killed never answers a close; either way the process is ended.
            if (browserProcess.exitCode === null && browserProcess.signalCode === null) {
                await within(browser.close().catch(() => {}), 5000);
            }
            // Every process of the browser has ended before its profile, which they write to
            // until then, is removed.
            await stopBrowser();
        },
    };
}

// The Playwright page of a DevTools target id.
export async function pageOfTarget(chrome, targetId) {
    for (const page of await chrome.pages()) {
        const session = await page.context().newCDPSession(page).catch(() => null);
        if (!session) continue;
        try {
            const {targetInfo} = await session.send('Target.getTargetInfo');
            if (targetInfo.targetId === targetId) return page;
        } catch {
            // The target went away meanwhile.
        } finally {
            await session.detach().catch(() => {});
        }
    }
    return null;
}
