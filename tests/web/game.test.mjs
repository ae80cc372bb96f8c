// The game in Debian's Chromium, headless, in the phone and desktop profiles.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, open, ready, command, report, until, landings} from './site.mjs';

let server, browser;
before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

test('a bad URL parameter shows its reason and starts nothing', async () => {
  for (const [query, says] of [['?seed=abc', 'seed'], ['?fps=-3', 'fps'], ['?nosuch', 'nosuch']]) {
    const {ctx, page} = await open(browser, server.url, query);
    await page.waitForSelector('body.failed', {timeout: 60000});
    assert.match(await page.textContent('#message'), new RegExp(says), query);
    assert.equal(await page.evaluate(() => window.quorvan.started), false, query);
    await ctx.close();
  }
});

for (const profile of ['phone', 'desktop']) {
  test(`${profile}: the first launch plays a run; after a reload the stored progress opens home`, async () => {
    const {ctx, page} = await open(browser, server.url, '?autoplay&seed=3', profile);
    await ready(page);
    const r = await until(page, (x) => landings(x) >= 3);
    assert.equal(r.status, 'LIVE');
    assert.ok(landings(r) >= 3, JSON.stringify(r.landings));
    assert.deepEqual(r.scenes.slice(-1), ['MainGame']);
    const shot = await command(page, 'screenshot');
    assert.equal(shot.ok, true, JSON.stringify(shot));
    assert.match(shot.png, /^data:image\/png;base64,iVBORw0KGgo/);
    // The progress goes to IndexedDB within a second of its writing.
    await page.waitForTimeout(2000);
    await page.reload();
    await ready(page);
    assert.deepEqual(await command(page, 'expect-text Play 20'), {ok: true});
    assert.deepEqual((await report(page)).scenes, ['Loading', 'Home2']);
    await ctx.close();
  });
}

test('phone: a touch drag moves the ball sideways', async () => {
  // The same run twice, steered by a real finger (touch events through DevTools) once to
  // the left and once to the right after the first landing: the next landing is off the
  // straight line to that side.
  const landedAt = {};
  // 20 CSS px of drag take the ball about one unit aside at the default sensitivity once it
  // has caught up with the finger: off the centre line, still on the tile at any frame rate.
  for (const [side, toX] of [['left', 186], ['right', 226]]) {
    const {ctx, page} = await open(browser, server.url, '?seed=3&play=morning_lanes.mp3');
    await ready(page);
    assert.deepEqual(await command(page, 'expect-text Tap to play 20'), {ok: true});
    const cdp = await ctx.newCDPSession(page);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x, y}]});
    await touch('touchStart', 206, 600);
    await touch('touchEnd');
    await until(page, (x) => landings(x) >= 1);
    await touch('touchStart', 206, 700);
    for (let i = 1; i <= 10; i++) {
      await touch('touchMove', 206 + (toX - 206) * i / 10, 700);
      await page.waitForTimeout(20);
    }
    await touch('touchEnd');
    const r = await until(page, (x) => landings(x) >= 2 || x.status === 'DIE', 8);
    assert.ok(landings(r) >= 2, JSON.stringify(r.landings));
    assert.equal(r.landings[0].dx, 0);
    landedAt[side] = r.landings[1].dx;
    await ctx.close();
  }
  assert.ok(landedAt.left < -0.3 && landedAt.right > 0.3, JSON.stringify(landedAt));
});

test('phone: a song that is not preloaded downloads from the mirror and plays, and again offline', async () => {
  const own = await serve();
  const {ctx, page} = await open(browser, own.url, '?autoplay&seed=3&play=winter_bells.mp3');
  await ready(page);
  let r = await until(page, (x) => landings(x) >= 2);
  assert.equal(r.load.fileStatus, 'READY', JSON.stringify(r.load));
  assert.equal(r.load.attempts[0], own.url + 'mirror/musicgame/Oskevarn/winter_bells.mp3');
  assert.ok(landings(r) >= 2);
  // The service worker keeps the game and the song: without the server it plays again.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(2000);
  own.stop();
  await new Promise((res) => setTimeout(res, 300));
  await assert.rejects(fetch(own.url), 'the server is gone');
  await page.reload();
  await ready(page);
  r = await until(page, (x) => landings(x) >= 2);
  assert.equal(r.load.fileStatus, 'READY', JSON.stringify(r.load));
  assert.ok(landings(r) >= 2, JSON.stringify(r).slice(0, 300));
  await ctx.close();
});

test('phone: the browser back leaves a run for home', async () => {
  const {ctx, page} = await open(browser, server.url, '?autoplay&seed=3');
  await ready(page);
  await until(page, (x) => landings(x) >= 1);
  await page.evaluate(() => history.back());
  assert.deepEqual(await command(page, 'expect-text Play 10'), {ok: true});
  assert.deepEqual((await report(page)).scenes.slice(-1), ['Home2']);
  await ctx.close();
});

test('phone: a hidden page pauses the run', async () => {
  const {ctx, page} = await open(browser, server.url, '?autoplay&seed=3');
  await ready(page);
  await until(page, (x) => landings(x) >= 2);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', {value: h, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await command(page, 'wait 1');
  const paused = await report(page);
  await command(page, 'wait 2');
  assert.equal(landings(await report(page)), landings(paused), 'no landing while hidden');
  await ctx.close();
});
