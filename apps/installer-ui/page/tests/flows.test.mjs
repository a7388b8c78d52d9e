// The page's behaviour as the host sees it: the commands it posts (as exact JSON texts) and what it shows
// after each host event, in the three modes and both languages.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {documentText, makeSettings, pageCopy, useInstallerBrowser} from './harness.mjs';
import {texts} from './texts.mjs';

const en = texts.en;
const zh = texts.zhCn;
const drawing = {
    chevron: 'M9 6l6 6-6 6',
    arrow: 'M5 12h14M13 6l6 6-6 6',
    check: 'M20 6L9 17l-5-5'
};

const withInstaller = useInstallerBrowser();

const fresh = (overrides = {}) => ({settings: makeSettings(overrides)});
const update = (overrides = {}) => ({settings: makeSettings({freshInstall: false, ...overrides})});
const removal = (overrides = {}) => ({settings: makeSettings({uninstall: true, ...overrides})});

async function progressShown(installer) {
    return installer.page.evaluate(() => ({
                                       value: document.getElementById('progress-value').textContent,
                                       width: document.getElementById('progress-fill').style.width,
                                       now: document.querySelector('.progress-track').getAttribute('aria-valuenow'),
                                       title: document.getElementById('progress-title').textContent,
                                   }));
}

describe('document and bridge', () => {
    test('the document stays under 64 KB, the most the builds take for it', () => {
        assert.ok(Buffer.byteLength(documentText, 'utf8') < 64 * 1024, `${Buffer.byteLength(documentText, 'utf8')} bytes`);
    });

    test('both text tables hold the product\'s texts with the same keys in the same order', () => {
        const copy = pageCopy();
        assert.deepEqual(Object.keys(copy), ['en', 'zhCn']);
        assert.deepEqual(Object.keys(copy.en), Object.keys(texts.en));
        assert.deepEqual(Object.keys(copy.zhCn), Object.keys(texts.en));
        assert.equal(Object.keys(copy.en).length, 61);
        for (const language of ['en', 'zhCn']) {
            for (const key of Object.keys(texts.en)) assert.equal(copy[language][key], texts[language][key], key);
        }
    });

    test('the host\'s read-only window.ipc is used as it is and only its texts reach the host', async () => {
        await withInstaller(fresh(), async (installer) => {
            const bridge = await installer.page.evaluate(() => {
                const descriptor = Object.getOwnPropertyDescriptor(window, 'ipc');
                window.ipc.postMessage({command: 'close'});
                window.ipc.postMessage(7);
                return {
                    writable: descriptor.writable,
                    configurable: descriptor.configurable,
                    frozen: Object.isFrozen(window.ipc),
                    source: String(window.ipc.postMessage),
                    hasReceiver: typeof window.corvaneInstaller.receive,
                };
            });
            assert.deepEqual(bridge, {
                writable: false,
                configurable: false,
                frozen: true,
                source: 's=> window.chrome.webview.postMessage(s)',
                hasReceiver: 'function',
            });
            await installer.click('#minimize');
            assert.deepEqual(await installer.posted(), ['{"command":"minimize"}']);
            assert.deepEqual(installer.consoleLines, []);
        });
    });

    test('title-bar commands: minimise, close and a drag only with the main button', async () => {
        await withInstaller(fresh(), async (installer) => {
            const {page} = installer;
            await installer.click('#minimize');
            await installer.click('#close');
            const handle = await page.locator('[data-drag-region]').boundingBox();
            await page.mouse.move(handle.x + 300, handle.y + 20);
            await page.mouse.down({button: 'left'});
            await page.mouse.up({button: 'left'});
            await page.mouse.down({button: 'right'});
            await page.mouse.up({button: 'right'});
            await page.mouse.down({button: 'middle'});
            await page.mouse.up({button: 'middle'});
            assert.deepEqual(await installer.posted(), [
                '{"command":"minimize"}',
                '{"command":"close"}',
                '{"command":"dragWindow"}',
            ]);
        });
    });

    test('an event sent before the page defined its receiver is dropped by the bridge\'s guard', async () => {
        const errors = [];
        await withInstaller(
            {
                ...fresh(),
                beforeLoad: (page) => page.addInitScript(() => {
                    window.__early =
                        window.corvaneInstaller && window.corvaneInstaller.receive({type: 'installStarted'});
                }),
            },
            async (installer) => {
                errors.push(...installer.pageErrors);
                assert.equal(await installer.activeScreen(), 'welcome');
                assert.equal(await installer.page.evaluate(() => window.__early), undefined);
            },
        );
        assert.deepEqual(errors, []);
    });
});

