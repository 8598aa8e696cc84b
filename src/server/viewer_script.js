// Viewer script: lets the application drive a deck that knows nothing of it. The server puts it
// into every deck page it serves. In the presenter's stage frame (preview mode) the presenter page
// moves it by window messages; everywhere else (audience mode) it follows the presenter over the
// server's WebSocket and draws the presenter's annotations on overlays above the deck.
//
// Everything lives inside this one function so that the deck's own globals are never touched.
(function () {
  'use strict';

  var params = new URLSearchParams(window.location.search);
  var isPreview = params.get('preview') === 'true';
  var initialSlide = parseInt(params.get('slide') || '0', 10);
  if (isNaN(initialSlide)) initialSlide = 0;

  // Requests go to the page's own origin even when a deck sets a <base> of its own.
  var origin = window.location.protocol + '//' + window.location.host;

  var CHROME_RULE =
    '.particles, .branding, .slide-nav, .progress, .counter, .nav-hint, .progress-bar, ' +
    '.nav-dots, .keyboard-hint, .slide-counter, .nav-hints { display: none !important; }';
  var PREVIEW_KEYS = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' '];
  var UPLOAD_TYPES = 'image/png,image/jpeg,image/gif,image/webp,image/svg+xml';
  var PLACEHOLDER_STYLE =
    'cursor:pointer;border:2px dashed rgba(255,255,255,0.2);border-radius:12px;display:flex;' +
    'flex-direction:column;align-items:center;justify-content:center;transition:border-color 0.2s;';
  var BORDER_IDLE = 'rgba(255,255,255,0.2)';
  var BORDER_DRAG = 'rgba(159,255,36,0.6)';

  var TOP_LEVEL = '2147483647';
  var CANVAS_LEVEL = '2147483646';
  var TRAIL_LEVEL = '2147483645';
  var DEFAULT_PEN_WIDTH = 0.003;
  var DEFAULT_ERASER_WIDTH = 0.03;
  var DEFAULT_SPOTLIGHT_RADIUS = 0.12;
  var DEFAULT_ZOOM_SCALE = 2.5;
  var LASER_COLOR = 'rgba(255,50,50,1)';
  var LASER_HOLD_MS = 2000;
  var LASER_FADE_MS = 1500;
  var MAX_RECONNECT_DELAY = 30000;

  // Audience overlays, each made on first use.
  var cursorDot = null;
  var annotationCanvas = null;
  var annotationContext = null;
  var laserCanvas = null;
  var laserContext = null;
  var spotlightOverlay = null;

  var currentStroke = null; // {color, width, opacity, highlighter, last: {x, y} as fractions}
  var hlPointsBuf = [];
  var hlSnapshotBuf = null;
  var laserLast = null;
  var laserFadeTimer = null;

  var socket = null;
  var reconnectDelay = 1000;
  var reconnectTimer = null;

  // Deck styles must not move, hide or stack our overlays differently.
  function setImportant(element, properties) {
    Object.keys(properties).forEach(function (name) {
      element.style.setProperty(name, properties[name], 'important');
    });
  }

  function whenParsed(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
    else fn();
  }

  // A slide as the deck parser reads one: a div or section whose first attribute is its class,
  // the word slide or the word and a blank (ASCII letters without case: the "i" flag folds no
  // other character onto them).
  var SLIDE_CLASS = /^slide(?:[ >]|$)/i;
  function isSlide(element) {
    var first = element.attributes[0];
    return first !== undefined && first.name === 'class' && SLIDE_CLASS.test(first.value);
  }

  // In document order an element inside an earlier one of the list is inside the last one kept.
  function outermost(elements, accept) {
    var kept = [];
    var last = null;
    Array.prototype.forEach.call(elements, function (element) {
      if (!accept(element) || (last !== null && last.contains(element))) return;
      kept.push(element);
      last = element;
    });
    return kept;
  }

  var SLIDE_MARK = 'data-tessavaron-slide';

  // The deck's top-level slides, so that slide n is the slide the parser, and with it every
  // thumbnail and the presenter, calls n: a slide inside another is part of it. The server marks
  // each slide the parser found (the page alone cannot see how an opening tag was written); a
  // page without marks is read by the parser's rule. Never cached: some decks build their slides
  // at run time.
  function getSlides() {
    var marked = outermost(document.querySelectorAll('[' + SLIDE_MARK + ']'), function () {
      return true;
    });
    if (marked.length > 0) return marked;
    var slides = outermost(document.querySelectorAll('div[class], section[class]'), isSlide);
    if (slides.length === 0) return document.querySelectorAll('section');
    return slides;
  }

  function markOf(element) {
    var mark = parseInt(element.getAttribute(SLIDE_MARK), 10);
    return isNaN(mark) ? -1 : mark;
  }

  // How many slides the presenter counts: the marks hold the parser's numbers, and a slide the
  // page made no element of still counts.
  function slideCount(slides) {
    if (slides.length === 0 || !slides[0].hasAttribute(SLIDE_MARK)) return slides.length;
    return markOf(slides[slides.length - 1]) + 1;
  }

  // Where slide n stands in the page's list: by its mark, so that a slide the page cannot show
  // (one the parser read where the browser makes no element) shifts no later one. A slide with
  // no element shows the nearest earlier one, and the console hears of it once.
  var missingTold = {};
  function positionOf(slides, index) {
    if (!slides[0].hasAttribute(SLIDE_MARK)) return Math.min(index, slides.length - 1);
    var position = 0;
    for (var i = 0; i < slides.length && markOf(slides[i]) <= index; i += 1) position = i;
    var shown = markOf(slides[position]);
    // Past the last slide the index is clamped, as in a page without marks; no slide is missing.
    if (shown !== index && index < markOf(slides[slides.length - 1]) && !missingTold[index]) {
      missingTold[index] = true;
      console.warn(
        '[bridge] slide ' + (index + 1) + ' has no element in the page; showing slide ' + (shown + 1) + ' instead'
      );
    }
    return position;
  }

  // ---- slides the deck does not move ---------------------------------------------------------

  // Decks that move their own slides with a class of their own (and hide the rest with CSS) take
  // none of the program's strategies. When the slide asked for is not what the page then shows,
  // the viewer shows it itself, from then on for the page's life: the deck's own state no longer
  // follows, and a look that changed back and forth would flicker.
  var SHOWN_MARK = 'data-tessavaron-shown';
  var HIDDEN_MARK = 'data-tessavaron-hidden';
  var PLACED_MARK = 'data-tessavaron-placed';
  var SETTLE_LIMIT_MS = 1500;
  var holdStyle = null;
  var settleTurn = 0;

  function opacityOf(element) {
    var opacity = 1;
    for (var at = element; at && at.nodeType === 1; at = at.parentElement) {
      opacity *= parseFloat(window.getComputedStyle(at).opacity) || 0;
    }
    return opacity;
  }

  function visibleBox(element) {
    var box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return null;
    if (window.getComputedStyle(element).visibility !== 'visible' || opacityOf(element) < 0.05) return null;
    return box;
  }

  // Shown: rendered, not transparent, covering at least half of the viewport (or half of itself,
  // when it is smaller), and not under another slide that is itself visible.
  function isShown(element, slides) {
    var box = visibleBox(element);
    if (!box) return false;
    var width = window.innerWidth;
    var height = window.innerHeight;
    var left = Math.max(box.left, 0);
    var top = Math.max(box.top, 0);
    var right = Math.min(box.right, width);
    var bottom = Math.min(box.bottom, height);
    if (right <= left || bottom <= top) return false;
    var overlap = (right - left) * (bottom - top);
    if (overlap < 0.5 * Math.min(box.width * box.height, width * height)) return false;
    var hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
    if (!hit || element.contains(hit)) return true;
    return !Array.prototype.some.call(slides, function (slide) {
      return slide !== element && slide.contains(hit) && visibleBox(slide) !== null;
    });
  }

  function displayWhenShown(slides, target) {
    for (var i = 0; i < slides.length; i += 1) {
      if (slides[i] !== target && isShown(slides[i], slides)) return window.getComputedStyle(slides[i]).display;
    }
    var own = window.getComputedStyle(target).display;
    return own === 'none' ? 'block' : own;
  }

  function holdSlide(slides, target) {
    if (!holdStyle) {
      holdStyle = document.createElement('style');
      holdStyle.textContent =
        '[' + HIDDEN_MARK + '] { display: none !important; }\n' +
        '[' + SHOWN_MARK + '] { display: ' + displayWhenShown(slides, target) + ' !important; ' +
        'visibility: visible !important; opacity: 1 !important; }\n' +
        '[' + SHOWN_MARK + '][' + PLACED_MARK + '] { transform: none !important; translate: none !important; ' +
        'left: 0 !important; top: 0 !important; }';
      (document.head || document.documentElement).appendChild(holdStyle);
    }
    Array.prototype.forEach.call(slides, function (slide) {
      slide.removeAttribute(PLACED_MARK);
      if (slide === target) {
        slide.removeAttribute(HIDDEN_MARK);
        slide.setAttribute(SHOWN_MARK, '');
      } else {
        slide.removeAttribute(SHOWN_MARK);
        slide.setAttribute(HIDDEN_MARK, '');
      }
    });
    target.scrollIntoView({ behavior: 'instant', block: 'start' });
    // A deck that moves its slides aside (a transform, an offset) still has it out of view.
    if (!isShown(target, slides)) {
      target.setAttribute(PLACED_MARK, '');
      target.scrollIntoView({ behavior: 'instant', block: 'start' });
    }
  }

  // Transitions and animations the deck started for the move, with an end, bounded: the check
  // looks at where the deck's move lands, not at its first frame.
  function whenSettled(fn) {
    var running = typeof document.getAnimations === 'function' ? document.getAnimations() : [];
    var pending = running.filter(function (animation) {
      var timing = animation.effect && animation.effect.getComputedTiming();
      return animation.playState === 'running' && timing && isFinite(timing.endTime);
    });
    var left = pending.length;
    var done = false;
    function settle() {
      if (done) return;
      done = true;
      fn();
    }
    if (left === 0) {
      settle();
      return;
    }
    setTimeout(settle, SETTLE_LIMIT_MS);
    pending.forEach(function (animation) {
      function ended() {
        left -= 1;
        if (left === 0) settle();
      }
      animation.finished.then(ended, ended);
    });
  }

  // Not before the page has loaded: a deck may show its first slide only once its style sheets,
  // fonts or its own load handler are there.
  function checkShown(position) {
    var turn = (settleTurn += 1);
    function check() {
      whenSettled(function () {
        if (turn !== settleTurn || holdStyle) return;
        var slides = getSlides();
        var target = slides[position];
        if (target && !isShown(target, slides)) holdSlide(slides, target);
      });
    }
    if (document.readyState === 'complete') check();
    else window.addEventListener('load', check, { once: true });
  }

  function navigateToSlide(index) {
    var slides = getSlides();
    if (slides.length === 0 || isNaN(index)) return;
    var target = positionOf(slides, Math.max(0, Math.trunc(index)));
    if (typeof window.goTo === 'function') {
      window.goTo(target);
    } else if (
      Array.prototype.some.call(slides, function (slide) {
        return slide.classList.contains('active');
      })
    ) {
      Array.prototype.forEach.call(slides, function (slide, position) {
        slide.classList.toggle('active', position === target);
      });
    } else {
      slides[target].scrollIntoView({ behavior: 'instant', block: 'start' });
    }
    if (holdStyle) holdSlide(slides, slides[target]);
    else checkShown(target);
  }

  function placeholderOf(slot) {
    return slot.querySelector('.image-placeholder');
  }

  function slideIndexOf(slot) {
    var holder = slot.closest('[data-slide]');
    if (!holder) return -1;
    var index = parseInt(holder.getAttribute('data-slide'), 10);
    return isNaN(index) ? -1 : index;
  }

  function fillImageSlot(slot, src) {
    var placeholder = placeholderOf(slot);
    if (placeholder) placeholder.style.display = 'none';
    var previous = slot.querySelector('img.slot-image');
    if (previous) previous.remove();
    var image = document.createElement('img');
    image.className = 'slot-image';
    // A fresh query makes the browser fetch the file again when a slot is refilled under the same path.
    image.src = src + '?t=' + Date.now();
    image.alt = slot.getAttribute('data-image-slot') || 'Slide image';
    image.setAttribute('style', 'max-width:100%;max-height:100%;object-fit:contain;border-radius:8px;');
    slot.appendChild(image);
  }

  function attachUploadUI(slot, slotId) {
    var placeholder = placeholderOf(slot);
    if (!placeholder) return;
    placeholder.style.cssText += PLACEHOLDER_STYLE;

    var input = document.createElement('input');
    input.type = 'file';
    input.accept = UPLOAD_TYPES;
    input.style.display = 'none';
    slot.appendChild(input);

    placeholder.addEventListener('click', function (event) {
      event.stopPropagation();
      input.click();
    });
    // The input's own click bubbles too; a deck that advances on clicks must not see it.
    input.addEventListener('click', function (event) {
      event.stopPropagation();
    });
    input.addEventListener('change', function () {
      var file = input.files && input.files[0];
      // Cleared so that choosing the same file again is still a change.
      input.value = '';
      if (file) uploadImage(slot, slotId, file);
    });
    placeholder.addEventListener('dragover', function (event) {
      event.preventDefault();
      event.stopPropagation();
      placeholder.style.borderColor = BORDER_DRAG;
    });
    placeholder.addEventListener('dragleave', function (event) {
      event.preventDefault();
      placeholder.style.borderColor = BORDER_IDLE;
    });
    placeholder.addEventListener('drop', function (event) {
      event.preventDefault();
      event.stopPropagation();
      placeholder.style.borderColor = BORDER_IDLE;
      var file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
      if (file) uploadImage(slot, slotId, file);
    });
  }

  function uploadImage(slot, slotId, file) {
    var placeholder = placeholderOf(slot);
    // The placeholder's own nodes are kept (not their markup) so that they come back as they were.
    var kept = [];
    if (placeholder) {
      kept = Array.prototype.slice.call(placeholder.childNodes);
      var notice = document.createElement('span');
      notice.textContent = 'Uploading...';
      notice.style.color = 'rgba(255,255,255,0.5)';
      placeholder.replaceChildren(notice);
    }
    function putBack() {
      if (placeholder) placeholder.replaceChildren.apply(placeholder, kept);
    }

    var form = new FormData();
    form.append('slot', slotId);
    form.append('file', file);
    fetch(origin + '/upload-image', { method: 'POST', body: form }).then(
      function (response) {
        if (response.status === 200) {
          return response
            .json()
            .then(function (answer) {
              if (!answer || typeof answer.path !== 'string' || answer.path === '') {
                throw new TypeError('the answer names no path');
              }
              fillImageSlot(slot, answer.path);
            })
            .catch(function (error) {
              console.warn('[bridge] upload response error:', error);
              putBack();
            });
        }
        return response.text().then(
          function (text) {
            console.warn('[bridge] upload failed:', response.status, text);
            putBack();
          },
          function () {
            console.warn('[bridge] upload failed:', response.status, '');
            putBack();
          }
        );
      },
      function () {
        console.warn('[bridge] upload network error');
        putBack();
      }
    );
  }

  function applyManifest(manifest) {
    if (!manifest || typeof manifest !== 'object' || Array.isArray(manifest)) {
      throw new TypeError('the image manifest is not an object');
    }
    var report = [];
    document.querySelectorAll('[data-image-slot]').forEach(function (slot) {
      var slotId = slot.getAttribute('data-image-slot');
      var path = Object.prototype.hasOwnProperty.call(manifest, slotId) ? manifest[slotId] : null;
      var hasImage = typeof path === 'string' && path !== '';
      if (hasImage) {
        fillImageSlot(slot, path);
      } else if (isPreview) {
        attachUploadUI(slot, slotId);
      } else {
        // An empty slot shows the audience nothing.
        var placeholder = placeholderOf(slot);
        if (placeholder) {
          placeholder.replaceChildren();
          placeholder.style.minHeight = '0';
        }
      }
      report.push({ id: slotId, slide: slideIndexOf(slot), hasImage: hasImage });
    });
    if (isPreview) window.parent.postMessage({ type: 'image-slots', slots: report }, '*');
  }

  // An unreachable manifest, or one that isn't there, leaves the slots as the deck wrote them.
  function loadImageManifest() {
    fetch(origin + '/image-manifest').then(
      function (response) {
        if (response.status !== 200) return undefined;
        return response
          .json()
          .then(applyManifest)
          .catch(function (error) {
            console.warn('[bridge] image manifest error:', error);
          });
      },
      function () {}
    );
  }

  function initPreview() {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', function () {
        navigateToSlide(initialSlide);
      });
    } else {
      // Give the deck's own start-up a moment to run first.
      setTimeout(function () {
        navigateToSlide(initialSlide);
      }, 50);
    }
  }

  function startPreview() {
    var style = document.createElement('style');
    style.textContent = CHROME_RULE;
    (document.head || document.documentElement).appendChild(style);

    document.addEventListener(
      'keydown',
      function (event) {
        if (PREVIEW_KEYS.indexOf(event.key) === -1) return;
        event.stopImmediatePropagation();
        event.preventDefault();
      },
      true
    );
    window.addEventListener(
      'wheel',
      function (event) {
        event.preventDefault();
      },
      { capture: true, passive: false }
    );
    initPreview();
  }

  // ---- audience overlays -------------------------------------------------------------------

  function createCursorDot() {
    cursorDot = document.createElement('div');
    cursorDot.id = 'laser-pointer';
    setImportant(cursorDot, {
      position: 'fixed',
      left: '0%',
      top: '0%',
      width: '20px',
      height: '20px',
      margin: '0',
      padding: '0',
      display: 'block',
      'border-radius': '50%',
      background: 'red',
      'box-shadow': '0 0 16px 8px rgba(255,0,0,0.5)',
      transform: 'translate(-50%, -50%)',
      'z-index': TOP_LEVEL,
      'pointer-events': 'none',
      opacity: '0',
    });
    document.documentElement.appendChild(cursorDot);
  }

  function fullWindowOverlay(element, level) {
    setImportant(element, {
      position: 'fixed',
      top: '0',
      left: '0',
      width: '100vw',
      height: '100vh',
      margin: '0',
      padding: '0',
      'z-index': level,
      'pointer-events': 'none',
    });
  }

  function ensureLaserCanvas() {
    if (laserCanvas) return;
    laserCanvas = document.createElement('canvas');
    laserCanvas.id = 'laser-draw-canvas';
    fullWindowOverlay(laserCanvas, TRAIL_LEVEL);
    setImportant(laserCanvas, { display: 'block' });
    // Kept at the size it is made with: a resize must not wipe a trail that is fading out.
    laserCanvas.width = window.innerWidth;
    laserCanvas.height = window.innerHeight;
    laserContext = laserCanvas.getContext('2d');
    document.documentElement.appendChild(laserCanvas);
  }

  function ratio() {
    return window.devicePixelRatio || 1;
  }

  // Re-sizing clears the canvas: annotations do not outlive a change of window size.
  function sizeCanvas() {
    if (!annotationCanvas) return;
    var d = ratio();
    annotationCanvas.width = Math.round(window.innerWidth * d);
    annotationCanvas.height = Math.round(window.innerHeight * d);
    annotationContext.setTransform(d, 0, 0, d, 0, 0);
    if (currentStroke && currentStroke.highlighter) hlSnapshotBuf = takeSnapshot();
  }

  function ensureCanvas() {
    if (annotationCanvas) return;
    annotationCanvas = document.createElement('canvas');
    annotationCanvas.id = 'annotation-canvas';
    fullWindowOverlay(annotationCanvas, CANVAS_LEVEL);
    setImportant(annotationCanvas, { display: 'block' });
    annotationContext = annotationCanvas.getContext('2d');
    document.documentElement.appendChild(annotationCanvas);
    sizeCanvas();
    window.addEventListener('resize', sizeCanvas);
  }

  function takeSnapshot() {
    return annotationContext.getImageData(0, 0, annotationCanvas.width, annotationCanvas.height);
  }

  function clearAnnotations() {
    if (!annotationCanvas) return;
    annotationContext.save();
    annotationContext.setTransform(1, 0, 0, 1, 0, 0);
    annotationContext.clearRect(0, 0, annotationCanvas.width, annotationCanvas.height);
    annotationContext.restore();
    // A highlighter stroke in progress must not bring the cleared strokes back.
    if (currentStroke && currentStroke.highlighter) hlSnapshotBuf = takeSnapshot();
  }

  function strokeStyle(context, color, width, opacity) {
    context.strokeStyle = color;
    context.lineWidth = width;
    context.lineCap = 'round';
    context.lineJoin = 'round';
    context.globalAlpha = opacity;
  }

  function pointAt(msg) {
    return { x: msg.x * window.innerWidth, y: msg.y * window.innerHeight };
  }

  function drawHighlighter() {
    var width = window.innerWidth;
    var height = window.innerHeight;
    var context = annotationContext;
    if (hlSnapshotBuf) context.putImageData(hlSnapshotBuf, 0, 0);
    strokeStyle(context, currentStroke.color, currentStroke.width, currentStroke.opacity);
    // One path for the whole stroke, so it never grows darker where it crosses itself.
    context.beginPath();
    hlPointsBuf.forEach(function (point, position) {
      if (position === 0) context.moveTo(point.x * width, point.y * height);
      else context.lineTo(point.x * width, point.y * height);
    });
    context.stroke();
    context.globalAlpha = 1;
  }

  function handleDraw(msg) {
    ensureCanvas();
    var width = window.innerWidth;
    var point;
    switch (msg.action) {
      case 'start':
        point = pointAt(msg);
        currentStroke = {
          color: msg.color || '#ff0000',
          width: (msg.width || DEFAULT_PEN_WIDTH) * width,
          opacity: msg.opacity === undefined || msg.opacity === null ? 1 : msg.opacity,
          highlighter: typeof msg.opacity === 'number' && msg.opacity < 1,
          last: { x: msg.x, y: msg.y },
        };
        if (currentStroke.highlighter) {
          hlSnapshotBuf = takeSnapshot();
          hlPointsBuf = [{ x: msg.x, y: msg.y }];
        } else {
          strokeStyle(annotationContext, currentStroke.color, currentStroke.width, 1);
          annotationContext.beginPath();
          annotationContext.moveTo(point.x, point.y);
        }
        break;
      case 'move':
        if (!currentStroke) break;
        if (currentStroke.highlighter) {
          hlPointsBuf.push({ x: msg.x, y: msg.y });
          drawHighlighter();
        } else {
          // Style and start point are set again each time: a resize resets the context.
          var from = pointAt(currentStroke.last);
          point = pointAt(msg);
          strokeStyle(annotationContext, currentStroke.color, currentStroke.width, 1);
          annotationContext.beginPath();
          annotationContext.moveTo(from.x, from.y);
          annotationContext.lineTo(point.x, point.y);
          annotationContext.stroke();
          currentStroke.last = { x: msg.x, y: msg.y };
        }
        break;
      case 'end':
        annotationContext.globalAlpha = 1;
        currentStroke = null;
        hlPointsBuf = [];
        hlSnapshotBuf = null;
        break;
      case 'erase':
        point = pointAt(msg);
        annotationContext.save();
        annotationContext.globalCompositeOperation = 'destination-out';
        annotationContext.globalAlpha = 1;
        annotationContext.beginPath();
        annotationContext.arc(point.x, point.y, ((msg.width || DEFAULT_ERASER_WIDTH) * width) / 2, 0, Math.PI * 2);
        annotationContext.fill();
        annotationContext.restore();
        break;
      case 'clear':
        clearAnnotations();
        break;
      case 'laserStart':
        ensureLaserCanvas();
        if (laserFadeTimer) {
          clearTimeout(laserFadeTimer);
          laserFadeTimer = null;
        }
        laserCanvas.style.setProperty('transition', 'none');
        laserCanvas.style.setProperty('opacity', '1');
        laserLast = pointAt(msg);
        strokeStyle(laserContext, LASER_COLOR, DEFAULT_PEN_WIDTH * width, 1);
        laserContext.beginPath();
        laserContext.moveTo(laserLast.x, laserLast.y);
        break;
      case 'laserMove':
        if (!laserCanvas || !laserLast) break;
        point = pointAt(msg);
        laserContext.beginPath();
        laserContext.moveTo(laserLast.x, laserLast.y);
        laserContext.lineTo(point.x, point.y);
        laserContext.stroke();
        laserLast = point;
        break;
      case 'laserEnd':
        if (!laserCanvas) break;
        laserLast = null;
        if (laserFadeTimer) clearTimeout(laserFadeTimer);
        // One timer covers both the hold and the fade, so a new trail cancels either.
        laserFadeTimer = setTimeout(function () {
          laserCanvas.style.setProperty('transition', 'opacity 1.5s ease-out');
          laserCanvas.style.setProperty('opacity', '0');
          laserFadeTimer = setTimeout(function () {
            laserFadeTimer = null;
            laserContext.clearRect(0, 0, laserCanvas.width, laserCanvas.height);
            laserCanvas.style.setProperty('transition', 'none');
            laserCanvas.style.setProperty('opacity', '1');
          }, LASER_FADE_MS);
        }, LASER_HOLD_MS);
        break;
      default:
        break;
    }
  }

  function handleSpotlight(msg) {
    if (!msg.visible) {
      if (spotlightOverlay) spotlightOverlay.style.setProperty('opacity', '0');
      return;
    }
    if (!spotlightOverlay) {
      spotlightOverlay = document.createElement('div');
      spotlightOverlay.id = 'spotlight-overlay';
      fullWindowOverlay(spotlightOverlay, TRAIL_LEVEL);
      setImportant(spotlightOverlay, { display: 'block', transition: 'opacity 0.2s' });
      spotlightOverlay.style.setProperty('opacity', '0');
      document.documentElement.appendChild(spotlightOverlay);
    }
    var radius = (msg.radius || DEFAULT_SPOTLIGHT_RADIUS) * window.innerWidth;
    spotlightOverlay.style.setProperty(
      'background',
      'radial-gradient(circle ' +
        radius +
        'px at ' +
        msg.x * 100 +
        '% ' +
        msg.y * 100 +
        '%, transparent 100%, rgba(0,0,0,0.75) 100%)'
    );
    spotlightOverlay.style.setProperty('opacity', '1');
  }

  function zoomTarget() {
    return document.querySelector('.slide.active') || document.querySelector('.deck') || document.body;
  }

  // Where the target's box lies in the viewport without the transform it carries (a zoom under
  // way, or one at another point): the box's transformed corner, less what a scale about its
  // origin moved it by.
  function untransformedCorner(target) {
    var box = target.getBoundingClientRect();
    var style = window.getComputedStyle(target);
    if (!style.transform || style.transform === 'none') return { left: box.left, top: box.top };
    var matrix = new DOMMatrixReadOnly(style.transform);
    var origin = style.transformOrigin.split(' ').map(parseFloat);
    return {
      left: box.left - origin[0] * (1 - matrix.a) - matrix.e,
      top: box.top - origin[1] * (1 - matrix.d) - matrix.f,
    };
  }

  // The point of the slide in view: the fractions of the box for a box the size of the viewport;
  // for the body, or a box taller or wider than the viewport (a deck scrolled from slide to slide),
  // that point of the viewport in the box's own pixels, else the zoom would magnify another slide.
  function zoomOrigin(target, msg) {
    var width = window.innerWidth;
    var height = window.innerHeight;
    if (target !== document.body && target.offsetWidth <= width && target.offsetHeight <= height) {
      return msg.x * 100 + '% ' + msg.y * 100 + '%';
    }
    var corner = untransformedCorner(target);
    return msg.x * width - corner.left + 'px ' + (msg.y * height - corner.top) + 'px';
  }

  function handleZoom(msg) {
    var target = zoomTarget();
    if (!target) return;
    if (!msg.visible) {
      target.style.removeProperty('transform');
      target.style.removeProperty('transform-origin');
      target.style.removeProperty('transition');
      return;
    }
    setImportant(target, {
      'transform-origin': zoomOrigin(target, msg),
      transform: 'scale(' + (msg.scale || DEFAULT_ZOOM_SCALE) + ')',
      transition: 'transform 0.3s ease, transform-origin 0.3s ease',
    });
  }

  function updateCursor(msg) {
    if (!cursorDot) createCursorDot();
    if (msg.visible) {
      cursorDot.style.setProperty('left', msg.x * 100 + '%', 'important');
      cursorDot.style.setProperty('top', msg.y * 100 + '%', 'important');
      cursorDot.style.setProperty('opacity', '1', 'important');
    } else {
      cursorDot.style.setProperty('opacity', '0', 'important');
    }
  }

  // ---- audience socket ---------------------------------------------------------------------

  function findSlot(slotId) {
    var slots = document.querySelectorAll('[data-image-slot]');
    for (var i = 0; i < slots.length; i += 1) {
      if (slots[i].getAttribute('data-image-slot') === slotId) return slots[i];
    }
    return null;
  }

  function dispatch(msg) {
    if (!msg || typeof msg !== 'object') return;
    switch (msg.type) {
      case 'reload':
        window.location.reload();
        break;
      case 'navigate':
        if (typeof msg.slide !== 'number') break;
        handleZoom({ visible: false });
        navigateToSlide(msg.slide);
        clearAnnotations();
        handleSpotlight({ visible: false });
        break;
      case 'cursor':
        updateCursor(msg);
        break;
      case 'draw':
        handleDraw(msg);
        break;
      case 'spotlight':
        handleSpotlight(msg);
        break;
      case 'zoom':
        handleZoom(msg);
        break;
      case 'image_updated':
        if (typeof msg.slot === 'string' && msg.slot !== '' && typeof msg.path === 'string' && msg.path !== '') {
          var slot = findSlot(msg.slot);
          if (slot) fillImageSlot(slot, msg.path);
        }
        break;
      default:
        break;
    }
  }

  function viewportMessage() {
    var d = window.devicePixelRatio || 1;
    var width = window.screen.width * d;
    // A 16:9 box as wide as the screen, rounded from the unrounded product.
    return { type: 'viewport', width: Math.round(width), height: Math.round((width * 9) / 16) };
  }

  function scheduleReconnect() {
    if (reconnectTimer) clearTimeout(reconnectTimer);
    reconnectTimer = setTimeout(function () {
      reconnectTimer = null;
      connect();
    }, reconnectDelay + Math.random() * 500);
    reconnectDelay = Math.min(reconnectDelay * 2, MAX_RECONNECT_DELAY);
  }

  function connect() {
    var scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    var ws;
    try {
      ws = new WebSocket(scheme + '//' + window.location.host + '/ws');
    } catch (error) {
      socket = null;
      scheduleReconnect();
      return;
    }
    socket = ws;
    ws.onopen = function () {
      reconnectDelay = 1000;
      ws.send(JSON.stringify({ type: 'slideCount', count: slideCount(getSlides()) }));
      ws.send(JSON.stringify(viewportMessage()));
    };
    ws.onmessage = function (event) {
      try {
        dispatch(JSON.parse(event.data));
      } catch (error) {
        console.warn('[bridge] ws message error:', error);
      }
    };
    ws.onclose = function () {
      if (socket === ws) socket = null;
      scheduleReconnect();
    };
    ws.onerror = function () {
      ws.close();
    };
  }

  function startAudience() {
    window.addEventListener('resize', function () {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(viewportMessage()));
    });
    whenParsed(connect);
  }

  // ---- start-up ----------------------------------------------------------------------------

  window.addEventListener('message', function (event) {
    try {
      var data = event.data;
      if (data && typeof data === 'object' && data.type === 'navigate' && typeof data.slide === 'number') {
        navigateToSlide(data.slide);
      }
    } catch (error) {
      console.warn('[bridge] message error:', error);
    }
  });

  whenParsed(loadImageManifest);

  if (isPreview) startPreview();
  else startAudience();
})();
