// The page under a Windows contrast theme, which WebView2 shows as Chromium's forced colours: every screen in the
// dark and the light scheme and both languages, screenshotted under build/page-screens/forced-colors/, and the
// states that colour alone used to carry compared by what is visible: a checked box against an unchecked one, the
// bar at 20% against 80%, each control with and without the keyboard focus, and the painted headline and name.
import assert from 'node:assert/strict';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launchBrowser, makeSettings, openInstaller, repoRoot} from './harness.mjs';

const shotDir = join(repoRoot, 'build', 'page-screens', 'forced-colors');

let browser;
let decoder;
before(async () => {
    browser = await launchBrowser();
    decoder = await browser.newPage();
    mkdirSync(shotDir, {recursive: true});
});
after(async () => {
    await browser.close();
});

// A screenshot as the relative luminance of each pixel: the PNG is decoded in a blank page of the same browser.
async function pixels(png) {
    const {width, base64} = await decoder.evaluate(async (source) => {
        const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + source)).blob());
        const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const {data} = context.getImageData(0, 0, bitmap.width, bitmap.height);
        const channel = (v) => (v <= 10 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
        const lum = new Float32Array(data.length / 4);
        for (let i = 0; i < lum.length; i++) {
            lum[i] = 0.2126 * channel(data[4 * i]) + 0.7152 * channel(data[4 * i + 1]) + 0.0722 * channel(data[4 * i + 2]);
        }
        let binary = '';
        const bytes = new Uint8Array(lum.buffer);
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return {width: bitmap.width, base64: btoa(binary)};
    }, png.toString('base64'));
    const bytes = Buffer.from(base64, 'base64');
    return {width, lum: new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4)};
}

const contrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// The luminances of the pixels inside a box (page coordinates) of a full-window screenshot.
function region(image, box) {
    const values = [];
    for (let y = Math.max(0, Math.floor(box.y)); y < Math.ceil(box.y + box.height); y++) {
        for (let x = Math.max(0, Math.floor(box.x)); x < Math.min(image.width, Math.ceil(box.x + box.width)); x++) {
            values.push(image.lum[y * image.width + x]);
        }
    }
    return values;
}

function dominant(values) {
    const counts = new Map();
    for (const v of values) counts.set(v, (counts.get(v) ?? 0) + 1);
    return [...counts].sort((a, b) => b[1] - a[1])[0][0];
}

// Pixels of the box that differ by a luminance contrast of at least 3:1 between two screenshots; anti-aliasing
// and faint tints do not count.
function changed(before, after, box) {
    const a = region(before, box);
    const b = region(after, box);
    return a.filter((v, i) => contrast(v, b[i]) >= 3).length;
}

async function boxOf(page, selector, margin = 0) {
    const box = await page.locator(selector).boundingBox();
    return {x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin};
}

