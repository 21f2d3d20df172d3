// The login page in headless Chromium, served from a folder as the library's resources serve it:
// the page made by the build's own page step (GBK, with the account host set to this server),
// beside the committed pictures.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const acorn = require('acorn');
const { chromium } = require('playwright-core');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

// Every picture of the page and the size it is drawn for.
const PICTURES = {
  'LOGIN_1_03.JPG': [770, 78], 'LOGIN_1_05.JPG': [770, 2], 'LOGIN_1_09.JPG': [770, 2],
  'LOGIN_1_06.JPG': [770, 23], 'LOGIN_1_08.JPG': [770, 23], 'LOGIN_1_07.JPG': [770, 192],
  'LOGIN_1_12.JPG': [770, 21], 'PIC.JPG': [703, 88],
  'BT_01_RED.JPG': [125, 31], 'BT_01_BLACK.JPG': [125, 31], 'BT_02_RED.JPG': [125, 31],
  'BT_02_BLACK.JPG': [125, 31], 'BT_03_RED.JPG': [125, 31], 'BT_03_BLACK.JPG': [125, 31],
  'BT_04_RED.JPG': [125, 31], 'BT_04_BLACK.JPG': [125, 31], 'BT_05.JPG': [95, 31], 'BT_06.JPG': [95, 31],
};
const LOGIN_FIELDS = ['UserName', 'UserPwd'];
const REGISTRATION_FIELDS = ['RegName', 'RegPwd', 'RegEmail', 'CRegPwd'];
const WINDOW_IDS = ['ButtonLogin', 'ButtonReg', 'Image4'];

let folder, server, base, browser, pageSource;
const requests = [];

