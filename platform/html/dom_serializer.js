// The page's DOM after its scripts ran, written back as HTML that a browser
// reading it shows the same: the live engine runs it in every frame of a page
// (in a world of its own, unseen by the page's scripts), and so does the
// browser extension. The script is one expression whose value is the
// object below; nothing else is left behind.
//
// What the text keeps beyond what the HTML serialisation algorithm (WHATWG
// HTML, "serialising HTML fragments") writes:
// - the doctype with its public and system identifiers (they decide the
//   rendering mode);
// - open and closed shadow roots as declarative shadow DOM
//   (<template shadowrootmode>), with their adopted sheets;
// - form state as attributes: values, checked boxes, selected options, the
//   text of text areas (never a password or a chosen file);
// - a drawn <canvas> as an <img> of what it shows, with the canvas's
//   attributes (a canvas shows nothing where no script runs, as in a web
//   archive, and a saved page's scripts would draw it afresh, if at all);
// - rules that scripts inserted into <style> sheets through the CSS object
//   model, and the document's adopted sheets;
// - web fonts that scripts added as FontFace objects (see watchFontFaces);
// - for each frame element, the address its caller says the frame's
//   document has (frameSources), in place of src and srcdoc.
// <noscript> is left out: its content is what a page without scripts shows,
// and the DOM written here is the page after its scripts.
(() => {
  'use strict';

  const HTML = 'http://www.w3.org/1999/xhtml';
  const XML = 'http://www.w3.org/XML/1998/namespace';
  const XMLNS = 'http://www.w3.org/2000/xmlns/';
  const XLINK = 'http://www.w3.org/1999/xlink';
  const VOID = new Set(['area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame', 'hr', 'img',
    'input', 'keygen', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
  const RAW_TEXT = new Set(['style', 'script', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext']);
  // Inputs whose value is their attribute, or is not to be written (a
  // password, a chosen file).
  const KEEPS_VALUE_ATTRIBUTE = new Set(['hidden', 'submit', 'image', 'reset', 'button', 'password', 'file']);
  const FONT_FACES = Symbol.for('pagestower.fontFaces');

  // Closed shadow roots the caller found (a page's scripts alone can reach
  // them): host element -> root.
  const closedRoots = new WeakMap();

  function shadowRootOf(element) {
    return element.shadowRoot || closedRoots.get(element) || null;
  }

  function escapeText(text) {
    return text.replace(/[&<>\u00a0]/g,
      c => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&nbsp;'));
  }

  function escapeAttribute(value) {
    return value.replace(/[&"<>\u00a0]/g,
      c => (c === '&' ? '&amp;' : c === '"' ? '&quot;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&nbsp;'));
  }

  function isHtml(node, name) {
    return node.nodeType === Node.ELEMENT_NODE && node.namespaceURI === HTML && node.localName === name;
  }

  function isFrame(node) {
    return isHtml(node, 'iframe') || isHtml(node, 'frame');
  }

  function attributeName(attribute) {
    switch (attribute.namespaceURI) {
    case null: return attribute.localName;
    case XML: return 'xml:' + attribute.localName;
    case XMLNS: return attribute.localName === 'xmlns' ? 'xmlns' : 'xmlns:' + attribute.localName;
    case XLINK: return 'xlink:' + attribute.localName;
    default: return attribute.name;
    }
  }

  function doctypeText(doctype) {
    let text = '<!DOCTYPE ' + doctype.name;
    if (doctype.publicId) text += ' PUBLIC "' + doctype.publicId + '"';
    else if (doctype.systemId) text += ' SYSTEM';
    if (doctype.systemId) text += ' "' + doctype.systemId + '"';
    return text + '>';
  }

  // The children a node is written with: a template's content, a shadow
  // host's light children.
  function childrenOf(node) {
    if (isHtml(node, 'template')) return node.content.childNodes;
    return node.childNodes;
  }

  // Every element the walk below writes, in the order it writes them,
  // shadow roots first (as the declarative template comes first).
  function forEachWritten(root, visit) {
    const stack = [root];
    while (stack.length) {
      const node = stack.pop();
      if (node !== root && node.nodeType === Node.ELEMENT_NODE) {
        if (isHtml(node, 'noscript')) continue;
        visit(node);
      }
      const children = [];
      if (node.nodeType === Node.ELEMENT_NODE) {
        const shadow = shadowRootOf(node);
        if (shadow) children.push(...shadow.childNodes);
      }
      children.push(...childrenOf(node));
      for (let i = children.length - 1; i >= 0; --i) stack.push(children[i]);
    }
  }

  // The frame elements of `document` in the order serialize numbers them
  // (the order of frameSources).
  function frameElements(document) {
    const frames = [];
    forEachWritten(document, element => { if (isFrame(element)) frames.push(element); });
    return frames;
  }

  // The rules of a sheet as text, one rule a line; null when they cannot be
  // read (a sheet of another origin).
  function rulesText(sheet) {
    try {
      return Array.from(sheet.cssRules, rule => rule.cssText).join('\n');
    } catch (e) {
      return null;
    }
  }

  // The text a <style> element is written with: its own, unless scripts
  // changed its rules through the CSS object model (the rules read from the
  // text then differ from those the sheet holds).
  function styleText(style) {
    const text = style.textContent;
    const sheet = style.sheet;
    if (!sheet) return text;
    const held = rulesText(sheet);
    if (held === null) return text;
    const fresh = new CSSStyleSheet();
    try {
      // replaceSync drops @import rules, which the held sheet keeps.
      fresh.replaceSync(text);
    } catch (e) {
      return text;
    }
    const withoutImports = Array.from(sheet.cssRules).filter(r => !(r instanceof CSSImportRule));
    const same = withoutImports.length === fresh.cssRules.length &&
      withoutImports.every((rule, i) => rule.cssText === fresh.cssRules[i].cssText);
    return same ? text : held;
  }

  function adoptedStyles(root) {
    let text = '';
    for (const sheet of root.adoptedStyleSheets || []) {
      const rules = rulesText(sheet);
      if (rules) text += '<style>' + rules + '</style>';
    }
    return text;
  }

  // What a canvas shows as an image; null for a blank or unreadable one.
  function canvasImage(canvas) {
    if (!canvas.width || !canvas.height) return null;
    try {
      const image = canvas.toDataURL();
      const blank = canvas.ownerDocument.createElement('canvas');
      blank.width = canvas.width;
      blank.height = canvas.height;
      return image === blank.toDataURL() ? null : image;
    } catch (e) {
      return null;  // drawn from another origin's images
    }
  }

  // The attributes an element is written with: its own, with form state,
  // a canvas's picture and frame addresses put in.
  function attributesOf(element, context, picture) {
    const attributes = new Map();
    for (const attribute of element.attributes) attributes.set(attributeName(attribute), attribute.value);
    if (element.namespaceURI !== HTML) return attributes;
    switch (element.localName) {
    case 'input': {
      const type = element.type;
      if (type === 'checkbox' || type === 'radio') {
        if (element.checked) attributes.set('checked', '');
        else attributes.delete('checked');
      } else if (!KEEPS_VALUE_ATTRIBUTE.has(type) && element.value !== element.defaultValue) {
        attributes.set('value', element.value);
      }
      break;
    }
    case 'option':
      if (element.selected) attributes.set('selected', '');
      else attributes.delete('selected');
      break;
    case 'canvas':
      if (picture) attributes.set('src', picture);
      break;
    case 'iframe':
    case 'frame': {
      const source = context.frameSources[context.frameIndex++];
      if (source) {
        attributes.set('src', source);
        attributes.delete('srcdoc');
      }
      break;
    }
    }
    return attributes;
  }

  function startTag(element, context, picture) {
    const name = picture ? 'img' : element.namespaceURI === HTML ? element.localName : element.tagName;
    let text = '<' + name;
    for (const [attribute, value] of attributesOf(element, context, picture))
      text += ' ' + attribute + '="' + escapeAttribute(value) + '"';
    return text + '>';
  }

  function shadowTemplate(root) {
    let text = '<template shadowrootmode="' + root.mode + '"';
    if (root.delegatesFocus) text += ' shadowrootdelegatesfocus=""';
    if (root.clonable) text += ' shadowrootclonable=""';
    if (root.serializable) text += ' shadowrootserializable=""';
    return text + '>';
  }

  // The HTML serialisation of `document`, with the additions above.
  // options.frameSources: the address to write for each frame element, by
  // its place in frameElements (missing or empty: the element as it is);
  // options.extraHead: text written at the end of <head>.
  function serialize(document, options = {}) {
    const context = {frameSources: options.frameSources || [], frameIndex: 0};
    const out = [];
    // Each entry: a node to write, or a text to write as it is.
    const stack = [];
    const pushChildren = nodes => { for (let i = nodes.length - 1; i >= 0; --i) stack.push(nodes[i]); };
    pushChildren(document.childNodes);
    while (stack.length) {
      const item = stack.pop();
      if (typeof item === 'string') {
        out.push(item);
        continue;
      }
      switch (item.nodeType) {
      case Node.DOCUMENT_TYPE_NODE:
        out.push(doctypeText(item));
        break;
      case Node.TEXT_NODE:
      case Node.CDATA_SECTION_NODE: {
        const parent = item.parentNode;
        const raw = parent && parent.namespaceURI === HTML && RAW_TEXT.has(parent.localName);
        out.push(raw ? item.data : escapeText(item.data));
        break;
      }
      case Node.COMMENT_NODE:
        out.push('<!--' + item.data + '-->');
        break;
      case Node.PROCESSING_INSTRUCTION_NODE:
        out.push('<?' + item.target + ' ' + item.data + '>');
        break;
      case Node.ELEMENT_NODE:
        writeElement(item);
        break;
      }
    }
    // Lone surrogates (a script's broken text) would make the protocol's
    // JSON unreadable.
    return {html: out.join('').toWellFormed(), url: document.URL, characterSet: document.characterSet};

    function writeElement(element) {
      if (isHtml(element, 'noscript')) return;
      const picture = isHtml(element, 'canvas') ? canvasImage(element) : null;
      out.push(startTag(element, context, picture));
      if (picture) return;
      const name = element.namespaceURI === HTML ? element.localName : element.tagName;
      if (element.namespaceURI === HTML && VOID.has(name)) return;
      // Pushed in reverse: the end tag first, then what comes before it.
      stack.push('</' + name + '>');
      if (isHtml(element, 'head') && options.extraHead) stack.push(options.extraHead);
      if (isHtml(element, 'body') && element.ownerDocument.body === element)
        stack.push(adoptedStyles(element.ownerDocument));
      if (isHtml(element, 'textarea')) {
        stack.push(escapeText(element.value));
        return;
      }
      if (isHtml(element, 'style')) {
        stack.push(styleText(element));
        return;
      }
      pushChildren(childrenOf(element));
      const shadow = shadowRootOf(element);
      if (shadow) {
        stack.push('</template>');
        stack.push(adoptedStyles(shadow));
        pushChildren(shadow.childNodes);
        stack.push(shadowTemplate(shadow));
      }
    }
  }

  // In the page's own world, before its scripts run: remembers where each
  // FontFace a script makes takes its font from, so that fontFaceRules can
  // write the faces added to the document as @font-face rules.
  function watchFontFaces() {
    const Original = window.FontFace;
    if (!Original || window[FONT_FACES]) return;
    const sources = new WeakMap();
    const bytesAsDataUrl = source => {
      const bytes = new Uint8Array(source.buffer || source, source.byteOffset || 0, source.byteLength);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return 'url("data:font/sfnt;base64,' + btoa(binary) + '")';
    };
    const absolute = source => source.replace(/url\(\s*(['"]?)([^'")]+)\1\s*\)/g,
      (whole, quote, address) => 'url("' + new URL(address, document.baseURI).href + '")');
    function FontFace(family, source, descriptors) {
      const face = new Original(family, source, descriptors);
      try {
        sources.set(face, typeof source === 'string' ? absolute(source) : bytesAsDataUrl(source));
      } catch (e) {
        // A source that cannot be read back: the face is not written.
      }
      return face;
    }
    FontFace.prototype = Original.prototype;
    Object.defineProperty(FontFace, 'name', {value: 'FontFace'});
    window.FontFace = FontFace;
    Object.defineProperty(window, FONT_FACES, {
      value: () => {
        const rules = [];
        for (const face of document.fonts) {
          const source = sources.get(face);
          if (!source || face.status !== 'loaded') continue;
          rules.push('@font-face{font-family:' + JSON.stringify(face.family.replace(/^"|"$/g, '')) +
            ';src:' + source + ';font-style:' + face.style + ';font-weight:' + face.weight +
            ';font-stretch:' + face.stretch + ';unicode-range:' + face.unicodeRange +
            (face.display ? ';font-display:' + face.display : '') + '}');
        }
        return rules.join('\n');
      },
    });
  }

  // In the page's own world: the FontFaces scripts added, as a <style>
  // element's text ("" when none).
  function fontFaceRules() {
    const rules = window[FONT_FACES] ? window[FONT_FACES]() : '';
    return rules ? '<style>' + rules + '</style>' : '';
  }

  return {
    serialize,
    frameElements,
    // The place of a frame element in frameElements of its document; -1
    // for another element.
    frameIndex: element => frameElements(element.ownerDocument).indexOf(element),
    // A closed shadow root found by the caller, to be written with its host.
    knowShadowRoot: root => { if (root && root.host) closedRoots.set(root.host, root); },
    watchFontFaces,
    fontFaceRules,
  };
})()
