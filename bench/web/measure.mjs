// The browser build's figures, in Debian's Chromium, headless, on the loopback server
// (run from tests/web, whose playwright-core it uses: node ../../bench/web/measure.mjs [SECONDS]):
// download size, cold and warm start, frame work beside the clear-only WebGL 2 page at the
// phone profile, frames over 50 ms after the run's first 2 s, the landing error beside the
// desktop's headless run of the same song and seed, and the page's memory through a run.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {serve, launch, open, ready, command, report, site, root, profiles} from '../../tests/web/site.mjs';

const runSeconds = Number(process.argv[2] || 60);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length ? s[Math.floor(s.length / 2)] : 0; };
const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), {level: 9}).length / 1048576;
const out = {};

out.downloadMB = {
  program: +(gz('quorvan.wasm') + gz('quorvan.js') + gz('quorvan.worker.js')).toFixed(2),
  wasmRaw: +(fs.statSync(path.join(site, 'quorvan.wasm')).size / 1048576).toFixed(2),
  page: +(gz('page.js') + gz('index.html') + gz('sw.js')).toFixed(3),
  assetsAndFonts: +gz('quorvan.data').toFixed(2),
};

const server = await serve();
const browser = await launch();

// Start: navigation to the first frame, and to the run's first frame (first launch).
async function start(ctx) {
  const page = await ctx.newPage();
  await page.goto(server.url + '?autoplay&seed=3');
  await ready(page);
  const t = await page.evaluate(() => ({first: window.quorvan.firstFrameAt, main: window.quorvan.mainAt}));
  const r = await report(page);
  return {page, firstFrameMs: +t.first.toFixed(0), firstRunFrameMs: r.firstRunFrameMs ? +(t.main + r.firstRunFrameMs).toFixed(0) : null};
}
{
  const ctx = await browser.newContext(profiles.phone);
  const cold = await start(ctx);
  await cold.page.evaluate(() => navigator.serviceWorker.ready);
  await cold.page.waitForTimeout(2000);
  await cold.page.close();
  const warm = await start(ctx);
  out.startMs = {cold: {firstFrame: cold.firstFrameMs, firstRunFrame: cold.firstRunFrameMs},
                 warm: {firstFrame: warm.firstFrameMs, note: 'second launch opens home, not a run'}};
  await ctx.close();
}

// The clear-only page's frames.
{
  const ctx = await browser.newContext(profiles.phone);
  const page = await ctx.newPage();
  await page.goto(server.url + 'clear.html');
  await page.waitForTimeout(10000);
  const f = await page.evaluate(() => window.clearBench.frames);
  out.clearOnly = {frames: f.length, medianWorkMs: +median(f).toFixed(3), framesPerSecond: +(f.length / 10).toFixed(1)};
  await ctx.close();
}

// A run at the phone profile: frame work, long frames after 2 s, landing error, memory.
{
  const ctx = await browser.newContext(profiles.phone);
  const page = await ctx.newPage();
  await page.goto(server.url + '?autoplay&seed=3&play=morning_lanes.mp3');
  await ready(page);
  let r = await report(page);
  for (let i = 0; i < 30 && !(r.runGameSeconds > 2); i++) { await command(page, 'wait 0.5'); r = await report(page); }
  const at2 = r.render.histogram;
  let peak = 0;
  for (let t = 0; t < runSeconds; t += 5) {
    await command(page, 'wait 5');
    const m = await page.evaluate(() => window.quorvan.memoryMB());
    peak = Math.max(peak, m.wasm + m.js);
  }
  r = await report(page);
  const end = r.render.histogram;
  out.phoneRun = {
    seconds: runSeconds, status: r.status, runFrames: r.runFrames, runWallSeconds: r.runWallSeconds,
    framesPerSecond: +(r.runFrames / r.runWallSeconds).toFixed(1),
    medianWorkMs: r.render.medianMs, p99WorkMs: r.render.p99Ms, maxWorkMs: r.render.maxMs,
    framesOver50msAfter2s: end[7] - at2[7],
    meanAbsLandingErrorMs: r.timing && +r.timing.meanAbsErrorMs.toFixed(2),
    p99AbsLandingErrorMs: r.timing && +r.timing.p99AbsErrorMs.toFixed(2),
    audio: r.audio, peakMemoryMB: +peak.toFixed(1),
  };
  out.workRatioToClearOnly = +(r.render.medianMs / out.clearOnly.medianWorkMs).toFixed(2);
  await ctx.close();
}
await browser.close();
server.stop();

// The desktop's headless run of the same song and seed (the release build in build/).
{
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-measure-'));
  const game = path.join(root, 'build/bin/quorvan');
  if (fs.existsSync(game)) {
    execFileSync(game, ['--headless', '--autoplay', '--seed', '3', '--play', 'morning_lanes.mp3', '--seconds',
                        String(Math.min(runSeconds, 60)), '--data-dir', path.join(dir, 'data'), '--report', path.join(dir, 'r.json')],
                 {stdio: 'ignore'});
    const d = JSON.parse(fs.readFileSync(path.join(dir, 'r.json'), 'utf8'));
    out.desktopHeadless = {meanAbsLandingErrorMs: +d.timing.meanAbsErrorMs.toFixed(2), p99AbsLandingErrorMs: +d.timing.p99AbsErrorMs.toFixed(2)};
  }
  fs.rmSync(dir, {recursive: true, force: true});
}
console.log(JSON.stringify(out, null, 2));
