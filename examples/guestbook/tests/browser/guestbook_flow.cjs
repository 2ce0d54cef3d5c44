// Signs the guestbook in headless Chromium as a visitor would, after a form sent without a name
// came back, then shows that a form on another site cannot post to it. Usage: node guestbook_flow.cjs CHROMIUM GUESTBOOK_URL SCREENSHOT_DIR.
// Prints one line per step; exits with status 1 and the reason at the first step that fails.
'use strict';

const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const [chromiumPath, guestbook, screenshots] = process.argv.slice(2);

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// crc32 is the checksum every PNG chunk carries (the CRC of ISO 3309).
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// Png makes a picture of size by size pixels in two colours, split on the diagonal.
function Png(size) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits a sample, RGB
  const rows = [];
  for (let y = 0; y < size; ++y) {
    rows.push(0);  // no filter
    for (let x = 0; x < size; ++x) rows.push(...(x > y ? [0x2f, 0x80, 0xed] : [0xf5, 0xa6, 0x23]));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.from(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// OtherSite serves a page whose form posts to the guestbook as soon as it loads, from another
// origin (127.0.0.1 against the guestbook's localhost, and another port).
function OtherSite() {
  const page = `<!DOCTYPE html><html><body><h1>Win a prize</h1>
<form id="f" method="post" action="${guestbook}/guestbook">
<input name="author" value="Mallory"><input name="message" value="posted from another site">
</form><script>document.getElementById('f').submit();</script></body></html>`;
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function Sign(page, author, message, picture) {
  await page.goto(`${guestbook}/guestbook`);
  await page.fill('input[name=author]', author);
  await page.fill('textarea[name=message]', message);
  if (picture) await page.setInputFiles('input[name=picture]', picture);
  await Promise.all([page.waitForURL(`${guestbook}/guestbook`), page.click('button')]);
}

async function main() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const other_site = await OtherSite();
  try {
    const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
    const shot = (name) =>
      page.screenshot({ path: path.join(screenshots, `guestbook_${name}.png`), fullPage: true });

    // Without a name the form comes back with 422, saying so, the message as it was typed.
    await page.goto(`${guestbook}/guestbook`);
    await page.fill('textarea[name=message]', 'Hello from the browser,\n日本');
    const [refused_form] = await Promise.all([
      page.waitForResponse((r) => r.url() === `${guestbook}/guestbook` &&
                                  r.request().method() === 'POST'),
      page.click('button'),
    ]);
    check(refused_form.status() === 422, `form without a name answered ${refused_form.status()}`);
    const error = await page.textContent('.error');
    check(error === 'Please sign with your name.', `error without a name = ${error}`);
    const typed = await page.inputValue('textarea[name=message]');
    check(typed === 'Hello from the browser,\n日本', `message kept = ${JSON.stringify(typed)}`);
    await shot('refused');
    console.log('refused without a name; error:', error);

    // Signed from the refused page, it is stored and the browser is sent on to the guestbook.
    await page.fill('input[name=author]', 'Ann 🎉');
    await Promise.all([
      page.waitForResponse((r) => r.url() === `${guestbook}/guestbook` &&
                                  r.request().method() === 'GET'),
      page.click('button'),
    ]);
    const flash = await page.textContent('.flash');
    check(flash === 'Thank you for signing, Ann 🎉.', `flash after signing = ${flash}`);
    await shot('signed');
    console.log('signed; flash:', flash);

    await Promise.all([page.waitForURL(/\/guestbook\/entries\/\d+$/), page.click('.entry a.meta')]);
    const message = await page.textContent('.entry p');
    check(message === 'Hello from the browser,\n日本', `entry page message = ${message}`);
    await shot('entry');
    console.log('entry page:', page.url());

    await Sign(page, 'Pia', 'With a picture', { name: 'diagonal.png', mimeType: 'image/png',
                                                buffer: Png(96) });
    await Promise.all([page.waitForURL(/\/guestbook\/entries\/\d+$/),
                       page.click('.entry:first-of-type a.meta')]);
    const width = await page.$eval('.entry img', (img) => img.complete && img.naturalWidth);
    check(width === 96, `picture on the entry page: natural width ${width}; want 96`);
    await shot('picture');
    console.log('picture shown on', page.url());

    const posted = page.waitForResponse((r) => r.url() === `${guestbook}/guestbook` &&
                                               r.request().method() === 'POST');
    await page.goto(`http://127.0.0.1:${other_site.address().port}/`);
    const refused = await posted;
    await page.waitForLoadState();
    check(refused.status() === 403, `cross-site POST answered ${refused.status()}; want 403`);
    await shot('cross_site');
    console.log('cross-site POST answered', refused.status());
  } finally {
    other_site.close();
    await browser.close();
  }
}

main().catch((error) => {
  console.log('failed:', error.message);
  process.exit(1);
});
