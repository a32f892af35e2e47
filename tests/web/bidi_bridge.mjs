// Firefox for page_test.py, driven over WebDriver BiDi by puppeteer-core: one JSON request a
// line on stdin ({id, op, args}), one JSON answer a line on stdout ({id, value} or {id, error}).
// Scripts are function bodies that see their arguments as `arguments`, as Selenium's do; an
// asynchronous one gets a callback as its last argument.
// Usage: node bidi_bridge.mjs PUPPETEER_CORE_FOLDER FIREFOX PROFILE_FOLDER
import {createRequire} from 'node:module';
import readline from 'node:readline';

const [, , puppeteerFolder, firefox, profile] = process.argv;
const puppeteer = createRequire(puppeteerFolder + '/')('puppeteer-core');

const browser = await puppeteer.launch({
  browser: 'firefox',
  executablePath: firefox,
  headless: true,
  userDataDir: profile,
  defaultViewport: {width: 900, height: 500},
  extraPrefsFirefox: {'browser.download.dir': profile, 'browser.download.folderList': 2},
});
const page = (await browser.pages())[0] || (await browser.newPage());

// A function made here, whose source the page runs (the page's policy allows no eval).
function pageFunction(body, callback) {
  if (!callback) return new Function(body);
  return new Function(
      'return new Promise((resolve) => { (function () {' + body + '\n}).apply(null, ' +
      '[...arguments, resolve]); });');
}

const ops = {
  async get([url]) {
    await page.goto(url, {waitUntil: 'load'});
  },
  async script([body, args]) {
    return await page.evaluate(pageFunction(body, false), ...args);
  },
  async asyncScript([body, args]) {
    return await page.evaluate(pageFunction(body, true), ...args);
  },
  async click([id]) {
    await page.click('#' + id);
  },
  async upload([id, path]) {
    const input = await page.$('#' + id);
    await input.uploadFile(path);
  },
  async title() {
    return await page.title();
  },
  async quit() {
    await browser.close();
    setTimeout(() => process.exit(0), 10);
  },
};

const lines = readline.createInterface({input: process.stdin});
for await (const line of lines) {
  const {id, op, args} = JSON.parse(line);
  let answer;
  try {
    const value = await ops[op](args || []);
    answer = {id, value: value === undefined ? null : value};
  } catch (e) {
    answer = {id, error: String((e && e.stack) || e)};
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
