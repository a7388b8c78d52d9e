// The real installer-ui.exe under Wine, its page shown by the stand-in runtime in Chromium and
// clicked there, against the demo core built for Windows. Each scenario checks what the core was
// given, what is on disk, the exit code, the page's state and the stand-in's record, and leaves a
// screenshot per step in build/windows-walk-screenshots/.
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {texts} from '../../../page/tests/texts.mjs';
import {assertCoreArgs, assertEnded, assertInstalled, assertProgress, installArgs, preinstall} from './checks.mjs';
import {patienceMs, pointer, sendCloseRequest, sleep, waitFor, watchMaps, windowHintState, windowInfo} from './desktop.mjs';
import {scenarioTimeout, useWalk} from './walk.mjs';
import {windowsPath} from './wine.mjs';

const walk = useWalk();
const installSteps = [5, 20, 45, 70, 90, 99];

// A scenario's folders: the application's (with a space, as under Program Files) and its data's.
function folders(run, appName = 'Harrow Launcher') {
    return {app: join(run.work, appName), data: join(run.work, 'data')};
}

function freshArgs(walk, app, data, ...more) {
    return ['--installer', windowsPath(walk.paths.demoCore), '--install-dir', windowsPath(app), '--resource-dir',
            windowsPath(data), '--version', '2.1.0', ...more];
}

// The application ran from the installation folder, without arguments; it may record its start a
// moment after the installer has gone.
async function assertApplicationStarted(run, app, starts) {
    await waitFor(() => run.coreRecords().length >= starts && existsSync(join(app, 'launched.txt')), patienceMs,
                  'the application\'s start');
    const records = run.coreRecords();
    assert.equal(records.length, starts, records.join('\n'));
    assert.equal(records.at(-1).trimEnd(), 'application');
    assert.match(readFileSync(join(app, 'launched.txt'), 'utf8'), /^started\nargs: \n/);
}

async function toConfigure(run) {
    await run.screenshot('welcome');
    await run.click('#primary-action');
    assert.equal(await run.activeScreen(), 'configure');
}

test('fresh install shows its progress, starts the application and ends', {timeout: scenarioTimeout}, async () => {
    // Held with its files in place, so that the installing screen is still there to be seen.
    const run = walk.open('fresh-install').hold();
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    await run.waitPage();
    const shown = await run.window();
    assert.deepEqual([shown.width, shown.height], [940, 620], 'client size');
    await toConfigure(run);
    assert.equal(await run.page.inputValue('#install-dir'), windowsPath(app));
    await run.screenshot('configure');
    await run.click('#primary-action');
    await run.waitEvent('progress');
    await run.screenshot('installing');
    await run.waitCoreStarted();
    run.release();
    // Launch after install is on by default: the installer closes when the application starts.
    await assertEnded(run);

    await assertApplicationStarted(run, app, 2);
    assertCoreArgs(walk, run.coreRecords()[0], ['install', ...installArgs(app, data).slice(1)], 'installer');
    assertInstalled(app);
    assert.ok(existsSync(join(data, 'app-data.txt')));
    // The page saw the run start and its progress; the last event is never sent, the window closes.
    const events = run.events();
    assert.equal(events[0].type, 'installStarted');
    assertProgress(events, installSteps);
    assert.ok(!events.some((e) => ['installFinished', 'installFailed', 'launchFailed'].includes(e.type)));
    assert.ok(run.logged('close').length === 1, 'the controller was closed');
});

test('update keeps the data directory and finishes without launching', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('update');
    const {app, data} = folders(run, 'app');
    await preinstall(walk, app, data);
    writeFileSync(join(data, 'saves.txt'), 'the user\'s own data\n');
    run.start(freshArgs(walk, app, data, '--fresh-install', '0'));
    await run.waitPage();
    await toConfigure(run);
    assert.equal(await run.page.isVisible('#resource-dir'), false, 'no data directory to choose in an update');
    await run.page.click('#launch-after + .checkbox-box');
    await run.screenshot('configure-update');
    await run.click('#primary-action');
    await run.waitEvent('installFinished');
    await run.screenshot('complete');
    assert.equal(await run.activeScreen(), 'complete');
    await run.click('#primary-action');  // Finish
    await assertEnded(run);

    const records = run.coreRecords();
    assert.equal(records.length, 1, records.join('\n'));
    assertCoreArgs(walk, records[0], installArgs(app, data), 'installer');
    assertInstalled(app);
    assert.equal(readFileSync(join(data, 'saves.txt'), 'utf8'), 'the user\'s own data\n');
    assert.ok(!existsSync(join(app, 'launched.txt')), 'nothing was launched');
});

