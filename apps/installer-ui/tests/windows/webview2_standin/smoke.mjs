// The Playwright half of smoke.sh: finds the installer page in the shared Chromium, checks that the
// page's script ran, clicks through a fresh install and waits for the stand-in to log what happened.
import { readFileSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(path.join(process.cwd(), "package.json"));
const { chromium } = require("playwright-core");

const [port, logPath] = process.argv.slice(2);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const log = () => (existsSync(logPath) ? readFileSync(logPath, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l)) : []);

async function waitFor(what, test, seconds = 60) {
  for (let i = 0; i < seconds * 10; i++) {
    const found = await test();
    if (found) return found;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
try {
  const completed = await waitFor("navigationCompleted", () => log().find((e) => e.what === "navigationCompleted"));
  if (!completed.success) throw new Error("the page did not load");
  const page = await waitFor("the installer page", () =>
    browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith("data:text/html")));
  console.log("page script:", await page.evaluate(() => typeof window.corvaneInstaller));
  console.log("viewport:", await page.evaluate(() => `${innerWidth}x${innerHeight}`));
  await page.screenshot({ path: path.join(path.dirname(logPath), "welcome.png") });
  const count = (what) => log().filter((e) => e.what === what).length;
  if (process.env.SMOKE_DROP) {
    // A foreign data: document dropped onto the window: does the program's filter let it in, and can it
    // reach the host through window.ipc?
    const foreign = "data:text/html,<p id=foreign>foreign</p><script>window.ipc && window.ipc.postMessage('{}')</script>";
    const before = count("webMessage");
    await page.evaluate((uri) => __harrowStandinDrop(uri), foreign);
    const decided = await waitFor("the drop", () => log().find((e) => e.what === "navigationStarting" && e.uri === foreign));
    await sleep(1500);
    console.log("dropped data: document cancelled:", decided.cancel, "- messages it posted that reached the host:",
                count("webMessage") - before);
    await browser.close().catch(() => {});
    process.exit(decided.cancel ? 0 : 1);
  }
  // The page refuses to leave and to open windows, through the program's filters.
  await page.evaluate(() => { window.open("https://example.invalid/popup"); });
  await page.evaluate(() => { location.href = "https://example.invalid/away"; });
  await waitFor("the refused navigation", () => log().some((e) => e.what === "navigationStarting" && e.uri.startsWith("https:")));
  // The same by clicks: a link to another site, one opening a window, a data: document.
  for (const [href, target] of [["https://example.invalid/link", ""], ["https://example.invalid/tab", "_blank"],
                                ["data:text/html,<p>foreign</p>", ""]]) {
    await page.evaluate(([href, target]) => {
      const link = Object.assign(document.createElement("a"), { href, target, textContent: "x" });
      document.body.append(link);
      link.click();
      link.remove();
    }, [href, target]);
    await sleep(500);
  }
  await sleep(1000);
  console.log("still on the page:", page.url().startsWith("data:text/html"));
  console.log("pages open:", browser.contexts().flatMap((c) => c.pages()).map((p) => p.url().slice(0, 40)).join(", "));
  console.log("page script still there:", await page.evaluate(() => typeof window.corvaneInstaller));

  await page.click("#primary-action");
  await sleep(1500);
  await page.screenshot({ path: path.join(path.dirname(logPath), "configure.png") });
  const [messages, scripts] = [count("webMessage"), count("executeScript")];
  await page.click("#primary-action");
  await waitFor("the install command", () => count("webMessage") > messages);
  await waitFor("the host's progress", () => count("executeScript") > scripts);
  await page.screenshot({ path: path.join(path.dirname(logPath), "installing.png") }).catch(() => {});
  // With "launch when complete" the program ends by itself once the application started.
  await waitFor("the program to exit", () => log().some((e) => e.what === "exit"), 60);
  const exit = log().find((e) => e.what === "exit");
  console.log("live objects at exit:", exit.liveObjects);
  if (exit.liveObjects !== 0) process.exitCode = 1;
} finally {
  await browser.close().catch(() => {});
}
