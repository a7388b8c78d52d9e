// What a screen reader gets from the page, read from Chromium's accessibility tree through the DevTools protocol:
// the same tree WebView2 hands to UI Automation, which Narrator and NVDA read. One walk per mode and language,
// done with the keyboard alone; at every screen and state it checks the reachable controls with their roles,
// names and states in tree order, where the focus landed, and what the live regions announced since the last step.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {makeSettings, useInstallerBrowser} from './harness.mjs';
import {texts} from './texts.mjs';

const withInstaller = useInstallerBrowser();

// A model of what a screen reader says besides reading the element that takes the focus, kept in the page: a live
// region (aria-live, role alert or status) that was already in the tree announces its whole text whenever its
// content is rewritten, even with the same text; an alert also announces when it comes into the tree with a text;
// and the focused element is read again when its text changes while it keeps the focus. A region in an
// inert screen or not displayed is out of the tree. The accessibility tree itself shows that these regions carry
// their live properties. Focus moves are noted, so that a step can tell whether it was also read by its focus.
const announcementRecorder = `(() => {
  const heard = [];
  const moves = [];
  Object.defineProperty(window, "__heard", { value: heard });
  Object.defineProperty(window, "__focusMoves", { value: moves });
  const inTree = new Map();
  // An element that took the focus in the task that rewrote it is read once, by the focus move.
  const justFocused = new Set();
  const focusedText = new WeakMap();
  document.addEventListener("focusin", (event) => {
    moves.push(event.target);
    focusedText.set(event.target, event.target.textContent.trim());
    justFocused.add(event.target);
    setTimeout(() => justFocused.delete(event.target));
  }, true);
  new MutationObserver((records) => {
    const rewritten = (element) => records.some((r) => r.type !== "attributes" && element.contains(r.target));
    for (const region of document.querySelectorAll("[aria-live], [role=alert], [role=status]")) {
      const shown = region.checkVisibility() && !region.closest("[inert]");
      const was = inTree.get(region) === true;
      inTree.set(region, shown);
      const said = region.textContent.trim();
      if (!shown || !said) continue;
      if ((was && rewritten(region)) || (!was && region.getAttribute("role") === "alert")) heard.push(said);
    }
    const focused = document.activeElement;
    const said = focused.textContent.trim();
    const before = focusedText.get(focused);
    focusedText.set(focused, said);
    if (focused !== document.body && !justFocused.has(focused) && before !== undefined && before !== said && said) {
      heard.push(said);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true,
                         attributeFilter: ["class", "inert", "hidden", "style"] });
})();`;

// The tree as a screen reader walks it: landmarks, texts and images are left out; headings, controls, the
// progress bar and live regions are kept, each as one line: role, name, description and state.
async function readTree(installer) {
    const cdp = installer.cdp;
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const kept = [];
    let focus = 'document';
    const visit = async (node) => {
        if (!node) return;
        if (!node.ignored) {
            const line = await describe(node);
            const props = Object.fromEntries((node.properties || []).map((p) => [p.name, p.value.value]));
            if (line) {
                const {node: dom} = await cdp.send('DOM.describeNode', {backendNodeId: node.backendDOMNodeId});
                const attributes = dom.attributes || [];
                let id = '';
                for (let i = 0; i < attributes.length; i += 2)
                    if (attributes[i] === 'id') id = attributes[i + 1];
                // Headings take the focus only from the script; Tab passes them by.
                const tabbable = props.focusable === true && node.role.value !== 'heading';
                kept.push({line, id, tabbable, backendNodeId: node.backendDOMNodeId});
                if (props.focused) focus = line;
            }
        }
        for (const child of node.childIds || []) await visit(byId.get(child));
    };
    const describe = async (node) => {
        const role = node.role?.value;
        const name = node.name?.value ?? '';
        const props = Object.fromEntries((node.properties || []).map((p) => [p.name, p.value.value]));
        let state = '';
        if (props.checked !== undefined) state += props.checked === 'true' ? ' checked' : ' unchecked';
        if (props.disabled) state += ' disabled';
        if (props.live) state += ' live=' + props.live;
        if (role === 'heading') return `heading${props.level} "${name}"${state}`;
        if (role === 'textbox') {
            const description = node.description?.value ? ` (${node.description.value})` : '';
            return `textbox "${name}"${description} = "${node.value?.value ?? ''}"${state}`;
        }
        if (role === 'progressbar') return `progressbar "${name}" = ${node.value?.value}${state}`;
        if (role === 'button' || role === 'checkbox') return `${role} "${name}"${state}`;
        if (role === 'alert' || role === 'status') {
            // An alert is named by nothing but its content, which is what gets read.
            const {object} = await cdp.send('DOM.resolveNode', {backendNodeId: node.backendDOMNodeId});
            const {result} = await cdp.send(
                'Runtime.callFunctionOn',
                {objectId: object.objectId, functionDeclaration: 'function () { return this.textContent; }', returnByValue: true});
            await cdp.send('Runtime.releaseObject', {objectId: object.objectId});
            return `${role} "${result.value}"${state}`;
        }
        return null;
    };
    await visit(nodes[0]);
    return {kept, focus};
}