describe('the three walks', () => {
    test('fresh install: welcome, configure with back and forth, browse, install, progress, finish', async () => {
        await withInstaller(fresh({version: '2.1.0 <b>beta</b>'}), async (installer) => {
            const {page} = installer;
            assert.equal(await installer.activeScreen(), 'welcome');
            assert.equal(
                await page.evaluate(() => document.getElementById('version').textContent), '2.1.0 <b>beta</b>');
            assert.equal(await page.isVisible('#version'), false);

            await installer.click('#primary-action');
            assert.equal(await installer.activeScreen(), 'configure');
            await page.fill('#install-dir', '  E:\\Games\\Harrow  ');
            await installer.click('#browse-install');
            await installer.click('#browse-resource');
            await installer.send({type: 'pathSelected', target: 'resource', path: 'F:\\Data\\Harrow '});
            assert.equal(await page.inputValue('#resource-dir'), 'F:\\Data\\Harrow ');

            // Back and on again keeps the typed paths and the option boxes.
            await installer.click('#desktop-shortcut + .checkbox-box');
            await installer.click('#secondary-action');
            assert.equal(await installer.activeScreen(), 'welcome');
            await installer.click('#primary-action');
            assert.equal(await page.inputValue('#install-dir'), '  E:\\Games\\Harrow  ');
            assert.equal(await page.isChecked('#desktop-shortcut'), false);

            await installer.click('#primary-action');
            // The page waits for the host's answer on the configure screen.
            assert.equal(await installer.activeScreen(), 'configure');
            await installer.send({type: 'installStarted'});
            assert.equal(await installer.activeScreen(), 'installing');
            assert.deepEqual(await progressShown(installer), {
                value: '4',
                width: '4%',
                now: '4',
                title: en.progressPreparing,
            });
            assert.equal(await installer.text('#install-summary'), '  E:\\Games\\Harrow  ');
            assert.equal(await installer.text('#resource-summary'), 'F:\\Data\\Harrow ');
            assert.equal(await page.isVisible('#resource-summary-row'), true);
            assert.equal(await installer.text('#progress-detail'), en.progressWait);

            await installer.send({type: 'progress', value: 37});
            assert.equal((await progressShown(installer)).title, en.progressFiles);
            await installer.send({type: 'installFinished', launchAfter: false});
            assert.equal(await installer.activeScreen(), 'complete');
            assert.equal((await progressShown(installer)).value, '100');
            await installer.click('#primary-action');

            assert.deepEqual(await installer.posted(), [
                '{"command":"browse","target":"install","current":"  E:\\\\Games\\\\Harrow  "}',
                '{"command":"browse","target":"resource","current":"D:\\\\Harrow Data"}',
                '{"command":"install","installDir":"E:\\\\Games\\\\Harrow","resourceDir":"F:\\\\Data\\\\Harrow","desktopShortcut":false,"launchAfter":true}',
                '{"command":"finish","launch":false}',
            ]);
        });
    });

    test('update: the update form, the boot data directory sent trimmed, summary without the data row', async () => {
        await withInstaller(update({resourceDir: '  D:\\Harrow Data\t'}), async (installer) => {
            const {page} = installer;
            await installer.click('#primary-action');
            assert.equal(await installer.text('#configure-title'), en.updateTitle);
            assert.equal(await installer.text('#configure-copy'), en.updateCopy);
            assert.equal(await page.isVisible('#resource-field'), false);
            assert.equal(await page.isVisible('#existing-notice'), true);
            assert.equal((await installer.footer()).primary, en.update);

            await installer.click('#launch-after + .checkbox-box');
            await installer.click('#primary-action');
            await installer.send({type: 'installStarted'});
            assert.equal(await page.isVisible('#resource-summary-row'), false);
            assert.equal(await installer.text('#install-summary'), 'C:\\Program Files\\Harrow Launcher');
            await installer.send({type: 'installFinished'});
            assert.deepEqual(await installer.footer(), {
                note: en.footerComplete,
                primary: en.finish,
                primaryDisabled: false,
                icon: drawing.check,
                secondary: null,
                closeDisabled: false,
            });
            await installer.click('#primary-action');
            assert.deepEqual(await installer.posted(), [
                '{"command":"install","installDir":"C:\\\\Program Files\\\\Harrow Launcher","resourceDir":"D:\\\\Harrow Data","desktopShortcut":true,"launchAfter":false}',
                '{"command":"finish","launch":false}',
            ]);
        });
    });

    test('uninstall: cancel, a local start before the command, failure with retry and close, then done', async () => {
        await withInstaller(removal({freshInstall: false}), async (installer) => {
            const {page} = installer;
            assert.equal(await installer.activeScreen(), 'uninstall');
            assert.equal(await installer.text('#uninstall-directory'), 'C:\\Program Files\\Harrow Launcher');
            assert.equal(await page.isChecked('#delete-app-data'), false);
            assert.equal(await page.evaluate(() => document.body.classList.contains('is-uninstalling')), true);

            await installer.click('#secondary-action');
            assert.equal(await installer.activeScreen(), 'uninstall');
            await installer.click('#delete-app-data-row');
            await installer.click('#primary-action');
            assert.equal(await installer.activeScreen(), 'installing');
            assert.equal(await installer.text('#progress-detail'), en.uninstallWait);
            assert.equal(await page.isVisible('#resource-summary-row'), false);

            await installer.send({type: 'installStarted'});
            await installer.send({type: 'progress', value: 30});
            await installer.send({type: 'installFailed', exitCode: 5, message: 'Access is denied. (os error 5)'});
            assert.equal(await installer.text('#progress-title'), en.uninstallFailed);
            assert.equal(await installer.text('#progress-detail'), en.retry);
            assert.equal((await progressShown(installer)).value, '30');
            await installer.click('#secondary-action');
            await installer.click('#primary-action');
            assert.equal((await progressShown(installer)).value, '4');
            assert.equal(await page.isVisible('#install-error'), false);
            await installer.send({type: 'progress', value: 60});
            await installer.send({type: 'installStarted'});
            assert.equal((await progressShown(installer)).value, '4');

            await installer.send({type: 'installFinished', launchAfter: true});
            assert.equal(await installer.text('[data-screen="complete"] h2'), en.uninstallCompleteTitle);
            const paragraph = await page.evaluate(() => {
                const p = document.querySelector('[data-screen="complete"] p');
                return {text: p.textContent, className: p.className};
            });
            assert.deepEqual(paragraph, {text: en.uninstallCompleteCopy, className: 'task-copy'});
            await installer.click('#primary-action');

            assert.deepEqual(await installer.posted(), [
                '{"command":"close"}',
                '{"command":"uninstall","deleteAppData":true}',
                '{"command":"close"}',
                '{"command":"uninstall","deleteAppData":true}',
                '{"command":"finish","launch":false}',
            ]);
            // The installing screen is up before each "uninstall" leaves the page.
            assert.deepEqual(await installer.postedOnScreens(), [
                'uninstall',
                'installing',
                'installing',
                'installing',
                'complete',
            ]);
        });
    });
});

