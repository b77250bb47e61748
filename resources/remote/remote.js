// The remote control's page for phones: it talks to the application over
// the WebSocket of the server that served it (docs/remote.md). Every text
// that comes from the application goes into the page as text, never markup.
'use strict';

var TOKEN_KEY = 'remote-token';
var PAGE_SIZE = 50;
var SKIP_SECONDS = 10;

var socket = null;
var retryDelay = 1000;
var retryTimer = 0;
var pairedNow = false;
var triedToken = false;

// What plays, as the last now_playing said, and when it said so: the
// position moves on by itself while the video plays.
var now = { state: 'stopped' };
var nowAt = 0;
var seeking = false;
var volumeHeld = false;

// The list on show: its kind, the show it narrows to, the search text, and
// the request whose answer it waits for.
var view = { kind: 'library', show: '', query: '', items: [], total: 0, waiting: null };

function $(id) { return document.getElementById(id); }

function storedToken() {
  try {
    return window.localStorage.getItem(TOKEN_KEY) || '';
  } catch (e) {
    return '';
  }
}

function storeToken(token) {
  try {
    if (token)
      window.localStorage.setItem(TOKEN_KEY, token);
    else
      window.localStorage.removeItem(TOKEN_KEY);
  } catch (e) { }
}

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN)
    socket.send(JSON.stringify(message));
}

function text(value) {
  return value === undefined || value === null ? '' : String(value);
}

function number(value) {
  var n = Number(value);
  return isFinite(n) ? n : 0;
}

function clock(seconds) {
  seconds = Math.max(0, Math.floor(number(seconds)));
  var h = Math.floor(seconds / 3600);
  var m = Math.floor(seconds / 60) % 60;
  var s = seconds % 60;
  var ss = (s < 10 ? '0' : '') + s;
  if (h > 0)
    return h + ':' + (m < 10 ? '0' : '') + m + ':' + ss;
  return m + ':' + ss;
}

function episodeLabel(item) {
  var season = number(item.season);
  var episode = number(item.episode);
  if (!text(item.show) || (!season && !episode))
    return '';
  return 'S' + (season < 10 ? '0' : '') + season + 'E' + (episode < 10 ? '0' : '') + episode;
}

// --- Connection -----------------------------------------------------------

// A message while there is no connection: what the page shows is then
// as it was when the connection dropped, and dimmed.
function setStatus(message) {
  $('status').textContent = message;
  $('status').hidden = !message;
  document.body.classList.toggle('offline', !!message);
}

function connect() {
  retryTimer = 0;
  var url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/';
  try {
    socket = new WebSocket(url);
  } catch (e) {
    scheduleRetry();
    return;
  }
  socket.onopen = function() {
    retryDelay = 1000;
    setStatus('');
  };
  socket.onmessage = function(event) {
    var message = null;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (message && typeof message === 'object')
      receive(message);
  };
  socket.onclose = function() {
    socket = null;
    pairedNow = false;
    scheduleRetry();
  };
}

function scheduleRetry() {
  setStatus('Disconnected — retrying');
  if (retryTimer)
    return;
  retryTimer = setTimeout(connect, retryDelay);
  retryDelay = Math.min(retryDelay * 2, 8000);
}

// --- Messages -------------------------------------------------------------

function receive(message) {
  if (message.error !== undefined) {
    failed(message);
    return;
  }
  switch (message.type) {
  case 'hello':
    if (!message.paired && !pairedNow)
      startPairing();
    break;
  case 'paired':
    paired(message);
    break;
  case 'now_playing':
    showNowPlaying(message);
    break;
  case 'library':
  case 'shows':
  case 'playlists':
    showList(message);
    break;
  case 'revoked':
    storeToken('');
    pairedNow = false;
    showPairing('This device was forgotten on the computer. Enter the code again to pair.');
    break;
  }
}

function failed(message) {
  var request = message.request && typeof message.request === 'object' ? message.request : {};
  if (request.type === 'pair') {
    if (triedToken) {
      // The token opens nothing any more: the code it is.
      triedToken = false;
      storeToken('');
      showPairing('This device is no longer paired. Enter the code shown on the computer.');
      return;
    }
    var left = number(message.tries_left);
    showPairing(text(message.error) + (message.tries_left !== undefined ? ' (' + left + (left === 1 ? ' try' : ' tries') + ' left)' : ''), true);
    $('pair-code').value = '';
    $('pair-code').focus();
    return;
  }
  if (message.error === 'not paired') {
    pairedNow = false;
    showPairing('');
    return;
  }
  if (view.waiting && request.type === view.waiting.type) {
    view.waiting = null;
    $('list-empty').textContent = text(message.error);
    $('list-empty').hidden = false;
    return;
  }
  flash(text(message.error));
}

var flashTimer = 0;
function flash(message) {
  $('now-detail').textContent = message;
  $('now-detail').classList.add('error');
  clearTimeout(flashTimer);
  flashTimer = setTimeout(function() {
    $('now-detail').classList.remove('error');
    drawNowPlaying();
  }, 3000);
}

