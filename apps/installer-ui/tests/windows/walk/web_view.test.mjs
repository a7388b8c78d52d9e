// The real installer-ui.exe under Wine and its web view: the window is shown only once the web view
// exists and the page has loaded, at its size and place, with the settings the program gives the
// web view; every way the web view's creation can fail ends the start as a start-up error; and
// when the runtime's processes fail later, the installer reloads its page or closes.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {startChromium} from './browser.mjs';
import {assertEnded, assertNoLiveObjects} from './checks.mjs';
import {patienceMs, programWindows, sleep, waitFor, watchMaps} from './desktop.mjs';
import {scenarioTimeout, useWalk} from './walk.mjs';
import {windowsPath} from './wine.mjs';

const walk = useWalk();

function args(run) {
    return ['--installer', windowsPath(walk.paths.demoCore), '--install-dir', windowsPath(join(run.work, 'app')),
            '--resource-dir', windowsPath(join(run.work, 'data')), '--version', '2.1.0'];
}

test('the window is shown only once the web view exists, centred, at 940 x 620', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('window-after-web-view');
    const display = walk.display.name;
    // Chromium stopped: the stand-in's first request to it waits, and with it the creation of the
    // web view. Meanwhile nothing may appear on the display.
    const maps = watchMaps(display);
    process.kill(walk.chrome.process.pid, 'SIGSTOP');
    let whileHeld;
    try {
        run.start(args(run));
        for (let i = 0; i < 30; i++) {
            const shown = (await programWindows(display)).filter((w) => w.mapState === 'IsViewable');
            assert.deepEqual(shown, [], 'shown while the web view was still being created');
            await sleep(100);
        }
        whileHeld = run.standinLog();
    } finally {
        process.kill(walk.chrome.process.pid, 'SIGCONT');
    }
    await maps.stop();
    assert.deepEqual(maps.maps(), [], 'a window was mapped while the web view was being created');
    assert.ok(!whileHeld.some((e) => e.what === 'target'), 'creation was held back');
    assert.ok(run.running());

    const shown = await run.window();
    const log = run.standinLog();
    for (const what of ['target', 'bounds', 'visible', 'navigationStarting', 'navigationCompleted']) {
        assert.ok(log.some((e) => e.what === what), `"${what}" before the window was shown`);
    }
    assert.deepEqual([shown.width, shown.height], [940, 620], 'client size');
    // Centred on the 1280 x 800 display at 100 %.
    assert.deepEqual([shown.x, shown.y], [170, 90], 'position');

    await run.waitPage();
    assert.deepEqual(run.logged('bounds').at(-1), {what: 'bounds', left: 0, top: 0, right: 940, bottom: 620});
    assert.deepEqual(run.logged('background'), [{what: 'background', r: 22, g: 24, b: 28, a: 255}]);
    assert.equal(run.logged('documentScript').length, 2, 'window.ipc and the boot script');
    assert.deepEqual(run.logged('settings').map(({what, ...set}) => set), [{AreDevToolsEnabled: false}]);
    assert.deepEqual(await run.page.evaluate(() => [window.innerWidth, window.innerHeight]), [940, 620], 'viewport');
    // The boot script crossed the stand-in's string interface unchanged.
    const settings = await run.page.evaluate(() => window.__CORVANE_INSTALLER__);
    assert.deepEqual(Object.keys(settings),
                     ['version', 'installDir', 'resourceDir', 'freshInstall', 'language', 'logoDataUrl', 'uninstall']);
    assert.equal(settings.installDir, windowsPath(join(run.work, 'app')));
    assert.match(settings.logoDataUrl, /^data:image\/png;base64,/);
    await run.screenshot('welcome');

    await run.click('#close');
    await assertEnded(run);
    assert.deepEqual(run.logged('close').length, 1);
});

