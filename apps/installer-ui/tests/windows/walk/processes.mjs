// Ending for good what a test started, and clearing its scratch folders without ever failing on
// them. A process is found through a mark in its environment, which Wine passes on to every
// program and service of a prefix, and, where a program clears the environment of what it starts
// (Chromium's zygote, renderers, GPU and utility processes), through the session it was started
// in. A process is waited for until the system no longer lists it; only then is anything it may
// still write removed.
import {readdirSync, readFileSync, rmSync} from 'node:fs';

import {sleep} from './desktop.mjs';

// The session id of a process, from /proc/<pid>/stat (the sixth field, after the parenthesised
// command name, which may hold spaces and parentheses itself).
function sessionOf(pid) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[3]);
}

// The ids of the live processes whose environment holds name=value, or that belong to the given
// session. A zombie's environment reads empty and it is no session's member any more in practice:
// a process that has ended but is not yet reaped is not listed.
export function processesMarked(name, value, session) {
    const wanted = `${name}=${value}`;
    const found = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
        try {
            const environment = readFileSync(`/proc/${entry}/environ`, 'latin1');
            if (!environment) continue;  // a zombie, or a kernel thread
            if (environment.split('\0').includes(wanted) || (session && sessionOf(entry) === session)) {
                found.push(Number(entry));
            }
        } catch {
            // Gone meanwhile, or not ours to read.
        }
    }
    return found;
}

function signal(pids, name) {
    for (const pid of pids) {
        try {
            process.kill(pid, name);
        } catch {
            // Ended meanwhile.
        }
    }
}

async function waitGone(name, value, session, ms) {
    const deadline = Date.now() + ms;
    for (;;) {
        const left = processesMarked(name, value, session);
        if (!left.length || Date.now() > deadline) return left;
        await sleep(50);
    }
}

// Asks every marked process (and every member of `session`) to end, kills those still there after
// graceMs, and waits until none is listed. Throws, naming them, only when processes outlive
// SIGKILL by seconds.
export async function endMarked(name, value, {session, graceMs = 5000, what = value} = {}) {
    signal(processesMarked(name, value, session), 'SIGTERM');
    let left = await waitGone(name, value, session, graceMs);
    if (!left.length) return;
    signal(left, 'SIGKILL');
    left = await waitGone(name, value, session, 10000);
    if (left.length) throw new Error(`${what}: processes ${left.join(', ')} outlived SIGKILL`);
}

// Removes a scratch folder. A folder that a late writer keeps refilling, or that cannot be
// removed at all, is left where it is and named on standard error: clearing scratch space is never
// what a test is about.
export function removeScratch(path) {
    try {
        rmSync(path, {recursive: true, force: true, maxRetries: 10, retryDelay: 200});
        return true;
    } catch (error) {
        console.error(`# scratch folder left behind: ${path} (${error.code ?? error.message})`);
        return false;
    }
}

// Runs every step of a tear-down whatever the others do, then throws the first failure, so that
// one stuck part never leaves the rest running.
export async function everyStep(steps) {
    const failures = [];
    for (const step of steps) {
        try {
            await step();
        } catch (error) {
            failures.push(error);
        }
    }
    if (failures.length === 1) throw failures[0];
    if (failures.length) throw new AggregateError(failures, failures.map((f) => f.message).join('; '));
}
