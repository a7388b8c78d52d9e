// One run of the real installer-ui.exe under Wine, with its page shown by the stand-in runtime in
// Chromium: what the program was given, what it wrote (standard error, exit code), what the
// stand-in and the demo core recorded, and the page as Playwright sees it.
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, openSync, closeSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {pageOfTarget} from './browser.mjs';
import {patienceMs, sleep, waitFor, waitForProgramWindow, within} from './desktop.mjs';
import {endMarked} from './processes.mjs';
import {windowsPath, wineEnvironment} from './wine.mjs';

const eventPrefix = 'harrow-walk-event ';
// Every process of one run carries its work folder in this variable: the program, the cores it
// starts (Wine gives a windowed child a session of its own) and the application.
const runMark = 'HARROW_WALK_RUN';

export class InstallerRun {
    // walk: the shared set-up of a test file (paths, display, Wine, Chromium); name: the scenario,
    // which names its work folder and screenshots; env: extra environment (stand-in switches,
    // demo core switches).
    constructor(walk, name, env = {}, {chrome = walk.chrome} = {}) {
        this.walk = walk;
        this.chrome = chrome;
        this.name = name;
        this.env = env;
        this.work = join(walk.paths.work, name);
        this.step = 0;
        this.page = null;
        this.exitCode = null;
        this.pageEvents = [];
        rmSync(this.work, {recursive: true, force: true});
        mkdirSync(this.work, {recursive: true});
    }

    get standinLogPath() { return join(this.work, 'standin.log'); }
    get coreLogPath() { return join(this.work, 'core-log.txt'); }
    get stderrPath() { return join(this.work, 'stderr.txt'); }

    start(args) {
        const env = wineEnvironment(this.walk.wine.prefix, this.walk.display.name, {
            HARROW_STANDIN_CDP: this.chrome.endpoint,
            HARROW_STANDIN_LOG: windowsPath(this.standinLogPath),
            HARROW_DEMO_LOG: windowsPath(this.coreLogPath),
            HARROW_DEMO_STEP_MS: '250',
            ...this.env,
            [runMark]: this.work,
        });
        const stderr = openSync(this.stderrPath, 'w');
        // A process group of its own, so that a run a test leaves behind can be ended whole.
        this.process = spawn('wine', [this.walk.paths.installer, ...args], {env, stdio: ['ignore', 'ignore', stderr],
                                                                             detached: true});
        closeSync(stderr);
        this.exited = new Promise((resolve) => {
            this.process.once('exit', (code, signal) => {
                this.exitCode = code ?? signal;
                resolve(this.exitCode);
            });
        });
        return this;
    }

    running() { return this.exitCode === null; }

    // The program's standard error. The stand-in writes its own diagnostics there too, each line
    // marked as its own; they are left out.
    stderr() {
        const text = existsSync(this.stderrPath) ? readFileSync(this.stderrPath, 'utf8') : '';
        return text.replace(/^webview2 stand-in: .*\n/gm, '');
    }

    async waitExit(timeoutMs = 30000) {
        const code = await within(this.exited, timeoutMs, 'timeout');
        if (code === 'timeout') throw new Error(`the installer still runs after ${timeoutMs / 1000} s`);
        return code;
    }

    // Ends the program and everything it started, and lets a held core go.
    async stop() {
        this.release();
        if (!this.process) return;
        await endMarked(runMark, this.work, {graceMs: 0, what: `the run "${this.name}"`});
        await within(this.exited, 5000);
    }

    // The release file of HARROW_DEMO_HOLD: the demo core holds its run until the file exists.
    get holdPath() { return join(this.work, 'release'); }
    hold() {
        this.env.HARROW_DEMO_HOLD = windowsPath(this.holdPath);
        return this;
    }
    release() {
        try {
            writeFileSync(this.holdPath, '');
        } catch {
            // The work folder is gone: nothing is held there.
        }
    }

