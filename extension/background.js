// Pagestower's extension: the toolbar button and the page's context-menu
// entry hand the tab, as the browser shows it, to the Pagestower program
// (its native messaging host), which asks where to save it and saves it.
//
// 1. The serialiser (dom_serializer.js, the live engine's own) is put in
//    every frame of the tab, in the extension's world, unseen by the page.
// 2. Each frame learns its place among its parent's frame elements: the
//    parent posts each child window its index, and the child takes it only
//    from its parent window and with this save's token.
// 3. Every frame gets an address of its own (as the live engine gives
//    them) and is serialised with its children's addresses in their src.
// 4. The cookies of the frames' origins are read from the tab's cookie
//    store.
// 5. The host gets a "save" message (the way, the page, its frames, the
//    cookies), then each frame's text in parts, then "end"; it answers
//    with the save's outcome, which the button's badge and title show.
//
// Only this worker talks to the host, with what it read itself: a page's
// scripts have no way to it.
'use strict';

// The host's name (extension/identity.cmake).
const kNativeHost = '@PAGESTOWER_NATIVE_HOST_NAME@';
const kMenuEntry = 'pagestower-save-page';
// The text of one part: at most 6 bytes a character in the message's JSON,
// well within the 64 MiB a message to the host may have.
const kPartLength = 4 << 20;
// How long a frame waits for its parent's word.
const kLinkWait = 2000;

chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.create({id: kMenuEntry, title: 'Save Page with Pagestower', contexts: ['page']});
});
chrome.action.onClicked.addListener(tab => saveTab(tab, 'toolbar'));
chrome.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === kMenuEntry) saveTab(tab, 'menu');
});

// Saves `tab` the way ("toolbar" or "menu") the user took; the outcome
// shows on the button.
async function saveTab(tab, way) {
  const host = new HostConnection();
  try {
    if (!/^(https?|file):/.test(tab.url || '')) throw new Error('only pages from http:, https: and file: addresses can be saved');
    const frames = await readFrames(tab.id);
    if (!isHtml(frames[0])) throw new Error('the page is no HTML document');
    const documents = frames.filter(isHtml);
    const message = {command: 'save', way, page: frames[0].address, cookies: await pageCookies(tab, frames)};
    message.frames = documents.map(frame => ({address: frame.address, characterSet: frame.charset}));
    await host.request(message, 'ready');
    await sendDocuments(host, tab.id, documents);
    const outcome = await host.request({command: 'end'}, 'outcome');
    show(tab.id, outcome.status === 0 ? '' : '!',
      outcome.status === 0 ? 'Saved ' + outcome.file : 'Not saved: ' + (outcome.message || 'status ' + outcome.status));
    return outcome;
  } catch (error) {
    show(tab.id, '!', 'Not saved: ' + error.message);
    return {status: -1, message: error.message};
  } finally {
    host.close();
  }
}

function show(tabId, badge, title) {
  chrome.action.setBadgeText({tabId, text: badge});
  chrome.action.setTitle({tabId, title: 'Save with Pagestower' + (title ? ' (' + title + ')' : '')});
}

// The connection to the host: requests answered in turn, an error answer
// or a lost connection failing the request that waits.
class HostConnection {
  constructor() {
    this.port = chrome.runtime.connectNative(kNativeHost);
    this.waiting = null;
    this.port.onMessage.addListener(answer => {
      const waiting = this.waiting;
      this.waiting = null;
      if (!waiting) return;
      if (answer.type === waiting.type) waiting.resolve(answer);
      else waiting.reject(new Error(answer.message || 'the program answered ' + JSON.stringify(answer)));
    });
    this.port.onDisconnect.addListener(() => {
      const lost = chrome.runtime.lastError;
      this.port = null;
      if (this.waiting) this.waiting.reject(new Error(lost ? lost.message : 'the Pagestower program ended'));
      this.waiting = null;
    });
  }

  post(message) {
    if (!this.port) throw new Error('the Pagestower program ended');
    this.port.postMessage(message);
  }

  // Posts `message` and waits for an answer of the type `type`.
  request(message, type) {
    return new Promise((resolve, reject) => {
      this.waiting = {type, resolve, reject};
      try {
        this.post(message);
      } catch (error) {
        this.waiting = null;
        reject(error);
      }
    });
  }

  close() {
    if (this.port) this.port.disconnect();
    this.port = null;
  }
}

// Each frame of the tab that the extension can read, the top one first:
// {id, url, type, charset, parent, index, address}.
async function readFrames(tabId) {
  const everyFrame = {tabId, allFrames: true};
  await chrome.scripting.executeScript({target: everyFrame, files: ['dom_serializer.js']});
  const token = crypto.randomUUID();
  await chrome.scripting.executeScript({target: everyFrame, func: listenToParent, args: [token]});
  const injected = await chrome.scripting.executeScript({target: everyFrame, func: () => 0});
  await Promise.all(injected.map(({frameId}) => chrome.scripting.executeScript(
    {target: {tabId, frameIds: [frameId]}, func: tellChildren, args: [frameId, token]})));
  const read = await chrome.scripting.executeScript({target: everyFrame, func: frameFacts, args: [token, kLinkWait]});
  const frames = read.filter(r => r.result).map(r => Object.assign({id: r.frameId}, r.result));
  const top = frames.find(frame => frame.id === 0);
  if (!top) throw new Error('the page cannot be read');
  giveAddresses(top, frames);
  return [top, ...frames.filter(frame => frame !== top && frame.address)];
}

