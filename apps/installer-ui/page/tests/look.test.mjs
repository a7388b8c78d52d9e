// The look, checked by computed geometry and style: long paths, the reserved error line, the Chinese
// headline, fixed title bar and footer over a scrolling screen, failure colours, hover rules and motion.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {makeSettings, useInstallerBrowser} from './harness.mjs';

const withInstaller = useInstallerBrowser();

// 300 characters, with separators only every 25 characters so that the text cannot wrap at a space.
const path300 = ('C:\\' +
                 'Folder_With_Long_Name_'.repeat(14))
                    .padEnd(300, 'x')
                    .slice(0, 300);

async function box(page, selector) {
    return page.evaluate((s) => {
        const element = document.querySelector(s);
        const rect = element.getBoundingClientRect();
        const style = getComputedStyle(element);
        return {
            left: rect.left,
            right: rect.right,
            top: rect.top,
            bottom: rect.bottom,
            // Layout height: a screen that is still settling in is scaled, which its bounding box would show.
            height: element.offsetHeight,
            scrollWidth: element.scrollWidth,
            clientWidth: element.clientWidth,
            lineHeight: parseFloat(style.fontSize) * 1.5,
            textOverflow: style.textOverflow,
        };
    }, selector);
}

describe('long paths', () => {
    test('a 300-character path is cut with an ellipsis on one line in the install modes', async () => {
        assert.equal(path300.length, 300);
        for (const settings
                 of [makeSettings({installDir: path300, resourceDir: path300}),
                     makeSettings({installDir: path300, freshInstall: false})]) {
            await withInstaller({settings}, async (installer) => {
                await installer.send({type: 'installStarted'});
                const summary = await box(installer.page, '#install-summary');
                const wrapper = await box(installer.page, '[data-screen="installing"] .screen-content-wrapper');
                assert.equal(summary.textOverflow, 'ellipsis');
                assert.ok(summary.scrollWidth > summary.clientWidth, 'the text is longer than its box');
                assert.ok(summary.height < summary.lineHeight, 'one line');
                assert.ok(summary.right <= wrapper.right + 0.5 && summary.left >= wrapper.left);
                assert.equal(await installer.text('#install-summary'), path300);
            });
        }
    });

    test('in uninstall mode the same path wraps inside its column on both screens', async () => {
        await withInstaller({settings: makeSettings({uninstall: true, installDir: path300})}, async (installer) => {
            for (const [selector, screen] of [
                     ['#uninstall-directory', 'uninstall'],
                     ['#install-summary', 'installing'],
            ]) {
                if (screen === 'installing') await installer.click('#primary-action');
                const value = await box(installer.page, selector);
                const wrapper = await box(installer.page, `[data-screen="${screen}"] .screen-content-wrapper`);
                assert.ok(value.height > 3 * value.lineHeight * 0.8, `${selector} wraps over several lines`);
                assert.ok(value.scrollWidth <= value.clientWidth, `${selector} is not cut`);
                assert.ok(
                    value.right <= wrapper.right + 0.5 && value.left >= wrapper.left,
                    `${selector} stays in its column`);
            }
        });
    });
});

test('the empty field-error line keeps its 20px, so a message moves nothing', async () => {
    await withInstaller({}, async (installer) => {
        // The configure screen slides in after the click: positions are compared once every
        // transition has run its course, or a busy machine measures the title mid-slide.
        await installer.click('#primary-action');
        await installer.settled();
        const empty = await box(installer.page, '#field-error');
        const title = await box(installer.page, '#configure-title');
        assert.equal(empty.height, 20);
        await installer.send({type: 'validationError', code: 'notWritable', field: 'install'});
        await installer.settled();
        const shown = await box(installer.page, '#field-error');
        assert.equal(shown.height, 20);
        assert.equal((await box(installer.page, '#configure-title')).top, title.top);
    });
});

test('the Chinese headline stays within its column and the window', async () => {
    await withInstaller({settings: makeSettings({language: 'zhCn'})}, async (installer) => {
        const headline = await box(installer.page, '#welcome-title');
        const column = await box(installer.page, '[data-screen="welcome"] .screen-content-wrapper');
        assert.ok(headline.left >= column.left && headline.right <= column.right, JSON.stringify({headline, column}));
        assert.ok(headline.scrollWidth <= headline.clientWidth);
        assert.ok(headline.right <= 940);
    });
});