// Each failure of the web view's creation: the message and one line feed on standard error, exit
// code 2, and no window ever mapped.
const accessDenied = 'Access denied. (0x80070005)';
const creationFailures = [
    {name: 'the creation function fails', fail: 'export:0x80070005',
     message: `starting WebView2 failed: creating the WebView2 environment failed: ${accessDenied}`},
    {name: 'environment creation completes with a failure', fail: 'environment:0x80070005',
     message: `starting WebView2 failed: creating the WebView2 environment failed: ${accessDenied}`},
    {name: 'controller creation completes with a failure', fail: 'controller:0x80070005',
     message: `starting WebView2 failed: creating the WebView2 controller failed: ${accessDenied}`},
    {name: 'environment creation never completes', fail: 'environment-never',
     message: 'starting WebView2 failed: creating the WebView2 environment: timed out'},
    {name: 'controller creation never completes', fail: 'controller-never',
     message: 'starting WebView2 failed: creating the WebView2 controller: timed out'},
    // Nothing listens on the discard port: the stand-in's connection is refused.
    {name: 'the browser cannot be reached', cdp: '127.0.0.1:9',
     message: 'starting WebView2 failed: creating the WebView2 environment failed: Connection refused. (0x800704C9)'},
];

for (const c of creationFailures) {
    test(`start-up error when ${c.name}`, {timeout: scenarioTimeout}, async () => {
        const env = {HARROW_TEST_WEBVIEW2_STEP_TIMEOUT_MS: '3000'};
        if (c.fail) env.HARROW_STANDIN_FAIL = c.fail;
        if (c.cdp) env.HARROW_STANDIN_CDP = c.cdp;
        const run = walk.open(`fails-${c.fail ?? 'unreachable'}`, env);
        const maps = watchMaps(walk.display.name);
        await sleep(300);
        run.start(args(run));
        const code = await run.waitExit(60000);
        await sleep(300);
        await maps.stop();
        assert.equal(code, 2, run.stderr());
        assert.equal(run.stderr(), c.message + '\n');
        assert.deepEqual(maps.maps(), [], 'a window was mapped');
        assertNoLiveObjects(run);
    });
}

// Failures of the runtime's processes once the page is shown, raised by the stand-in about two
// seconds after each completed load: a browser that exits closes the installer; a crashed page is
// loaded again up to three times, and the next crash closes it.
const processFailures = [
    {name: 'the browser process exits', fail: 'process-failed:0:1', kinds: [0], loads: 1},
    {name: 'the page\'s renderer crashes four times', fail: 'process-failed:1:4', kinds: [1, 1, 1, 1], loads: 4},
];

for (const c of processFailures) {
    test(`the installer closes when ${c.name}`, {timeout: scenarioTimeout}, async () => {
        const run = walk.open(`process-failed-${c.kinds[0]}`, {HARROW_STANDIN_FAIL: c.fail});
        run.start(args(run));
        await run.waitPage();
        await assertEnded(run, 0, 60000);
        assert.deepEqual(run.logged('processFailed').map((f) => f.kind), c.kinds);
        // Every load is the installer's own document, never refused.
        const starts = run.logged('navigationStarting');
        assert.equal(starts.length, c.loads);
        assert.ok(starts.every((n) => n.uri === starts[0].uri && !n.cancel));
        assert.equal(run.logged('navigationCompleted').filter((n) => n.success).length, c.loads);
        assert.deepEqual(run.coreRecords(), []);
    });
}

test('a browser that dies during a run: the run ends, the application starts, the installer closes', {timeout: scenarioTimeout}, async () => {
    // A Chromium of its own, killed while the core runs: the stand-in loses it as WebView2 loses
    // a crashed browser process.
    const chrome = await startChromium();
    try {
        // The core holds its run until the browser's death has been seen.
        const run = walk.open('browser-killed-during-run', {}, {chrome}).hold();
        const app = join(run.work, 'app');
        run.start(args(run));
        await run.waitPage();
        await run.click('#primary-action');
        await run.click('#primary-action');  // Install, with launch after install on
        await run.waitEvent('progress');
        chrome.process.kill('SIGKILL');
        await waitFor(() => run.logged('processFailed').length, patienceMs, 'the browser\'s failure to be reported');
        assert.ok(run.running(), 'the installer waits for the run');
        run.release();
        await assertEnded(run, 0, 60000);
        assert.deepEqual(run.logged('processFailed').map((f) => f.kind), [0]);
        assert.equal(run.logged('browserProcessExited').length, 1);
        await waitFor(() => run.coreRecords().length >= 2, patienceMs, 'the application\'s start');
        assert.deepEqual(run.coreRecords().map((r) => r.split(' ')[0]), ['install', 'application']);
        assert.match(readFileSync(join(app, 'launched.txt'), 'utf8'), /^started\n/);
    } finally {
        await chrome.stop();
    }
});