test('uninstall removes the application, verifies it and closes', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('uninstall');
    const {app, data} = folders(run, 'app');
    await preinstall(walk, app, data);
    // The uninstaller runs from outside the installation folder, as NSIS's own copy does.
    run.start(['--uninstaller', windowsPath(walk.paths.demoCore), '--install-dir', windowsPath(app)]);
    await run.waitPage();
    assert.equal(await run.activeScreen(), 'uninstall');
    assert.equal(await run.text('#uninstall-directory'), windowsPath(app));
    await run.page.click('#delete-app-data-row');
    await run.screenshot('uninstall-delete-data');
    await run.click('#primary-action');
    const finished = await run.waitEvent('installFinished');
    assert.deepEqual(finished, {type: 'installFinished', launchAfter: false});
    await run.screenshot('uninstall-complete');
    await run.click('#primary-action');  // Close
    await assertEnded(run);

    const records = run.coreRecords();
    assert.equal(records.length, 1, records.join('\n'));
    assertCoreArgs(walk, records[0], ['uninstall', '/S', '/UI_CHILD', '<status>', '/DELETE_APP_DATA', `_?=${windowsPath(app)}`],
                   'uninstaller');
    assert.ok(!existsSync(app), 'the installation folder is gone');
    assert.ok(!existsSync(join(data, 'app-data.txt')), 'the application data was deleted');
    assertProgress(run.events(), [10, 40, 70, 99]);
});

test('an uninstall that leaves a file on disk is a failure', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('uninstall-leftover', {HARROW_DEMO_LEAVE: 'uninstall.exe'});
    const {app, data} = folders(run, 'app');
    await preinstall(walk, app, data);
    run.start(['--uninstaller', windowsPath(walk.paths.demoCore), '--install-dir', windowsPath(app)]);
    await run.waitPage();
    await run.click('#primary-action');
    const failed = await run.waitEvent('installFailed');
    assert.deepEqual(failed, {type: 'installFailed', exitCode: 0,
                              message: `Uninstallation left '${windowsPath(app)}\\uninstall.exe' on disk`});
    await run.screenshot('uninstall-failed');
    assert.equal(await run.page.isVisible('#install-error'), true);
    await run.click('#secondary-action');  // Close
    await assertEnded(run);
    assert.ok(existsSync(join(app, 'uninstall.exe')));
    assert.ok(existsSync(join(data, 'app-data.txt')), 'data is kept unless asked');
});

test('a failing core shows the failure, and Retry installs', {timeout: scenarioTimeout}, async () => {
    // A file where the installation folder's parent should be: the core cannot create the folder
    // and fails; once the file is gone, Retry succeeds.
    const run = walk.open('retry');
    const blocker = join(run.work, 'blocker');
    writeFileSync(blocker, 'in the way\n');
    const app = join(blocker, 'app');
    const data = join(run.work, 'data');
    run.start(freshArgs(walk, app, data));
    await run.waitPage();
    await toConfigure(run);
    await run.click('#primary-action');
    const failed = await run.waitEvent('installFailed');
    assert.deepEqual(failed, {type: 'installFailed', exitCode: 4, message: 'The NSIS installation core returned an error'});
    await run.screenshot('failed');
    assert.equal(await run.page.isVisible('#install-error'), true);

    rmSync(blocker);
    await run.click('#primary-action');  // Retry
    await assertEnded(run);
    await assertApplicationStarted(run, app, 3);
    const records = run.coreRecords();
    for (const record of records.slice(0, 2)) assertCoreArgs(walk, record, installArgs(app, data), 'installer');
    assertInstalled(app);
});

