// The shared set-up of a test file: one virtual display, one Wine server with the stand-in runtime
// installed, one Chromium. Each scenario starts the program once (InstallerRun); the stand-in makes
// it a fresh page target of its own.
import {existsSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {after, afterEach, before} from 'node:test';
import {fileURLToPath} from 'node:url';

import {startChromium} from './browser.mjs';
import {startDisplay} from './desktop.mjs';
import {InstallerRun} from './installer.mjs';
import {everyStep} from './processes.mjs';
import {installStandin, startWine} from './wine.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..', '..', '..', '..');

// A scenario that hangs fails after this long (its steps take seconds; a busy machine stretches
// them a few times), and the next one starts with the run ended.
export const scenarioTimeout = 90000;

// The build's programs, named by CMake when the walk runs under CTest; a windows preset build
// otherwise.
export function walkPaths(env = process.env) {
    const build = env.HARROW_WALK_BUILD || join(repoRoot, 'build', 'windows');
    return {
        build,
        installer: env.HARROW_WALK_INSTALLER || join(build, 'apps/installer-ui/src/windows/installer-ui-test.exe'),
        demoCore: env.HARROW_WALK_DEMO_CORE || join(build, 'apps/demo-core/harrow-demo-core.exe'),
        standin: env.HARROW_WALK_STANDIN ||
                     join(build, 'apps/installer-ui/tests/windows/webview2_standin/EmbeddedBrowserWebView.dll'),
        prefix: env.HARROW_WALK_WINEPREFIX || join(build, 'walk-wine-prefix'),
        work: env.HARROW_WALK_WORK || join(build, 'walk-work'),
        shots: env.HARROW_WALK_SHOTS || join(repoRoot, 'build', 'windows-walk-screenshots'),
    };
}

export async function setUpWalk({paths = walkPaths(), headless = true, display} = {}) {
    for (const file of [paths.installer, paths.demoCore, paths.standin]) {
        if (!existsSync(file)) throw new Error(`${file} is missing: build the windows preset first`);
    }
    const walk = {paths};
    try {
        walk.display = display ?? await startDisplay();
        walk.wine = await startWine(paths.prefix, walk.display.name);
        await installStandin(walk.wine, paths.standin);
        walk.chrome = await startChromium({headless, display: headless ? undefined : walk.display.name});
    } catch (error) {
        await tearDownWalk(walk).catch((late) => console.error(`# tear-down after a failed set-up: ${late.message}`));
        throw error;
    }
    walk.open = (name, env, options) => new InstallerRun(walk, name, env, options);
    return walk;
}

// Every part is ended, whichever of them fails to end: the browser, then Wine with every program
// of its prefix, then the display they drew on.
export async function tearDownWalk(walk) {
    await everyStep([
        async () => walk.chrome?.stop(),
        async () => walk.wine?.stop(),
        async () => walk.display?.stop?.(),
    ]);
}

// For a test file: the set-up before its first test, the tear-down after its last. Each run a test
// opens is ended when the test ends, whatever happened.
export function useWalk() {
    const walk = {};
    const runs = [];
    before(async () => {
        Object.assign(walk, await setUpWalk());
        const open = walk.open;
        walk.open = (name, env, options) => {
            const run = open(name, env, options);
            runs.push(run);
            return run;
        };
    });
    afterEach(async () => {
        await everyStep(runs.splice(0).map((run) => () => run.stop()));
    }, {timeout: 30000});
    after(async () => {
        await everyStep([...runs.splice(0).map((run) => () => run.stop()), () => tearDownWalk(walk)]);
    }, {timeout: 120000});
    return walk;
}