describe('host events', () => {
    test('pathSelected fills the named field only and leaves a shown field error', async () => {
        await withInstaller(fresh(), async (installer) => {
            const {page} = installer;
            await installer.send({type: 'validationError', code: 'notWritable', field: 'install'});
            const cases = [
                {event: {type: 'pathSelected', target: 'install', path: 'G:\\A'}, install: 'G:\\A'},
                {event: {type: 'pathSelected', target: 'resource', path: ''}, resource: ''},
                {event: {type: 'pathSelected', target: 'launch-after', path: 'X'}},
                {event: {type: 'pathSelected', target: 'install'}},
                {event: {type: 'pathSelected', target: 'install', path: 5}},
            ];
            let expected = {install: 'C:\\Program Files\\Harrow Launcher', resource: 'D:\\Harrow Data'};
            for (const c of cases) {
                await installer.send(c.event);
                expected = {install: c.install ?? expected.install, resource: c.resource ?? expected.resource};
                assert.deepEqual(
                    {install: await page.inputValue('#install-dir'), resource: await page.inputValue('#resource-dir')},
                    expected,
                    JSON.stringify(c.event),
                );
            }
            assert.equal(await installer.text('#field-error'), en.notWritable);
            assert.equal(await page.isChecked('#launch-after'), true);
        });
    });

    test('validationError: each code\'s text, unknown codes as absolutePath, focus on the named field', async () => {
        const cases = [
            {code: 'absolutePath', field: 'install', language: 'en', text: en.absolutePath, focus: 'install-dir'},
            {code: 'driveRoot', field: 'resource', language: 'en', text: en.driveRoot, focus: 'resource-dir'},
            {code: 'insideInstall', field: 'resource', language: 'zhCn', text: zh.insideInstall, focus: 'resource-dir'},
            {code: 'notWritable', field: 'install', language: 'zhCn', text: zh.notWritable, focus: 'install-dir'},
            {code: 'diskFull', field: 'install', language: 'en', text: en.absolutePath, focus: 'install-dir'},
            {code: 'constructor', field: 'resource', language: 'en', text: en.absolutePath, focus: 'resource-dir'},
            // A field the page does not know leaves the focus where the screen change put it: on the title.
            {code: 'install', field: 'nowhere', language: 'zhCn', text: zh.install, focus: 'configure-title'},
            {code: null, field: null, language: 'en', text: en.absolutePath, focus: 'configure-title'},
        ];
        for (const language of ['en', 'zhCn']) {
            await withInstaller(fresh({language}), async (installer) => {
                for (const c of cases.filter((c) => c.language === language)) {
                    // The failed installing screen is the other place the page can be in when the answer comes.
                    await installer.send({type: 'installStarted'});
                    await installer.send({type: 'installFailed', exitCode: 1});
                    await installer.page.evaluate(() => document.activeElement.blur());
                    await installer.send({type: 'validationError', code: c.code, field: c.field});
                    const shown = await installer.page.evaluate(
                        () => ({
                            screen: document.querySelector('[data-screen].active').dataset.screen,
                            text: document.getElementById('field-error').textContent,
                            focus: document.activeElement.id || document.activeElement.tagName,
                        }));
                    assert.deepEqual(shown, {screen: 'configure', text: c.text, focus: c.focus}, String(c.code));
                }
            });
        }
    });

    test('a field error stays through another folder and back-and-forth until the next start', async () => {
        await withInstaller(fresh(), async (installer) => {
            await installer.send({type: 'validationError', code: 'driveRoot', field: 'resource'});
            await installer.send({type: 'pathSelected', target: 'resource', path: 'E:\\'});
            await installer.click('#secondary-action');
            await installer.click('#primary-action');
            assert.equal(await installer.text('#field-error'), en.driveRoot);
            await installer.click('#primary-action');
            assert.equal(await installer.text('#field-error'), '');
        });
    });

    test('progress: never lower, shown unrounded above 100, non-numbers ignored', async () => {
        await withInstaller(fresh(), async (installer) => {
            await installer.send({type: 'installStarted'});
            const steps = [
                [50, '50'],
                [20, '50'],
                ['70', '50'],
                [null, '50'],
                [undefined, '50'],
                [73.5, '73.5'],
                [140, '140'],
            ];
            for (const [value, shown] of steps) {
                await installer.send({type: 'progress', value});
                const progress = await progressShown(installer);
                assert.deepEqual(
                    [progress.value, progress.width, progress.now], [shown, shown + '%', shown], String(value));
            }
            // The fill runs past the end of the track, which clips it; nothing widens the screen.
            await installer.page.waitForFunction(() => {
                const track = document.querySelector('.progress-track').getBoundingClientRect();
                const bar = document.getElementById('progress-fill').getBoundingClientRect();
                return bar.right > track.right + 100;
            });
            const widths = await installer.page.evaluate(() => {
                const screen = document.querySelector('.screen.active');
                return [screen.scrollWidth, screen.clientWidth];
            });
            assert.equal(widths[0], widths[1]);
        });
    });

    test('stage titles follow the thresholds 10, 26, 66 and 82 in both modes', async () => {
        const values = [4, 9, 10, 25, 26, 65, 66, 81, 82, 99];
        const expected = {
            fresh: [
                'progressPreparing',
                'progressPreparing',
                'progressRuntime',
                'progressRuntime',
                'progressFiles',
                'progressFiles',
                'progressIntegrations',
                'progressIntegrations',
                'progressFinalizing',
                'progressFinalizing',
            ],
            removal: [
                'uninstallPreparing',
                'uninstallPreparing',
                'uninstallPreparing',
                'uninstallPreparing',
                'uninstallFiles',
                'uninstallFiles',
                'uninstallIntegrations',
                'uninstallIntegrations',
                'uninstallFinalizing',
                'uninstallFinalizing',
            ],
        };
        for (const [mode, options] of [['fresh', fresh({language: 'zhCn'})], ['removal', removal()], ]) {
            const table = mode === 'fresh' ? zh : en;
            await withInstaller(options, async (installer) => {
                await installer.send({type: 'installStarted'});
                const titles = [];
                for (const value of values) {
                    await installer.send({type: 'progress', value});
                    titles.push((await progressShown(installer)).title);
                }
                assert.deepEqual(
                    titles,
                    expected[mode].map((key) => table[key]),
                    mode,
                );
            });
        }
    });

    test('installFinished keeps the page\'s choice when launchAfter is absent or null', async () => {
        const cases = [
            {box: true, event: {}, label: en.launch, icon: drawing.arrow},
            {box: true, event: {launchAfter: null}, label: en.launch, icon: drawing.arrow},
            {box: false, event: {launchAfter: null}, label: en.finish, icon: drawing.check},
            {box: true, event: {launchAfter: false}, label: en.finish, icon: drawing.check},
            {box: false, event: {launchAfter: true}, label: en.launch, icon: drawing.arrow},
        ];
        await withInstaller(fresh(), async (installer) => {
            const {page} = installer;
            await installer.click('#primary-action');
            for (const c of cases) {
                await installer.send({type: 'validationError', code: 'driveRoot', field: 'install'});
                if ((await page.isChecked('#launch-after')) !== c.box)
                    await installer.click('#launch-after + .checkbox-box');
                await installer.click('#primary-action');
                await installer.send({type: 'installStarted'});
                await installer.send({type: 'installFinished', ...c.event});
                const footer = await installer.footer();
                assert.deepEqual([footer.primary, footer.icon], [c.label, c.icon], JSON.stringify(c));
            }
        });
    });

    test('launchFailed: the launch error, a Launch button that posts finish again and again', async () => {
        await withInstaller(fresh({language: 'zhCn'}), async (installer) => {
            const {page} = installer;
            await installer.click('#primary-action');
            await installer.click('#launch-after + .checkbox-box');
            await installer.click('#primary-action');
            await installer.send({type: 'installStarted'});
            await installer.send({type: 'progress', value: 90});
            await installer.send(
                {type: 'launchFailed', message: 'The system cannot find the file specified. (os error 2)'});
            assert.equal(await installer.activeScreen(), 'complete');
            assert.equal(await installer.text('#launch-error'), zh.launchFailed);
            assert.equal(await page.isVisible('#launch-error'), true);
            assert.equal((await progressShown(installer)).value, '100');
            const footer = await installer.footer();
            assert.deepEqual(footer, {
                note: zh.footerLaunchFailed,
                primary: zh.launch,
                primaryDisabled: false,
                icon: drawing.arrow,
                secondary: null,
                closeDisabled: false,
            });
            await installer.clearPosted();
            for (let press = 0; press < 3; press++) {
                await installer.click('#primary-action');
                await installer.send({type: 'launchFailed', message: 'again'});
            }
            assert.deepEqual(await installer.footer(), footer);
            assert.equal(await installer.text('#launch-error'), zh.launchFailed);
            assert.deepEqual(await installer.posted(), Array(3).fill('{"command":"finish","launch":true}'));
        });
    });

    test('unknown, malformed and empty events change nothing', async () => {
        await withInstaller(fresh(), async (installer) => {
            await installer.click('#primary-action');
            await installer.page.evaluate(() => {
                const receive = window.corvaneInstaller.receive;
                receive(null);
                receive('progress');
                receive({});
                receive({type: 'toString'});
                receive({type: '__proto__'});
                receive({type: 'Progress', value: 50});
            });
            await installer.send({type: 'installCancelled'});
            assert.equal(await installer.activeScreen(), 'configure');
            assert.deepEqual(await installer.posted(), []);
        });
    });
});

