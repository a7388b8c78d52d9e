// Checks shared by the walk's scenarios: what the demo core was given, how a run ended, and an
// installation made beforehand by the demo core itself.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync} from 'node:fs';
import {join} from 'node:path';

import {driveCPath, windowsPath, wineEnvironment} from './wine.mjs';

// The status file lies in the temporary folder Wine gives the program (C:\users\<user>\Temp).
const statusArgument =
    /^\/STATUS_FILE="(?<path>C:\\users\\[^\\"]+\\Temp\\corvane-(?<kind>installer|uninstaller)-\d+-\d+\.status)"$/;

// One core start as the demo core recorded it, cut into its words: a quoted value stays one word
// whatever it holds, and "_?=" takes the rest of the line.
export function coreWords(record) { return record.match(/\/[A-Z_]+="[^"]*"|_\?=.*$|\S+/g); }

// The words before and after the status file argument must be exactly the expected ones; the
// status file lies in the temporary folder and is gone after the run.
export function assertCoreArgs(walk, record, expected, kind) {
    const words = coreWords(record);
    const status = words.map((word, i) => (statusArgument.test(word) ? i : -1)).filter((i) => i >= 0);
    assert.equal(status.length, 1, record);
    const match = statusArgument.exec(words[status[0]]);
    assert.equal(match.groups.kind, kind);
    assert.ok(!existsSync(driveCPath(walk.paths.prefix, match.groups.path)), 'the status file is removed after the run');
    assert.deepEqual([...words.slice(0, status[0]), '<status>', ...words.slice(status[0] + 1)], expected, record);
}

export function installArgs(app, data, ...extra) {
    return ['install', '/S', `/INSTALL_DIR="${windowsPath(app)}"`, `/RESOURCE_DIR="${windowsPath(data)}"`, '<status>',
            '/NO_RUN_AFTER_INSTALL', ...extra];
}

export function assertInstalled(app, {shortcut = true} = {}) {
    for (const name of ['Harrow Launcher.exe', 'uninstall.exe', 'args.txt']) assert.ok(existsSync(join(app, name)), name);
    assert.equal(existsSync(join(app, 'desktop-shortcut.txt')), shortcut, 'desktop shortcut stand-in');
}

// Ends with the expected exit code and nothing on standard error, and the stand-in saw every COM
// object it handed out released before the process went away.
export async function assertEnded(run, code = 0, timeoutMs = 30000) {
    assert.equal(await run.waitExit(timeoutMs), code, run.stderr());
    if (code === 0) assert.equal(run.stderr(), '');
    assertNoLiveObjects(run);
}

export function assertNoLiveObjects(run) {
    const exits = run.logged('exit');
    assert.equal(exits.length, 1, 'the stand-in was unloaded once');
    assert.equal(exits[0].liveObjects, 0, 'COM objects of the stand-in left alive at exit');
}

// Progress as the page received it: rising, each one of the demo core's steps (100 capped to 99).
export function assertProgress(events, steps) {
    const values = events.filter((e) => e.type === 'progress').map((e) => e.value);
    assert.ok(values.length >= 2, `progress events: ${JSON.stringify(values)}`);
    assert.deepEqual(values, [...values].sort((a, b) => a - b), 'progress only rises');
    for (const value of values) assert.ok(steps.includes(value), `unexpected progress ${value}`);
}

// Installs with the demo core itself (no space in the paths: Wine quotes an argument holding one
// in its own way, which an NSIS-style command line does not read), so that update and uninstall
// mode find an installation.
export async function preinstall(walk, app, data) {
    const env = wineEnvironment(walk.wine.prefix, walk.display.name,
                                {HARROW_DEMO_STEP_MS: '0', HARROW_DEMO_LOG: windowsPath(join(app, '..', 'preinstall.log'))});
    const status = windowsPath(join(app, '..', 'preinstall.status'));
    const code = await new Promise((resolve, reject) => {
        const core = spawn('wine', [walk.paths.demoCore, '/S', `/INSTALL_DIR=${windowsPath(app)}`,
                                    `/RESOURCE_DIR=${windowsPath(data)}`, `/STATUS_FILE=${status}`, '/NO_RUN_AFTER_INSTALL'],
                           {env, stdio: 'ignore'});
        core.on('exit', resolve);
        core.on('error', reject);
    });
    assert.equal(code, 0, 'the demo core installed beforehand');
    assertInstalled(app);
}
