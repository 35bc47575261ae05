// The browser side of the web backends: Canvas 2D drawing and compositing,
// WebAudio, the text fields laid over the game's own, the back button,
// localStorage, fetch for analytics and voice lines. C++ calls these by
// name; everything here stays small and does no game logic.
mergeInto(LibraryManager.library, {
  $SW__postset: 'SW.init();',
  $SW: {
    // For whoever measures the page: sounds started, voices playing now, and
    // whether the browser lets them be heard (running after the first touch).
    count: function () {
      var stats = window.snakesStats || (window.snakesStats = { frames: [] });
      stats.playing = Object.keys(SW.voices).length;
      if (SW.audio) stats.audio = SW.audio.state;
      return stats;
    },
    canvases: [null],  // by image id; 0 is the screen
    contexts: [null],
    freeIds: [],
    tints: {},         // image id -> {key: tinted copy}
    fonts: [],         // last font set, per context
    audio: null,
    buffers: {},
    voices: {},
    fields: {},
    fieldHost: null,
    init: function () {
      SW.stamp = (typeof performance !== 'undefined') ? performance.now() : 0;
    },
    str: function (ptr, len) { return len ? UTF8ToString(ptr, len) : ''; },
    colour: function (r, g, b, a) {
      return 'rgba(' + Math.round(r * 255) + ',' + Math.round(g * 255) + ',' + Math.round(b * 255) + ',' + a + ')';
    },
    fontText: function (size, bold) {
      return (bold ? 'bold ' : '') + size.toFixed(2) + 'px "DejaVu Sans", Roboto, "Noto Sans", "Helvetica Neue", Arial, sans-serif';
    },
    setFont: function (id, size, bold) {
      var f = SW.fontText(size, bold);
      if (SW.fonts[id] !== f) {
        SW.contexts[id].font = f;
        SW.fonts[id] = f;
      }
    },
    paint: function (ctx, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count) {
      if (kind === 0 || count === 0) {
        return kind === 0 ? SW.colour(r, g, b, a) : 'rgba(0,0,0,0)';
      }
      var grad = kind === 1 ? ctx.createLinearGradient(x0, y0, x1, y1)
                            : ctx.createRadialGradient(x0, y0, Math.max(0, r0), x1, y1, Math.max(0, r1));
      var p = stops >> 2;
      for (var i = 0; i < count; ++i, p += 5) {
        var o = Math.min(1, Math.max(0, HEAPF32[p]));
        grad.addColorStop(o, SW.colour(HEAPF32[p + 1], HEAPF32[p + 2], HEAPF32[p + 3], HEAPF32[p + 4]));
      }
      return grad;
    },
    // The screen canvas, sized in device pixels for its CSS box at the
    // capped pixel ratio.
    screen: function () { return SW.canvases[0]; }
  },

  // --- images -----------------------------------------------------------
  web_image_create__deps: ['$SW'],
  web_image_create: function (w, h) {
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    var ctx = c.getContext('2d');
    if (!ctx) return 0;
    var id = SW.freeIds.length ? SW.freeIds.pop() : SW.canvases.length;
    SW.canvases[id] = c;
    SW.contexts[id] = ctx;
    SW.fonts[id] = '';
    ctx.lineJoin = 'round';
    return id;
  },
  web_image_destroy__deps: ['$SW'],
  web_image_destroy: function (id) {
    if (id <= 0 || !SW.canvases[id]) return;
    // Releasing the pixels now rather than at the next collection keeps a
    // phone's memory flat while labels change.
    SW.canvases[id].width = 0;
    SW.canvases[id] = null;
    SW.contexts[id] = null;
    delete SW.tints[id];
    SW.freeIds.push(id);
  },
  // Multiplies colour and alpha of every pixel, once, after drawing.
  web_image_tint__deps: ['$SW'],
  web_image_tint: function (id, r, g, b, a) {
    var c = SW.canvases[id], ctx = SW.contexts[id];
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    var img = ctx.getImageData(0, 0, c.width, c.height), d = img.data;
    for (var i = 0; i < d.length; i += 4) {
      d[i] = d[i] * r; d[i + 1] = d[i + 1] * g; d[i + 2] = d[i + 2] * b; d[i + 3] = d[i + 3] * a;
    }
    ctx.putImageData(img, 0, 0);
  },
  // Whether every pixel is opaque; only worth reading back for large images.
  web_image_opaque__deps: ['$SW'],
  web_image_opaque: function (id) {
    var c = SW.canvases[id];
    var d = SW.contexts[id].getImageData(0, 0, c.width, c.height).data;
    for (var i = 3; i < d.length; i += 4) if (d[i] !== 255) return 0;
    return 1;
  },

  // --- vector drawing on an image -------------------------------------------
  web_c_save__deps: ['$SW'],
  web_c_save: function (id) { SW.contexts[id].save(); },
  web_c_restore__deps: ['$SW'],
  web_c_restore: function (id) { SW.contexts[id].restore(); SW.fonts[id] = ''; },
  web_c_transform__deps: ['$SW'],
  web_c_transform: function (id, a, b, c, d, e, f) { SW.contexts[id].transform(a, b, c, d, e, f); },
  web_c_begin__deps: ['$SW'],
  web_c_begin: function (id) { SW.contexts[id].beginPath(); },
  web_c_move__deps: ['$SW'],
  web_c_move: function (id, x, y) { SW.contexts[id].moveTo(x, y); },
  web_c_line__deps: ['$SW'],
  web_c_line: function (id, x, y) { SW.contexts[id].lineTo(x, y); },
  web_c_curve__deps: ['$SW'],
  web_c_curve: function (id, a, b, c, d, x, y) { SW.contexts[id].bezierCurveTo(a, b, c, d, x, y); },
  web_c_quad__deps: ['$SW'],
  web_c_quad: function (id, cx, cy, x, y) { SW.contexts[id].quadraticCurveTo(cx, cy, x, y); },
  web_c_arc__deps: ['$SW'],
  web_c_arc: function (id, cx, cy, r, a0, a1) { SW.contexts[id].arc(cx, cy, r, a0, a1, false); },
  web_c_close__deps: ['$SW'],
  web_c_close: function (id) { SW.contexts[id].closePath(); },
  web_c_clip__deps: ['$SW'],
  web_c_clip: function (id) { SW.contexts[id].clip(); },
  web_c_fill__deps: ['$SW'],
  web_c_fill: function (id, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count) {
    var ctx = SW.contexts[id];
    ctx.fillStyle = SW.paint(ctx, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count);
    ctx.fill();
  },
  web_c_stroke__deps: ['$SW'],
  web_c_stroke: function (id, width, cap, join, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count) {
    var ctx = SW.contexts[id];
    ctx.strokeStyle = SW.paint(ctx, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count);
    ctx.lineWidth = width;
    ctx.lineCap = ['butt', 'round', 'square'][cap];
    ctx.lineJoin = ['miter', 'round', 'bevel'][join];
    ctx.stroke();
  },
  // Writes width, ascent and descent (the font's, as a line box) to out.
  web_c_measure__deps: ['$SW'],
  web_c_measure: function (id, text, len, size, bold, out) {
    SW.setFont(id, size, bold);
    var m = SW.contexts[id].measureText(SW.str(text, len));
    var p = out >> 2;
    HEAPF32[p] = m.width;
    HEAPF32[p + 1] = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : size * 0.93;
    HEAPF32[p + 2] = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : size * 0.24;
  },
  web_c_text__deps: ['$SW'],
  web_c_text: function (id, text, len, x, y, size, bold, outline, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count) {
    var ctx = SW.contexts[id];
    SW.setFont(id, size, bold);
    ctx.textBaseline = 'alphabetic';
    var style = SW.paint(ctx, kind, r, g, b, a, x0, y0, r0, x1, y1, r1, stops, count);
    var s = SW.str(text, len);
    if (outline > 0) {
      ctx.strokeStyle = style;
      ctx.lineWidth = outline;
      ctx.lineJoin = 'round';
      ctx.strokeText(s, x, y);
    } else {
      ctx.fillStyle = style;
      ctx.fillText(s, x, y);
    }
    ctx.beginPath();
  },

  // --- the screen -------------------------------------------------------------
  // Sizes the screen canvas to its CSS box times the pixel ratio (capped);
  // writes the pixel size, the CSS size and the safe area's margins (left,
  // right, top, bottom, in CSS pixels) to out.
  web_screen_sync__deps: ['$SW'],
  web_screen_sync: function (maxRatio, out) {
    var c = SW.canvases[0];
    if (!c) {
      c = document.getElementById('screen');
      SW.canvases[0] = c;
      SW.contexts[0] = c.getContext('2d', { alpha: false });
    }
    var r = c.getBoundingClientRect();
    var ratio = Math.min(window.devicePixelRatio || 1, maxRatio);
    var w = Math.max(1, Math.round(r.width * ratio)), h = Math.max(1, Math.round(r.height * ratio));
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    var p = out >> 2;
    HEAPF32[p] = w;
    HEAPF32[p + 1] = h;
    HEAPF32[p + 2] = r.width;
    HEAPF32[p + 3] = r.height;
    var safe = document.getElementById('safe');
    var st = safe ? getComputedStyle(safe) : null;
    var px = function (v) { var n = parseFloat(v); return isFinite(n) ? n : 0; };
    HEAPF32[p + 4] = st ? px(st.paddingLeft) : 0;
    HEAPF32[p + 5] = st ? px(st.paddingRight) : 0;
    HEAPF32[p + 6] = st ? px(st.paddingTop) : 0;
    HEAPF32[p + 7] = st ? px(st.paddingBottom) : 0;
  },
  web_screen_clip__deps: ['$SW'],
  web_screen_clip: function (x, y, w, h) {
    var ctx = SW.contexts[0];
    if (SW.clipped) ctx.restore();
    SW.clipped = w > 0 && h > 0;
    if (!SW.clipped) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
  },
  web_screen_clear__deps: ['$SW'],
  web_screen_clear: function (r, g, b, a) {
    var ctx = SW.contexts[0], c = SW.canvases[0];
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = SW.colour(r, g, b, 1);
    ctx.fillRect(0, 0, c.width, c.height);
  },
  // One placement of an image. A colour tint other than white draws a
  // tinted copy made once and kept with the image; alpha is the context's.
  web_screen_draw__deps: ['$SW'],
  web_screen_draw: function (id, a, b, c, d, e, f, u0, v0, u1, v1, r, g, bl, alpha, fill) {
    var src = SW.canvases[id];
    if (!src || alpha <= 0) return;
    if (r < 1 || g < 1 || bl < 1) {
      var key = ((r * 255) | 0) + ',' + ((g * 255) | 0) + ',' + ((bl * 255) | 0);
      var set = SW.tints[id] || (SW.tints[id] = {});
      var copy = set[key];
      if (!copy) {
        var keys = Object.keys(set);
        if (keys.length >= 8) delete set[keys[0]];
        copy = document.createElement('canvas');
        copy.width = src.width;
        copy.height = src.height;
        var cc = copy.getContext('2d');
        cc.drawImage(src, 0, 0);
        var img = cc.getImageData(0, 0, copy.width, copy.height), px = img.data;
        for (var i = 0; i < px.length; i += 4) { px[i] *= r; px[i + 1] *= g; px[i + 2] *= bl; }
        cc.putImageData(img, 0, 0);
        set[key] = copy;
      }
      src = copy;
    }
    var ctx = SW.contexts[0];
    ctx.setTransform(a, b, c, d, e, f);
    ctx.globalAlpha = Math.min(1, alpha);
    var sx = u0 * src.width, sy = v0 * src.height, sw = (u1 - u0) * src.width, sh = (v1 - v0) * src.height;
    if (sw <= 0 || sh <= 0) return;
    if (fill < 1) {
      // A pie clockwise from the top, around the image's centre.
      var cx = src.width / 2, cy = src.height / 2, rad = Math.hypot(cx, cy);
      ctx.save();
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.arc(cx, cy, rad, -Math.PI / 2, -Math.PI / 2 + fill * 2 * Math.PI, false);
      ctx.closePath();
      ctx.clip();
      ctx.drawImage(src, sx, sy, sw, sh, sx, sy, sw, sh);
      ctx.restore();
    } else {
      ctx.drawImage(src, sx, sy, sw, sh, sx, sy, sw, sh);
    }
  },
  web_screen_done__deps: ['$SW'],
  web_screen_done: function () {
    var ctx = SW.contexts[0];
    if (SW.clipped) { ctx.restore(); SW.clipped = false; }
    ctx.globalAlpha = 1;
  },

  // --- text fields over the game's own ------------------------------------------
  // Places (or hides, when w is 0) the HTML input with this index over a
  // field, in CSS pixels; value is written only when it differs.
  web_field_place__deps: ['$SW'],
  web_field_place: function (index, x, y, w, h, fontPx, text, len, limit, focused) {
    var el = SW.fields[index];
    if (!el) {
      el = document.createElement('input');
      el.type = 'text';
      el.className = 'field';
      el.autocomplete = 'off';
      el.spellcheck = false;
      el.setAttribute('autocapitalize', 'words');
      el.setAttribute('enterkeyhint', 'done');
      el.addEventListener('input', function () {
        var bytes = lengthBytesUTF8(el.value) + 1, p = _malloc(bytes);
        stringToUTF8(el.value, p, bytes);
        _web_field_input(index, p);
        _free(p);
      });
      el.addEventListener('focus', function () { _web_field_focus(index, 1); });
      el.addEventListener('blur', function () { _web_field_focus(index, 0); });
      el.addEventListener('keydown', function (ev) {
        if (ev.key === 'Enter') { ev.preventDefault(); _web_field_key(index, 1); }
        if (ev.key === 'Escape') { ev.preventDefault(); el.blur(); _web_field_key(index, 2); }
      });
      (document.getElementById('stage') || document.body).appendChild(el);
      SW.fields[index] = el;
    }
    if (w <= 0) {
      if (el.style.display !== 'none') {
        if (document.activeElement === el) el.blur();
        el.style.display = 'none';
      }
      return;
    }
    el.style.display = 'block';
    el.style.left = x + 'px';
    el.style.top = y + 'px';
    el.style.width = w + 'px';
    el.style.height = h + 'px';
    // Under 16px a phone zooms the page in when the field takes the focus.
    el.style.fontSize = Math.max(16, fontPx) + 'px';
    if (limit > 0) el.maxLength = limit; else el.removeAttribute('maxLength');
    var v = SW.str(text, len);
    if (el.value !== v) el.value = v;
    if (!focused && document.activeElement === el) el.blur();
  },

  // --- the back button ---------------------------------------------------------
  // Keeps one entry of history ahead, so the browser's back stays in the
  // game and arrives as the back key.
  web_back_install: function () {
    if (!window.history || !history.pushState) return;
    history.replaceState({ snakes: 'base' }, '');
    history.pushState({ snakes: 'game' }, '');
    window.addEventListener('popstate', function () {
      history.pushState({ snakes: 'game' }, '');
      _web_back();
    });
  },

  // --- localStorage --------------------------------------------------------------
  // 0: read, text in *out (malloc'd, or 0 when nothing is stored);
  // 1: the storage refused to be read.
  web_storage_get: function (key, out) {
    try {
      var v = window.localStorage.getItem(UTF8ToString(key));
      if (v === null) { HEAP32[out >> 2] = 0; return 0; }
      var bytes = lengthBytesUTF8(v) + 1, p = _malloc(bytes);
      stringToUTF8(v, p, bytes);
      HEAP32[out >> 2] = p;
      return 0;
    } catch (e) {
      return 1;
    }
  },
  // 0 when stored; otherwise the write was refused (quota, a private window,
  // storage switched off) and what was there before is still there.
  web_storage_set: function (key, value) {
    try {
      window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 0;
    } catch (e) {
      return 1;
    }
  },
  web_storage_remove: function (key) {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
  },

  // --- sound ----------------------------------------------------------------------
  web_audio_init__deps: ['$SW'],
  web_audio_init: function () {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    try { SW.audio = new AC(); } catch (e) { return 0; }
    // Browsers start sound only from a touch, click or key.
    var resume = function () {
      if (SW.audio && SW.audio.state !== 'running') SW.audio.resume();
    };
    ['touchend', 'pointerup', 'mousedown', 'keydown'].forEach(function (t) {
      window.addEventListener(t, resume, true);
    });
    return 1;
  },
  web_audio_buffer__deps: ['$SW'],
  web_audio_buffer: function (id, samples, count, rate) {
    if (!SW.audio || count <= 0) return;
    var buf = SW.audio.createBuffer(1, count, rate);
    var data = buf.getChannelData(0), p = samples >> 1;
    for (var i = 0; i < count; ++i) data[i] = HEAP16[p + i] / 32768;
    SW.buffers[id] = buf;
  },
  web_audio_forget__deps: ['$SW'],
  web_audio_forget: function (id) { delete SW.buffers[id]; },
  web_audio_play__deps: ['$SW'],
  web_audio_play: function (voice, id, volume, loop) {
    var ctx = SW.audio, buf = SW.buffers[id];
    if (!ctx || !buf) return;
    var old = SW.voices[voice];
    if (old) { try { old.src.stop(); } catch (e) {} }
    var src = ctx.createBufferSource(), gain = ctx.createGain();
    src.buffer = buf;
    src.loop = !!loop;
    gain.gain.value = volume;
    src.connect(gain);
    gain.connect(ctx.destination);
    var entry = { src: src, gain: gain };
    src.onended = function () { if (SW.voices[voice] === entry) { delete SW.voices[voice]; SW.count(); } };
    SW.voices[voice] = entry;
    src.start();
    var stats = SW.count();
    stats.sounds = (stats.sounds || 0) + 1;
  },
  web_audio_stop__deps: ['$SW'],
  web_audio_stop: function (voice) {
    var v = SW.voices[voice];
    if (!v) return;
    try { v.src.stop(); } catch (e) {}
    delete SW.voices[voice];
    SW.count();
  },
  web_audio_volume__deps: ['$SW'],
  web_audio_volume: function (voice, volume) {
    var v = SW.voices[voice];
    if (v) v.gain.gain.value = volume;
  },

  // --- fetch --------------------------------------------------------------------------
  // GETs url; the answer arrives as web_fetched(token, status, bytes, length).
  web_fetch_get: function (token, url) {
    var u = UTF8ToString(url);
    fetch(u).then(function (r) {
      return r.arrayBuffer().then(function (b) { return [r.status, b]; });
    }).then(function (res) {
      var bytes = new Uint8Array(res[1]), p = _malloc(Math.max(1, bytes.length));
      HEAPU8.set(bytes, p);
      _web_fetched(token, res[0], p, bytes.length);
      _free(p);
    }, function () {
      _web_fetched(token, 0, 0, 0);
    });
  },

  // --- the page -------------------------------------------------------------------------
  web_log: function (level, text) {
    var s = UTF8ToString(text);
    if (level === 2) console.error(s); else if (level === 1) console.warn(s); else console.log(s);
  },
  web_page_hidden: function () { return document.hidden ? 1 : 0; },
  web_online: function () { return navigator.onLine === false ? 0 : 1; },
  web_now: function () { return performance.now(); },
  // The page's own timings, for the harness: navigation to the first frame,
  // script time per frame.
  web_report__deps: ['$SW'],
  web_report: function (firstFrameMs, frameMs) {
    var s = window.snakesStats || (window.snakesStats = { frames: [] });
    if (firstFrameMs >= 0 && s.firstFrameMs === undefined) s.firstFrameMs = firstFrameMs;
    if (frameMs >= 0) {
      s.count = (s.count || 0) + 1;  // every frame run, kept whole however long the page stays
      s.frames.push(frameMs);
      if (s.frames.length > 4000) s.frames.splice(0, 1000);
    }
  },
  // The server's own address, for the rooms: ws(s)://host/ of the page.
  web_room_url: function (out, size) {
    var l = window.location;
    var url = (l.protocol === 'https:' ? 'wss://' : 'ws://') + l.host + '/';
    stringToUTF8(url, out, size);
  }
});
