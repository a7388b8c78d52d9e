// Every screen and state in both languages: a screenshot to look at (build/page-screenshots/), a check that
// nothing spills out of the 940x620 window, and an axe-core audit.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';

import {launchBrowser, makeSettings, openInstaller} from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Findings that the product's own colours and structure force, each with its reason. Everything else fails.
const axeExceptions = [
    {
        rule: 'color-contrast',
        colours: '#ffffff on #c8912a',
        reason:
            'the primary button\'s white label on its amber fill measures 2.8:1; both colours are the product\'s own',
    },
    {
        rule: 'color-contrast',
        colours: '#71717a on #09090b',
        reason: 'the tertiary text colour on the page surface measures 4.1:1 at 12-13px (field hints, detail line, ' +
            'summary labels, footer note); both are the product\'s design tokens',
    },
    {
        rule: 'scrollable-region-focusable',
        target: '.active',
        reason:
            'a screen without controls (the installing screen after a failed removal) scrolls when a long path and ' +
            'the host\'s long message do not fit; Chromium, and so WebView2, makes such a scroller keyboard-focusable ' +
            'by itself (the look tests check that Tab reaches it), which axe does not count',
    },
    {
        rule: 'page-has-heading-one',
        reason: 'only the welcome screen has a level-one headline; the other screens\' titles are level two, and the ' +
            'welcome screen is inert (hidden from assistive technology) while another screen shows',
    },
];

function isException(violation, node) {
    return axeExceptions.some((exception) => {
        if (exception.rule !== violation.id) return false;
        if (exception.target) return node.target === exception.target;
        if (!exception.colours) return true;
        const data = node.any.map((check) => check.data).find((d) => d && d.fgColor);
        return data !== undefined && `${data.fgColor} on ${data.bgColor}` === exception.colours;
    });
}

let browser;
before(async () => {
    browser = await launchBrowser();
});
after(async () => {
    await browser.close();
});

// The pointer rests on the window's left edge, where nothing reacts to it.
async function settle(installer, milliseconds = 80) {
    await installer.page.mouse.move(1, 300);
    await installer.page.waitForTimeout(milliseconds);
}

async function overflowProblems(page) {
    return page.evaluate(() => {
        const problems = [];
        const root = document.documentElement;
        if (root.scrollWidth > 940 || root.scrollHeight > 620)
            problems.push(`document ${root.scrollWidth}x${root.scrollHeight}`);
        const screen = document.querySelector('[data-screen].active');
        if (screen.scrollWidth > screen.clientWidth) problems.push(`screen scrolls sideways: ${screen.scrollWidth}`);
        const scrolls = screen.scrollHeight > screen.clientHeight;
        const parts = [document.querySelector('.titlebar'), screen, document.querySelector('.footer')];
        for (const part of parts) {
            for (const element of [part, ...part.querySelectorAll('*')]) {
                const box = element.getBoundingClientRect();
                if (box.width === 0 && box.height === 0) continue;
                if (element.closest('.progress-track') && element.id === 'progress-fill') continue;
                const bottomOut = !scrolls && box.bottom > 620.5;
                if (box.left < -0.5 || box.right > 940.5 || bottomOut) {
                    problems.push(`${element.tagName}#${element.id}.${element.className.baseVal ?? element.className} ${
                        JSON.stringify(box)}`);
                }
            }
        }
        const holdsText = (element) =>
            Array.from(element.childNodes)
                .some((child) => child.nodeType === Node.TEXT_NODE && child.textContent.trim());
        for (const element of screen.querySelectorAll('h1, h2, p, span, div, label')) {
            if (!holdsText(element)) continue;
            const style = getComputedStyle(element);
            if (style.textOverflow === 'ellipsis' || style.overflow === 'hidden') continue;
            if (element.scrollWidth > element.clientWidth + 1 && element.clientWidth > 0) {
                problems.push(`text overflows ${element.tagName}#${element.id}.${element.className}`);
            }
        }
        return problems;
    });
}