// Each kept element must start below the one before it, or on the same row to its right: the tree follows the
// reading order of the screen.
async function readingOrderProblems(installer, kept) {
    const boxes = [];
    for (const entry of kept) {
        try {
            const {model} = await installer.cdp.send('DOM.getBoxModel', {backendNodeId: entry.backendNodeId});
            const [x1, y1, x2, , , y3] = model.border;
            if (x2 > x1 && y3 > y1) boxes.push({line: entry.line, x: x1, y: y1, right: x2, bottom: y3});
        } catch {
            // An element without a box (not rendered) has no place in the reading order.
        }
    }
    const problems = [];
    for (let i = 1; i < boxes.length; i++) {
        const a = boxes[i - 1];
        const b = boxes[i];
        const sameRow = b.y < a.bottom - 1;
        if (b.y < a.y - 1 || (sameRow && b.x < a.right - 1)) problems.push(`${b.line} read after ${a.line}`);
    }
    return problems;
}

// Lets the page finish a screen change: transitions end, and a focus move is drawn a frame later.
async function settle(installer) {
    await installer.settled();
    await installer.page.evaluate(
        () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function focusedId(page) {
    return page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
}

// Presses Tab until the element with the id has the focus, as a keyboard user would; every stop on the way is
// returned. Stops on the document itself (past the last control) are left out.
async function tabTo(installer, id) {
    const stops = [];
    for (let press = 0; press < 16; press++) {
        await installer.page.keyboard.press('Tab');
        const at = await focusedId(installer.page);
        if (at !== 'BODY') stops.push(at);
        if (at === id) return stops;
    }
    assert.fail(`Tab never reached #${id}; it stopped at ${stops.join(', ')}`);
}

// A full round of Tab from the current focus must visit the tree's focusable controls, all of them and only
// them, in the tree's order.
async function checkTabRound(installer, kept, label) {
    const focusable = kept.filter((k) => k.tabbable).map((k) => k.id);
    const stops = [];
    for (let press = 0; press < 2 * focusable.length + 4 && stops.length <= focusable.length; press++) {
        await installer.page.keyboard.press('Tab');
        const at = await focusedId(installer.page);
        if (at !== 'BODY') stops.push(at);
    }
    const round = stops.slice(0, focusable.length);
    const start = focusable.indexOf(round[0]);
    const rotated = start < 0 ? focusable : [...focusable.slice(start), ...focusable.slice(0, start)];
    assert.deepEqual(round, rotated, `${label}: Tab order`);
    assert.equal(stops[focusable.length], round[0], `${label}: Tab comes round`);
}

// What was announced since the last step, and the text of the focused element if the focus moved to it meanwhile
// (a screen reader reads that element as it takes the focus).
async function heardSince(installer) {
    return installer.page.evaluate(() => {
        const focused = document.activeElement;
        const moved = window.__focusMoves.splice(0).includes(focused);
        return {
            heard: window.__heard.splice(0),
            readByFocus: moved ? (focused.getAttribute('aria-label') ?? focused.textContent).trim() : null,
        };
    });
}

// Checks one state: the tree against its table, the reading order, the focus, and what was announced.
async function expectState(installer, label, expected) {
    await settle(installer);
    const {kept, focus} = await readTree(installer);
    assert.deepEqual(kept.map((k) => k.line), expected.tree, `${label}: tree`);
    // Alerts are left out: they are read by their content, and an empty one waits for a message.
    for (const entry of kept) assert.doesNotMatch(entry.line, /^(?!alert)\w+ ""/, `${label}: nameless ${entry.line}`);
    assert.deepEqual(await readingOrderProblems(installer, kept), [], `${label}: reading order`);
    assert.equal(focus, expected.focus, `${label}: focus`);
    const {heard, readByFocus} = await heardSince(installer);
    assert.deepEqual(heard, expected.heard ?? [], `${label}: announced`);
    assert.ok(!heard.includes(readByFocus), `${label}: "${readByFocus}" read by the focus and announced as well`);
    return kept;
}

async function press(installer, key) {
    await installer.page.keyboard.press(key);
    await settle(installer);
}

async function commands(installer) {
    return (await installer.posted()).map((text) => JSON.parse(text)).filter((c) => c.command !== 'dragWindow');
}

// The lines of the tables, built from the page texts of the language under test.
function lines(t) {
    const q = (text) => `"${text}"`;
    return {
        titlebar: [`button ${q(t.minimize)}`, `button ${q(t.close)}`],
        titlebarRunning: [`button ${q(t.minimize)}`, `button ${q(t.close)} disabled`],
        h1: (key) => `heading1 ${q(t[key])}`,
        h2: (key) => `heading2 ${q(t[key])}`,
        stage: (key) => `heading2 ${q(t[key])} live=polite`,
        bar: (key, value) => `progressbar ${q(t[key])} = ${value}`,
        button: (key, state = '') => `button ${q(t[key])}${state}`,
        box: (key, checked) => `checkbox ${q(t[key])} ${checked ? 'checked' : 'unchecked'}`,
        field: (label, hint, value) => `textbox ${q(t[label])} (${t[hint]}) = ${q(value)}`,
        alert: (text) => `alert ${q(text)} live=assertive`,
    };
}

// The configure screen in both forms: the update form has no data field.
function configureTree(l, settings, {launch = true, alertText = ''}) {
    const fresh = settings.freshInstall;
    return [
        ...l.titlebar,
        l.h2(fresh ? 'configureTitle' : 'updateTitle'),
        l.field('programLocation', 'programHint', settings.installDir),
        l.button('browse'),
        ...(fresh ? [l.field('dataLocation', 'dataHint', settings.resourceDir), l.button('browse')] : []),
        l.box('desktopShortcut', true),
        l.box('launchAfter', launch),
        l.alert(alertText),
        l.button('back'),
        l.button(fresh ? 'install' : 'update'),
    ];
}

// The run's end: the focus on the done screen's title, which is what announces it; then Enter on its button.
// Returns every command posted in the walk.
async function finishRun(installer, l, event, titleKey, buttonKey) {
    await installer.send(event);
    const kept = await expectState(installer, 'done', {
        tree: [...l.titlebar, l.h2(titleKey), l.button(buttonKey)],
        focus: l.h2(titleKey),
    });
    await checkTabRound(installer, kept, 'done');
    await tabTo(installer, 'primary-action');
    await press(installer, 'Enter');
    return commands(installer);
}

// The host's progress through a run; the stage titles are announced once each, at the values where they change:
// read again as the focused title, or, once the user has moved the focus away, by the title as a live region.
const progressSteps = [9, 10, 17, 26, 40, 66, 82, 95];
const installStages = ['progressPreparing', 'progressRuntime', 'progressFiles', 'progressIntegrations', 'progressFinalizing'];
const uninstallStages = ['uninstallPreparing', 'uninstallFiles', 'uninstallIntegrations', 'uninstallFinalizing'];

async function runStages(installer, l, t, running, stages, focus = l.h2) {
    for (const value of progressSteps) await installer.send({type: 'progress', value});
    const last = stages[stages.length - 1];
    await expectState(installer, 'late in the run', {
        tree: running(last, 95),
        focus: focus(last),
        heard: stages.slice(1).map((key) => t[key]),
    });
}

// A failure puts the focus on Retry and announces its message, which starts with the failure title; Retry with
// Enter starts again with the focus on the first stage's title, which is read by the focus alone.
async function failThenRetry(installer, l, t, {failedKey, message, buttons, running}) {
    const kept = await expectState(installer, 'failed', {
        tree: [...l.titlebar, l.h2(failedKey), l.bar(failedKey, 95), l.alert(message), ...buttons],
        focus: l.button('retry'),
        heard: [message],
    });
    await checkTabRound(installer, kept, 'failed');
    await tabTo(installer, 'primary-action');
    await press(installer, 'Enter');
    await installer.send({type: 'installStarted'});
    const first = failedKey === 'installFailed' ? 'progressPreparing' : 'uninstallPreparing';
    await expectState(installer, 'retried', {tree: running(first, 4), focus: l.h2(first)});
}

function failure(t, titleKey, detailKey, exitCode, extra = '') {
    return `${t[titleKey]} (${exitCode}). ${t[detailKey]}${extra}`;
}

for (const language of ['en', 'zhCn']) {
    const t = texts[language];
    const l = lines(t);

    describe(`screen reader, ${language}`, () => {
        test('fresh install with the keyboard: welcome, configure, refusal, run, failure, retry, done, launch failure',
             async () => {
                 const settings = makeSettings({language});
                 await withInstaller({settings, beforeLoad: recordAnnouncements}, async (installer) => {
                     await attachTree(installer);
                     let kept = await expectState(installer, 'welcome', {
                         tree: [...l.titlebar, l.h1('welcomeTitle'), l.button('continue')],
                         focus: 'document',
                     });
                     await checkTabRound(installer, kept, 'welcome');
                     await tabTo(installer, 'primary-action');
                     await press(installer, 'Enter');

                     const configure = (alertText) => configureTree(l, settings, {alertText});
                     kept = await expectState(installer, 'configure', {tree: configure(''), focus: l.h2('configureTitle')});
                     await checkTabRound(installer, kept, 'configure');
                     // The hint reaches the description through aria-describedby, which every screen reader
                     // follows; an aria-description beside it would be ignored by some and doubled by others.
                     assert.deepEqual(
                         await installer.page.evaluate(() => Array.from(document.querySelectorAll('.path-input'), (input) => [
                             input.hasAttribute('aria-description'),
                             input.closest('.field').querySelector('.field-hint').id === input.getAttribute('aria-describedby'),
                         ])),
                         [[false, true], [false, true]]);

                     await tabTo(installer, 'primary-action');
                     await press(installer, 'Enter');
                     await installer.send({type: 'validationError', code: 'insideInstall', field: 'resource'});
                     await expectState(installer, 'refused', {
                         tree: configure(t.insideInstall),
                         focus: l.field('dataLocation', 'dataHint', settings.resourceDir),
                         heard: [t.insideInstall],
                     });

                     await tabTo(installer, 'primary-action');
                     await press(installer, 'Enter');
                     await installer.send({type: 'installStarted'});
                     const running = (key, value) =>
                         [...l.titlebarRunning, l.h2(key), l.bar(key, value), l.button('install', ' disabled')];
                     await expectState(installer, 'installing', {
                         tree: running('progressPreparing', 4),
                         focus: l.h2('progressPreparing'),
                     });
                     await runStages(installer, l, t, running, installStages);

                     await installer.send({type: 'installFailed', exitCode: 2, message: 'not shown'});
                     await failThenRetry(installer, l, t, {
                         failedKey: 'installFailed',
                         message: failure(t, 'installFailed', 'installFailedDetail', 2),
                         buttons: [l.button('retry')],
                         running,
                     });

                     await finishRun(installer, l, {type: 'installFinished', launchAfter: true}, 'completeTitle', 'launch');
                     await installer.send({type: 'launchFailed'});
                     await expectState(installer, 'launch failed', {
                         tree: [...l.titlebar, l.h2('completeTitle'), l.alert(t.launchFailed), l.button('launch')],
                         focus: l.button('launch'),
                         heard: [t.launchFailed],
                     });

                     assert.deepEqual((await commands(installer)).map((c) => c.command),
                                      ['install', 'install', 'install', 'finish']);
                 });
             });

        test('update with the keyboard: back and forth, launch unchecked with Space, run heard from the title bar, done', async () => {
            const settings = makeSettings({language, freshInstall: false});
            await withInstaller({settings, beforeLoad: recordAnnouncements}, async (installer) => {
                await attachTree(installer);
                await tabTo(installer, 'primary-action');
                await press(installer, 'Enter');
                const configure = (launch) => configureTree(l, settings, {launch});
                const kept = await expectState(installer, 'configure', {tree: configure(true), focus: l.h2('updateTitle')});
                await checkTabRound(installer, kept, 'configure');

                await tabTo(installer, 'secondary-action');
                await press(installer, 'Enter');
                await expectState(installer, 'back at welcome', {
                    tree: [...l.titlebar, l.h1('welcomeTitle'), l.button('continue')],
                    focus: l.h1('welcomeTitle'),
                });
                await tabTo(installer, 'primary-action');
                await press(installer, 'Enter');
                await tabTo(installer, 'launch-after');
                await press(installer, 'Space');
                await expectState(installer, 'launch unchecked', {tree: configure(false), focus: l.box('launchAfter', false)});

                await tabTo(installer, 'primary-action');
                await press(installer, 'Enter');
                await installer.send({type: 'installStarted'});
                // With the focus moved off the title, the title announces the stages as a live region.
                await tabTo(installer, 'minimize');
                const running = (key, value) =>
                    [...l.titlebarRunning, l.stage(key), l.bar(key, value), l.button('install', ' disabled')];
                await expectState(installer, 'focus moved away', {
                    tree: running('progressPreparing', 4),
                    focus: l.button('minimize'),
                });
                await runStages(installer, l, t, running, installStages, () => l.button('minimize'));

                const sent =
                    await finishRun(installer, l, {type: 'installFinished', launchAfter: false}, 'completeTitle', 'finish');
                assert.deepEqual(sent.map((c) => c.command), ['install', 'finish']);
                assert.equal(sent[0].launchAfter, false);
                assert.equal(sent[1].launch, false);
            });
        });

        test('uninstall with the keyboard: confirm with the data box, removal, failure, retry, removed', async () => {
            const settings = makeSettings({language, uninstall: true});
            await withInstaller({settings, beforeLoad: recordAnnouncements}, async (installer) => {
                await attachTree(installer);
                const confirm = (checked) =>
                    [...l.titlebar, l.h2('uninstallTitle'), l.box('deleteAppData', checked), l.button('cancel'),
                     l.button('uninstall')];
                const kept = await expectState(installer, 'confirm', {tree: confirm(false), focus: 'document'});
                await checkTabRound(installer, kept, 'confirm');
                await tabTo(installer, 'delete-app-data');
                await press(installer, 'Space');
                await expectState(installer, 'data box checked', {tree: confirm(true), focus: l.box('deleteAppData', true)});

                await tabTo(installer, 'primary-action');
                await press(installer, 'Enter');
                const running = (key, value) =>
                    [...l.titlebarRunning, l.h2(key), l.bar(key, value), l.button('uninstalling', ' disabled')];
                await expectState(installer, 'removing', {
                    tree: running('uninstallPreparing', 4),
                    focus: l.h2('uninstallPreparing'),
                });
                await installer.send({type: 'installStarted'});
                await runStages(installer, l, t, running, uninstallStages);

                await installer.send({type: 'installFailed', exitCode: 1, message: 'Files are in use.'});
                await failThenRetry(installer, l, t, {
                    failedKey: 'uninstallFailed',
                    message: failure(t, 'uninstallFailed', 'uninstallFailedDetail', 1, ' Files are in use.'),
                    buttons: [l.button('close'), l.button('retry')],
                    running,
                });

                const sent = await finishRun(installer, l, {type: 'installFinished'}, 'uninstallCompleteTitle', 'close');
                assert.deepEqual(sent.map((c) => c.command), ['uninstall', 'uninstall', 'finish']);
                assert.equal(sent[0].deleteAppData, true);
            });
        });
    });
}

async function recordAnnouncements(page) { await page.addInitScript({content: announcementRecorder}); }

async function attachTree(installer) {
    installer.cdp = await installer.context.newCDPSession(installer.page);
    await installer.cdp.send('DOM.enable');
    await installer.cdp.send('Accessibility.enable');
}