// --- Pairing ----------------------------------------------------------------

function startPairing() {
  var token = storedToken();
  if (token) {
    triedToken = true;
    send({ type: 'pair', token: token });
    return;
  }
  showPairing('');
}

function showPairing(message, isError) {
  $('remote').hidden = true;
  $('pair').hidden = false;
  $('pair-message').textContent = message || '';
  $('pair-message').classList.toggle('error', !!isError);
  $('pair-button').disabled = false;
}

function submitCode(event) {
  if (event)
    event.preventDefault();
  var code = $('pair-code').value.replace(/\D/g, '');
  $('pair-code').value = code;
  if (code.length !== 6) {
    $('pair-message').textContent = 'The code has 6 digits.';
    $('pair-message').classList.add('error');
    return;
  }
  triedToken = false;
  $('pair-button').disabled = true;
  send({ type: 'pair', code: code, name: $('pair-name').value.trim() || 'Phone' });
}

function paired(message) {
  pairedNow = true;
  triedToken = false;
  if (typeof message.token === 'string' && /^[0-9a-f]{64}$/.test(message.token))
    storeToken(message.token);
  $('pair').hidden = true;
  $('remote').hidden = false;
  $('pair-code').value = '';
  requestList(true);
}

// --- Now playing ------------------------------------------------------------

function currentPosition() {
  var position = number(now.position);
  if (now.state === 'playing')
    position += (Date.now() - nowAt) / 1000;
  var duration = number(now.duration);
  return duration > 0 ? Math.min(position, duration) : position;
}

function showNowPlaying(message) {
  now = message;
  nowAt = Date.now();
  clearTimeout(flashTimer);
  $('now-detail').classList.remove('error');
  drawNowPlaying();
  markCurrent();
}

function drawNowPlaying() {
  var item = now.item && typeof now.item === 'object' ? now.item : null;
  var stopped = now.state !== 'playing' && now.state !== 'paused';
  $('now-title').textContent = stopped ? 'Nothing is playing' : (item ? text(item.title) : 'Playing');
  var detail = [];
  if (!stopped && item && text(item.show)) {
    detail.push(text(item.show));
    if (episodeLabel(item))
      detail.push(episodeLabel(item));
  }
  if (now.state === 'paused')
    detail.push('Paused');
  $('now-detail').textContent = detail.join(' · ');
  var toggle = $('toggle');
  toggle.classList.toggle('playing', now.state === 'playing');
  toggle.setAttribute('aria-label', now.state === 'playing' ? 'Pause' : 'Play');
  toggle.disabled = stopped;
  ['back', 'forward', 'stop', 'seek'].forEach(function(id) { $(id).disabled = stopped; });
  $('volume').disabled = stopped;
  if (!volumeHeld && now.volume !== undefined)
    $('volume').value = String(Math.round(number(now.volume) * 100));
  drawPosition();
}

function drawPosition() {
  var stopped = now.state !== 'playing' && now.state !== 'paused';
  var duration = stopped ? 0 : number(now.duration);
  var position = stopped ? 0 : currentPosition();
  $('seek').max = String(Math.max(0, Math.round(duration)));
  if (!seeking)
    $('seek').value = String(Math.floor(position));
  $('position').textContent = clock(seeking ? number($('seek').value) : position);
  $('duration').textContent = clock(duration);
}

function skip(seconds) {
  var duration = number(now.duration);
  var target = Math.max(0, currentPosition() + seconds);
  if (duration > 0)
    target = Math.min(target, duration);
  send({ type: 'seek', position: Math.floor(target) });
}

// --- Lists ------------------------------------------------------------------

function selectTab(kind) {
  view.kind = kind;
  view.show = '';
  ['library', 'shows', 'playlists'].forEach(function(name) {
    $('tab-' + name).setAttribute('aria-selected', String(name === kind));
  });
  requestList(true);
}

function openShow(show) {
  view.kind = 'library';
  view.show = show;
  requestList(true);
}

function requestList(fresh) {
  if (fresh) {
    view.items = [];
    view.total = 0;
    $('list').textContent = '';
    window.scrollTo(0, 0);
  }
  var request = { type: view.kind, offset: view.items.length, limit: PAGE_SIZE };
  if (view.kind === 'library' && view.show)
    request.show = view.show;
  else if (view.kind === 'library' && view.query)
    request.query = view.query;
  view.waiting = request;
  drawListHead();
  $('more').hidden = true;
  $('list-empty').hidden = true;
  send(request);
}

function drawListHead() {
  var inShow = view.kind === 'library' && !!view.show;
  $('list-back').hidden = !inShow;
  $('list-title').hidden = !inShow;
  $('list-title').textContent = inShow ? view.show : '';
  $('search').hidden = view.kind !== 'library' || inShow;
}

// Whether an answer is the one the list waits for: an answer to a request
// since replaced is dropped.
function answers(message, request) {
  return request && message.type === request.type && number(message.offset) === request.offset
    && text(message.show) === text(request.show) && text(message.query) === text(request.query);
}