// In each frame: keeps the place its parent tells it.
function listenToParent(token) {
  addEventListener('message', event => {
    const word = event.data;
    if (event.source !== parent || parent === window || !word || word.pagestowerToken !== token) return;
    globalThis.pagestowerLink = {parent: word.parent, index: word.index};
  });
}

// In each frame: tells each child window its parent and its place among
// the frame elements, in the serialiser's order.
function tellChildren(frameId, token) {
  globalThis.pagestowerDom.frameElements(document).forEach((element, index) => {
    if (element.contentWindow) element.contentWindow.postMessage({pagestowerToken: token, parent: frameId, index}, '*');
  });
}

// In each frame: its document's address, type and encoding, and its place
// in its parent (null for the top frame, or one whose parent never said).
async function frameFacts(token, wait) {
  for (const end = Date.now() + wait; window !== parent && !globalThis.pagestowerLink && Date.now() < end;)
    await new Promise(resolve => setTimeout(resolve, 20));
  const link = globalThis.pagestowerLink || {parent: null, index: null};
  return {url: document.URL, type: document.contentType, charset: document.characterSet, ...link};
}

const isHtml = frame => frame.type === 'text/html' || frame.type === 'application/xhtml+xml';
const withoutFragment = url => url.split('#')[0];
const fetchable = url => /^(https?|file):/.test(url);

// Each frame's document is kept at its own address, but one with no
// address of its own to load from (about:blank, srcdoc, a frame written by
// its parent's script), one at the address of a frame it is nested in,
// and a second document at one address: that one gets a made-up address
// beside its parent. Frames whose parent was not heard from get none.
function giveAddresses(top, frames) {
  const used = new Set();
  const visit = (frame, lineage) => {
    const own = withoutFragment(frame.url);
    if (frame === top) {
      frame.address = own;
    } else if (fetchable(own) && !lineage.has(own) && (!isHtml(frame) || !used.has(own))) {
      frame.address = own;
    } else {
      const base = frame.parentFrame.address.split('?')[0];
      const stem = base.slice(base.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '') || 'index';
      for (let n = 1; !frame.address || used.has(frame.address); ++n)
        frame.address = new URL(stem + '-frame-' + n + '.htm', base).href;
    }
    if (isHtml(frame)) used.add(frame.address);
    frame.children = frames.filter(child => child.parent === frame.id);
    const below = new Set(lineage).add(frame.address);
    for (const child of frame.children) {
      child.parentFrame = frame;
      visit(child, below);
    }
  };
  visit(top, new Set());
}

// The cookies the tab's store holds for the frames' sites: those sent to
// each frame's address, and every one of its host, whatever its path.
async function pageCookies(tab, frames) {
  const storeId = tab.cookieStoreId ||
    ((await chrome.cookies.getAllCookieStores()).find(store => store.tabIds.includes(tab.id)) || {}).id;
  const seen = new Map();
  for (const frame of frames) {
    if (!/^https?:/.test(frame.address)) continue;
    const host = new URL(frame.address).hostname;
    for (const query of [{url: frame.address}, {domain: host}]) {
      for (const cookie of await chrome.cookies.getAll(Object.assign({storeId}, query)))
        seen.set([cookie.domain, cookie.path, cookie.name].join('\t'), cookie);
    }
  }
  return [...seen.values()].map(({domain, hostOnly, path, secure, httpOnly, expirationDate, name, value}) =>
    ({domain, hostOnly, path, secure, httpOnly, expirationDate, name, value}));
}

// Serialises each frame of `documents` (the HTML ones), its children's
// addresses in their src, and sends its text in parts.
async function sendDocuments(host, tabId, documents) {
  for (const [index, frame] of documents.entries()) {
    const sources = [];
    for (const child of frame.children) sources[child.index] = child.address;
    const [written] = await chrome.scripting.executeScript(
      {target: {tabId, frameIds: [frame.id]}, func: serialiseFrame, args: [Array.from(sources, s => s || '')]});
    const text = written.result || '';
    for (let at = 0; at < text.length;) {
      let end = Math.min(at + kPartLength, text.length);
      // A part never ends between the two halves of a surrogate pair.
      if (end < text.length && /[\ud800-\udbff]/.test(text[end - 1])) --end;
      host.post({command: 'part', frame: index, text: text.slice(at, end)});
      at = end;
    }
  }
}

// In a frame: its DOM as the serialiser writes it, closed shadow roots too.
function serialiseFrame(frameSources) {
  const dom = globalThis.pagestowerDom;
  const openOrClosed = globalThis.chrome && chrome.dom && chrome.dom.openOrClosedShadowRoot;
  const pending = [document.documentElement];
  while (pending.length) {
    const element = pending.pop();
    if (!element) continue;
    const root = openOrClosed ? openOrClosed(element) : element.openOrClosedShadowRoot;
    if (root && root.mode === 'closed') dom.knowShadowRoot(root);
    pending.push(...element.children);
    if (root) pending.push(...root.children);
  }
  return dom.serialize(document, {frameSources}).html;
}
