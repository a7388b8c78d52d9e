// Wine for the walk: a prefix of its own (the other Windows tests need one without any WebView2
// runtime), the stand-in runtime installed where the program's lookup finds an Evergreen runtime,
// and one Wine server kept for a whole test file so that a program start costs a fraction of a
// second instead of a server's start and linger.
import {execFile, spawn} from 'node:child_process';
import {copyFileSync, existsSync, mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {promisify} from 'node:util';

import {endMarked} from './processes.mjs';

const run = promisify(execFile);

export const runtimeVersion = '120.0.0.0';
const runtimeKey = 'HKLM\\SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';

// A Linux path as the Windows program sees it: Wine maps the Linux root to drive Z.
export function windowsPath(path) { return 'Z:' + path.replaceAll('/', '\\'); }

export function wineEnvironment(prefix, display, extra = {}) {
    return {
        ...process.env,
        WINEPREFIX: prefix,
        WINEDEBUG: '-all',
        // No Mono or Gecko installation prompts in a fresh prefix.
        WINEDLLOVERRIDES: 'mscoree,mshtml=',
        DISPLAY: display,
        ...extra,
    };
}

async function wine(prefix, display, args, timeout = 120000) {
    return run('wine', args, {env: wineEnvironment(prefix, display), timeout});
}

function quietly(program, args, env) {
    return new Promise((resolve, reject) => {
        const child = spawn(program, args, {env, stdio: 'ignore'});
        child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${program} ${args.join(' ')}: ${code}`))));
        child.on('error', reject);
    });
}

// Starts the prefix's server for good (until stop) and the prefix's own services under it. The
// services are started by a throw-away program whose output goes nowhere: they inherit the first
// program's output, and a test's pipe held open by them would never reach its end.
export async function startWine(prefix, display) {
    mkdirSync(prefix, {recursive: true});
    const env = wineEnvironment(prefix, display);
    if (!existsSync(join(prefix, 'system.reg'))) {
        await run('wineboot', ['--init'], {env, timeout: 300000});
        await run('wineserver', ['-w'], {env, timeout: 120000});
    }
    // A server an interrupted walk left behind still holds the prefix (and its old display). It is
    // gone only when its processes are: "wineserver -k" returns before that, and a program started
    // meanwhile reaches the dying server and fails with exit code 1.
    await run('wineserver', ['-k'], {env, timeout: 60000}).catch(() => {});
    await endMarked('WINEPREFIX', prefix, {what: `wine left in ${prefix}`});
    // The server stays in the background: nothing of it may hold a pipe of ours.
    await quietly('wineserver', ['-p'], env);
    await quietly('wine', ['cmd', '/c', 'exit'], env);
    return {
        prefix,
        display,
        // The server ends the prefix's programs and services with it; whatever outlives it (a
        // program still starting, a service the server no longer knows) is ended through the
        // prefix its environment names, and nothing of the prefix runs when this returns.
        async stop() {
            await run('wineserver', ['-k'], {env, timeout: 30000}).catch(() => {});
            await endMarked('WINEPREFIX', prefix, {what: `wine in ${prefix}`});
        },
    };
}

// The stand-in goes where the program's runtime lookup finds an Evergreen runtime: the versioned
// folder named by the EBWebView value of the runtime's ClientState key (32-bit registry view).
export async function installStandin(session, dll) {
    const folder = join(session.prefix, 'drive_c', 'standin', runtimeVersion, 'EBWebView', 'x64');
    mkdirSync(folder, {recursive: true});
    copyFileSync(dll, join(folder, 'EmbeddedBrowserWebView.dll'));
    await wine(session.prefix, session.display, ['reg', 'add', runtimeKey, '/v', 'EBWebView', '/t', 'REG_SZ', '/d',
                                                 `C:\\standin\\${runtimeVersion}`, '/reg:32', '/f']);
}

// A Windows path on drive C of the prefix, as a Linux path.
export function driveCPath(prefix, windows) {
    const rest = windows.replace(/^[Cc]:\\/, '').replaceAll('\\', '/');
    return join(prefix, 'drive_c', rest);
}