test('a folder on a drive that does not exist is installed through the elevated start', {timeout: scenarioTimeout}, async () => {
    // No Q: drive in the prefix: the write probe finds no existing folder, so the core is started
    // with the "runas" verb (Wine runs it without a prompt). First the core file is gone since
    // start-up: the shell's failure comes back as its system text, with no error box of its own.
    const run = walk.open('elevated');
    const core = join(run.work, 'core.exe');
    copyFileSync(walk.paths.demoCore, core);
    const app = 'Q:\\Harrow Launcher';
    const data = join(run.work, 'data');
    run.start(['--installer', windowsPath(core), '--install-dir', app, '--resource-dir', windowsPath(data)]);
    await run.waitPage();
    await toConfigure(run);
    rmSync(core);
    const maps = watchMaps(walk.display.name);
    await run.click('#primary-action');
    const gone = await run.waitEvent('installFailed');
    await sleep(500);
    await maps.stop();
    assert.equal(gone.exitCode, null);
    assert.match(gone.message, / \(os error 2\)$/);
    assert.deepEqual(maps.maps(), [], 'no window was shown');
    await run.screenshot('core-gone');

    copyFileSync(walk.paths.demoCore, core);
    await run.recordEvents();
    await run.click('#primary-action');  // Retry
    // The core started elevated gets the same arguments; it cannot create Q:\ either and says so
    // through its exit code, which comes back through the process handle.
    const failed = await run.waitEvent('installFailed');
    assert.deepEqual(failed, {type: 'installFailed', exitCode: 4, message: 'The NSIS installation core returned an error'});
    assertProgress(run.events(), installSteps);
    await run.screenshot('elevated-core-failed');
    const records = run.coreRecords();
    assert.equal(records.length, 1, records.join('\n'));
    assertCoreArgs(walk, records[0], ['install', '/S', `/INSTALL_DIR="${app}"`, `/RESOURCE_DIR="${windowsPath(data)}"`,
                                      '<status>', '/NO_RUN_AFTER_INSTALL'], 'installer');
    await run.click('#close');
    await assertEnded(run);
});

test('a failed application start is reported, and Finish tries again', {timeout: scenarioTimeout}, async () => {
    // The application file is taken away while the core holds its last steps back.
    const run = walk.open('launch-failure').hold();
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    await run.waitPage();
    await toConfigure(run);
    await run.click('#primary-action');
    const application = join(app, 'Harrow Launcher.exe');
    await waitFor(() => existsSync(application) && existsSync(join(data, 'app-data.txt')), 30000, 'the installed files');
    rmSync(application);
    run.release();
    const failed = await run.waitEvent('launchFailed');
    assert.match(failed.message, / \(os error 2\)$/);
    assert.ok(!(run.events()).some((e) => e.type === 'installFinished'), 'no installFinished');
    assert.equal(await run.activeScreen(), 'complete');
    await run.screenshot('launch-failed');
    assert.ok(run.running());

    copyFileSync(walk.paths.demoCore, application);
    await run.click('#primary-action');  // Finish, which launches
    await assertEnded(run);
    await assertApplicationStarted(run, app, 2);
});

test('closing is refused while the core runs and honoured afterwards', {timeout: scenarioTimeout}, async () => {
    // The core holds the run until both close requests have been made and refused.
    const run = walk.open('close-during-run').hold();
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    await run.waitPage();
    const shown = await run.window();
    await toConfigure(run);
    await run.page.click('#launch-after + .checkbox-box');
    await run.click('#primary-action');
    await run.waitEvent('progress');
    assert.equal(await run.page.isDisabled('#close'), true);
    // The page's own close command reaches the host whatever the button says, and so does the
    // window manager's close (Alt+F4).
    await run.page.evaluate(() => window.ipc.postMessage(JSON.stringify({command: 'close'})));
    await sendCloseRequest(walk.display.name, shown.id);
    // Both requests are handled on the window's thread; a page round trip behind them shows they
    // have been.
    await sleep(500);
    await run.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    assert.ok(run.running(), 'closing is refused during a run');
    await run.screenshot('still-installing');
    assert.ok(!run.events().some((e) => e.type === 'installFinished'), 'the run was still going on');

    run.release();
    await run.waitEvent('installFinished');
    assert.ok(run.running());
    await sendCloseRequest(walk.display.name, shown.id);  // honoured once the run is over
    await assertEnded(run, 0, patienceMs);
    assertInstalled(app);
});

test('minimise and drag reach the window', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('minimise-drag');
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    await run.waitPage();
    const before = await run.window();
    const display = walk.display.name;

    // A drag as a hand does it: the button goes down on the title bar (the page sees it and asks
    // the host for the system's move loop; the window sees the same press from X), then the
    // pointer moves and the button comes up.
    const start = {x: 400, y: 27};
    await pointer(display, 'mousemove', '--window', before.id, String(start.x), String(start.y));
    await pointer(display, 'mousedown', '1');
    await run.page.mouse.move(start.x, start.y);
    await run.page.mouse.down();
    await sleep(500);
    for (let i = 1; i <= 6; i++) {
        await pointer(display, 'mousemove_relative', '--', '20', '10');
        await sleep(60);
    }
    await pointer(display, 'mouseup', '1');
    await run.page.mouse.up();
    const moved = await waitFor(async () => {
        const now = await windowInfo(display, before.id);
        return now.x !== before.x || now.y !== before.y ? now : null;
    }, patienceMs, 'the window to move');
    assert.deepEqual([moved.x - before.x, moved.y - before.y], [120, 60], 'the window followed the pointer');
    assert.ok(run.logged('notifyParentWindowPositionChanged').length >= 1, 'the web view was told the window moved');
    await run.screenshot('after-drag');

    // Xvfb has no window manager to carry out an iconify: what reaches X is Wine marking the
    // window iconic (its WM_HINTS state), the request a window manager acts on.
    assert.equal(await windowHintState(display, before.id), 'Normal');
    await run.click('#minimize');
    await waitFor(async () => (await windowHintState(display, before.id)) === 'Iconic', patienceMs,
                  'the window to be minimised');
    await waitFor(() => run.logged('visible').at(-1)?.value === false, patienceMs, 'the web view to be hidden');

    await run.click('#close');
    await assertEnded(run);
});

