// The real installer-ui.exe under Wine from its start to its window: the window is shown only once
// the web view exists, at its size and place, with the settings the program gives the web view;
// and every way the web view's creation can fail ends the start as a start-up error.
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {test} from 'node:test';

import {assertEnded, assertNoLiveObjects} from './checks.mjs';
import {programWindows, sleep, watchMaps} from './desktop.mjs';
import {useWalk} from './walk.mjs';
import {windowsPath} from './wine.mjs';

const walk = useWalk();

function args(run) {
    return ['--installer', windowsPath(walk.paths.demoCore), '--install-dir', windowsPath(join(run.work, 'app')),
            '--resource-dir', windowsPath(join(run.work, 'data')), '--version', '2.1.0'];
}

test('the window is shown only once the web view exists, centred, at 940 x 620', async () => {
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
    for (const what of ['target', 'bounds', 'visible', 'navigationStarting']) {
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
    test(`start-up error when ${c.name}`, async () => {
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
        // The stand-in says why it failed on the same standard error; the rest is the program's.
        const stderr = run.stderr().replace(/^webview2 stand-in: .*\n/gm, '');
        assert.equal(stderr, c.message + '\n');
        assert.deepEqual(maps.maps(), [], 'a window was mapped');
        assertNoLiveObjects(run);
    });
}