test(
    'title bar and footer stay put while a tall screen scrolls, and Tab reaches a scroller without controls',
    async () => {
        const longText = 'C:\\' +
            'Deep\\'.repeat(600);
        await withInstaller({settings: makeSettings({uninstall: true, installDir: longText})}, async (installer) => {
            const {page} = installer;
            const fixedParts = () => page.evaluate(
                () => ['.titlebar', '.footer'].map(
                    (s) => JSON.stringify(document.querySelector(s).getBoundingClientRect())));
            const before = await fixedParts();
            const scrolled = await page.evaluate(() => {
                const screen = document.querySelector('[data-screen].active');
                screen.scrollTop = screen.scrollHeight;
                return {top: screen.scrollTop, tall: screen.scrollHeight > screen.clientHeight};
            });
            assert.ok(scrolled.tall && scrolled.top > 0, JSON.stringify(scrolled));
            assert.deepEqual(await fixedParts(), before);
            assert.equal((await box(page, '.footer')).bottom, 619);

            // The installing screen after a failed removal holds no control; the engine lets the keyboard reach it.
            await installer.click('#primary-action');
            await installer.send({type: 'installFailed', exitCode: 1, message: 'x'.repeat(4000)});
            const reached = [];
            for (let press = 0; press < 6; press++) {
                await page.keyboard.press('Tab');
                reached.push(await page.evaluate(() => document.activeElement.matches('[data-screen].active')));
            }
            assert.ok(reached.includes(true));
        });
    });

describe('state styles', () => {
    test('a failure hides the spinner, turns the fill red without glow and brings back the idle glow', async () => {
        await withInstaller({}, async (installer) => {
            const {page} = installer;
            await installer.send({type: 'installStarted'});
            await installer.send({type: 'progress', value: 40});
            const styles = () => page.evaluate(() => {
                const fill = getComputedStyle(document.getElementById('progress-fill'));
                return {
                    body: document.body.className,
                    spinner: getComputedStyle(document.querySelector('.spinner')).display,
                    fill: fill.backgroundImage === 'none' ? fill.backgroundColor : 'gradient',
                    glow: fill.boxShadow !== 'none',
                    idle: getComputedStyle(document.querySelector('.glow-idle')).opacity,
                };
            });
            const idleOpacity = (value) => page.waitForFunction(
                (v) => getComputedStyle(document.querySelector('.glow-idle')).opacity === v, value);
            await idleOpacity('0');
            assert.deepEqual(
                await styles(), {body: 'is-installing', spinner: 'block', fill: 'gradient', glow: true, idle: '0'});
            await installer.send({type: 'installFailed', exitCode: 1});
            await idleOpacity('1');
            assert.deepEqual(
                await styles(), {body: 'is-failed', spinner: 'none', fill: 'rgb(244, 63, 94)', glow: false, idle: '1'});
            assert.equal(await page.evaluate(() => document.getElementById('progress-fill').style.width), '40%');
        });
    });

    test('the disabled close button shows the light hover but never the red one', async () => {
        await withInstaller({}, async (installer) => {
            const {page} = installer;
            // Waits until the hovered button settles on the expected background; a wrong one times out.
            const settlesOn = async (background) => {
                await page.mouse.move(1, 300);
                await page.hover('#close', {force: true});
                await page.waitForFunction(
                    (b) => getComputedStyle(document.getElementById('close')).backgroundColor === b,
                    background,
                    {timeout: 5000},
                );
            };
            await settlesOn('rgb(225, 29, 72)');
            await installer.send({type: 'installStarted'});
            await settlesOn('rgba(255, 255, 255, 0.1)');
        });
    });
});

describe('motion', () => {
    // The screens' own transitions, read from the running animations right after a switch.
    async function switchTimings(reducedMotion) {
        let result;
        await withInstaller({reducedMotion}, async (installer) => {
            const {page} = installer;
            result = await page.evaluate(async () => {
                document.getElementById('primary-action').click();
                const transitions =
                    document.getAnimations()
                        .filter((a) => a.effect.target.matches && a.effect.target.matches('[data-screen]'))
                        .map((a) => a.effect.getComputedTiming().duration);
                const endless =
                    document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations === Infinity).length;
                return {transitions, endless};
            });
            await page.waitForFunction(
                () => getComputedStyle(document.querySelector('[data-screen="configure"]')).opacity === '1',
            );
            result.welcome =
                await page.evaluate(() => getComputedStyle(document.querySelector('[data-screen="welcome"]')).opacity);
        });
        return result;
    }

    test('screen switches cross-fade over 400ms, and the glows and headline move without end', async () => {
        const timings = await switchTimings('no-preference');
        assert.ok(
            timings.transitions.length >= 2 && timings.transitions.every((d) => d === 400), JSON.stringify(timings));
        assert.ok(timings.endless >= 5, 'two glows per layer and the headline highlight');
    });

    test('with reduced motion a screen switch is instant and nothing moves on', async () => {
        const timings = await switchTimings('reduce');
        assert.ok(
            timings.transitions.length >= 2 && timings.transitions.every((d) => d <= 0.01), JSON.stringify(timings));
        assert.equal(timings.endless, 0);
        assert.equal(timings.welcome, '0');
    });
});