async function axeViolations(installer) {
    const {page} = installer;
    if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({content: axeSource});
    const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, {resultTypes: ['violations']});
        return result.violations.map(
            (v) => ({
                id: v.id,
                nodes: v.nodes.map((n) => ({target: n.target.join(' '), any: n.any.map((c) => ({data: c.data}))})),
            }));
    });
    const left = [];
    for (const violation of violations) {
        for (const node of violation.nodes) {
            if (!isException(violation, node)) left.push(`${violation.id}: ${node.target} ${JSON.stringify(node.any)}`);
        }
    }
    return left;
}

// Each walk is one page per language; `audit` marks the states that axe looks at.
const longPath = 'C:\\Users\\Administrator\\AppData\\Local\\Programs\\' +
    'VeryLongFolderNameThatKeepsGoing\\'.repeat(8) + 'Harrow Launcher';
const walks = [
    {
        mode: 'fresh',
        settings: {},
        states: [
            {name: 'welcome', audit: true, steps: []},
            {name: 'configure', audit: true, steps: [(i) => i.click('#primary-action')]},
            {
                name: 'configure-error',
                steps: [(i) => i.send({type: 'validationError', code: 'insideInstall', field: 'resource'})],
            },
            {
                name: 'installing',
                audit: true,
                steps: [(i) => i.send({type: 'installStarted'}), (i) => i.send({type: 'progress', value: 47})]
            },
            {name: 'failed', audit: true, steps: [(i) => i.send({type: 'installFailed', exitCode: 2, message: 'm'})]},
            {
                name: 'complete',
                audit: true,
                wait: 800,
                steps: [(i) => i.send({type: 'installFinished', launchAfter: false})]
            },
            {
                name: 'launch-failed',
                audit: true,
                wait: 800,
                steps: [(i) => i.send({type: 'launchFailed', message: 'm'})]
            },
        ],
    },
    {
        mode: 'update',
        settings: {freshInstall: false},
        states: [
            {name: 'configure', audit: true, steps: [(i) => i.click('#primary-action')]},
            {
                name: 'installing-long-paths',
                steps: [
                    (i) => i.page.fill('#install-dir', longPath),
                    (i) => i.send({type: 'installStarted'}),
                    (i) => i.send({type: 'progress', value: 83}),
                ],
            },
            {name: 'complete-launch', wait: 800, steps: [(i) => i.send({type: 'installFinished'})]},
        ],
    },
    {
        mode: 'fresh',
        settings: {installDir: longPath, resourceDir: longPath + '\\Data'},
        states: [
            {
                name: 'installing-long-paths',
                steps: [(i) => i.send({type: 'installStarted'}), (i) => i.send({type: 'progress', value: 12})],
            },
        ],
    },
    {
        mode: 'uninstall',
        settings: {uninstall: true, installDir: longPath},
        states: [
            {name: 'confirm-long-path', audit: true, steps: [(i) => i.click('#delete-app-data-row')]},
            {
                name: 'running',
                audit: true,
                steps: [(i) => i.click('#primary-action'), (i) => i.send({type: 'progress', value: 70})]
            },
            {
                name: 'failed',
                audit: true,
                steps: [
                    (i) => i.send({
                        type: 'installFailed',
                        exitCode: 1,
                        message: 'The uninstaller left files behind in ' + longPath + '\\bin\\' +
                            'x'.repeat(120),
                    }),
                ],
            },
            {
                name: 'complete',
                audit: true,
                wait: 800,
                steps: [(i) => i.send({type: 'installFinished', launchAfter: false})]
            },
        ],
    },
];

for (const language of ['en', 'zhCn']) {
    describe(`every screen in ${language}`, () => {
        for (const walk of walks) {
            const label = `${walk.mode} ${walk.states.map((s) => s.name).join(', ')}`;
            test(label, async () => {
                const installer = await openInstaller(browser, {settings: makeSettings({language, ...walk.settings})});
                try {
                    for (const state of walk.states) {
                        for (const step of state.steps) await step(installer);
                        await settle(installer, state.wait);
                        await installer.screenshot(`${language}-${walk.mode}-${state.name}`);
                        assert.deepEqual(await overflowProblems(installer.page), [], state.name);
                        if (state.audit) assert.deepEqual(await axeViolations(installer), [], state.name);
                    }
                } finally {
                    await installer.close();
                }
            });
        }
    });
}
