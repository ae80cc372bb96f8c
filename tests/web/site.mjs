// The browser tests' fixture: the built site (build-web/site) on a server of the test's
// own on 127.0.0.1, and Debian's Chromium in its phone or desktop profile.
import {spawn, execFileSync} from 'node:child_process';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = path.join(root, 'build-web/site');

// Serves the site with the headers it needs; resolves with {url, stop}.
export function serve(dir = site) {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', [path.join(root, 'web/serve.py'), dir, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
    p.on('error', reject);
    p.stdout.once('data', (d) => resolve({url: String(d).trim(), stop: () => p.kill()}));
  });
}

function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();
}

export const profiles = {
  phone: {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true},
  desktop: {viewport: {width: 1280, height: 800}, deviceScaleFactor: 1, isMobile: false, hasTouch: false},
};

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--autoplay-policy=no-user-gesture-required', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
  });
}

// A page of the game in a fresh profile (its own IndexedDB), opened at `query`.
export async function open(browser, url, query, profile = 'phone', context = null) {
  const ctx = context || await browser.newContext(profiles[profile]);
  const page = await ctx.newPage();
  page.on('console', (m) => { if (process.env.QV_WEB_VERBOSE) console.log('page:', m.text()); });
  await page.goto(url + (query || ''));
  return {ctx, page};
}

export async function ready(page, ms = 60000) {
  await page.waitForFunction(() => window.quorvan && window.quorvan.started, null, {timeout: ms});
}

export const command = (page, line) => page.evaluate((l) => window.quorvan.command(l), line);
export const report = (page) => page.evaluate(() => window.quorvan.report());

// Frames pass (one `wait 1` at a time) until the run report satisfies `ok`, for at most
// `seconds` of frame time; resolves with the last report.
export async function until(page, ok, seconds = 20) {
  let r = await report(page);
  for (let i = 0; i < seconds && !ok(r); i++) {
    await command(page, 'wait 1');
    r = await report(page);
  }
  return r;
}

export const landings = (r) => (r.landings || []).length;