test('the page in Chinese', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('chinese');
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data, '--language', '2052'));
    await run.waitPage();
    const zh = texts.zhCn;
    assert.equal(await run.text('#welcome-title'), zh.welcomeTitle);
    assert.equal(await run.page.evaluate(() => document.documentElement.lang), 'zh-CN');
    await run.screenshot('welcome');
    await run.click('#primary-action');
    assert.equal(await run.text('#configure-title'), zh.configureTitle);
    await run.screenshot('configure');
    await run.click('#close');
    await assertEnded(run);
    assert.deepEqual(run.coreRecords(), []);
});

test('the page cannot navigate away, and keeps working', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('navigation-refused');
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    const page = await run.waitPage();
    const documentUri = run.logged('navigationStarting')[0].uri;
    // The page's script moving itself, a link clicked by the user, and a foreign data: document
    // dropped onto the window (a navigation the browser starts; Chromium itself keeps a page from
    // moving its top frame to a data: document). Each reaches the host, which refuses it.
    const attempts = [
        ['the script', 'https://example.invalid/elsewhere',
         // Moved after the evaluation has returned: the call must not wait on the navigation.
         (uri) => page.evaluate((target) => { setTimeout(() => { window.location.href = target; }, 0); }, uri)],
        ['a link', 'https://example.invalid/link', async (uri) => {
             await page.evaluate((target) => {
                 const link = Object.assign(document.createElement('a'), {id: 'walk-link', href: target, textContent: 'link'});
                 link.style.cssText = 'position:fixed;left:300px;top:300px;z-index:99';
                 document.body.append(link);
             }, uri);
             await page.click('#walk-link', {noWaitAfter: true});
         }],
        ['a drop', 'data:text/html,<p>not the installer</p>',
         (uri) => page.evaluate((target) => { setTimeout(() => window.__harrowStandinDrop(target), 0); }, uri)],
    ];
    for (const [label, uri, navigate] of attempts) {
        await navigate(uri);
        const refused = await waitFor(() => run.logged('navigationStarting').find((n) => n.uri === uri), patienceMs,
                                      `the navigation by ${label}`);
        assert.equal(refused.cancel, true, label);
    }
    assert.equal(page.url(), documentUri, 'still the installer\'s document');
    assert.ok(run.logged('navigationStarting').filter((n) => !n.cancel).every((n) => n.uri === documentUri));

    // Still the installer: a whole installation through the host.
    await toConfigure(run);
    await page.click('#launch-after + .checkbox-box');
    await run.click('#primary-action');
    await run.waitEvent('installFinished');
    await run.screenshot('complete');

    await run.click('#primary-action');  // Finish
    await assertEnded(run);
    assertInstalled(app);
});

test('a window the page opens is refused', {timeout: scenarioTimeout}, async () => {
    const run = walk.open('new-window-refused');
    const {app, data} = folders(run);
    run.start(freshArgs(walk, app, data));
    const page = await run.waitPage();
    const shown = await run.window();
    const pagesBefore = (await walk.chrome.pages()).length;
    await page.evaluate(() => { setTimeout(() => window.open('https://example.invalid/popup'), 0); });
    const request = await waitFor(() => run.logged('newWindowRequested')[0], patienceMs, 'the new-window request');
    assert.deepEqual(request, {what: 'newWindowRequested', uri: 'https://example.invalid/popup', handled: true});
    await sleep(500);
    assert.equal((await walk.chrome.pages()).length, pagesBefore, 'no window was opened');
    // Ended through the window, not the page: in a headless Chromium the opener of a closed popup
    // may stop producing frames, and a click in it waits for one that never comes.
    await sendCloseRequest(walk.display.name, shown.id);
    await assertEnded(run);
    assert.deepEqual(run.coreRecords(), []);
});