describe('failure message', () => {
    // Each page takes several failures in a row; every one rewrites the whole panel.
    const pages = [
        {
            name: 'install, English',
            options: fresh(),
            cases: [
                {
                    event: {exitCode: 2, message: 'ignored'},
                    text:
                        'Installation failed (2). The installation core returned an error. Check that Harrow Launcher is closed, then retry.',
                },
                {
                    event: {exitCode: null, message: 'could not start'},
                    text: en.installFailed + '. ' + en.installFailedDetail
                },
                {event: {}, text: en.installFailed + '. ' + en.installFailedDetail},
                {event: {exitCode: 0}, text: en.installFailed + ' (0). ' + en.installFailedDetail},
                {
                    event: {exitCode: -1073741819, message: ''},
                    text: en.installFailed + ' (-1073741819). ' + en.installFailedDetail
                },
            ],
        },
        {
            name: 'update, Chinese',
            options: update({language: 'zhCn'}),
            cases: [
                {
                    event: {exitCode: 2, message: 'ignored'},
                    text: '安装失败 (2). 安装核心返回了错误。请确认 Harrow Launcher 已关闭，然后重试。'
                },
                {
                    event: {exitCode: null, message: 'x'},
                    text: '安装失败. 安装核心返回了错误。请确认 Harrow Launcher 已关闭，然后重试。'
                },
            ],
        },
        {
            name: 'uninstall, English',
            options: removal(),
            cases: [
                {
                    event: {exitCode: 0, message: 'Uninstall "left" files\nbehind'},
                    text: en.uninstallFailed + ' (0). ' + en.uninstallFailedDetail + ' Uninstall "left" files\nbehind',
                },
                {
                    event: {exitCode: null, message: '<img src=x onerror=alert(1)>'},
                    text: en.uninstallFailed + '. ' + en.uninstallFailedDetail + ' <img src=x onerror=alert(1)>',
                },
                {event: {exitCode: 3, message: ''}, text: en.uninstallFailed + ' (3). ' + en.uninstallFailedDetail},
                {event: {exitCode: 3, message: 42}, text: en.uninstallFailed + ' (3). ' + en.uninstallFailedDetail},
            ],
        },
        {
            name: 'uninstall, Chinese',
            options: removal({language: 'zhCn'}),
            cases: [
                {event: {exitCode: null, message: ''}, text: zh.uninstallFailed + '. ' + zh.uninstallFailedDetail},
                {
                    event: {exitCode: 5, message: '拒绝访问。 (os error 5)'},
                    text:
                        '卸载失败 (5). 请关闭 Harrow Launcher，检查安装目录的访问权限，然后重试。 拒绝访问。 (os error 5)',
                },
            ],
        },
    ];
    for (const {name, options, cases} of pages) {
        test(name, async () => {
            await withInstaller(options, async (installer) => {
                await installer.send({type: 'installStarted'});
                for (const c of cases) {
                    await installer.send({type: 'installFailed', ...c.event});
                    const panel = await installer.page.evaluate(() => {
                        const element = document.getElementById('install-error');
                        return {
                            text: element.textContent,
                            children: element.children.length,
                            visible: element.offsetHeight > 0
                        };
                    });
                    assert.deepEqual(panel, {text: c.text, children: 0, visible: true}, JSON.stringify(c.event));
                }
            });
        });
    }
});

