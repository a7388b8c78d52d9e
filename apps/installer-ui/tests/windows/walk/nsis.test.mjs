// The real installer-ui.exe under Wine against the reference NSIS core (its test build, which
// records the command line it receives in the file HARROW_NSIS_CMDLINE_LOG names), clicked through
// the page: a fresh installation into a folder whose name has a space and a non-ASCII letter, then
// uninstall mode on it with the uninstaller run from a copy outside the folder, as the uninstaller
// arranges for itself when Apps & features starts it. The second scenario removes what the first
// installed. Skipped where makensis was not found and the core was not built.
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {assertEnded, assertProgress} from './checks.mjs';
import {scenarioTimeout, useWalk, walkPaths} from './walk.mjs';
import {driveCPath, windowsPath} from './wine.mjs';

// CTest names the core, or names none when makensis was not found; a windows preset build otherwise.
const nsisCore = 'HARROW_WALK_NSIS_CORE' in process.env ?
                     process.env.HARROW_WALK_NSIS_CORE :
                     join(walkPaths().build, 'apps/nsis-core/tests/harrow-core-test.exe');
const skip = nsisCore && existsSync(nsisCore) ? false : 'the NSIS core was not built (makensis not found)';
const walk = skip ? null : useWalk();

// Each milestone stays in the status file long enough for the front end's polls to see it.
const slowSteps = {HARROW_NSIS_STEP_MS: '300'};
// The core's and the uninstaller's milestones as the page receives them (100 capped to 99); while
// files are unpacked, swapped or removed the value moves through a range instead.
const span = (from, to) => Array.from({length: to - from + 1}, (_, i) => from + i);
const installSteps = [0, 10, 20, ...span(26, 66), 70, 82, 99];
const uninstallSteps = [0, ...span(26, 66), 70, 82, 90, 99];

// Both scenarios work on the installation the first one makes.
const installation = {};

// The status file lies in the temporary folder Wine gives the program and is gone after the run.
const statusArgument = (kind) =>
    new RegExp(String.raw`/STATUS_FILE="(C:\\users\\[^\\"]+\\Temp\\corvane-${kind}-\d+-\d+\.status)"`);

// The command line the core recorded (UTF-16LE with a byte-order mark), with the status file's
// path replaced by <status> once it has been checked; the uninstaller adds the directory NSIS cut
// off as "INSTDIR=<dir>" on a line of its own.
function recordedCommandLine(path, kind) {
    const bytes = readFileSync(path);
    assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xfe], 'a UTF-16LE mark');
    const lines = bytes.subarray(2).toString('utf16le').split('\r\n');
    const status = statusArgument(kind).exec(lines[0]);
    assert.ok(status, lines[0]);
    assert.ok(!existsSync(driveCPath(walk.paths.prefix, status[1])), 'the status file is removed after the run');
    return [lines[0].replace(status[1], '<status>'), ...lines.slice(1)];
}

test('the NSIS core installs into a folder named with a space and a non-ASCII letter', {skip, timeout: scenarioTimeout},
     async () => {
    const run = walk.open('nsis-install', slowSteps);
    const app = join(run.work, 'Hårrow Games');
    const data = join(run.work, 'Hårrow Data');
    const commandLog = join(run.work, 'cmdline.txt');
    run.env.HARROW_NSIS_CMDLINE_LOG = windowsPath(commandLog);
    run.start(['--installer', windowsPath(nsisCore), '--install-dir', windowsPath(app), '--resource-dir',
               windowsPath(data), '--version', '2.1.0']);
    await run.waitPage();
    await run.screenshot('welcome');
    await run.click('#primary-action');
    assert.equal(await run.activeScreen(), 'configure');
    assert.equal(await run.page.inputValue('#install-dir'), windowsPath(app));
    assert.equal(await run.page.inputValue('#resource-dir'), windowsPath(data));
    await run.page.click('#desktop-shortcut + .checkbox-box');
    await run.page.click('#launch-after + .checkbox-box');
    await run.screenshot('configure');
    await run.click('#primary-action');
    await run.waitEvent('progress');
    await run.screenshot('installing');
    const finished = await run.waitEvent('installFinished');
    assert.deepEqual(finished, {type: 'installFinished', launchAfter: false});
    assert.equal(await run.activeScreen(), 'complete');
    await run.screenshot('complete');
    await run.click('#primary-action');  // Finish
    await assertEnded(run);

    assertProgress(run.events(), installSteps);
    for (const name of ['Harrow Launcher.exe', 'uninstall.exe', 'installer-ui.exe']) {
        assert.ok(existsSync(join(app, name)), name);
    }
    assert.ok(existsSync(data), 'the data directory');
    assert.ok(!run.coreRecords().length, 'nothing was launched');
    const [line] = recordedCommandLine(commandLog, 'installer');
    assert.equal(line, `"${windowsPath(nsisCore)}" /S /INSTALL_DIR="${windowsPath(app)}" ` +
                           `/RESOURCE_DIR="${windowsPath(data)}" /STATUS_FILE="<status>" /NO_RUN_AFTER_INSTALL ` +
                           '/NO_DESKTOP_SHORTCUT');
    Object.assign(installation, {app, data});
});

test('uninstall mode removes the NSIS installation through a copy of the uninstaller and keeps a custom data folder',
     {skip, timeout: scenarioTimeout}, async () => {
    const {app, data} = installation;
    assert.ok(app && existsSync(join(app, 'uninstall.exe')), 'the installation the previous scenario made');
    writeFileSync(join(data, 'saves.txt'), 'the user\'s own data\n');
    const run = walk.open('nsis-uninstall', slowSteps);
    const copy = join(run.work, 'copy', 'uninstall.exe');
    mkdirSync(join(run.work, 'copy'));
    copyFileSync(join(app, 'uninstall.exe'), copy);
    const commandLog = join(run.work, 'cmdline.txt');
    run.env.HARROW_NSIS_CMDLINE_LOG = windowsPath(commandLog);
    run.start(['--uninstaller', windowsPath(copy), '--install-dir', windowsPath(app)]);
    await run.waitPage();
    assert.equal(await run.activeScreen(), 'uninstall');
    assert.equal(await run.text('#uninstall-directory'), windowsPath(app));
    await run.page.click('#delete-app-data-row');
    assert.equal(await run.page.isChecked('#delete-app-data'), true);
    await run.screenshot('uninstall-delete-data');
    await run.click('#primary-action');
    const finished = await run.waitEvent('installFinished');
    assert.deepEqual(finished, {type: 'installFinished', launchAfter: false});
    assert.equal(await run.activeScreen(), 'complete');
    await run.screenshot('uninstall-complete');
    await run.click('#primary-action');  // Close
    await assertEnded(run);

    assert.ok(!existsSync(app), 'the installation folder is gone');
    assert.ok(existsSync(join(data, 'saves.txt')), 'a custom data folder is kept with the user\'s files');
    assertProgress(run.events(), uninstallSteps);
    assert.deepEqual(recordedCommandLine(commandLog, 'uninstaller'),
                     [`"${windowsPath(copy)}" /S /UI_CHILD /STATUS_FILE="<status>" /DELETE_APP_DATA`,
                      `INSTDIR=${windowsPath(app)}`]);
});
