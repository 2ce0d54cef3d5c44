// Uses the notes site in headless Chromium as a person would: signs up, saves a note with an
// image, sees it in the list with the image shown, and is refused a note without text.
// Usage: node notes_flow.cjs CHROMIUM SITE_URL SCREENSHOT_DIR. Prints one line per step; exits
// with status 1 and the reason at the first step that fails.
'use strict';

const path = require('node:path');
const { chromium } = require('playwright-core');

const [chromiumPath, site, screenshots] = process.argv.slice(2);

// A 16 by 16 PNG in two colours, split on the diagonal.
const kPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAUElEQVR4nJXLuw0AIAgFQHdxAFd0GreztJdE4wcRHsm1F1qJ' +
  'KVdcoOA6M+BnB/BcATk8mEcI+pGDcr7hd7QgHiO8xw7sQOE8aFjHEcbxBdIBqvauIC96s0UAAAAASUVORK5CYII=',
  'base64');

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function main() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 700 } });
    const shot = (name) =>
      page.screenshot({ path: path.join(screenshots, `notes_${name}.png`), fullPage: true });

    // The guard sends the visitor to sign in; from there, to sign up.
    await page.goto(`${site}/notes`);
    check(page.url() === `${site}/signin?next=%2Fnotes`, `not signed in, /notes led to ${page.url()}`);
    await Promise.all([page.waitForURL(`${site}/signup`), page.click('a[href="/signup"]')]);
    await page.fill('input[name=name]', 'Ann 🎉');
    await page.fill('input[name=password]', 'correct horse');
    await Promise.all([page.waitForURL(`${site}/notes`), page.click('form button')]);
    check(await page.isVisible('text=No notes here yet.'), 'a new account shows notes');
    console.log('signed up; at', page.url());

    // A note without text comes back with 422 and what to change.
    const [refused] = await Promise.all([
      page.waitForResponse((r) => r.url() === `${site}/notes` && r.request().method() === 'POST'),
      page.click('text=Save the note'),
    ]);
    check(refused.status() === 422, `a note without text answered ${refused.status()}`);
    const error = await page.textContent('.error');
    check(error === 'Please write a note.', `error without text = ${error}`);
    await shot('refused');
    console.log('refused without text; error:', error);

    await page.fill('textarea[name=text]', 'A note with a picture,\n日本');
    await page.setInputFiles('input[name=image]',
                             { name: 'diagonal.png', mimeType: 'image/png', buffer: kPng });
    await Promise.all([page.waitForURL(`${site}/notes`), page.click('text=Save the note')]);
    const flash = await page.textContent('.flash');
    check(flash === 'Note saved.', `flash after saving = ${flash}`);
    const text = await page.$eval('.note', (note) => note.firstChild.textContent);
    check(text === 'A note with a picture,\n日本', `the note in the list = ${JSON.stringify(text)}`);
    const width = await page.$eval('.note img', (img) => img.complete && img.naturalWidth);
    check(width === 16, `the note's image: natural width ${width}; want 16`);
    await shot('saved');
    console.log('saved; the list shows the note and its image');
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.log('failed:', error.message);
  process.exit(1);
});
