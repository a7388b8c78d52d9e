// The X side of the walk: a virtual display of its own (Xvfb, found through -displayfd so that
// parallel runs never collide), the program's Win32 window as X sees it (xwininfo, xdotool), real
// pointer input on it, and the window manager's close request.
import {execFile, spawn} from 'node:child_process';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));

export const windowTitle = 'Harrow Launcher';

// How long a step that must happen may take before the scenario gives up: a bound that only stops
// a stuck run, never a measure of speed. Two busy cores beside the walk have stretched a page's
// start past 10 s.
export const patienceMs = 30000;
// A helper program (xwininfo, the Python close sender) on such a machine: its start alone took
// more than 20 s once.
const helperPatienceMs = 60000;

export async function startDisplay(size = '1280x800x24') {
    // -noreset: by default the server resets whenever its last client leaves, and a program that
    // connects during the reset fails to open the display. Descriptor 3 is the -displayfd pipe.
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', '-noreset'],
                         {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    const number = await new Promise((resolve, reject) => {
        let text = '';
        server.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) resolve(text.trim());
        });
        server.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before naming its display`)));
        server.on('error', reject);
    });
    // Whatever inherits the server's end of the pipe must not keep this process waiting for it.
    server.stdio[3].destroy();
    return {
        name: `:${number}`,
        async stop() {
            if (server.exitCode !== null || server.signalCode !== null) return;
            const ended = new Promise((resolve) => server.once('exit', resolve));
            server.kill('SIGTERM');
            if ((await within(ended, 5000, 'late')) !== 'late') return;
            server.kill('SIGKILL');
            if ((await within(ended, 10000, 'late')) === 'late') throw new Error('Xvfb outlived SIGKILL');
        },
    };
}

async function x(display, program, args) {
    const {stdout} = await run(program, args, {env: {...process.env, DISPLAY: display}, timeout: helperPatienceMs});
    return stdout;
}

// Every top-level window titled like the program's, mapped or not, with what xwininfo says of it.
export async function programWindows(display) {
    const tree = await x(display, 'xwininfo', ['-root', '-children']);
    const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)].filter((m) => m[2] === windowTitle).map((m) => m[1]);
    const found = [];
    for (const id of ids) found.push(await windowInfo(display, id));
    return found;
}

export async function windowInfo(display, id) {
    const text = await x(display, 'xwininfo', ['-id', id]);
    const number = (label) => Number(text.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    return {
        id,
        x: number('Absolute upper-left X'),
        y: number('Absolute upper-left Y'),
        width: number('Width'),
        height: number('Height'),
        mapState: text.match(/Map State:\s+(\w+)/)[1],
    };
}

// The one viewable window of the program, waited for.
export async function waitForProgramWindow(display, timeoutMs = patienceMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const shown = (await programWindows(display)).filter((w) => w.mapState === 'IsViewable');
        if (shown.length === 1) return shown[0];
        if (shown.length > 1) throw new Error(`${shown.length} program windows are shown`);
        if (Date.now() > deadline) throw new Error('the program window was never shown');
        await sleep(100);
    }
}

// The state a window asks its window manager for (WM_HINTS): Normal, Iconic, or '' when unset.
export async function windowHintState(display, id) {
    const text = await x(display, 'xprop', ['-id', id, 'WM_HINTS']);
    return text.match(/Initial state is (\w+) State/)?.[1] ?? '';
}

// Records every window mapped on the display from now on: xev on the root window's substructure.
export function watchMaps(display) {
    const watcher = spawn('xev', ['-root', '-event', 'substructure'],
                          {env: {...process.env, DISPLAY: display}, stdio: ['ignore', 'pipe', 'ignore']});
    let text = '';
    watcher.stdout.on('data', (chunk) => { text += chunk; });
    return {
        maps: () => [...text.matchAll(/^MapNotify event.*\n.*window (0x[0-9a-f]+)/gm)].map((m) => m[1]),
        async stop() {
            if (watcher.exitCode === null) {
                const ended = new Promise((resolve) => watcher.once('exit', resolve));
                watcher.kill('SIGTERM');
                await ended;
            }
        },
    };
}

// A real pointer: moves to a point of the window, presses, moves by (dx, dy) in small steps and
// releases, as a hand on a mouse would.
export async function pointer(display, ...args) { await x(display, 'xdotool', args); }

// The window manager's close (Alt+F4, a title bar's X): WM_DELETE_WINDOW sent to the window. Xvfb
// runs no window manager, so the message is sent the way one would send it (the Linux end-to-end
// driver's sender, shared).
export async function sendCloseRequest(display, id) {
    const e2e = join(here, '..', '..', 'e2e');
    await run('python3', ['-c', `import sys; sys.path.insert(0, sys.argv[1]); import driver; ` +
                                    `driver.send_delete_window(sys.argv[2], int(sys.argv[3], 16))`,
                          e2e, display, id],
              {timeout: helperPatienceMs});
}

export function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// The promise's value, or `fallback` once ms have passed; the timer never outlives the promise.
export async function within(promise, ms, fallback) {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(fallback), ms); });
    try {
        return await Promise.race([promise, late]);
    } finally {
        clearTimeout(timer);
    }
}

export async function waitFor(condition, timeoutMs, what, intervalMs = 100) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await condition();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out after ${Math.round(timeoutMs / 1000)} s waiting for ${what}`);
        await sleep(intervalMs);
    }
}