function servePageFolder() {
  const types = { '.htm': 'text/html', '.jpg': 'image/jpeg' };
  return http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    if (url.pathname === '/Myhouse/Index.asp') {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<html><body>account page</body></html>');
      return;
    }
    const file = path.join(folder, path.basename(url.pathname));
    if (!fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    // No charset in the header: the page's own declaration decides, as in the browser control.
    response.writeHead(200, { 'Content-Type': types[path.extname(file).toLowerCase()] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'login-page-'));
  server = servePageFolder();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  execFileSync(env('CMAKE_COMMAND'), [
    `-DSOURCE=${env('PAGE_SOURCE')}`, `-DOUTPUT=${path.join(folder, 'login_page.htm')}`,
    `-DACCOUNT_WEB_HOST=${base}`, `-DICONV=${env('ICONV')}`, '-P', env('MAKE_PAGE')]);
  for (const name of fs.readdirSync(env('PICTURE_FOLDER')))
    if (/\.JPG$/.test(name)) fs.copyFileSync(path.join(env('PICTURE_FOLDER'), name), path.join(folder, name));
  pageSource = new TextDecoder('gbk').decode(fs.readFileSync(path.join(folder, 'login_page.htm')));
  browser = await chromium.launch({ executablePath: env('CHROMIUM'), headless: true, args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// A fresh window on the page; every dialog the page raises is recorded and dismissed.
async function openLoginPage() {
  const context = await browser.newContext({ viewport: { width: 780, height: 560 } });
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  await page.goto(`${base}/login_page.htm`, { waitUntil: 'load' });
  return { context, page, dialogs };
}

async function withLoginPage(body) {
  const session = await openLoginPage();
  try {
    await body(session);
  } finally {
    await session.context.close();
  }
}

// What the window would read: the value of each named field, or null when it is not on the page.
const readFields = (page, names) =>
  page.evaluate((list) => list.map((n) => { const e = document.getElementsByName(n)[0]; return e ? e.value : null; }), names);

const pictureName = (src) => decodeURIComponent(src.split('/').pop());

test('the page is GBK under its gb2312 declaration, with the body and rows the window expects', async () => {
  await withLoginPage(async ({ page }) => {
    const layout = await page.evaluate(() => {
      const body = document.body;
      const table = body.getElementsByTagName('table')[0];
      const rows = Array.from(table.rows).map((row) => {
        const cell = row.cells[0];
        const picture = cell.children[0] && cell.children[0].tagName === 'IMG' ? cell.children[0].src : null;
        const inner = cell.getElementsByTagName('table')[0];
        return {
          picture, bgcolor: cell.getAttribute('bgcolor'), height: cell.getAttribute('height'),
          innerWidth: inner && cell.children[0] === inner ? inner.getAttribute('width') : null,
          buttons: Array.from(cell.querySelectorAll('img[id^="Image"]')).map((i) => i.id),
          holdsLayer: !!cell.querySelector('#layer1'),
        };
      });
      const style = getComputedStyle(body);
      return {
        charset: document.characterSet, id: body.id, margin: style.margin, fontSize: style.fontSize,
        background: style.backgroundColor, width: table.getAttribute('width'),
        spacing: table.getAttribute('cellspacing'), padding: table.getAttribute('cellpadding'), rows,
      };
    });
    assert.equal(layout.charset, 'GBK');
    assert.match(pageSource, /<meta http-equiv="Content-Type" content="text\/html; charset=gb2312">/);
    assert.deepEqual([layout.id, layout.margin, layout.fontSize, layout.background],
      ['CInfoNew', '0px', '14px', 'rgb(255, 255, 255)']);
    assert.deepEqual([layout.width, layout.spacing, layout.padding], ['511', '0', '0']);
    const pictures = layout.rows.map((r) => (r.picture ? pictureName(r.picture) : null));
    assert.deepEqual(pictures, ['LOGIN_1_03.JPG', 'LOGIN_1_05.JPG', 'LOGIN_1_06.JPG', 'LOGIN_1_07.JPG',
      'LOGIN_1_08.JPG', 'LOGIN_1_09.JPG', null, null, 'LOGIN_1_12.JPG']);
    const [buttonRow, panelRow] = [layout.rows[6], layout.rows[7]];
    assert.deepEqual([buttonRow.bgcolor, buttonRow.height, buttonRow.innerWidth, buttonRow.buttons],
      ['#FF9900', '56', '607', ['Image1', 'Image2', 'Image3', 'Image4']]);
    assert.deepEqual([panelRow.bgcolor, panelRow.height, panelRow.holdsLayer], ['#FF9900', '114', true]);
  });
});

test('on load panel 0 shows the picture and neither form exists', async () => {
  await withLoginPage(async ({ page }) => {
    const panel = await page.evaluate(() => Array.from(document.querySelectorAll('#layer1 img')).map((i) => i.src));
    assert.deepEqual(panel.map(pictureName), ['PIC.JPG']);
    assert.deepEqual(await readFields(page, [...LOGIN_FIELDS, ...REGISTRATION_FIELDS]), Array(6).fill(null));
    assert.equal(await page.locator('#ButtonLogin, #ButtonReg, #ButtonReset').count(), 0);
  });
});

test('a form shown again after the other one comes back empty', async () => {
  await withLoginPage(async ({ page }) => {
    await page.click('#Image1');
    await page.fill('[name=UserName]', 'player01');
    await page.fill('[name=UserPwd]', 'secret');
    await page.click('#Image2');
    assert.deepEqual(await readFields(page, LOGIN_FIELDS), [null, null]);
    assert.deepEqual(await readFields(page, REGISTRATION_FIELDS), ['', '', '', '']);
    await page.click('#Image1');
    assert.deepEqual(await readFields(page, LOGIN_FIELDS), ['', '']);
    assert.deepEqual(await readFields(page, REGISTRATION_FIELDS), [null, null, null, null]);
  });
});

test('reset clears its own form and raises no dialog', async () => {
  const forms = [
    { button: '#Image1', fields: LOGIN_FIELDS, submit: 'ButtonLogin' },
    { button: '#Image2', fields: REGISTRATION_FIELDS, submit: 'ButtonReg' },
  ];
  for (const form of forms) {
    await withLoginPage(async ({ page, dialogs }) => {
      await page.click(form.button);
      for (const name of form.fields) await page.fill(`[name=${name}]`, `typed-${name}`);
      await page.click('#ButtonReset');
      assert.deepEqual(await readFields(page, form.fields), form.fields.map(() => ''), form.submit);
      assert.equal(await page.locator(`#${form.submit}`).count(), 1, form.submit);
      assert.deepEqual(dialogs, [], form.submit);
    });
  }
});

test('inputs are 20 wide, bordered, orange, unlimited, and labelled from the right', async () => {
  const expected = { UserName: 'text', UserPwd: 'password', RegName: 'text', RegPwd: 'password', RegEmail: 'text', CRegPwd: 'password' };
  const long = 'x'.repeat(64);
  await withLoginPage(async ({ page }) => {
    for (const [button, names] of [['#Image1', LOGIN_FIELDS], ['#Image2', REGISTRATION_FIELDS]]) {
      await page.click(button);
      for (const name of names) {
        const field = page.locator(`[name=${name}]`);
        await field.fill(long);
        const seen = await field.evaluate((e) => {
          const s = getComputedStyle(e);
          const cell = e.parentElement;
          const label = cell.previousElementSibling;
          return {
            type: e.type, size: e.size, maxLength: e.maxLength, value: e.value.length,
            border: [s.borderTopWidth, s.borderTopStyle, s.borderLeftWidth, s.borderLeftStyle].join(' '),
            background: s.backgroundColor, cellAlign: getComputedStyle(cell).textAlign,
            labelAlign: getComputedStyle(label).textAlign, label: label.textContent,
          };
        });
        assert.deepEqual(
          [seen.type, seen.size, seen.maxLength, seen.value, seen.border, seen.background, seen.cellAlign, seen.labelAlign],
          [expected[name], 20, -1, long.length, '1px solid 1px solid', 'rgb(255, 153, 0)', 'center', 'right'], name);
      }
    }
    const labels = await page.evaluate(() => Array.from(document.querySelectorAll('#layer1 td.label')).map((l) => l.textContent));
    assert.deepEqual(labels, ['用户名:', '密\u00a0\u00a0\u00a0 码:', 'E-Mail:', '确认密码:']);
  });
});

test('a button shows its black picture under the mouse and its red one after', async () => {
  await withLoginPage(async ({ page }) => {
    const source = (id) => page.$eval(`#${id}`, (e) => e.src).then(pictureName);
    for (const n of [1, 2, 3, 4]) {
      await page.hover(`#Image${n}`);
      assert.equal(await source(`Image${n}`), `BT_0${n}_BLACK.JPG`);
      if (n > 1) assert.equal(await source(`Image${n - 1}`), `BT_0${n - 1}_RED.JPG`, 'moving on restores');
    }
    await page.mouse.move(5, 5);
    for (const n of [1, 2, 3, 4]) assert.equal(await source(`Image${n}`), `BT_0${n}_RED.JPG`);
  });
});

test('score query opens the account page in a new window and leaves the login page', async () => {
  await withLoginPage(async ({ context, page, dialogs }) => {
    await page.click('#Image1');
    const [popup] = await Promise.all([context.waitForEvent('page'), page.click('#Image3')]);
    await popup.waitForLoadState('load');
    assert.equal(popup.url(), `${base}/Myhouse/Index.asp`);
    assert.ok(requests.includes('/Myhouse/Index.asp'));
    assert.equal(page.url(), `${base}/login_page.htm`);
    assert.deepEqual(await readFields(page, LOGIN_FIELDS), ['', ''], 'the login form is still shown');
    assert.deepEqual(dialogs, []);
  });
});

test('only the three window elements carry the ids the window listens for', async () => {
  const expected = {
    0: [['Image4', 'BT_04_RED.JPG']],
    1: [['ButtonLogin', 'BT_05.JPG'], ['Image4', 'BT_04_RED.JPG']],
    2: [['ButtonReg', 'BT_05.JPG'], ['Image4', 'BT_04_RED.JPG']],
  };
  await withLoginPage(async ({ page }) => {
    for (const panel of [0, 1, 2]) {
      await page.evaluate((n) => ShowDiv(n), panel);
      const carriers = await page.evaluate((ids) =>
        Array.from(document.querySelectorAll('*'))
          .filter((e) => ids.includes(e.id))
          .map((e) => [e.id, e.tagName, e.src, e.hasAttribute('onclick')]), WINDOW_IDS);
      assert.deepEqual(carriers.map(([id, , src]) => [id, pictureName(src)]).sort(), expected[panel], `panel ${panel}`);
      assert.ok(carriers.every(([, tag, , script]) => tag === 'IMG' && !script), 'pictures without a script of their own');
    }
  });
});

test('every picture the page names loads at its listed size', async () => {
  const named = [...new Set(pageSource.match(/[A-Z0-9_]+\.JPG/gi))].sort();
  assert.deepEqual(named, Object.keys(PICTURES).sort());
  await withLoginPage(async ({ page }) => {
    const sizes = await page.evaluate((names) => Promise.all(names.map((name) => new Promise((resolve) => {
      const picture = new Image();
      picture.onload = () => resolve([name, picture.naturalWidth, picture.naturalHeight]);
      picture.onerror = () => resolve([name, 0, 0]);
      picture.src = name;
    }))), named);
    for (const [name, width, height] of sizes) assert.deepEqual([width, height], PICTURES[name], name);
    for (const panel of [0, 1, 2]) {
      await page.evaluate((n) => ShowDiv(n), panel);
      const drawn = await page.evaluate(() =>
        Array.from(document.images).map((i) => [i.src, Number(i.getAttribute('width')), Number(i.getAttribute('height'))]));
      for (const [src, width, height] of drawn)
        assert.deepEqual([width, height], PICTURES[pictureName(src)], `${pictureName(src)} on panel ${panel}`);
    }
  });
});

test('the script and the handlers of every panel parse as ES3', async () => {
  const es3 = (code, where) => assert.doesNotThrow(() => acorn.parse(code, { ecmaVersion: 3 }), where);
  assert.throws(() => acorn.parse('var f = () => 1;', { ecmaVersion: 3 }), 'the parser itself refuses newer syntax');
  const scripts = [...pageSource.matchAll(/<script[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  assert.equal(scripts.length, 1);
  es3(scripts[0], 'page script');
  await withLoginPage(async ({ page }) => {
    for (const panel of [0, 1, 2]) {
      await page.evaluate((n) => ShowDiv(n), panel);
      const handlers = await page.evaluate(() => Array.from(document.querySelectorAll('*')).flatMap((e) =>
        Array.from(e.attributes).filter((a) => a.name.startsWith('on')).map((a) => `${e.tagName}.${a.name}: ${a.value}`)));
      for (const handler of handlers) es3(handler.slice(handler.indexOf(': ') + 2), handler);
    }
  });
});