describe('footer', () => {
    const steps = {
        configure: async (i) => i.click('#primary-action'),
        run: async (i) => i.send({type: 'installStarted'}),
        fail: async (i) => i.send({type: 'installFailed', exitCode: 1, message: 'm'}),
        retry: async (i) => i.click('#primary-action'),
        finish: async (i) => i.send({type: 'installFinished', launchAfter: false}),
        finishLaunching: async (i) => i.send({type: 'installFinished'}),
        launchFailed: async (i) => i.send({type: 'launchFailed', message: 'm'}),
    };
    const footer = (note, primary, icon, secondary, primaryDisabled = false) => ({
        note: en[note],
        primary: en[primary],
        primaryDisabled,
        icon: icon === 'hidden' ? 'hidden' : drawing[icon],
        secondary: secondary ? en[secondary] : null,
        closeDisabled: primaryDisabled,
    });
    // Each walk passes through several rows; host events act from any state, so one page serves a mode.
    const walks = [
        {
            options: fresh(),
            rows: [
                {name: 'welcome', steps: [], footer: footer('footerWelcome', 'continue', 'chevron')},
                {
                    name: 'configure, fresh install',
                    steps: ['configure'],
                    footer: footer('footerConfigure', 'install', 'chevron', 'back')
                },
                {
                    name: 'installing, running, install modes',
                    steps: ['run'],
                    footer: footer('footerInstalling', 'install', 'hidden', null, true)
                },
                {
                    name: 'installing, failed, install modes',
                    steps: ['fail'],
                    footer: footer('footerInstalling', 'retry', 'chevron')
                },
                {
                    name: 'installing, retry awaiting the answer',
                    steps: ['retry'],
                    footer: footer('footerInstalling', 'retry', 'chevron')
                },
                {
                    name: 'complete, launch chosen',
                    steps: ['run', 'finishLaunching'],
                    footer: footer('footerComplete', 'launch', 'arrow')
                },
                {
                    name: 'complete, launch not chosen',
                    steps: ['finish'],
                    footer: footer('footerComplete', 'finish', 'check')
                },
                {
                    name: 'complete after a failed launch',
                    steps: ['launchFailed'],
                    footer: footer('footerLaunchFailed', 'launch', 'arrow')
                },
            ],
        },
        {
            options: update(),
            rows: [
                {
                    name: 'configure, update',
                    steps: ['configure'],
                    footer: footer('footerConfigure', 'update', 'chevron', 'back')
                },
                {
                    name: 'installing, failed, update',
                    steps: ['run', 'fail'],
                    footer: footer('footerInstalling', 'retry', 'chevron')
                },
            ],
        },
        {
            options: removal(),
            rows: [
                {name: 'uninstall', steps: [], footer: footer('uninstallFooter', 'uninstall', 'chevron', 'cancel')},
                {
                    name: 'installing, running, uninstall',
                    steps: ['run'],
                    footer: footer('uninstallWait', 'uninstalling', 'hidden', null, true)
                },
                {
                    name: 'installing, failed, uninstall',
                    steps: ['fail'],
                    footer: footer('uninstallWait', 'retry', 'chevron', 'close')
                },
                {
                    name: 'complete, uninstall',
                    steps: ['finishLaunching'],
                    footer: footer('uninstallCompleteFooter', 'close', 'check')
                },
            ],
        },
    ];
    test('every row of the footer table', async () => {
        for (const walk of walks) {
            await withInstaller(walk.options, async (installer) => {
                for (const row of walk.rows) {
                    for (const step of row.steps) await steps[step](installer);
                    assert.deepEqual(await installer.footer(), row.footer, row.name);
                }
            });
        }
    });

    test('unchecking Launch when complete switches the complete screen\'s button at once', async () => {
        await withInstaller(fresh(), async (installer) => {
            await installer.send({type: 'installFinished'});
            assert.equal((await installer.footer()).primary, en.launch);
            // The box is on the hidden configure screen; the page follows its change events whenever they come.
            await installer.page.evaluate(() => {
                const box = document.getElementById('launch-after');
                box.checked = false;
                box.dispatchEvent(new Event('change'));
            });
            assert.deepEqual(
                [(await installer.footer()).primary, (await installer.footer()).icon], [en.finish, drawing.check]);
            await installer.click('#primary-action');
            assert.deepEqual(await installer.posted(), ['{"command":"finish","launch":false}']);
        });
    });
});