function showList(message) {
  if (!answers(message, view.waiting))
    return;
  view.waiting = null;
  var items = Array.isArray(message.items) ? message.items : [];
  view.total = number(message.total);
  var list = $('list');
  items.forEach(function(item) {
    if (item && typeof item === 'object') {
      view.items.push(item);
      list.appendChild(listEntry(message.type, item));
    }
  });
  $('more').hidden = view.items.length >= view.total || items.length === 0;
  var empty = view.items.length === 0;
  $('list-empty').hidden = !empty;
  if (empty) {
    $('list-empty').textContent = message.type === 'playlists' ? 'No playlists yet.'
      : message.type === 'shows' ? 'No shows in the library.'
      : view.query ? 'Nothing matches “' + view.query + '”.' : 'The library is empty.';
  }
  markCurrent();
}

function listEntry(kind, item) {
  var li = document.createElement('li');
  var button = document.createElement('button');
  button.type = 'button';
  var title = document.createElement('span');
  title.className = 'item-title';
  var detail = document.createElement('span');
  detail.className = 'item-detail';
  var parts = [];
  if (kind === 'shows') {
    title.textContent = text(item.show);
    var seasons = number(item.seasons);
    var episodes = number(item.episodes);
    parts.push(seasons + (seasons === 1 ? ' season' : ' seasons'));
    parts.push(episodes + (episodes === 1 ? ' episode' : ' episodes'));
    button.addEventListener('click', function() { openShow(text(item.show)); });
  } else if (kind === 'playlists') {
    title.textContent = text(item.name);
    var entries = number(item.entries);
    parts.push(entries + (entries === 1 ? ' video' : ' videos'));
    button.addEventListener('click', function() { send({ type: 'play', playlist: number(item.id) }); });
  } else {
    li.dataset.id = String(number(item.id));
    title.textContent = text(item.title);
    if (text(item.show) && !view.show)
      parts.push(text(item.show));
    if (episodeLabel(item))
      parts.push(episodeLabel(item));
    if (text(item.episode_title) && text(item.episode_title) !== text(item.title))
      parts.push(text(item.episode_title));
    if (number(item.year) > 0 && !text(item.show))
      parts.push(String(number(item.year)));
    if (number(item.duration) > 0)
      parts.push(clock(item.duration));
    button.addEventListener('click', function() { send({ type: 'play', id: number(item.id) }); });
  }
  detail.textContent = parts.join(' · ');
  button.appendChild(title);
  button.appendChild(detail);
  li.appendChild(button);
  return li;
}

// The video that plays stands out in the list.
function markCurrent() {
  var id = now.item && now.state !== 'stopped' ? String(number(now.item.id)) : '';
  Array.prototype.forEach.call($('list').children, function(li) {
    li.classList.toggle('current', !!id && li.dataset.id === id);
  });
}

// --- Wiring -----------------------------------------------------------------

(function wire() {
  $('pair-form').addEventListener('submit', submitCode);
  $('pair-code').addEventListener('input', function() {
    var digits = this.value.replace(/\D/g, '').slice(0, 6);
    if (digits !== this.value)
      this.value = digits;
  });
  $('toggle').addEventListener('click', function() {
    send({ type: now.state === 'playing' ? 'pause' : 'resume' });
  });
  $('back').addEventListener('click', function() { skip(-SKIP_SECONDS); });
  $('forward').addEventListener('click', function() { skip(SKIP_SECONDS); });
  $('previous').addEventListener('click', function() { send({ type: 'previous' }); });
  $('next').addEventListener('click', function() { send({ type: 'next' }); });
  $('stop').addEventListener('click', function() { send({ type: 'stop' }); });
  $('seek').addEventListener('input', function() {
    seeking = true;
    drawPosition();
  });
  $('seek').addEventListener('change', function() {
    seeking = false;
    send({ type: 'seek', position: number(this.value) });
  });
  // While the slider moves, at most a few levels a second go out; the
  // last one goes when it is let go.
  var volumeSentAt = 0;
  $('volume').addEventListener('input', function() {
    volumeHeld = true;
    if (Date.now() - volumeSentAt < 150)
      return;
    volumeSentAt = Date.now();
    send({ type: 'volume', level: number(this.value) / 100 });
  });
  $('volume').addEventListener('change', function() {
    volumeHeld = false;
    send({ type: 'volume', level: number(this.value) / 100 });
  });
  ['library', 'shows', 'playlists'].forEach(function(kind) {
    $('tab-' + kind).addEventListener('click', function() { selectTab(kind); });
  });
  $('list-back').addEventListener('click', function() { selectTab('shows'); });
  $('more').addEventListener('click', function() { requestList(false); });
  var searchTimer = 0;
  $('search').addEventListener('input', function() {
    clearTimeout(searchTimer);
    var query = this.value.trim();
    searchTimer = setTimeout(function() {
      if (query === view.query)
        return;
      view.query = query;
      requestList(true);
    }, 300);
  });
  setInterval(function() {
    if (now.state === 'playing')
      drawPosition();
  }, 500);
  setStatus('Connecting…');
  connect();
})();
