// The score page in headless Chromium, served by score_service.exe under Wine: players register
// and upload through the front-end protocol (names in GBK, as the game sends them), then the page
// is read as a person would: each game's players once with their best scores, one account's
// scores through its link, names shown as text whatever they hold, and a query that cannot be read.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

const CHINESE = '玩家一';
const MARKUP = '<b id="injected">x</b>&\'';
let folder, service, base, browser;

const gbk = (text) => execFileSync(env('ICONV'), ['-f', 'UTF-8', '-t', 'GBK'], { input: text });
const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value >>> 0); return b; };
const framed = (body) => Buffer.concat([u32(body.length + 4), body]);
const field = (bytes, size) => { const b = Buffer.alloc(size); bytes.copy(b, 0, 0, size - 1); return b; };
const registration = (name, password, email) => framed(Buffer.concat([Buffer.from([0x6e]), u32(1), u32(31),
  field(name, 32), field(Buffer.from(password), 32), field(Buffer.from(email), 64)]));
const upload = (game, score, name) => framed(Buffer.concat([Buffer.from([0x6d]), u32(game), u32(score), name,
  Buffer.from([0])]));

// One player: registers (and is logged in by it), uploads, and checks every acknowledgement.
async function play(name, email, uploads) {
  const socket = net.connect(Number(base.frontEnd), '127.0.0.1');
  let received = Buffer.alloc(0);
  let waiting = null;
  socket.on('data', (data) => { received = Buffer.concat([received, data]); if (waiting) waiting(); });
  const reply = () => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no reply')), 10000);
    const check = () => {
      if (received.length < 6) return;
      clearTimeout(timer);
      waiting = null;
      const one = received.subarray(0, 6);
      received = received.subarray(6);
      resolve([one[4], one[5]]);
    };
    waiting = check;
    check();
  });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  socket.write(registration(name, 'pw', email));
  assert.deepEqual(await reply(), [0x6e, 1]);
  for (const [game, score] of uploads) {
    socket.write(upload(game, score, name));
    assert.deepEqual(await reply(), [0x6d, 1]);
  }
  socket.end();
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'score-page-'));
  service = spawn(env('WINE_EXEC'), [env('SERVICE'), '--database', 'scores.db', '--router-port', '-1',
    '--frontend-port', '0', '--http-port', '0', '--ready-file', 'ready', '--hash-iterations', '1000',
    '--lifetime-ms', '90000'], { cwd: folder, stdio: 'ignore' });
  const ready = path.join(folder, 'ready');
  for (let i = 0; i < 200 && !fs.existsSync(ready); i++) await new Promise((r) => setTimeout(r, 100));
  const ports = Object.fromEntries(fs.readFileSync(ready, 'latin1').trim().split(' ').map((p) => p.split('=')));
  base = { frontEnd: ports.frontend, page: `http://127.0.0.1:${ports.http}/Myhouse/Index.asp` };
  await play(gbk(CHINESE), 'one@example.com', [[31, 500], [31, 120]]);
  await play(Buffer.from(MARKUP), 'markup@example.com', [[31, 900], [7, 3]]);
  await play(Buffer.from('bob'), 'bob@example.com', [[7, 10]]);
  browser = await chromium.launch({ executablePath: env('CHROMIUM'), headless: true, args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (service) service.kill('SIGKILL');
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

async function withPage(url, body) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  try {
    const response = await page.goto(url, { waitUntil: 'load' });
    await body(page, response);
  } finally {
    await context.close();
  }
}

// Each game's table as [account, score] rows, in page order.
const tables = (page) => page.evaluate(() => Array.from(document.querySelectorAll('table.game')).map((t) => ({
  game: t.dataset.game,
  rows: Array.from(t.rows).slice(1).map((r) => [r.cells[1].textContent, r.cells[2].textContent]),
})));

test('the best player of every game once each, names shown as text, no script', async () => {
  await withPage(base.page, async (page, response) => {
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-type'], /charset=utf-8/);
    assert.equal(await page.title(), '成绩榜');
    assert.deepEqual(await tables(page), [
      { game: '7', rows: [['bob', '10'], [MARKUP, '3']] },
      { game: '31', rows: [[MARKUP, '900'], [CHINESE, '500']] },  // each player once, with the best
    ]);
    const found = await page.evaluate(() => ({
      injected: document.getElementById('injected') !== null, scripts: document.scripts.length,
    }));
    assert.deepEqual(found, { injected: false, scripts: 0 });
    if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });
  });
});

test("an account's link opens its own scores, latest first", async () => {
  await withPage(base.page, async (page) => {
    await page.click(`table.game[data-game="31"] a:text-is("${CHINESE}")`);
    await page.waitForSelector('h1 .account');
    assert.equal(await page.textContent('h1 .account'), CHINESE);
    const scores = await page.$$eval('table.account-scores tr', (rows) => rows.slice(1).map((r) => r.cells[1].textContent));
    assert.deepEqual(scores, ['120', '500']);
  });
  await withPage(`${base.page}?account=${encodeURIComponent(MARKUP)}`, async (page) => {
    assert.equal(await page.textContent('h1 .account'), MARKUP);
    assert.equal(await page.evaluate(() => document.getElementById('injected')), null);
  });
  await withPage(`${base.page}?account=nobody`, async (page) => {
    assert.ok(await page.isVisible('p.empty'));
  });
});

test('a query that cannot be read gets a page that says so', async () => {
  for (const query of ['?account=%zz', '?account=', '?account=%FF']) {
    await withPage(base.page + query, async (page, response) => {
      assert.equal(response.status(), 400, query);
      assert.equal(await page.title(), '无法读取查询');
      assert.ok((await page.textContent('p.problem')).length > 3, query);
    });
  }
});