describe('language', () => {
    test('only the exact value zhCn selects Chinese', async () => {
        const cases = [
            {language: 'zhCn', lang: 'zh-CN', title: zh.welcomeTitle},
            {language: 'zh-CN', lang: 'en', title: en.welcomeTitle},
            {language: 'ZHCN', lang: 'en', title: en.welcomeTitle},
            {language: '', lang: 'en', title: en.welcomeTitle},
            {language: undefined, lang: 'en', title: en.welcomeTitle},
        ];
        for (const c of cases) {
            await withInstaller(fresh({language: c.language}), async (installer) => {
                const shown =
                    await installer.page.evaluate(() => ({
                                                      lang: document.documentElement.lang,
                                                      title: document.getElementById('welcome-title').textContent,
                                                  }));
                assert.deepEqual(shown, {lang: c.lang, title: c.title}, String(c.language));
            });
        }
    });

    test('in Chinese every keyed element and window-button label carries its Chinese text', async () => {
        await withInstaller(fresh({language: 'zhCn'}), async (installer) => {
            const keyed =
                await installer.page.evaluate(() => ({
                                                  texts: Array.from(document.querySelectorAll('[data-i18n]'))
                                                             .map((e) => [e.dataset.i18n, e.textContent]),
                                                  labels: Array.from(document.querySelectorAll('[data-i18n-label]'))
                                                              .map(
                                                                  (e) =>
                                                                      [e.dataset.i18nLabel,
                                                                       e.getAttribute('aria-label'),
                                                                       e.getAttribute('title'),
            ]),
                                              }));
            // The installing screen's detail and the footer note are written by the script for the current state.
            for (const [key, shown] of keyed.texts) assert.equal(shown, zh[key], key);
            for (const [key, label, title] of keyed.labels) assert.deepEqual([label, title], [zh[key], zh[key]], key);
            assert.equal(keyed.labels.length, 4);
        });
    });
});