async function still(installer) {
    await installer.page.mouse.move(1, 300);
    await installer.settled();
    await installer.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Settles the page, saves its screenshot under the case's name and returns its pixels.
async function shot(installer, name) {
    await still(installer);
    const png = await installer.page.screenshot();
    writeFileSync(join(shotDir, name + '.png'), png);
    return pixels(png);
}

async function focusedId(page) { return page.evaluate(() => document.activeElement.id); }

// Every control reached by a full round of Tab must show a ring: against the same screen with the focus on its
// title (which draws none), enough pixels around the control change by 3:1 to make at least a one-pixel frame.
async function checkFocusRings(installer, name) {
    const {page} = installer;
    await page.focus('[data-screen].active [tabindex="-1"]');
    const unfocused = await shot(installer, name);
    const seen = [];
    for (let press = 0; press < 16; press++) {
        await page.keyboard.press('Tab');
        const id = await focusedId(page);
        if (!id) continue;
        if (seen.includes(id)) break;
        seen.push(id);
        const box = await boxOf(page, '#' + id);
        const focused = await shot(installer, `${name}-focus-${id}`);
        const ring = changed(unfocused, focused, {...box, x: box.x - 6, y: box.y - 6, width: box.width + 12, height: box.height + 12});
        assert.ok(ring >= 2 * (box.width + box.height), `${name}: the focus on #${id} changes only ${ring} pixels`);
    }
    return seen;
}

// A check box's drawn box, checked against unchecked: its dominant colours differ by 3:1, and so does most of it.
function checkBoxStates(checked, unchecked, box, label) {
    const a = region(checked, box);
    const b = region(unchecked, box);
    assert.ok(contrast(dominant(a), dominant(b)) >= 3, `${label}: checked and unchecked look alike`);
    assert.ok(changed(checked, unchecked, box) >= a.length / 3, `${label}: too little of the box changes`);
}

// Painted text (a gradient clipped to the letters) must stay readable: a good share of the element's pixels stand
// 3:1 off its background.
function checkReadable(image, box, label) {
    const values = region(image, box);
    const ground = dominant(values);
    const ink = values.filter((v) => contrast(v, ground) >= 3).length;
    assert.ok(ink >= values.length / 20, `${label}: ${ink} of ${values.length} pixels stand off the background`);
}

async function systemColour(page, keyword) {
    return page.evaluate((k) => {
        const probe = document.createElement('span');
        probe.style.color = k;
        document.body.append(probe);
        const value = getComputedStyle(probe).color;
        probe.remove();
        return value;
    }, keyword);
}

async function checkDisabled(page, label) {
    const grey = await systemColour(page, 'GrayText');
    for (const id of ['primary-action', 'close']) {
        const look = await page.evaluate((i) => {
            const style = getComputedStyle(document.getElementById(i));
            return {disabled: document.getElementById(i).disabled, color: style.color, opacity: style.opacity};
        }, id);
        assert.deepEqual(look, {disabled: true, color: grey, opacity: '1'}, `${label}: #${id}`);
    }
}

const cases = [];
for (const scheme of ['dark', 'light'])
    for (const language of ['en', 'zhCn']) cases.push({scheme, language});

async function openForced(scheme, settings) {
    const installer = await openInstaller(browser, {settings});
    await installer.page.emulateMedia({forcedColors: 'active', colorScheme: scheme});
    return installer;
}

describe('contrast themes', () => {
    for (const {scheme, language} of cases) {
        const at = (state) => `${scheme}-${language}-${state}`;

        test(`${scheme} scheme, ${language}: install walk`, async () => {
            const installer = await openForced(scheme, makeSettings({language}));
            const {page} = installer;
            try {
                const welcome = await shot(installer, at('welcome'));
                checkReadable(welcome, await boxOf(page, '#welcome-title'), 'welcome headline');
                checkReadable(welcome, await boxOf(page, '.titlebar-name'), 'product name');

                await installer.click('#primary-action');
                const stops = await checkFocusRings(installer, at('configure'));
                assert.deepEqual([...stops].sort(), [
                    'browse-install', 'browse-resource', 'close', 'desktop-shortcut', 'install-dir', 'launch-after',
                    'minimize', 'primary-action', 'resource-dir', 'secondary-action',
                ]);

                await page.focus('#configure-title');
                const checked = await shot(installer, at('configure'));
                await installer.click('#desktop-shortcut + .checkbox-box');
                await installer.click('#launch-after + .checkbox-box');
                const unchecked = await shot(installer, at('configure-unchecked'));
                for (const id of ['desktop-shortcut', 'launch-after']) {
                    checkBoxStates(checked, unchecked, await boxOf(page, `#${id} + .checkbox-box`), id);
                }

                await installer.send({type: 'installStarted'});
                await installer.send({type: 'progress', value: 20});
                const early = await shot(installer, at('installing-20'));
                await checkDisabled(page, 'running');
                await installer.send({type: 'progress', value: 80});
                const late = await shot(installer, at('installing-80'));
                const track = await boxOf(page, '.progress-track');
                assert.ok(changed(early, late, track) >= track.width * track.height / 4,
                          'the bar at 20% and at 80% look alike');

                await installer.send({type: 'installFailed', exitCode: 2});
                assert.deepEqual((await checkFocusRings(installer, at('failed'))).sort(), ['close', 'minimize', 'primary-action']);

                await installer.send({type: 'installFinished', launchAfter: false});
                await shot(installer, at('complete'));
            } finally {
                await installer.close();
            }
        });

        test(`${scheme} scheme, ${language}: uninstall confirmation`, async () => {
            const installer = await openForced(scheme, makeSettings({language, uninstall: true}));
            try {
                const unchecked = await shot(installer, at('uninstall'));
                await installer.click('#delete-app-data-row');
                const checked = await shot(installer, at('uninstall-checked'));
                checkBoxStates(checked, unchecked, await boxOf(installer.page, '#delete-app-data + .checkbox-box'),
                               'delete-app-data');
            } finally {
                await installer.close();
            }
        });
    }
});
