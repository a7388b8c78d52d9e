// scripts/demo windows: the real installer-ui.exe under Wine, its page in Chromium through the
// WebView2 stand-in runtime, installing with the demo core into a fresh folder.
//
//   node demo.mjs --work DIR --shots DIR [--language 1033|2052]
//
// With a display ($DISPLAY set) Chromium opens a window on it and the page is yours to click; the
// program's own (frameless, empty) Win32 window appears there too. Without one, everything runs on
// a virtual display and the walk clicks through a fresh installation on its own, saving a
// screenshot of every screen. Exits with the installer's exit code (1 when the walk itself failed).
import {mkdirSync, readdirSync, rmSync} from 'node:fs';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {waitFor} from './desktop.mjs';
import {setUpWalk, tearDownWalk, walkPaths} from './walk.mjs';
import {windowsPath} from './wine.mjs';

const {values: options} = parseArgs({
    options: {work: {type: 'string'}, shots: {type: 'string'}, language: {type: 'string', default: '1033'}},
});
const display = process.env.DISPLAY;
const paths = {...walkPaths(), work: options.work, shots: options.shots};
const app = join(options.work, 'demo-windows', 'Harrow Launcher');
const data = join(options.work, 'demo-windows', 'data');

const settle = 900;

async function walkOnItsOwn(run) {
    await run.screenshot('welcome', settle);
    await run.click('#primary-action', 800);
    await run.screenshot('configure', settle);
    // Launching at the end would close the window at once; without it the complete screen shows.
    await run.page.click('#launch-after + .checkbox-box');
    await run.click('#primary-action');
    await run.waitEvent('progress');
    await run.screenshot('installing', settle);
    await run.waitEvent('installFinished', 120000);
    await run.screenshot('complete', settle);
    await run.click('#primary-action');  // Finish
    return run.waitExit(30000);
}

mkdirSync(paths.shots, {recursive: true});
for (const old of readdirSync(paths.shots, {withFileTypes: true}).filter((f) => f.name.startsWith('demo-windows-'))) {
    rmSync(join(paths.shots, old.name));
}
let code = 1;
let run;
const walk = await setUpWalk({paths, headless: !display, display: display ? {name: display} : undefined});
// Ctrl+C ends the installer, Wine's server and the browser too, not only this script.
for (const signal of ['SIGINT', 'SIGTERM']) {
    process.once(signal, async () => {
        await run?.stop();
        await tearDownWalk(walk);
        process.exit(130);
    });
}
try {
    run = walk.open('demo-windows', {HARROW_DEMO_STEP_MS: process.env.HARROW_DEMO_STEP_MS ?? '700'});
    run.start(['--installer', windowsPath(paths.demoCore), '--install-dir', windowsPath(app), '--resource-dir',
               windowsPath(data), '--version', '2.1.0', '--language', options.language]);
    await run.waitPage();
    if (display) {
        console.log('The installer page is open in the Chromium window: click through it there. The frameless dark\n' +
                    'window is the program\'s own Win32 window; the stand-in runtime shows the page in Chromium instead\n' +
                    'of inside it. The demo ends when the installer does (Ctrl+C ends everything).');
        code = await waitFor(() => (run.running() ? null : {code: run.exitCode}), 24 * 3600 * 1000, 'the installer',
                             500).then((ended) => ended.code);
    } else {
        code = await walkOnItsOwn(run);
    }
} catch (error) {
    console.error(`demo walk failed: ${error.message}`);
    if (run?.stderr()) console.error(`installer standard error: ${run.stderr()}`);
} finally {
    await run?.stop();
    await tearDownWalk(walk);
}

const shots = readdirSync(paths.shots).filter((name) => name.startsWith('demo-windows-')).sort();
if (shots.length) {
    console.log('screenshots:');
    for (const name of shots) console.log(`  ${join(paths.shots, name)}`);
}
if (run) {
    console.log(`the stand-in's record of the web view: ${run.standinLogPath}`);
    console.log(`core starts recorded in ${run.coreLogPath}:`);
    for (const record of run.coreRecords()) console.log(`  ${record}`);
}
console.log(`installation folder ${app}:`);
try {
    for (const name of readdirSync(app).sort()) console.log(`  ${name}`);
} catch {
    console.log('  (absent)');
}
process.exitCode = code;