describe('keyboard and screen readers', () => {
    test('only the shown screen is reachable: Tab from the welcome screen never enters another screen', async () => {
        await withInstaller(fresh(), async (installer) => {
            const {page} = installer;
            const reached = [];
            for (let press = 0; press < 12; press++) {
                await page.keyboard.press('Tab');
                reached.push(
                    await page.evaluate(() => {
                        const focused = document.activeElement;
                        const screen = focused.closest('[data-screen]');
                        return (focused.id || focused.tagName) + (screen ? '@' + screen.dataset.screen : '');
                    }),
                );
            }
            for (const target of reached)
                assert.ok(['minimize', 'close', 'primary-action', 'BODY'].includes(target), target);
            for (const control of ['minimize', 'close', 'primary-action'])
                assert.ok(reached.includes(control), control);
            const inert = await page.evaluate(
                () => Array.from(document.querySelectorAll('[data-screen]')).map((s) => [s.dataset.screen, s.inert]),
            );
            assert.deepEqual(inert, [
                ['welcome', false],
                ['uninstall', true],
                ['configure', true],
                ['installing', true],
                ['complete', true],
            ]);
        });
    });

    test('every screen change leaves exactly the active screen out of inert', async () => {
        await withInstaller(removal(), async (installer) => {
            const check = async () => installer.page.evaluate(
                () => Array.from(document.querySelectorAll('[data-screen]'))
                          .filter((s) => !s.inert)
                          .map((s) => s.dataset.screen + (s.classList.contains('active') ? '' : '!')),
            );
            assert.deepEqual(await check(), ['uninstall']);
            await installer.click('#primary-action');
            assert.deepEqual(await check(), ['installing']);
            await installer.page.keyboard.press('Tab');
            await installer.send({type: 'installFinished'});
            assert.deepEqual(await check(), ['complete']);
            await installer.send({type: 'validationError', code: 'driveRoot', field: 'install'});
            assert.deepEqual(await check(), ['configure']);
            assert.equal(await installer.page.evaluate(() => document.activeElement.id), 'install-dir');
        });
    });
});