    // The stand-in's JSON lines, parsed; a line still being written is left for the next read.
    standinLog() {
        if (!existsSync(this.standinLogPath)) return [];
        const lines = readFileSync(this.standinLogPath, 'utf8').split('\n');
        lines.pop();
        return lines.map((line) => JSON.parse(line));
    }

    logged(what) { return this.standinLog().filter((entry) => entry.what === what); }

    // What the demo core recorded: one line per start, "<role> <command-line text>".
    coreRecords() { return existsSync(this.coreLogPath) ? readFileSync(this.coreLogPath, 'utf8').split(/\r?\n/).filter(Boolean) : []; }

    async waitCoreStarted(records = 1, timeoutMs = 30000) {
        await waitFor(() => this.coreRecords().length >= records, timeoutMs, `core start number ${records}`);
    }

    // The page the stand-in made for this run, once the installer's document has run its script.
    // Every host event is recorded from then on (the bridge calls window.corvaneInstaller.receive).
    async waitPage(timeoutMs = 60000) {
        const target = await waitFor(() => {
            if (!this.running()) throw new Error(`the installer ended (${this.exitCode}) before its page: ${this.stderr()}`);
            return this.logged('target')[0];
        }, timeoutMs, 'the stand-in\'s page target');
        this.page = await waitFor(() => pageOfTarget(this.chrome, target.id), patienceMs, 'the page in Playwright');
        await waitFor(() => this.logged('navigationCompleted').some((n) => n.success), timeoutMs, 'the page to load');
        await waitFor(() => this.page.evaluate(() => Boolean(window.corvaneInstaller)).catch(() => false), patienceMs,
                      'the page\'s script');
        await this.recordEvents();
        return this.page;
    }

    // Each event also goes out as a console line, so that the record outlives the page (which
    // goes away when the installer ends).
    async recordEvents() {
        if (!this.listening) {
            this.listening = true;
            this.page.on('console', (message) => {
                const text = message.text();
                if (text.startsWith(eventPrefix)) this.pageEvents.push(JSON.parse(text.slice(eventPrefix.length)));
            });
        }
        this.pageEvents = [];
        await this.page.evaluate((prefix) => {
            if (window.__walkRecording) return;
            window.__walkRecording = true;
            const deliver = window.corvaneInstaller.receive;
            window.corvaneInstaller.receive = (event) => {
                console.debug(prefix + JSON.stringify(event));
                return deliver(event);
            };
        }, eventPrefix);
    }

    // The host events the page received since recordEvents.
    events() { return this.pageEvents.slice(); }

    async waitEvent(type, timeoutMs = 60000) {
        try {
            return await waitFor(() => this.pageEvents.find((e) => e.type === type), timeoutMs, `the "${type}" event`);
        } catch (error) {
            error.message += `; the page received ${JSON.stringify(this.pageEvents)}`;
            throw error;
        }
    }

    async window() { return waitForProgramWindow(this.walk.display.name); }

    // A mouse click at the element's centre, as the page tests click.
    async click(selector, settleMs = 250) {
        await this.page.click(selector, {force: true});
        await sleep(settleMs);
    }

    async activeScreen() {
        return this.page.evaluate(
            () => Array.from(document.querySelectorAll('[data-screen].active')).map((s) => s.dataset.screen).join(','));
    }

    async text(selector) { return this.page.textContent(selector); }

    // settleMs: a pause first, for the page's screen transition to end.
    async screenshot(label, settleMs = 0) {
        if (settleMs) await sleep(settleMs);
        mkdirSync(this.walk.paths.shots, {recursive: true});
        this.step += 1;
        const path = join(this.walk.paths.shots, `${this.name}-${String(this.step).padStart(2, '0')}-${label}.png`);
        // A headless page that lost the browser's focus (to a popup that was closed at once, say)
        // may stop producing frames until it is brought to the front again.
        await this.page.screenshot({path, timeout: 10000}).catch(async () => {
            await this.page.bringToFront();
            await this.page.screenshot({path, timeout: 10000});
        });
        return path;
    }
}
