#include "scanner/render/PageScripts.h"

namespace korvel::scanner::render {

const char* const kTimerWatchScript = R"JS((() => {
  const set = window.setTimeout, clear = window.clearTimeout, soon = new Set();
  window.__korvelSoonTimers = () => soon.size;
  window.setTimeout = function (handler, delay, ...rest) {
    let id = 0;
    const run = function () {
      soon.delete(id);
      if (typeof handler === 'function') { return handler.apply(this, rest); }
      return (0, eval)(String(handler));
    };
    id = set.call(window, run, delay);
    if (Number(delay || 0) <= 15000) { soon.add(id); }
    return id;
  };
  window.clearTimeout = function (id) { soon.delete(id); return clear.call(window, id); };
})();)JS";

const char* const kScrollStepScript = R"JS((() => {
  const root = document.scrollingElement || document.documentElement;
  const height = root ? root.scrollHeight : 0;
  window.scrollBy(0, Math.max(window.innerHeight, 200));
  const end = !root || window.scrollY + window.innerHeight >= root.scrollHeight - 2;
  const timers = window.__korvelSoonTimers ? window.__korvelSoonTimers() : 0;
  return {height, end, timers, ready: document.readyState};
})())JS";

const char* const kCollectScript = R"JS((() => {
  const found = new Set();
  const add = (address) => { if (address && /^https?:/i.test(address)) { found.add(address); } };
  for (const image of document.images) { add(image.currentSrc); }
  const backgrounds = (style) => {
    const value = style && style.backgroundImage;
    if (!value || value === 'none') { return; }
    for (const match of value.matchAll(/url\(\s*(['"]?)(.*?)\1\s*\)/g)) { add(match[2]); }
  };
  for (const element of document.querySelectorAll('*')) {
    backgrounds(getComputedStyle(element));
    backgrounds(getComputedStyle(element, '::before'));
    backgrounds(getComputedStyle(element, '::after'));
  }
  return {html: document.documentElement ? document.documentElement.outerHTML : '',
          pictures: [...found]};
})())JS";

}  // namespace korvel::scanner::render