describe('preview', () => {
    test(
        'without boot settings or bridge: Chinese update form, console bridge, simulated run on a 600 ms clock',
        async () => {
            await withInstaller(
                {
                    settings: null,
                    hostBridge: false,
                    beforeLoad: async (page) => {
                        // The page's clock stands still except when the test moves it.
                        await page.clock.install({time: 0});
                        await page.clock.pauseAt(1000);
                        // Steps of 5, 19, 12, 19, 19, 19 (the floor of r * 15, plus 5).
                        await page.addInitScript(() => {
                            const sequence = [0, 0.99, 0.5, 0.99, 0.99, 0.99];
                            let next = 0;
                            Math.random = () => sequence[next++ % sequence.length];
                        });
                    },
                },
                async (installer) => {
                    const {page} = installer;
                    const boot =
                        await page.evaluate(() => ({
                                                lang: document.documentElement.lang,
                                                logo: document.getElementById('product-logo').getAttribute('src'),
                                                version: document.getElementById('version').textContent,
                                                install: document.getElementById('install-dir').value,
                                                resource: document.getElementById('resource-dir').value,
                                                ipcIsMock: String(window.ipc.postMessage).includes('IPC Mock'),
                                            }));
                    assert.deepEqual(boot, {
                        lang: 'zh-CN',
                        logo: '../../app/icons/128x128.png',
                        version: 'v2.0.0 (Preview)',
                        install: 'C:\\Program Files\\Harrow Launcher',
                        resource: 'C:\\Users\\Admin\\AppData\\Roaming\\corvane-launcher',
                        ipcIsMock: true,
                    });
                    await installer.click('#primary-action');
                    assert.equal(await installer.text('#configure-title'), zh.updateTitle);
                    await installer.click('#primary-action');
                    assert.equal(await installer.activeScreen(), 'installing');
                    assert.equal((await progressShown(installer)).value, '4');
                    assert.equal((await installer.footer()).primaryDisabled, true);

                    const seen = [];
                    for (let tick = 0; tick < 6; tick++) {
                        await page.clock.runFor(599);
                        const before = (await progressShown(installer)).value;
                        await page.clock.runFor(1);
                        seen.push([before, (await progressShown(installer)).value]);
                    }
                    assert.deepEqual(seen, [
                        ['4', '9'],
                        ['9', '28'],
                        ['28', '40'],
                        ['40', '59'],
                        ['59', '78'],
                        ['78', '97'],
                    ]);
                    await page.clock.runFor(600);
                    assert.equal(await installer.activeScreen(), 'complete');
                    assert.equal((await installer.footer()).primary, zh.launch);
                    await installer.click('#primary-action');

                    const mock = installer.consoleLines.filter((line) => line.startsWith('IPC Mock:'));
                    assert.deepEqual(mock, [
                        'IPC Mock: {"command":"install","installDir":"C:\\\\Program Files\\\\Harrow Launcher","resourceDir":"C:\\\\Users\\\\Admin\\\\AppData\\\\Roaming\\\\corvane-launcher","desktopShortcut":true,"launchAfter":true}',
                        'IPC Mock: {"command":"finish","launch":true}',
                    ]);
                    assert.deepEqual(await installer.posted(), []);
                },
            );
        });

    test('with the host\'s bridge but no boot settings the commands still reach the host', async () => {
        const stoppedClock = async (page) => {
            await page.clock.install({time: 0});
            await page.clock.pauseAt(1000);
        };
        await withInstaller({settings: null, beforeLoad: stoppedClock}, async (installer) => {
            await installer.click('#primary-action');
            await installer.click('#primary-action');
            assert.equal((await installer.posted()).length, 1);
            assert.deepEqual(installer.consoleLines, []);
            await installer.page.clock.runFor(600 * 25);
            assert.equal(await installer.activeScreen(), 'complete');
        });
    });
});
