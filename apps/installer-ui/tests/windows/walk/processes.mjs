// Ending for good what a test started, and clearing its scratch folders without ever failing on
// them. A process is found through a mark in its environment, which every process it starts
// inherits whatever process group or session it moves to (Chromium's crash handler leaves the
// group; Wine's services are started by the server, not by us), and it is waited for until the
// system no longer lists it. Only then is anything it may still write removed.
import {readdirSync, readFileSync, rmSync} from 'node:fs';

import {sleep} from './desktop.mjs';

// The ids of the live processes whose environment holds name=value. A zombie's environment reads
// empty, so a process that has ended but is not yet reaped is not listed.
export function processesMarked(name, value) {
    const wanted = `${name}=${value}`;
    const found = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
        let environment;
        try {
            environment = readFileSync(`/proc/${entry}/environ`, 'latin1');
        } catch {
            continue;  // gone meanwhile, or not ours to read
        }
        if (environment.split('\0').includes(wanted)) found.push(Number(entry));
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

async function waitGone(name, value, ms) {
    const deadline = Date.now() + ms;
    for (;;) {
        const left = processesMarked(name, value);
        if (!left.length || Date.now() > deadline) return left;
        await sleep(50);
    }
}

// Asks every marked process to end, kills those still there after graceMs, and waits until none
// is listed. Throws, naming them, only when processes outlive SIGKILL by seconds.
export async function endMarked(name, value, {graceMs = 5000, what = value} = {}) {
    signal(processesMarked(name, value), 'SIGTERM');
    let left = await waitGone(name, value, graceMs);
    if (!left.length) return;
    signal(left, 'SIGKILL');
    left = await waitGone(name, value, 10000);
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
