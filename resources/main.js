'use strict';
// The library page. Everything it shows comes from the program's
// messages, and every text that comes from files (names, titles, folders,
// tags) reaches the page through textContent, never as markup.

var state = {
  items: [],          // the program's item records, with derived fields
  byId: new Map(),
  locations: [],
  view: 'all',        // all | films | series | folders | recent
  layout: 'grid',     // grid | list
  sort: 'title',
  query: '',
  show: null,         // the show opened in the series view
  folder: null,       // {loc, path} opened in the folders view
  phase: 'loading',
  found: 0,
  received: false,
  menuItem: null,
  lastFocus: null,
  selected: new Set(),   // ids chosen with Ctrl/Shift+click, Ctrl+A or Space
  anchor: null,          // where a Shift+click range starts
  shown: []              // the videos of the view drawn last, for Ctrl+A
};

var RENDER_STEP = 240;   // cards drawn at once; more as the user scrolls

function post(message) {
  try {
    window.webkit.messageHandlers.mainMessageHandler.postMessage(message);
  } catch (e) {
    // Opened outside the application: nothing to talk to.
  }
}

function $(id) { return document.getElementById(id); }

function el(tag, className, text) {
  var node = document.createElement(tag);
  if (className)
    node.className = className;
  if (text !== undefined && text !== null)
    node.textContent = String(text);
  return node;
}

var numberFormat = new Intl.NumberFormat('en-US');

function clock(seconds) {
  seconds = Math.round(Number(seconds) || 0);
  if (seconds <= 0)
    return '';
  var hours = Math.floor(seconds / 3600);
  var minutes = Math.floor((seconds % 3600) / 60);
  var rest = String(seconds % 60).padStart(2, '0');
  return hours > 0 ? hours + ':' + String(minutes).padStart(2, '0') + ':' + rest : minutes + ':' + rest;
}

function bytes(size) {
  var n = Number(size) || 0;
  if (n <= 0)
    return '';
  var units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  var unit = 0;
  while (n >= 1000 && unit < units.length - 1) {
    n /= 1000;
    unit++;
  }
  return (unit === 0 ? n : n.toFixed(n < 10 ? 1 : 0)) + ' ' + units[unit];
}

function pad2(n) { return String(n).padStart(2, '0'); }

function episodeLabel(item) { return 'S' + pad2(item.season) + 'E' + pad2(item.episode); }

// Derived fields, computed once per message: what a card says and what
// search and sorting look at.
function prepare(record) {
  var item = {
    id: Number(record.id), loc: Number(record.location_id), path: String(record.path || ''), folder: String(record.folder || ''),
    file: String(record.file_name || ''), title: String(record.title || ''), year: record.year, show: String(record.show || ''),
    season: record.season, episode: record.episode, ep_title: String(record.episode_title || ''), duration: record.duration,
    width: Number(record.width) || 0, height: Number(record.height) || 0, size: record.size, codecs: String(record.codecs || ''),
    added: String(record.date_added || ''), modified: String(record.modified || ''), tags: String(record.tags || ''),
    thumb: typeof record.thumb === 'string' ? record.thumb : ''
  };
  item.duration = Number(item.duration) || 0;
  item.year = Number(item.year) || 0;
  item.season = Number(item.season) || 0;
  item.episode = Number(item.episode) || 0;
  item.isEpisode = !!item.show;
  item.name = item.isEpisode ? item.show : (item.year ? item.title + ' (' + item.year + ')' : item.title);
  // The collator ignores case; the search compares lower case with lower
  // case (the locale-free lowering is many times faster over a library).
  item.sortTitle = item.isEpisode ? item.show + ' ' + pad2(item.season) + pad2(item.episode) : item.title;
  setWatchState(item, record.watched, record.position);
  item.played = String(record.played || '');
  item.haystack = [item.title, item.show, item.ep_title, item.folder, item.file, item.tags, item.year || ''].join('\n').toLowerCase();
  return item;
}

// A video is offline when its folder is.
function markOnline() {
  var offline = new Set(state.locations.filter(function(l) { return !l.online; }).map(function(l) { return l.id; }));
  state.items.forEach(function(item) { item.online = !offline.has(item.loc); });
}

// Names that occur more than once are told apart by their folder.
function markTwins(items) {
  var seen = new Map();
  items.forEach(function(item) {
    var key = item.isEpisode ? item.show + '|' + item.season + '|' + item.episode : item.name;
    seen.set(key, (seen.get(key) || 0) + 1);
  });
  items.forEach(function(item) {
    var key = item.isEpisode ? item.show + '|' + item.season + '|' + item.episode : item.name;
    item.twin = seen.get(key) > 1;
  });
}

function locationOf(item) {
  for (var i = 0; i < state.locations.length; i++) {
    if (Number(state.locations[i].id) === Number(item.loc))
      return state.locations[i];
  }
  return null;
}

function folderText(item) {
  var location = locationOf(item);
  var base = location ? location.name : '';
  return item.folder ? (base ? base + ' / ' : '') + item.folder.split('/').join(' / ') : base;
}

function subtitle(item) {
  var parts = [];
  if (item.isEpisode)
    parts.push(episodeLabel(item) + (item.ep_title ? ' · ' + item.ep_title : ''));
  else
    parts.push(folderText(item) || item.file);
  if (item.twin && item.isEpisode)
    parts.push(folderText(item));
  return parts.join(' · ');
}

// A colour from the title, so placeholders differ from one another.
function hue(text) {
  var h = 0;
  for (var i = 0; i < text.length; i++)
    h = (h * 31 + text.charCodeAt(i)) % 360;
  return h;
}

function initial(text) {
  var match = String(text).match(/[\p{L}\p{N}]/u);
  return match ? match[0].toLocaleUpperCase() : '•';
}

// The picture of a card: the thumbnail when the program sends one, else
// the title's initial on a colour of its own.
function art(item, label) {
  var box = el('div', 'art');
  var h = hue(label);
  box.style.background = 'linear-gradient(135deg, hsl(' + h + ', 45%, 42%), hsl(' + ((h + 40) % 360) + ', 50%, 28%))';
  box.append(el('span', 'initial', initial(label)));
  if (item && item.thumb && /^(file|data):/.test(item.thumb))
    showThumb(box, item.thumb);
  else if (item)
    watchForThumb(box, item);
  if (item && item.duration)
    box.append(el('span', 'badge', clock(item.duration)));
  if (item && item.watched)
    box.append(el('span', 'watched', '✓'));
  if (item && item.progress > 0) {
    var bar = el('div', 'progress');
    var fill = el('span');
    fill.style.width = Math.min(100, Math.max(0, Number(item.progress) * 100)) + '%';
    bar.append(fill);
    box.append(bar);
  }
  return box;
}

// ---- Thumbnails, asked for as cards come into view ----

var thumbs = new Map();        // id -> file: URL of the thumbnail the program sent
var thumbsAsked = new Set();   // ids asked for once this session
var thumbWatch = 'IntersectionObserver' in window ? new IntersectionObserver(function(entries) {
  entries.forEach(function(entry) {
    if (!entry.isIntersecting)
      return;
    thumbWatch.unobserve(entry.target);
    askThumb(Number(entry.target.dataset.thumbId));
  });
}, { rootMargin: '300px' }) : null;

function fileUrl(path) {
  return 'file://' + String(path).split('/').map(encodeURIComponent).join('/');
}

function showThumb(box, url) {
  if (box.querySelector('img'))
    return;
  var img = el('img');
  img.alt = '';
  img.src = url;
  img.addEventListener('error', function() { img.remove(); });
  // Under the duration, the watched mark and the progress bar.
  box.prepend(img);
}

function watchForThumb(box, item) {
  if (!item.online || !item.path)
    return;
  // Marked even when asked already: an answer still on its way finds the
  // cards that a new list has drawn since the question.
  box.dataset.thumbId = item.id;
  if (thumbsAsked.has(item.id))
    return;
  if (thumbWatch)
    thumbWatch.observe(box);
  else
    askThumb(item.id);
}

function askThumb(id) {
  var item = state.byId && state.byId.get(id);
  if (!item || item.thumb || thumbsAsked.has(id))
    return;
  thumbsAsked.add(id);
  post({ kind: 'thumb', path: item.path });
}

function card(item) {
  var node = el('button', 'card' + (item.online ? '' : ' offline'));
  node.dataset.id = item.id;
  node.title = item.path;
  var label = item.isEpisode ? item.show : item.title;
  node.append(art(item, label), el('div', 'card-title', item.name), el('div', 'card-sub', subtitle(item)));
  markSelected(node, item.id);
  return node;
}

// ---- Choosing what to show ----

var queryWords = { query: null, words: [] };

function matchesQuery(item) {
  if (!state.query)
    return true;
  if (queryWords.query !== state.query)
    queryWords = { query: state.query, words: state.query.toLowerCase().split(/\s+/).filter(Boolean) };
  var words = queryWords.words;
  for (var i = 0; i < words.length; i++) {
    if (item.haystack.indexOf(words[i]) < 0)
      return false;
  }
  return true;
}

// One collator for every comparison of titles: building one per call (what
// localeCompare with options does) costs more than the comparison itself.
var titleCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function byTitle(a, b) {
  return titleCollator.compare(a.sortTitle, b.sortTitle) || a.id - b.id;
}

function byAdded(a, b) {
  return a.added < b.added ? 1 : a.added > b.added ? -1 : b.id - a.id;
}

var orders = {
  title: byTitle,
  added: byAdded,
  duration: function(a, b) { return b.duration - a.duration || byTitle(a, b); },
  year: function(a, b) { return b.year - a.year || byTitle(a, b); }
};

// The library in each order, sorted once per order and per list of items:
// a keystroke in the search only filters it.
var sortedCache = new Map();

function sortedItems(order) {
  if (!sortedCache.has(order))
    sortedCache.set(order, state.items.slice().sort(orders[order] || byTitle));
  return sortedCache.get(order);
}

function visibleItems() {
  if (state.view === 'recent')
    return sortedItems('added').filter(matchesQuery).slice(0, 60);
  var films = state.view === 'films';
  return sortedItems(state.sort).filter(function(item) { return !(films && item.isEpisode) && matchesQuery(item); });
}

// ---- Drawing ----

var pending = null;   // the rest of a long list, drawn as the user scrolls

function clearContent() {
  var content = $('content');
  content.textContent = '';
  pending = null;
  return content;
}

function emptyState(title, text) {
  var box = el('div', 'empty');
  box.append(el('h2', '', title), el('p', '', text));
  return box;
}

function drawCards(container, items) {
  var grid = el('div', 'grid');
  container.append(grid);
  var at = 0;
  function more() {
    var end = Math.min(items.length, at + RENDER_STEP);
    var fragment = document.createDocumentFragment();
    for (; at < end; at++)
      fragment.append(card(items[at]));
    grid.append(fragment);
    pending = at < items.length ? more : null;
  }
  more();
}

function drawList(container, items) {
  var table = el('table', 'list');
  var head = el('tr');
  ['Title', 'Folder', 'Duration', 'Resolution', 'Size', 'Added'].forEach(function(name) { head.append(el('th', '', name)); });
  var thead = el('thead');
  thead.append(head);
  var body = el('tbody');
  table.append(thead, body);
  container.append(table);
  var at = 0;
  function more() {
    var end = Math.min(items.length, at + RENDER_STEP * 2);
    var fragment = document.createDocumentFragment();
    for (; at < end; at++) {
      var item = items[at];
      var row = el('tr', 'row' + (item.online ? '' : ' offline'));
      row.dataset.id = item.id;
      row.tabIndex = 0;
      row.title = item.path;
      var name = item.isEpisode ? item.show + ' ' + episodeLabel(item) + (item.ep_title ? ' · ' + item.ep_title : '') : item.name;
      row.append(el('td', '', name), el('td', '', folderText(item)), el('td', 'num', clock(item.duration)),
        el('td', 'num', item.width ? item.width + '×' + item.height : ''), el('td', 'num', bytes(item.size)),
        el('td', '', String(item.added || '').slice(0, 10)));
      markSelected(row, item.id);
      fragment.append(row);
    }
    body.append(fragment);
    pending = at < items.length ? more : null;
  }
  more();
}

function drawItems(container, items) {
  state.shown = items;
  if (state.layout === 'list')
    drawList(container, items);
  else
    drawCards(container, items);
}

function setCrumbs(parts) {
  var crumbs = $('crumbs');
  crumbs.textContent = '';
  crumbs.hidden = parts.length === 0;
  parts.forEach(function(part, i) {
    if (i > 0)
      crumbs.append(el('span', '', '›'));
    if (part.go) {
      var button = el('button', '', part.label);
      button.addEventListener('click', part.go);
      crumbs.append(button);
    } else {
      crumbs.append(el('span', 'here', part.label));
    }
  });
}

function groupShows(items) {
  var shows = new Map();
  items.forEach(function(item) {
    if (!item.isEpisode)
      return;
    if (!shows.has(item.show))
      shows.set(item.show, []);
    shows.get(item.show).push(item);
  });
  return shows;
}

function drawSeries(content, items) {
  var shows = groupShows(items);
  if (state.show && shows.has(state.show)) {
    setCrumbs([{ label: 'Series', go: function() { state.show = null; render(); } }, { label: state.show }]);
    var episodes = shows.get(state.show).slice().sort(function(a, b) {
      return a.season - b.season || a.episode - b.episode || byTitle(a, b);
    });
    var seasons = new Map();
    episodes.forEach(function(item) {
      if (!seasons.has(item.season))
        seasons.set(item.season, []);
      seasons.get(item.season).push(item);
    });
    state.shown = episodes;
    content.append(markBar(episodes.length === 1 ? 'episode' : 'show', episodes));
    seasons.forEach(function(list, season) {
      var head = seasonHeader(season, list);
      head.firstChild.append(exportButton({ kind: 'season', show: state.show, season: Number(season) }, state.show + ', season ' + season));
      head.firstChild.append(playlistButton(list, state.show + ', season ' + season));
      content.append(head);
      var ul = el('ul', 'episode-list');
      list.forEach(function(item) {
        var li = el('li');
        var button = el('button', item.online ? '' : 'offline');
        button.dataset.id = item.id;
        button.title = item.path;
        var label = item.ep_title || 'Episode ' + item.episode;
        if (item.twin)
          label += ' · ' + folderText(item);
        button.append(el('span', 'number', 'E' + pad2(item.episode)), el('span', '', label), episodeMark(item), el('span', 'number', clock(item.duration)));
        markSelected(button, item.id);
        li.append(button);
        ul.append(li);
      });
      content.append(ul);
    });
    return episodes.length;
  }
  state.show = null;
  setCrumbs([]);
  var names = Array.from(shows.keys()).sort(titleCollator.compare);
  if (names.length === 0) {
    content.append(emptyState('No series found', 'Episodes are recognised from names such as “Show S01E02”, “Show 1x02” or “Episode 2” in a folder named after the show.'));
    return 0;
  }
  var grid = el('div', 'grid');
  names.forEach(function(name) {
    var list = shows.get(name);
    var seasons = new Set(list.map(function(item) { return item.season; }));
    var node = el('button', 'card');
    node.dataset.show = name;
    node.append(art(null, name), el('div', 'card-title', name),
      el('div', 'card-sub', (seasons.size === 1 ? '1 season' : seasons.size + ' seasons') + ' · ' + (list.length === 1 ? '1 episode' : list.length + ' episodes')));
    grid.append(node);
  });
  content.append(grid);
  return names.length;
}

function drawFolders(content, items) {
  var here = state.folder;
  if (!here) {
    setCrumbs([]);
    var ul = el('ul', 'folder-list');
    state.locations.forEach(function(location) {
      var li = el('li');
      var button = el('button', location.online ? '' : 'offline');
      button.dataset.loc = location.id;
      button.dataset.path = '';
      button.title = location.path;
      button.append(el('span', '', location.name), el('span', 'count', (location.online ? '' : 'offline · ') + numberFormat.format(location.count)));
      li.append(button);
      ul.append(li);
    });
    content.append(ul);
    return state.locations.length;
  }
  var location = state.locations.find(function(l) { return Number(l.id) === Number(here.loc); });
  if (!location) {
    state.folder = null;
    return drawFolders(content, items);
  }
  var parts = here.path ? here.path.split('/') : [];
  var crumbs = [{ label: 'Folders', go: function() { state.folder = null; render(); } }];
  crumbs.push(parts.length ? { label: location.name, go: function() { state.folder = { loc: here.loc, path: '' }; render(); } } : { label: location.name });
  parts.forEach(function(part, i) {
    var path = parts.slice(0, i + 1).join('/');
    crumbs.push(i === parts.length - 1 ? { label: part } : { label: part, go: function() { state.folder = { loc: here.loc, path: path }; render(); } });
  });
  setCrumbs(crumbs);
  var exportRow = el('div', 'export-row');
  exportRow.append(exportButton({ kind: 'folder', location: Number(here.loc), folder: here.path }, here.path ? location.name + '/' + here.path : location.name));
  content.append(exportRow);
  var prefix = here.path ? here.path + '/' : '';
  var inFolder = items.filter(function(item) {
    return Number(item.loc) === Number(here.loc) && (prefix === '' || item.folder === here.path || String(item.folder || '').indexOf(prefix) === 0);
  });
  if (inFolder.length)
    exportRow.append(playlistButton(inFolder.slice().sort(orders[state.sort] || byTitle), here.path ? location.name + '/' + here.path : location.name));
  content.append(markBar('folder', inFolder));
  var subfolders = new Map();
  var direct = [];
  items.forEach(function(item) {
    if (Number(item.loc) !== Number(here.loc))
      return;
    var folder = String(item.folder || '');
    if (folder === here.path) {
      direct.push(item);
    } else if (prefix === '' || folder.indexOf(prefix) === 0) {
      var below = folder.slice(prefix.length).split('/')[0];
      subfolders.set(below, (subfolders.get(below) || 0) + 1);
    }
  });
  if (subfolders.size) {
    var list = el('ul', 'folder-list');
    Array.from(subfolders.keys()).sort(function(a, b) { return a.localeCompare(b, undefined, { numeric: true }); }).forEach(function(name) {
      var li = el('li');
      var button = el('button');
      button.dataset.loc = here.loc;
      button.dataset.path = prefix + name;
      button.append(el('span', '', name), el('span', 'count', numberFormat.format(subfolders.get(name))));
      li.append(button);
      list.append(li);
    });
    content.append(list);
  }
  drawItems(content, direct.sort(orders[state.sort] || byTitle));
  return direct.length + subfolders.size;
}

function render() {
  if (!state.received)
    return;
  document.body.classList.remove('loading');
  var content = clearContent();
  var items = state.items;
  var shownCount = 0;
  state.shown = [];
  if (state.view === 'series') {
    shownCount = drawSeries(content, items.filter(matchesQuery));
  } else if (state.view === 'folders') {
    shownCount = drawFolders(content, items.filter(matchesQuery));
  } else if (state.view === 'playlists') {
    shownCount = drawPlaylists(content);
  } else {
    setCrumbs([]);
    var list = visibleItems();
    shownCount = list.length;
    if (list.length === 0)
      content.append(noneState());
    else
      drawItems(content, list);
  }
  if (state.view === 'all')
    drawContinueRow(content);
  $('layout-toggle').textContent = state.layout === 'grid' ? '☰' : '▦';
  $('layout-toggle').setAttribute('aria-label', state.layout === 'grid' ? 'Show as list' : 'Show as grid');
  post({ kind: 'shown', count: shownCount });
}

function noneState() {
  if (state.query)
    return emptyState('Nothing matches “' + state.query + '”', 'Search looks at titles, folders and tags.');
  if (state.items.length === 0 && state.phase !== 'ready')
    return emptyState('Looking for videos…', 'Videos appear here as they are found.');
  if (state.items.length === 0)
    return emptyState('No videos yet', 'Add a folder that holds videos with “Folders…”.');
  return emptyState('Nothing here', state.view === 'films' ? 'Every video in the library is an episode of a series.' : '');
}

function updateStatus() {
  var status = $('status');
  var count = state.items.length;
  var offline = state.locations.filter(function(l) { return !l.online; });
  var text;
  var found = Math.max(state.found, count);
  if (state.phase === 'indexing' && state.fresh > 0)
    text = 'Indexing: ' + numberFormat.format(state.added) + ' of ' + numberFormat.format(state.fresh) + ' new videos added';
  else if (state.phase === 'indexing' && count > 0)
    text = (count === 1 ? 'One video' : numberFormat.format(count) + ' videos') + ' · looking for changes…';
  else if (state.phase === 'indexing')
    text = found ? 'Indexing: ' + numberFormat.format(found) + (found === 1 ? ' video found' : ' videos found') : 'Indexing: looking for videos…';
  else if (state.phase === 'loading')
    text = 'Loading your library…';
  else
    text = count === 1 ? 'One video' : numberFormat.format(count) + ' videos';
  if (offline.length)
    text += ' · offline: ' + offline.map(function(l) { return l.name; }).join(', ');
  status.textContent = text;
}

// ---- Sheets: details, folders, menu ----

function openSheet(id) {
  state.lastFocus = document.activeElement;
  $(id).hidden = false;
  var first = $(id).querySelector('button');
  if (first)
    first.focus();
}

function closeSheets() {
  var closed = false;
  ['details', 'locations', 'remote'].forEach(function(id) {
    if (!$(id).hidden) {
      $(id).hidden = true;
      closed = true;
    }
  });
  if (closed && state.lastFocus && document.contains(state.lastFocus))
    state.lastFocus.focus();
  return closed;
}

function showDetails(id) {
  var item = state.byId.get(Number(id));
  if (!item)
    return;
  var artBox = $('details-art');
  artBox.replaceWith(Object.assign(art(item, item.isEpisode ? item.show : item.title), { id: 'details-art' }));
  $('details-title').textContent = item.isEpisode ? item.show : item.name;
  $('details-sub').textContent = item.isEpisode ? episodeLabel(item) + (item.ep_title ? ' · ' + item.ep_title : '') : (item.title !== item.file ? item.file : '');
  var facts = $('details-facts');
  facts.textContent = '';
  var rows = [
    ['Duration', clock(item.duration)],
    ['Resolution', item.width ? item.width + ' × ' + item.height : ''],
    ['Codecs', item.codecs],
    ['Size', bytes(item.size)],
    ['Year', item.year || ''],
    ['Added', String(item.added || '').slice(0, 10)],
    ['Modified', item.modified],
    ['Tags', item.tags],
    ['Folder', folderText(item)],
    ['File', item.path],
    ['State', item.online ? '' : 'Offline: the folder cannot be reached']
  ];
  rows.forEach(function(row) {
    if (row[1] === '' || row[1] === undefined || row[1] === null)
      return;
    facts.append(el('dt', '', row[0]), el('dd', '', row[1]));
  });
  $('details-reveal').dataset.id = item.id;
  $('details-reveal').disabled = !item.online;
  detailsWatchState(item);
  openSheet('details');
}

function drawLocations() {
  var list = $('location-list');
  list.textContent = '';
  if (state.locations.length === 0)
    list.append(el('li', '', 'No folder is watched. Add one to fill the library.'));
  state.locations.forEach(function(location) {
    var li = el('li');
    var where = el('div', 'where');
    where.append(el('div', '', location.name), el('div', 'path', location.path === '~' ? 'Your home folder' : location.path));
    var stateMark = el('span', 'state' + (location.online ? '' : ' off'),
      location.online ? numberFormat.format(location.count) + ' videos' : 'Offline · ' + numberFormat.format(location.count) + ' videos kept');
    var remove = el('button', '', 'Remove');
    remove.setAttribute('aria-label', 'Remove ' + location.name + ' from the library');
    remove.addEventListener('click', function() { post({ kind: 'remove_location', id: Number(location.id) }); });
    li.append(where, stateMark, remove);
    list.append(li);
  });
}

function showMenu(x, y, id) {
  var menu = $('menu');
  state.menuItem = id;
  menu.hidden = false;
  menu.style.left = Math.min(x, window.innerWidth - menu.offsetWidth - 8) + 'px';
  menu.style.top = Math.min(y, window.innerHeight - menu.offsetHeight - 8) + 'px';
  menu.querySelector('button').focus();
}

function hideMenu() {
  if ($('menu').hidden)
    return false;
  $('menu').hidden = true;
  return true;
}

var noticeTimer = 0;
function notice(text) {
  var box = $('notice');
  box.textContent = text;
  box.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(function() { box.hidden = true; }, 5000);
}

// ---- Keyboard ----

function focusables() {
  return Array.from($('content').querySelectorAll('.card, tr.row, .folder-list button, .episode-list button, .playlist-entry'));
}

// Arrow keys move across the grid as it is laid out: up and down go to
// the card in the same column of the row above or below.
function moveFocus(key) {
  var list = focusables();
  if (list.length === 0)
    return;
  var current = list.indexOf(document.activeElement);
  if (current < 0) {
    list[0].focus();
    return;
  }
  var here = list[current].getBoundingClientRect();
  var target = -1;
  if (key === 'ArrowLeft')
    target = current - 1;
  else if (key === 'ArrowRight')
    target = current + 1;
  else {
    var down = key === 'ArrowDown';
    var best = Infinity;
    list.forEach(function(node, i) {
      var box = node.getBoundingClientRect();
      var beyond = down ? box.top > here.top + 2 : box.top < here.top - 2;
      if (!beyond)
        return;
      var distance = Math.abs(box.top - here.top) * 10000 + Math.abs(box.left - here.left);
      if (distance < best) {
        best = distance;
        target = i;
      }
    });
  }
  if (target >= 0 && target < list.length) {
    list[target].focus();
    list[target].scrollIntoView({ block: 'nearest' });
    if (pending && target > list.length - 12)
      pending();
  }
}

function openNode(node) {
  if (!node)
    return;
  if (node.dataset.show) {
    state.show = node.dataset.show;
    render();
    var first = focusables()[0];
    if (first)
      first.focus();
  } else if (node.dataset.loc !== undefined) {
    state.folder = { loc: Number(node.dataset.loc), path: node.dataset.path || '' };
    render();
    var first2 = focusables()[0];
    if (first2)
      first2.focus();
  } else if (node.dataset.id) {
    playItem(node.dataset.id);
  }
}

function back() {
  if (hideMenu())
    return true;
  if (closeSheets())
    return true;
  if (clearSelection())
    return true;
  if (document.activeElement === $('search') && state.query) {
    $('search').value = '';
    state.query = '';
    render();
    return true;
  }
  if (state.view === 'series' && state.show) {
    state.show = null;
    render();
    return true;
  }
  if (state.view === 'playlists' && lists.open !== null) {
    lists.open = null;
    render();
    return true;
  }
  if (state.view === 'folders' && state.folder) {
    var path = state.folder.path;
    state.folder = path ? { loc: state.folder.loc, path: path.split('/').slice(0, -1).join('/') } : null;
    render();
    return true;
  }
  if (document.activeElement === $('search')) {
    $('search').blur();
    var first = focusables()[0];
    if (first)
      first.focus();
    return true;
  }
  return false;
}

function setView(view) {
  clearSelection();
  state.view = view;
  state.show = null;
  state.folder = null;
  document.querySelectorAll('#views button').forEach(function(button) {
    button.setAttribute('aria-selected', button.dataset.view === view ? 'true' : 'false');
  });
  render();
}

document.addEventListener('keydown', function(event) {
  var typing = event.target === $('search');
  if (event.key === 'Escape') {
    if (back())
      event.preventDefault();
    return;
  }
  if ((event.key === 'f' && (event.ctrlKey || event.metaKey)) || (event.key === '/' && !typing)) {
    event.preventDefault();
    closeSheets();
    $('search').focus();
    $('search').select();
    return;
  }
  if (!$('menu').hidden && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
    var buttons = Array.from($('menu').querySelectorAll('button'));
    var at = buttons.indexOf(document.activeElement);
    buttons[(at + (event.key === 'ArrowDown' ? 1 : buttons.length - 1)) % buttons.length].focus();
    event.preventDefault();
    return;
  }
  if (!$('details').hidden || !$('locations').hidden)
    return;
  if (typing) {
    if (event.key === 'ArrowDown' || event.key === 'Enter') {
      var first = focusables()[0];
      if (first) {
        first.focus();
        event.preventDefault();
      }
    }
    return;
  }
  if (event.target.tagName === 'SELECT')
    return;
  if (event.key.indexOf('Arrow') === 0 && $('content').contains(document.activeElement)) {
    moveFocus(event.key);
    event.preventDefault();
  } else if (event.key.indexOf('Arrow') === 0 && (document.activeElement === document.body || document.activeElement === $('content'))) {
    var start = focusables()[0];
    if (start)
      start.focus();
    event.preventDefault();
  } else if (event.key === 'Enter' && $('content').contains(document.activeElement) && document.activeElement.tagName === 'TR') {
    openNode(document.activeElement);
    event.preventDefault();
  } else if ((event.key === 'g' || event.key === 'G') && !event.ctrlKey) {
    toggleLayout();
  } else if (event.key === 'ContextMenu' && document.activeElement.dataset && document.activeElement.dataset.id) {
    var box = document.activeElement.getBoundingClientRect();
    showMenu(box.left + 20, box.top + 20, document.activeElement.dataset.id);
    event.preventDefault();
  }
});

function toggleLayout() {
  state.layout = state.layout === 'grid' ? 'list' : 'grid';
  try { localStorage.setItem('layout', state.layout); } catch (e) { }
  render();
}

// ---- Wiring ----

$('content').addEventListener('click', function(event) {
  var node = event.target.closest('[data-id], [data-show], [data-loc]');
  if (node && $('content').contains(node))
    openNode(node);
});
$('content').addEventListener('scroll', function() {
  var content = $('content');
  if (pending && content.scrollTop + content.clientHeight > content.scrollHeight - 800)
    pending();
});
// The page's own menu replaces the browser's everywhere.
document.addEventListener('contextmenu', function(event) {
  event.preventDefault();
  var node = event.target.closest && event.target.closest('[data-id]');
  if (node && $('content').contains(node))
    showMenu(event.clientX, event.clientY, node.dataset.id);
  else
    hideMenu();
});
document.addEventListener('click', function(event) {
  if (!$('menu').contains(event.target))
    hideMenu();
});
$('menu').addEventListener('click', function(event) {
  var action = event.target.dataset.action;
  var id = state.menuItem;
  hideMenu();
  if (action === 'details')
    showDetails(id);
  if (action === 'reveal')
    post({ kind: 'reveal', id: Number(id) });
  if (action === 'play')
    playItem(id);
  if (action === 'watched' || action === 'unwatched') {
    markWatched(idsToMark(id), action === 'watched');
    if (state.selected.has(Number(id)))
      clearSelection();
  }
});
document.querySelectorAll('#views button').forEach(function(button) {
  button.addEventListener('click', function() { setView(button.dataset.view); });
});
// Keystrokes that come faster than frames redraw once, before the next frame.
var searchFrame = 0;
$('search').addEventListener('input', function() {
  if (searchFrame)
    return;
  searchFrame = requestAnimationFrame(function() {
    searchFrame = 0;
    state.query = $('search').value.trim();
    render();
  });
});
$('sort').addEventListener('change', function() {
  state.sort = $('sort').value;
  try { localStorage.setItem('sort', state.sort); } catch (e) { }
  render();
});
$('layout-toggle').addEventListener('click', toggleLayout);
$('locations-button').addEventListener('click', function() {
  drawLocations();
  openSheet('locations');
});
$('locations-close').addEventListener('click', closeSheets);
$('location-add').addEventListener('click', function() { post({ kind: 'add_location' }); });
$('details-close').addEventListener('click', closeSheets);
$('details-reveal').addEventListener('click', function() { post({ kind: 'reveal', id: Number($('details-reveal').dataset.id) }); });
['details', 'locations'].forEach(function(id) {
  $(id).addEventListener('click', function(event) {
    if (event.target === $(id))
      closeSheets();
  });
});
// Coming back to the window is when unplugged drives have come back.
window.addEventListener('focus', function() { if (state.received) post({ kind: 'check_locations' }); });

try {
  state.layout = localStorage.getItem('layout') === 'list' ? 'list' : 'grid';
  var savedSort = localStorage.getItem('sort');
  if (['title', 'added', 'duration', 'year'].indexOf(savedSort) >= 0)
    state.sort = savedSort;
} catch (e) { }
$('sort').value = state.sort;

// ---- Messages from the program ----

// The videos come as {fields: [names], rows: [[values], ...]}; a plain list
// of records is taken too. Anything else is not a list of videos (null).
// Rows are read through a view that names their values, rather than made
// into records first: ten thousand objects with keys added one by one cost
// more than all the rest of the preparation.
function itemsOf(data) {
  if (Array.isArray(data))
    return data.filter(function(item) { return item && typeof item === 'object'; }).map(prepare);
  if (!data || !Array.isArray(data.fields) || !Array.isArray(data.rows))
    return null;
  var view = {};
  data.fields.forEach(function(name, index) {
    Object.defineProperty(view, String(name), { get: function() { return this.row[index]; }, configurable: true });
  });
  var items = [];
  data.rows.forEach(function(row) {
    if (!Array.isArray(row))
      return;
    view.row = row;
    items.push(prepare(view));
  });
  return items;
}

var handlers = {
  items: function(data) {
    var items = itemsOf(data);
    if (!items)
      return;
    state.items = items;
    markOnline();
    state.items.forEach(function(item) { if (!item.thumb && thumbs.has(item.id)) item.thumb = thumbs.get(item.id); });
    state.byId = new Map(state.items.map(function(item) { return [item.id, item]; }));
    sortedCache.clear();
    markTwins(state.items);
    state.received = true;
    updateStatus();
    render();
  },
  locations: function(data) {
    if (!Array.isArray(data))
      return;
    state.locations = data.map(function(l) {
      return { id: Number(l.id), name: String(l.name), path: String(l.path), online: Number(l.online) === 1, count: Number(l.count) || 0 };
    });
    if (!$('locations').hidden)
      drawLocations();
    markOnline();
    updateStatus();
    if (state.received)
      render();
  },
  status: function(data) {
    if (!data)
      return;
    state.phase = data.phase === 'indexing' ? 'indexing' : 'ready';
    state.found = Number(data.found) || 0;
    state.added = Number(data.added) || 0;
    state.fresh = Number(data.new) || 0;
    if (state.phase === 'ready')
      $('warning').hidden = true;
    updateStatus();
    if (state.received && state.items.length === 0)
      render();
  },
  problem: function(data) {
    var text = data && data.text ? String(data.text) : '';
    $('problem').textContent = text;
    $('problem').hidden = text === '';
  },
  notice: function(data) {
    if (data && data.text)
      notice(String(data.text));
  },
  thumb: function(data) {
    if (!data || typeof data.path !== 'string' || data.path === '')
      return;   // no picture: the card keeps its initial
    var id = Number(data.id);
    var url = fileUrl(data.path);
    thumbs.set(id, url);
    var item = state.byId && state.byId.get(id);
    if (item)
      item.thumb = url;
    document.querySelectorAll('.art[data-thumb-id="' + id + '"]').forEach(function(box) { showThumb(box, url); });
  },
  fullscreen: function(data) {
    document.body.classList.toggle('fullscreen', Number(data) === 1);
  }
};

// What the program sends: Base64 of the percent-encoded text of a JSON
// message {kind, data}.
window.app = {
  receive_messages: function(text) {
    var message;
    try {
      message = JSON.parse(decodeURIComponent(atob(text)));
    } catch (e) {
      console.log('unreadable message from the program');
      return;
    }
    if (message && Object.prototype.hasOwnProperty.call(handlers, message.kind))
      handlers[message.kind](message.data);
  },
  main_settings: {
    quit_warning: function(data) {
      $('warning').hidden = false;
    }
  }
};

// ---- Watched state ----

// A resume point is kept from 2 minutes in and before the last tenth; the
// program applies the same rule when it saves one.
var RESUME_LEAD_IN = 120;

function setWatchState(item, watched, position) {
  item.watched = Number(watched) === 1;
  item.position = Math.max(0, Number(position) || 0);
  item.progress = item.duration > 0 && item.position > 0 ? Math.min(1, item.position / item.duration) : 0;
}

function resumePoint(item, duration) {
  var length = duration || item.duration;
  if (item.position < RESUME_LEAD_IN)
    return 0;
  if (length > 0 && item.position * 10 >= length * 9)
    return 0;
  return item.position;
}

// Marking by hand: the selection when the menu was opened on one of its
// videos, else the video the menu was opened on.
function idsToMark(id) {
  if (state.selected.has(Number(id)))
    return Array.from(state.selected);
  return [Number(id)];
}

function markWatched(ids, watched) {
  if (ids.length)
    post({ kind: 'mark', ids: ids, watched: watched ? 1 : 0 });
}

// The program's answer after a report or a mark: the cards of those
// videos are drawn again where they are.
function applyStates(list) {
  if (!Array.isArray(list))
    return;
  var continueChanged = false;
  list.forEach(function(entry) {
    var item = entry && state.byId.get(Number(entry.id));
    if (!item)
      return;
    setWatchState(item, entry.watched, entry.position);
    item.played = localNow();
    continueChanged = true;
    document.querySelectorAll('#content .card[data-id="' + item.id + '"]').forEach(function(node) {
      var focused = document.activeElement === node;
      var fresh = card(item);
      node.replaceWith(fresh);
      if (focused)
        fresh.focus();
    });
    if (!$('details').hidden && Number($('details-play').dataset.id) === item.id)
      detailsWatchState(item);
  });
  refreshMarks();
  // The continue row follows, once the player is closed.
  if (continueChanged && !playerOpen() && state.view === 'all') {
    var old = document.querySelector('#content .continue');
    if (old)
      old.remove();
    drawContinueRow($('content'));
  }
}

// The first row of the library: videos with a resume point and, for a
// series, its next episode (see continueEntries).
function drawContinueRow(content) {
  if (state.query || state.layout !== 'grid')
    return;
  var list = continueEntries(state.items);
  if (list.length === 0)
    return;
  var box = el('section', 'continue');
  box.append(el('h2', 'group-title', 'Continue watching'));
  var row = el('div', 'grid continue-row');
  list.slice(0, 12).forEach(function(entry) {
    var node = card(entry.item);
    if (entry.next)
      node.querySelector('.art').append(el('span', 'next-badge', 'Next episode'));
    row.append(node);
  });
  box.append(row);
  content.prepend(box);
}

function detailsWatchState(item) {
  $('details-play').dataset.id = item.id;
  $('details-play').disabled = !item.online;
  var resume = resumePoint(item);
  $('details-play').textContent = resume ? 'Resume from ' + clock(resume) : 'Play';
  $('details-watched').dataset.id = item.id;
  $('details-watched').textContent = item.watched ? 'Mark as unwatched' : 'Mark as watched';
  $('details-history').textContent = '';
  post({ kind: 'history', id: item.id });
}

// Rows of {fields, rows} as records.
function recordsOf(data) {
  if (!data || !Array.isArray(data.fields) || !Array.isArray(data.rows))
    return [];
  return data.rows.filter(Array.isArray).map(function(row) {
    var record = {};
    data.fields.forEach(function(name, index) { record[name] = row[index]; });
    return record;
  });
}

function minutesText(seconds) {
  var minutes = Math.round((Number(seconds) || 0) / 60);
  if (minutes === 0 && Number(seconds) > 0)
    return '< 1 min';
  if (minutes < 60)
    return minutes + ' min';
  return Math.floor(minutes / 60) + ' h ' + pad2(minutes % 60) + ' min';
}

function sessionName(session) {
  var name = String(session.title || '');
  if (session.show)
    name = session.show + ' · S' + pad2(session.season) + 'E' + pad2(session.episode);
  return name || 'A video no longer in the library';
}

function sessionLine(session, withName) {
  var li = el('li');
  li.append(el('span', 'when', String(session.started || '').slice(withName ? 11 : 0, 16)));
  if (withName)
    li.append(el('span', 'what', sessionName(session)));
  li.append(el('span', 'how', minutesText(session.seconds) + (Number(session.finished) === 1 ? ' · finished' : '')));
  return li;
}

// ---- The player ----

var REPORT_EVERY = 5000;   // ms between reports while playing
var IDLE_AFTER = 2500;     // ms without a mouse movement before the controls hide

var player = {
  item: null,
  started: false,     // the session was opened (play was posted)
  seconds: 0,         // seconds watched in this session
  lastTime: null,
  reportTimer: 0,
  idleTimer: 0,
  resumeAt: 0
};

function playerOpen() {
  return !$('player').hidden;
}

// Auto: the next episode after a countdown, which starts at once (from
// its resume point when it has one) instead of asking.
function playItem(id, auto) {
  var item = state.byId.get(Number(id));
  if (!item)
    return;
  // A video chosen by hand ends the queue; one of the queue keeps it.
  if (!queue.stepping)
    clearQueue();
  hideUpNext();
  closeSheets();
  hideMenu();
  if (playerOpen() && auto) {
    // One episode after another: the player stays, in full screen when it
    // was, and Escape still goes back to where the first one started.
    clearInterval(player.reportTimer);
    clearTimeout(player.idleTimer);
  } else {
    if (playerOpen())
      closePlayer();
    state.lastFocus = document.activeElement;
  }
  player.item = item;
  player.started = false;
  player.seconds = 0;
  player.lastTime = null;
  var video = $('video');
  $('player-title').textContent = item.isEpisode ? item.show + ' · ' + episodeLabel(item) + (item.ep_title ? ' · ' + item.ep_title : '') : item.name;
  $('player-message').hidden = true;
  $('resume').hidden = true;
  $('player').hidden = false;
  $('player').classList.remove('idle');
  $('player').focus();
  if (!item.online) {
    playerError('This video’s folder cannot be reached', 'The drive or network share that holds it is not connected. Connect it and try again.');
    return;
  }
  video.src = fileUrl(item.path);
  video.load();
  askSubtitles(item);
  player.resumeAt = resumePoint(item);
  if (player.resumeAt > 0 && !auto) {
    $('resume-title').textContent = 'Resume from ' + clock(player.resumeAt) + '?';
    $('resume-yes').textContent = 'Resume from ' + clock(player.resumeAt);
    $('resume').hidden = false;
    $('resume-yes').focus();
  } else {
    startPlayback(auto ? player.resumeAt : 0);
  }
}

function startPlayback(at) {
  var video = $('video');
  $('resume').hidden = true;
  $('player').focus();
  if (at > 0) {
    var seek = function() {
      // A resume point beyond a (changed) duration starts over.
      video.currentTime = video.duration && at >= video.duration ? 0 : at;
    };
    if (video.readyState >= 1)
      seek();
    else
      video.addEventListener('loadedmetadata', seek, { once: true });
  }
  // The session opens with the first frame that plays: a file that
  // cannot be played leaves no viewing in the log.
  video.addEventListener('playing', function opened() {
    if (player.item && !player.started) {
      post({ kind: 'play', id: player.item.id });
      player.started = true;
    }
  }, { once: true });
  var playing = video.play();
  if (playing && playing.catch)
    playing.catch(function() { });   // the error event tells the user
  clearInterval(player.reportTimer);
  player.reportTimer = setInterval(function() {
    if (!video.paused)
      report('progress');
  }, REPORT_EVERY);
  wakeControls();
}

function report(kind, ended) {
  if (!player.item || !player.started)
    return;
  var video = $('video');
  var message = {
    kind: kind, id: player.item.id, position: Math.floor(video.currentTime || 0),
    duration: Math.round(isFinite(video.duration) ? video.duration : player.item.duration), seconds: Math.round(player.seconds)
  };
  if (kind === 'stop')
    message.ended = ended ? 1 : 0;
  post(message);
}

// Leaves the player: the session ends where the video stands.
function closePlayer(ended) {
  if (!playerOpen())
    return;
  var video = $('video');
  clearInterval(player.reportTimer);
  clearTimeout(player.idleTimer);
  hideUpNext();
  report('stop', ended);
  player.started = false;
  video.pause();
  clearSubtitles();
  video.removeAttribute('src');
  video.load();
  if (document.fullscreenElement && document.exitFullscreen)
    document.exitFullscreen().catch(function() { });
  $('player').hidden = true;
  player.item = null;
  clearQueue();
  if (state.lastFocus && document.contains(state.lastFocus))
    state.lastFocus.focus();
}

function playerError(title, text) {
  clearInterval(player.reportTimer);
  $('player-message-title').textContent = title;
  $('player-message-text').textContent = text;
  $('player-message-file').textContent = player.item ? player.item.path : '';
  $('player-message').hidden = false;
  $('resume').hidden = true;
  $('player').classList.remove('idle');
  $('player-message-back').focus();
}

function videoFailed() {
  var video = $('video');
  if (!player.item || !video.error)
    return;
  // What was watched before a failure mid-way is kept.
  if (player.started && video.currentTime > 0)
    report('progress');
  var code = video.error.code;
  if (code === 2)
    playerError('The video stopped: its file could not be read', 'The drive or network share may have been disconnected, or the file was moved or deleted.');
  else if (code === 3)
    playerError('The video stopped: its data is damaged', 'Part of this file could not be decoded. It may be incomplete or damaged.');
  else
    playerError('This video cannot be played', 'The file is missing or unreadable, or its format needs a codec that is not installed (for GStreamer: the “good”, “bad”, “ugly” and “libav” plugin sets).');
}

function togglePlay() {
  var video = $('video');
  if (!$('resume').hidden || !$('player-message').hidden)
    return;
  if (video.paused) {
    var playing = video.play();
    if (playing && playing.catch)
      playing.catch(function() { });
  } else {
    video.pause();
  }
  wakeControls();
}

function seekBy(seconds) {
  var video = $('video');
  if (!isFinite(video.duration))
    return;
  video.currentTime = Math.max(0, Math.min(video.duration, video.currentTime + seconds));
  wakeControls();
}

function setVolume(volume) {
  var video = $('video');
  video.volume = Math.max(0, Math.min(1, volume));
  video.muted = video.volume === 0 ? true : false;
  wakeControls();
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function() { });
  } else if ($('player').requestFullscreen) {
    $('player').requestFullscreen().catch(function() { });
  }
}

function drawTime() {
  var video = $('video');
  var duration = isFinite(video.duration) ? video.duration : player.item ? player.item.duration : 0;
  $('player-time').textContent = (clock(video.currentTime) || '0:00') + ' / ' + (clock(duration) || '0:00');
  var scrubber = $('scrubber');
  scrubber.max = String(duration || 0);
  if (!scrubber.matches(':active'))
    scrubber.value = String(video.currentTime || 0);
  var share = duration > 0 ? Math.min(100, (Number(scrubber.value) / duration) * 100) : 0;
  scrubber.style.setProperty('--done', share + '%');
}

// The controls show with a mouse movement and hide again while the video plays.
function wakeControls() {
  var box = $('player');
  box.classList.remove('idle');
  clearTimeout(player.idleTimer);
  player.idleTimer = setTimeout(function() {
    if (!$('video').paused && $('resume').hidden && $('player-message').hidden)
      box.classList.add('idle');
  }, IDLE_AFTER);
}

(function wirePlayer() {
  var video = $('video');
  video.addEventListener('timeupdate', function() {
    // Time watched: steps of normal playback only (a seek is no viewing).
    if (player.lastTime !== null && !video.paused && !video.seeking) {
      var step = video.currentTime - player.lastTime;
      if (step > 0 && step < 3)
        player.seconds += step;
    }
    player.lastTime = video.currentTime;
    drawTime();
  });
  video.addEventListener('seeking', function() { player.lastTime = null; });
  video.addEventListener('loadedmetadata', drawTime);
  video.addEventListener('durationchange', drawTime);
  video.addEventListener('play', function() { $('play-pause').textContent = '❚❚'; wakeControls(); });
  video.addEventListener('pause', function() {
    $('play-pause').textContent = '▶';
    $('player').classList.remove('idle');
    if (player.started && !video.ended)
      report('progress');
  });
  video.addEventListener('ended', videoEnded);
  // Played again after its end: a new session, and no next episode.
  video.addEventListener('play', function() {
    if (upNextOpen()) {
      hideUpNext();
      upNext.item = null;
    }
  });
  video.addEventListener('playing', function() {
    if (player.item && !player.started) {
      post({ kind: 'play', id: player.item.id });
      player.started = true;
    }
  });
  video.addEventListener('error', videoFailed);
  video.addEventListener('volumechange', function() {
    $('mute').classList.toggle('muted', video.muted || video.volume === 0);
    $('volume').value = String(video.muted ? 0 : video.volume);
    $('volume').style.setProperty('--done', (video.muted ? 0 : video.volume * 100) + '%');
  });
  video.addEventListener('click', togglePlay);
  video.addEventListener('dblclick', toggleFullscreen);
  $('player').addEventListener('mousemove', wakeControls);
  $('play-pause').addEventListener('click', togglePlay);
  $('seek-back').addEventListener('click', function() { seekBy(-10); });
  $('seek-forward').addEventListener('click', function() { seekBy(10); });
  $('mute').addEventListener('click', function() { video.muted = !video.muted; wakeControls(); });
  $('volume').addEventListener('input', function() { setVolume(Number($('volume').value)); });
  $('fullscreen-toggle').addEventListener('click', toggleFullscreen);
  $('scrubber').addEventListener('input', function() {
    if (isFinite(video.duration))
      video.currentTime = Number($('scrubber').value);
  });
  $('player-back').addEventListener('click', function() { closePlayer(); });
  $('player-message-back').addEventListener('click', function() { closePlayer(); });
  $('resume-yes').addEventListener('click', function() { startPlayback(player.resumeAt); });
  $('resume-no').addEventListener('click', function() { startPlayback(0); });
  $('details-play').addEventListener('click', function() { playItem($('details-play').dataset.id); });
  $('details-watched').addEventListener('click', function() {
    var item = state.byId.get(Number($('details-watched').dataset.id));
    if (item)
      markWatched([item.id], !item.watched);
  });
  // The window's close ends the session where it stands.
  window.addEventListener('pagehide', function() { if (playerOpen()) report('stop'); });
})();

// The player's keys come first while it is open; "i" opens a video's
// details from the library.
window.addEventListener('keydown', function(event) {
  if (!playerOpen()) {
    if (event.key === 'Escape' && !$('calendar').hidden) {
      $('calendar').hidden = true;
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    var node = document.activeElement;
    if ((event.key === 'i' || event.key === 'I') && !event.ctrlKey && node && node.dataset && node.dataset.id && $('content').contains(node)) {
      showDetails(node.dataset.id);
      event.preventDefault();
      event.stopPropagation();
    }
    return;
  }
  var video = $('video');
  var handled = true;
  var choosing = !$('resume').hidden || !$('player-message').hidden;
  if (upNextOpen()) {
    if (event.key === 'Enter')
      playNext();
    else if (event.key === 'Escape')
      cancelNext();
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight')
      $(event.key === 'ArrowLeft' ? 'up-next-play' : 'up-next-cancel').focus();
    else
      handled = event.key !== 'Tab' && event.key !== ' ';
  } else if (event.key === 'Escape' && !$('subtitles-menu').hidden) {
    $('subtitles-menu').hidden = true;
    $('player').focus();
  } else if (event.key === 'Escape') {
    if (document.fullscreenElement)
      toggleFullscreen();
    else
      closePlayer();
  } else if (choosing) {
    handled = event.key !== 'Enter' && event.key !== 'Tab' && event.key !== ' ';
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      var buttons = [$('resume-yes'), $('resume-no')];
      buttons[event.key === 'ArrowLeft' ? 0 : 1].focus();
    }
  } else if (event.key === ' ' || event.key === 'k' || event.key === 'K' || event.key === 'MediaPlayPause') {
    togglePlay();
  } else if (event.key === 'ArrowLeft') {
    seekBy(-10);
  } else if (event.key === 'ArrowRight') {
    seekBy(10);
  } else if (event.key === 'ArrowUp') {
    setVolume(video.volume + 0.1);
  } else if (event.key === 'ArrowDown') {
    setVolume(video.volume - 0.1);
  } else if (event.key === 'f' || event.key === 'F') {
    toggleFullscreen();
  } else if (event.key === 'm' || event.key === 'M') {
    video.muted = !video.muted;
  } else if (event.key === 'c' || event.key === 'C') {
    cycleSubtitles();
  } else if (event.key === 'Tab') {
    wakeControls();
    handled = false;
  } else {
    handled = false;
  }
  if (handled) {
    event.preventDefault();
    event.stopPropagation();
  }
}, true);

// ---- The watch log ----

var calendar = { month: '', selected: '', sessions: [] };

function monthOf(date) {
  return date.getFullYear() + '-' + pad2(date.getMonth() + 1);
}

function openCalendar(month) {
  calendar.month = month || calendar.month || monthOf(new Date());
  calendar.selected = '';
  post({ kind: 'calendar', month: calendar.month });
  if ($('calendar').hidden)
    openSheet('calendar');
}

function stepMonth(step) {
  var parts = calendar.month.split('-');
  openCalendar(monthOf(new Date(Number(parts[0]), Number(parts[1]) - 1 + step, 1)));
}

// The month as weeks from Monday to Sunday; days with viewings are
// marked with the time watched; a day's list follows a click.
function drawCalendar() {
  var parts = calendar.month.split('-');
  var year = Number(parts[0]);
  var month = Number(parts[1]) - 1;
  var first = new Date(year, month, 1);
  $('calendar-title').textContent = first.toLocaleDateString(undefined, { month: 'long', year: 'numeric' });
  var byDay = new Map();
  var items = new Set();
  var total = 0;
  var finished = 0;
  calendar.sessions.forEach(function(session) {
    var day = String(session.started || '').slice(0, 10);
    if (!byDay.has(day))
      byDay.set(day, []);
    byDay.get(day).push(session);
    items.add(Number(session.item_id));
    total += Number(session.seconds) || 0;
    if (Number(session.finished) === 1)
      finished++;
  });
  $('calendar-totals').textContent = calendar.sessions.length === 0 ? 'Nothing watched this month' :
    minutesText(total) + ' watched · ' + items.size + (items.size === 1 ? ' video' : ' videos') + ' · ' + finished + ' finished';
  var grid = $('calendar-grid');
  grid.textContent = '';
  for (var w = 0; w < 7; w++)
    grid.append(el('div', 'weekday', new Date(2024, 0, 1 + w).toLocaleDateString(undefined, { weekday: 'short' })));
  var start = new Date(year, month, 1 - ((first.getDay() + 6) % 7));
  var fragment = document.createDocumentFragment();
  for (var i = 0; i < 42; i++) {
    var day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
    if (i >= 35 && day.getMonth() !== month)
      break;
    var key = day.getFullYear() + '-' + pad2(day.getMonth() + 1) + '-' + pad2(day.getDate());
    var button = el('button', day.getMonth() === month ? '' : 'other');
    button.dataset.day = key;
    button.append(el('span', 'date', day.getDate()));
    var sessions = byDay.get(key);
    if (sessions) {
      button.classList.add('viewed');
      button.append(el('span', 'minutes', minutesText(sessions.reduce(function(sum, s) { return sum + (Number(s.seconds) || 0); }, 0))));
    }
    if (key === calendar.selected)
      button.classList.add('selected');
    fragment.append(button);
  }
  grid.append(fragment);
  drawCalendarDay(byDay);
}

function drawCalendarDay(byDay) {
  var list = $('calendar-day');
  list.textContent = '';
  if (!calendar.selected) {
    $('calendar-day-title').textContent = '';
    return;
  }
  var parts = calendar.selected.split('-');
  $('calendar-day-title').textContent = new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2])).toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' });
  var sessions = byDay.get(calendar.selected) || [];
  if (sessions.length === 0)
    list.append(el('li', '', 'Nothing watched on this day'));
  sessions.forEach(function(session) { list.append(sessionLine(session, true)); });
}

$('calendar-button').addEventListener('click', function() { openCalendar(); });
$('calendar-previous').addEventListener('click', function() { stepMonth(-1); });
$('calendar-next').addEventListener('click', function() { stepMonth(1); });
$('calendar-close').addEventListener('click', function() { $('calendar').hidden = true; });
$('calendar').addEventListener('click', function(event) {
  if (event.target === $('calendar'))
    $('calendar').hidden = true;
});
$('calendar-grid').addEventListener('click', function(event) {
  var button = event.target.closest('button[data-day]');
  if (!button)
    return;
  calendar.selected = button.dataset.day;
  drawCalendar();
});

handlers.state = applyStates;
handlers.calendar = function(data) {
  if (!data || data.month !== calendar.month)
    return;   // an answer for a month no longer shown
  calendar.sessions = recordsOf(data.sessions);
  drawCalendar();
};
handlers.history = function(data) {
  if (!data || $('details').hidden || Number($('details-play').dataset.id) !== Number(data.id))
    return;
  var sessions = recordsOf(data.sessions);
  var box = $('details-history');
  box.textContent = '';
  if (sessions.length === 0)
    return;
  box.append(el('h3', '', 'Watched'));
  var list = el('ul');
  sessions.slice().reverse().forEach(function(session) { list.append(sessionLine(session, false)); });
  box.append(list);
};

// ---- Subtitles ----
// The program finds the video's subtitle files and sends their text as
// WebVTT; each becomes a <track> from a Blob URL, so the page reads no
// file itself. The first track shows, or the one last chosen in this
// session (or none, when the last choice was Off). C cycles the tracks.

var subtitles = {
  tracks: [],      // {node, key, label}
  current: -1,     // the showing track's index, -1 for none
  choice: null,    // null: the first track; 'off'; or the key of the track last chosen
  osdTimer: 0
};

function languageName(code) {
  try {
    var name = new Intl.DisplayNames(['en'], { type: 'language' }).of(code);
    if (name && name.toLowerCase() !== code.toLowerCase())
      return name;
  } catch (e) {
    // Not a language the engine knows: the code as written.
  }
  return code;
}

function subtitleLabel(track) {
  var language = String(track.language || '');
  var label = String(track.label || '');
  var text = language ? languageName(language) + (label ? ' – ' + label : '') : label || 'Subtitles';
  return track.note ? text + ' (' + track.note + ')' : text;
}

function askSubtitles(item) {
  clearSubtitles();
  post({ kind: 'subtitles', id: item.id });
}

function clearSubtitles() {
  subtitles.tracks.forEach(function(track) {
    track.node.remove();
    URL.revokeObjectURL(track.node.src);
  });
  subtitles.tracks = [];
  subtitles.current = -1;
  $('subtitles-menu').hidden = true;
  $('subtitles-button').hidden = true;
}

function applySubtitleModes() {
  subtitles.tracks.forEach(function(track, i) {
    var mode = i === subtitles.current ? 'showing' : 'disabled';
    if (track.node.track.mode !== mode)
      track.node.track.mode = mode;
  });
}

function selectSubtitle(index, chosen) {
  subtitles.current = index;
  applySubtitleModes();
  if (chosen)
    subtitles.choice = index < 0 ? 'off' : subtitles.tracks[index].key;
  $('subtitles-button').classList.toggle('on', index >= 0);
  drawSubtitleMenu();
}

function drawSubtitleMenu() {
  var menu = $('subtitles-menu');
  menu.textContent = '';
  var names = ['Off'].concat(subtitles.tracks.map(function(track) { return track.label; }));
  names.forEach(function(name, i) {
    var button = el('button', '', name);
    button.setAttribute('role', 'menuitemradio');
    button.setAttribute('aria-checked', String(i - 1 === subtitles.current));
    button.dataset.index = String(i - 1);
    menu.append(button);
  });
}

function showOsd(text) {
  var osd = $('player-osd');
  osd.textContent = text;
  osd.hidden = false;
  clearTimeout(subtitles.osdTimer);
  subtitles.osdTimer = setTimeout(function() { osd.hidden = true; }, 1500);
}

function cycleSubtitles() {
  if (subtitles.tracks.length === 0) {
    showOsd('No subtitles');
    return;
  }
  var next = subtitles.current + 1 >= subtitles.tracks.length ? -1 : subtitles.current + 1;
  selectSubtitle(next, true);
  showOsd(next < 0 ? 'Subtitles off' : 'Subtitles: ' + subtitles.tracks[next].label);
}

handlers.subtitles = function(data) {
  if (!data || !player.item || Number(data.id) !== player.item.id || !Array.isArray(data.tracks))
    return;   // an answer for a video no longer playing
  clearSubtitles();
  var video = $('video');
  var labels = {};
  data.tracks.forEach(function(track) {
    if (!track || typeof track.vtt !== 'string')
      return;
    var label = subtitleLabel(track);
    labels[label] = (labels[label] || 0) + 1;
    if (labels[label] > 1)
      label += ' ' + labels[label];
    var node = document.createElement('track');
    node.kind = 'subtitles';
    node.label = label;
    if (track.language)
      node.srclang = String(track.language);
    node.src = URL.createObjectURL(new Blob([track.vtt], { type: 'text/vtt' }));
    // The engine picks tracks by its own preferences as each one loads:
    // the page's choice is applied again after that.
    node.addEventListener('load', function() { applySubtitleModes(); });
    video.append(node);
    subtitles.tracks.push({ node: node, key: (track.language ? String(track.language).toLowerCase() : '') + '|' + label, label: label });
  });
  if (subtitles.tracks.length === 0)
    return;
  var index = 0;
  if (subtitles.choice === 'off') {
    index = -1;
  } else if (subtitles.choice) {
    var language = subtitles.choice.split('|')[0];
    var same = subtitles.tracks.findIndex(function(track) { return track.key === subtitles.choice; });
    if (same < 0 && language)
      same = subtitles.tracks.findIndex(function(track) { return track.key.split('|')[0] === language; });
    index = Math.max(0, same);
  }
  $('subtitles-button').hidden = false;
  selectSubtitle(index, false);
};

(function wireSubtitles() {
  $('subtitles-button').addEventListener('click', function() {
    var menu = $('subtitles-menu');
    menu.hidden = !menu.hidden;
    if (!menu.hidden) {
      var checked = menu.querySelector('[aria-checked="true"]');
      if (checked)
        checked.focus();
    }
    wakeControls();
  });
  $('subtitles-menu').addEventListener('click', function(event) {
    var button = event.target.closest('button');
    if (!button)
      return;
    selectSubtitle(Number(button.dataset.index), true);
    $('subtitles-menu').hidden = true;
    $('player').focus();
  });
})();

// ---- Exports: a season, a folder, a month or a playlist as one web page ----

var exporting = { what: null, templates: [], running: false };

function exportButton(what, label) {
  var button = el('button', 'export-button', 'Export…');
  button.title = 'Save as a web page';
  button.addEventListener('click', function(event) {
    event.stopPropagation();
    openExport(what, label);
  });
  return button;
}

function drawTemplates() {
  var select = $('export-template');
  var chosen = select.value;
  select.textContent = '';
  exporting.templates.forEach(function(name) {
    var option = el('option', '', name);
    option.value = name;
    select.append(option);
  });
  if (exporting.templates.indexOf(chosen) >= 0)
    select.value = chosen;
}

function exportMessage(text, failed) {
  $('export-message').textContent = text;
  $('export-message').classList.toggle('failed', !!failed);
}

function openExport(what, label) {
  if (!exporting.running) {
    exporting.what = what;
    $('export-what').textContent = label;
    exportMessage('', false);
  }
  post({ kind: 'templates' });
  drawTemplates();
  $('export').hidden = false;
  $('export-start').focus();
}

// For the playlist view: exports one playlist by its id.
window.exportPlaylist = function(id, name) {
  openExport({ kind: 'playlist', playlist: Number(id) }, String(name));
};

function closeExport() {
  $('export').hidden = true;
}

handlers.templates = function(data) {
  if (!data || !Array.isArray(data.names))
    return;
  exporting.templates = data.names.map(String);
  drawTemplates();
};

handlers.export = function(data) {
  if (!data)
    return;
  var count = numberFormat.format(Number(data.total) || 0);
  if (data.state === 'running') {
    exporting.running = true;
    $('export-progress').hidden = false;
    $('export-bar').max = Number(data.total) || 1;
    $('export-bar').value = Number(data.done) || 0;
    $('export-count').textContent = numberFormat.format(Number(data.done) || 0) + ' of ' + count;
    exportMessage(data.phase === 'rows' ? 'Writing the page…' : 'Gathering the pictures…', false);
    return;
  }
  exporting.running = false;
  $('export-progress').hidden = true;
  if (data.state === 'done') {
    exportMessage('Saved ' + count + (count === '1' ? ' video' : ' videos') + ' to ' + String(data.path), false);
    notice('Export saved: ' + String(data.path));
  } else if (data.state === 'failed') {
    exportMessage(String(data.text || 'The export failed.'), true);
    if ($('export').hidden)
      notice(String(data.text || 'The export failed.'));
  } else {
    exportMessage('', false);
  }
};

$('export-start').addEventListener('click', function() {
  if (exporting.running || !exporting.what)
    return;
  exportMessage('Choose where to save the page…', false);
  post({ kind: 'export', what: exporting.what, template: $('export-template').value });
});
$('export-add-template').addEventListener('click', function() { post({ kind: 'add_template' }); });
$('export-close').addEventListener('click', closeExport);
$('calendar-export').addEventListener('click', function() {
  var parts = calendar.month.split('-');
  var label = new Date(Number(parts[0]), Number(parts[1]) - 1, 1).toLocaleDateString(undefined, { month: 'long', year: 'numeric' });
  openExport({ kind: 'month', month: calendar.month }, 'Watched in ' + label);
});
// The export sheet sits above the others: Escape closes it first.
window.addEventListener('keydown', function(event) {
  if (event.key === 'Escape' && !$('export').hidden) {
    closeExport();
    event.preventDefault();
    event.stopPropagation();
  }
}, true);


// ---- Marking many: a show, a season, a folder, a selection ----

// The time of day as the program writes it (local, "yyyy-MM-dd HH:mm:ss"),
// so that states changed in this session order with the stored ones.
function localNow() {
  var d = new Date();
  return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()) + ' ' + pad2(d.getHours()) + ':' + pad2(d.getMinutes()) + ':' + pad2(d.getSeconds());
}

// "Mark … watched" while any of them is unwatched, else "… unwatched";
// drawn again after every change of state.
function drawMarkButton(button) {
  var ids = button.markIds;
  var all = ids.length > 0 && ids.every(function(id) { var item = state.byId.get(id); return item && item.watched; });
  button.dataset.watched = all ? '0' : '1';
  button.textContent = (all ? 'Mark ' + button.markWhat + ' unwatched' : 'Mark ' + button.markWhat + ' watched');
  var done = ids.filter(function(id) { var item = state.byId.get(id); return item && item.watched; }).length;
  if (button.markCount)
    button.markCount.textContent = done + ' of ' + ids.length + ' watched';
}

function markButton(what, items, count) {
  var button = el('button', 'mark-all');
  button.markIds = items.map(function(item) { return item.id; });
  button.markWhat = what;
  button.markCount = count || null;
  button.addEventListener('click', function() { markWatched(button.markIds, button.dataset.watched === '1'); });
  drawMarkButton(button);
  return button;
}

// The bar above a show's episodes or a folder's videos: how many are
// watched, and the one button that marks them all.
function markBar(what, items) {
  var bar = el('div', 'mark-bar');
  if (items.length === 0)
    return bar;
  var count = el('span', 'mark-count');
  bar.append(count, markButton(what === 'episode' ? 'it' : 'all', items, count));
  return bar;
}

function seasonHeader(season, list) {
  var head = el('div', 'season-head');
  head.append(el('h2', 'group-title', season === 0 ? 'Specials' : 'Season ' + season), markButton('season', list));
  return head;
}

// An episode's state in its row: a watched mark, or how far it was seen.
function episodeMark(item) {
  var box = el('span', 'episode-state');
  if (item.watched) {
    box.append(el('span', 'watched-mark', '✓'));
    box.title = 'Watched';
  } else if (item.progress > 0) {
    var bar = el('span', 'episode-progress');
    var fill = el('span');
    fill.style.width = Math.round(item.progress * 100) + '%';
    bar.append(fill);
    box.append(bar);
    box.title = clock(item.position) + ' seen';
  }
  return box;
}

// After a change of state: the rows and buttons that show it, where they are.
function refreshMarks() {
  document.querySelectorAll('#content .episode-list button[data-id]').forEach(function(button) {
    var item = state.byId.get(Number(button.dataset.id));
    var old = button.querySelector('.episode-state');
    if (item && old)
      old.replaceWith(episodeMark(item));
  });
  document.querySelectorAll('#content .mark-all').forEach(drawMarkButton);
}

function markSelected(node, id) {
  var on = state.selected.has(Number(id));
  node.classList.toggle('selected', on);
  if (on || node.hasAttribute('aria-pressed'))
    node.setAttribute('aria-pressed', on ? 'true' : 'false');
}

function drawSelection() {
  document.querySelectorAll('#content [data-id]').forEach(function(node) { markSelected(node, node.dataset.id); });
  var count = state.selected.size;
  document.body.classList.toggle('selecting', count > 0);
  $('selection-bar').hidden = count === 0;
  $('selection-count').textContent = count === 1 ? '1 selected' : numberFormat.format(count) + ' selected';
}

function toggleSelected(id) {
  id = Number(id);
  if (state.selected.has(id))
    state.selected.delete(id);
  else
    state.selected.add(id);
  state.anchor = id;
  drawSelection();
}

// Shift+click: every video drawn between the last one chosen and this one.
function selectRange(id, node) {
  id = Number(id);
  // Within the list that was clicked: the Continue watching row repeats
  // videos of the grid below it.
  var inRow = !!(node && node.closest('.continue'));
  var nodes = Array.from($('content').querySelectorAll('[data-id]')).filter(function(each) { return !!each.closest('.continue') === inRow; });
  var ids = nodes.map(function(node) { return Number(node.dataset.id); });
  var from = state.anchor === null ? -1 : ids.indexOf(state.anchor);
  var to = ids.indexOf(id);
  if (from < 0 || to < 0) {
    toggleSelected(id);
    return;
  }
  ids.slice(Math.min(from, to), Math.max(from, to) + 1).forEach(function(each) { state.selected.add(each); });
  drawSelection();
}

function selectAll() {
  state.shown.forEach(function(item) { state.selected.add(item.id); });
  drawSelection();
}

function clearSelection() {
  if (state.selected.size === 0)
    return false;
  state.selected.clear();
  state.anchor = null;
  drawSelection();
  return true;
}

function markSelection(watched) {
  markWatched(Array.from(state.selected), watched);
  clearSelection();
}

// Ctrl+click adds or takes away a video, Shift+click a range; while
// something is selected a plain click does the same as Ctrl+click, as in
// a selection mode. Before the handler that opens what was clicked.
$('content').addEventListener('click', function(event) {
  var node = event.target.closest('[data-id]');
  if (!node || !$('content').contains(node))
    return;
  if (event.shiftKey)
    selectRange(node.dataset.id, node);
  else if (event.ctrlKey || event.metaKey || state.selected.size > 0)
    toggleSelected(node.dataset.id);
  else
    return;
  event.preventDefault();
  event.stopPropagation();
}, true);

// Space chooses the focused video; Ctrl+A every video of the view.
document.addEventListener('keydown', function(event) {
  var target = event.target;
  if (playerOpen() || !$('details').hidden || !$('locations').hidden || !$('calendar').hidden || !$('menu').hidden)
    return;
  if (target && (target.tagName === 'INPUT' || target.tagName === 'SELECT' || target.tagName === 'TEXTAREA'))
    return;
  var onVideo = target && target.dataset && target.dataset.id && $('content').contains(target);
  if (event.key === ' ' && onVideo && !event.ctrlKey) {
    toggleSelected(target.dataset.id);
    event.preventDefault();
  } else if ((event.key === 'a' || event.key === 'A') && (event.ctrlKey || event.metaKey) && !event.altKey) {
    selectAll();
    event.preventDefault();
  }
});

$('selection-watched').addEventListener('click', function() { markSelection(true); });
$('selection-unwatched').addEventListener('click', function() { markSelection(false); });
$('selection-clear').addEventListener('click', clearSelection);

// ---- Continue watching and Up next ----

function episodeOrder(a, b) {
  return a.season - b.season || a.episode - b.episode;
}

// For each show with a finished episode: the first unwatched episode
// after the last finished one in season and episode order (specials,
// season 0, neither count as finished nor come next), unless one of the
// show's episodes has a resume point (it is in the row already). Of two
// copies of an episode the one that can be played, then the older. Each
// comes with when the show was last watched.
function nextEpisodes(items) {
  var shows = new Map();
  items.forEach(function(item) {
    if (!item.isEpisode || item.season < 1)
      return;
    if (!shows.has(item.show))
      shows.set(item.show, []);
    shows.get(item.show).push(item);
  });
  var found = [];
  shows.forEach(function(list) {
    var last = null;
    var played = '';
    for (var i = 0; i < list.length; i++) {
      var item = list[i];
      if (item.online && resumePoint(item) > 0)
        return;
      if (item.watched) {
        if (!last || episodeOrder(item, last) > 0)
          last = item;
        if (item.played > played)
          played = item.played;
      }
    }
    if (!last)
      return;
    var next = null;
    list.forEach(function(item) {
      if (item.watched || episodeOrder(item, last) <= 0)
        return;
      var order = next ? episodeOrder(item, next) : -1;
      if (order < 0 || (order === 0 && ((item.online && !next.online) || (item.online === next.online && item.id < next.id))))
        next = item;
    });
    if (next)
      found.push({ item: next, played: played, next: true });
  });
  return found;
}

// The row's entries: resume points and next episodes, the most recent first.
function continueEntries(items) {
  var list = items.filter(function(item) { return item.online && resumePoint(item) > 0; })
    .map(function(item) { return { item: item, played: item.played, next: false }; });
  nextEpisodes(items).forEach(function(entry) {
    if (entry.item.online)
      list.push(entry);
  });
  list.sort(function(a, b) { return a.played < b.played ? 1 : a.played > b.played ? -1 : b.item.id - a.item.id; });
  return list;
}

// The episode that follows one in its show (the next in season and
// episode order; of two copies the one that can be played), or null.
function episodeAfter(item) {
  if (!item || !item.isEpisode)
    return null;
  var next = null;
  state.items.forEach(function(other) {
    if (other.show !== item.show || episodeOrder(other, item) <= 0)
      return;
    var order = next ? episodeOrder(other, next) : -1;
    if (order < 0 || (order === 0 && other.online && !next.online))
      next = other;
  });
  return next && next.online ? next : null;
}

var UP_NEXT_SECONDS = 10;   // the countdown before the next episode plays
var upNext = { item: null, left: 0, timer: 0 };

function upNextOpen() {
  return !$('up-next').hidden;
}

// At the end of an episode: the next one, with a countdown that Play now
// (Enter) takes at once and Cancel (Escape) stops, leaving the player on
// the end.
function offerNext(next) {
  upNext.item = next;
  upNext.left = UP_NEXT_SECONDS;
  var artBox = $('up-next-art');
  artBox.replaceWith(Object.assign(art(next, next.show), { id: 'up-next-art' }));
  $('up-next-name').textContent = next.show + ' · ' + episodeLabel(next) + (next.ep_title ? ' · ' + next.ep_title : '');
  $('up-next').hidden = false;
  $('player').classList.remove('idle');
  clearTimeout(player.idleTimer);
  drawCountdown();
  $('up-next-play').focus();
  clearInterval(upNext.timer);
  upNext.timer = setInterval(function() {
    upNext.left -= 1;
    if (upNext.left <= 0)
      playNext();
    else
      drawCountdown();
  }, 1000);
}

function drawCountdown() {
  $('up-next-count').textContent = 'Plays in ' + upNext.left + ' s';
  $('up-next-bar').style.width = Math.max(0, (upNext.left / UP_NEXT_SECONDS) * 100) + '%';
}

function hideUpNext() {
  clearInterval(upNext.timer);
  upNext.timer = 0;
  $('up-next').hidden = true;
}

function playNext() {
  var next = upNext.item;
  hideUpNext();
  upNext.item = null;
  if (next)
    playItem(next.id, true);
}

function cancelNext() {
  hideUpNext();
  upNext.item = null;
  $('player').focus();
  wakeControls();
}

// The end of a video: its session ends finished (the video is marked
// watched); an episode with a next one offers it, anything else goes
// back to the library.
function videoEnded() {
  if (!playerOpen())
    return;
  report('stop', true);
  player.started = false;
  player.seconds = 0;
  // A playlist goes on with its next video at once.
  if (queueNext())
    return;
  var next = episodeAfter(player.item);
  if (next)
    offerNext(next);
  else
    closePlayer(true);
}

$('up-next-play').addEventListener('click', playNext);
$('up-next-cancel').addEventListener('click', cancelNext);

// ---- Remote control ----

var remote = { settings: null };

function remoteStateText(settings) {
  var port = String(settings.port);
  if (settings.state === 'listening')
    return Number(settings.enabled) === 1 ? 'On: devices on this network can connect on port ' + port + '.' :
      'Off: only programs on this computer can connect (port ' + port + ').';
  if (settings.state === 'failed')
    return 'Port ' + port + ' cannot be used: another program may be using it. Choose another port.';
  if (settings.state === 'stopped')
    return 'Stopped.';
  return 'Starting…';
}

function drawRemote() {
  var settings = remote.settings;
  if (!settings)
    return;
  $('remote-enabled').checked = Number(settings.enabled) === 1;
  if (document.activeElement !== $('remote-port'))
    $('remote-port').value = String(settings.port);
  $('remote-state').textContent = remoteStateText(settings);
  $('remote-state').classList.toggle('problem', settings.state === 'failed');
  var addresses = $('remote-addresses');
  addresses.textContent = '';
  (Array.isArray(settings.addresses) ? settings.addresses : []).forEach(function(address) {
    addresses.appendChild(el('li', '', String(address)));
  });
  drawRemotePages(settings);
  var code = String(settings.code || '');
  $('remote-code').textContent = code.length === 6 ? code.slice(0, 3) + ' ' + code.slice(3) : code;
  $('remote-pairing').hidden = settings.state !== 'listening';
  $('remote-locked').hidden = Number(settings.locked) !== 1;
  $('remote-code').hidden = Number(settings.locked) === 1;
  var peers = $('remote-peers');
  peers.textContent = '';
  var list = Array.isArray(settings.peers) ? settings.peers : [];
  if (list.length === 0)
    peers.appendChild(el('li', 'when', 'None yet.'));
  list.forEach(function(peer) {
    var row = el('li');
    var where = el('div', 'where');
    where.appendChild(el('div', '', String(peer.name)));
    where.appendChild(el('div', 'when', 'Paired ' + String(peer.paired || '') + (peer.seen ? ' · last seen ' + String(peer.seen) : '')));
    row.appendChild(where);
    var forget = el('button', '', 'Forget');
    forget.addEventListener('click', function() { post({ kind: 'remote_revoke', id: Number(peer.id) }); });
    row.appendChild(forget);
    peers.appendChild(row);
  });
}

// Where a phone's browser finds the remote control's page: the server
// that takes the WebSocket serves it over plain HTTP.
function drawRemotePages(settings) {
  var pages = $('remote-pages');
  pages.textContent = '';
  (Array.isArray(settings.addresses) ? settings.addresses : []).forEach(function(address) {
    pages.appendChild(el('li', '', String(address).replace(/^ws:/, 'http:')));
  });
}

function applyRemote() {
  post({ kind: 'remote_settings', enabled: $('remote-enabled').checked ? 1 : 0, port: $('remote-port').value.trim() });
}

// What a paired peer asked of the player.
function remoteAction(action) {
  if (!action || typeof action !== 'object')
    return;
  var video = $('video');
  if (action.action === 'play') {
    playItem(action.id);
    // Nobody is at the screen to answer the resume question.
    if (playerOpen() && !$('resume').hidden)
      startPlayback(player.resumeAt);
  } else if (action.action === 'pause') {
    if (playerOpen() && !video.paused)
      video.pause();
  } else if (action.action === 'resume') {
    if (playerOpen() && video.paused && $('resume').hidden) {
      var playing = video.play();
      if (playing && playing.catch)
        playing.catch(function() { });
    }
  } else if (action.action === 'stop') {
    closePlayer();
  } else if (action.action === 'seek') {
    if (playerOpen() && isFinite(video.duration))
      video.currentTime = Math.max(0, Math.min(video.duration, Number(action.position) || 0));
  } else if (action.action === 'volume') {
    setVolume(Number(action.level) || 0);
  }
}

// The player's state for the remote peers, on each change that they show.
function reportNowPlaying() {
  if (!player.item)
    return;
  var video = $('video');
  post({
    kind: 'now_playing', state: video.paused ? 'paused' : 'playing', id: player.item.id,
    position: Math.floor(video.currentTime || 0), duration: Math.round(isFinite(video.duration) ? video.duration : (player.item.duration || 0)),
    volume: video.muted ? 0 : video.volume
  });
}

handlers.remote = function(data) {
  if (!data || typeof data !== 'object')
    return;
  remote.settings = data;
  drawRemote();
};
handlers.player = remoteAction;

(function wireRemote() {
  var video = $('video');
  ['playing', 'pause', 'seeked', 'volumechange'].forEach(function(name) {
    video.addEventListener(name, reportNowPlaying);
  });
  $('remote-button').addEventListener('click', function() { drawRemote(); openSheet('remote'); });
  $('remote-close').addEventListener('click', function() { closeSheets(); });
  $('remote-enabled').addEventListener('change', applyRemote);
  $('remote-apply').addEventListener('click', applyRemote);
  $('remote-new-code').addEventListener('click', function() { post({ kind: 'remote_code' }); });
  $('remote-port').addEventListener('keydown', function(event) {
    if (event.key === 'Enter')
      applyRemote();
  });
  $('remote').addEventListener('click', function(event) {
    if (event.target === $('remote'))
      closeSheets();
  });
})();

// ---- Playlists ----

// The program keeps the playlists; the page shows the list, the open
// playlist's entries, and plays a queue (Play all, Shuffle, or from an
// entry on). Each change goes to the program, which answers with the list
// and the playlist as they now are.
var lists = {
  all: [],           // {id, name, entries, duration}
  open: null,        // the id of the playlist shown
  current: null,     // its {id, name, entries} as the program sent it
  opening: false,    // the next playlist that comes is shown (made or imported here)
  focusEntry: null,  // the entry to focus when the list is drawn again
  pick: null,        // the ids the add-to sheet adds
  ask: null          // what the name/confirm sheet does on OK
};

var ENTRY_STATES = { missing: 'Missing', offline: 'Offline', outside: 'Not in the library', stream: 'Stream' };

function videosText(count) {
  return count === 1 ? '1 video' : numberFormat.format(count) + ' videos';
}

function playlistSummary(list) {
  var total = clock(list.duration);
  return videosText(Number(list.entries) || 0) + (total ? ' · ' + total : '');
}

function baseName(path) {
  var parts = String(path || '').split('/');
  return parts[parts.length - 1] || String(path || '');
}

function itemLabel(item) {
  return item.isEpisode ? item.show + ' · ' + episodeLabel(item) + (item.ep_title ? ' · ' + item.ep_title : '') : item.name;
}

// What an entry shows: its video as the library names it, else the
// title the playlist file gave, else the file's name.
function entryView(entry) {
  var item = entry.item_id !== null && entry.item_id !== '' ? state.byId.get(Number(entry.item_id)) : null;
  var status = String(entry.state || '');
  if (status === 'ok' && item && !item.online)
    status = 'offline';
  return {
    item: status === 'ok' ? item : null,
    known: item || null,
    title: item ? itemLabel(item) : (String(entry.title || '') || baseName(entry.path)),
    duration: Number(entry.duration) || (item ? item.duration : 0),
    state: status
  };
}

function drawPlaylists(content) {
  if (lists.open !== null && lists.current && lists.current.id === lists.open)
    return drawPlaylist(content, lists.current);
  setCrumbs([]);
  var tools = el('div', 'playlist-tools');
  var make = el('button', 'primary', 'New playlist…');
  make.addEventListener('click', function() { askName('New playlist', '', 'Create', function(name) { lists.opening = true; post({ kind: 'playlist_create', name: name, ids: [] }); }); });
  var load = el('button', '', 'Import M3U…');
  load.title = 'Make a playlist from an M3U or M3U8 file';
  load.addEventListener('click', function() { post({ kind: 'playlist_import' }); });
  tools.append(el('span', 'playlist-summary', lists.all.length === 1 ? '1 playlist' : numberFormat.format(lists.all.length) + ' playlists'), make, load);
  content.append(tools);
  if (lists.all.length === 0) {
    content.append(emptyState('No playlists yet', 'Make one with “New playlist…”, import an M3U file, or add videos with “Add to playlist…” from a video’s menu, its details, a selection, a season or a folder.'));
    return 0;
  }
  var ul = el('ul', 'folder-list');
  lists.all.forEach(function(list) {
    var li = el('li');
    var button = el('button', 'playlist-row');
    button.dataset.playlist = list.id;
    button.append(el('span', '', list.name), el('span', 'count', playlistSummary(list)));
    button.addEventListener('click', function() { openPlaylist(list.id); });
    li.append(button);
    ul.append(li);
  });
  content.append(ul);
  return lists.all.length;
}

function openPlaylist(id) {
  lists.open = Number(id);
  if (!lists.current || lists.current.id !== lists.open)
    lists.current = null;
  post({ kind: 'playlist', id: lists.open });
  if (lists.current)
    render();
}

function drawPlaylist(content, list) {
  setCrumbs([{ label: 'Playlists', go: function() { lists.open = null; render(); } }, { label: list.name }]);
  var views = list.entries.map(entryView);
  var tools = el('div', 'playlist-tools');
  var playable = views.filter(function(view) { return view.item; }).length;
  var total = views.reduce(function(sum, view) { return sum + view.duration; }, 0);
  var summary = videosText(views.length) + (total ? ' · ' + clock(total) : '') + (playable < views.length ? ' · ' + numberFormat.format(views.length - playable) + ' cannot be played' : '');
  var all = el('button', 'primary', '▶ Play all');
  all.disabled = playable === 0;
  all.addEventListener('click', function() { post({ kind: 'playlist_play', id: list.id, shuffle: 0 }); });
  var shuffle = el('button', '', 'Shuffle');
  shuffle.disabled = playable < 2;
  shuffle.addEventListener('click', function() { post({ kind: 'playlist_play', id: list.id, shuffle: 1 }); });
  var rename = el('button', '', 'Rename…');
  rename.addEventListener('click', function() { askName('Rename playlist', list.name, 'Rename', function(name) { post({ kind: 'playlist_rename', id: list.id, name: name }); }); });
  var save = el('button', '', 'Export M3U8…');
  save.title = 'Save as a playlist file other players open';
  save.disabled = views.length === 0;
  save.addEventListener('click', function() { post({ kind: 'playlist_export', id: list.id }); });
  var page = el('button', '', 'Export as page…');
  page.disabled = views.length === 0;
  page.addEventListener('click', function() { window.exportPlaylist(list.id, list.name); });
  var remove = el('button', '', 'Delete…');
  remove.addEventListener('click', function() {
    askConfirm('Delete “' + list.name + '”?', 'Its ' + videosText(views.length) + ' leave the playlist; the videos stay in the library and on the disk.', 'Delete', function() {
      lists.open = null;
      lists.current = null;
      post({ kind: 'playlist_delete', id: list.id });
      render();
    });
  });
  tools.append(el('span', 'playlist-summary', summary), all, shuffle, rename, save, page, remove);
  content.append(tools);
  if (views.length === 0) {
    content.append(emptyState('This playlist is empty', 'Add videos with “Add to playlist…” from a video’s menu, its details, a selection, a season or a folder.'));
    return 0;
  }
  var ol = el('ol', 'playlist-entries');
  ol.setAttribute('aria-label', 'Entries: Alt+Up and Alt+Down move one, Delete removes it, Enter plays from it');
  // Long playlists are drawn in steps as the user scrolls, as the grid is.
  var at = 0;
  function more() {
    var end = Math.min(list.entries.length, at + RENDER_STEP);
    var fragment = document.createDocumentFragment();
    for (; at < end; at++)
      fragment.append(entryRow(list.entries[at], views[at], at));
    ol.append(fragment);
    pending = at < list.entries.length ? more : null;
  }
  more();
  content.append(ol);
  if (lists.focusEntry !== null) {
    var wanted = list.entries.findIndex(function(entry) { return Number(entry.id) === lists.focusEntry; });
    while (wanted >= at && pending)
      pending();
    var again = ol.querySelector('[data-entry="' + lists.focusEntry + '"]');
    lists.focusEntry = null;
    if (again) {
      again.focus();
      again.scrollIntoView({ block: 'nearest' });
    }
  }
  return views.length;
}

function entryRow(entry, view, index) {
  var li = el('li', 'playlist-entry' + (view.item ? '' : ' unavailable'));
  li.tabIndex = 0;
  li.draggable = true;
  li.dataset.entry = entry.id;
  li.dataset.index = index;
  li.title = String(entry.path || '');
  var text = el('span', 'title', view.title);
  var where = el('span', 'sub', view.known ? subtitle(view.known) : String(entry.path || ''));
  var name = el('div');
  name.style.minWidth = '0';
  name.append(text, where);
  var gone = el('button', 'remove', '×');
  gone.setAttribute('aria-label', 'Remove from the playlist');
  gone.title = 'Remove from the playlist (Delete)';
  gone.addEventListener('click', function(event) {
    event.stopPropagation();
    removeEntry(entry.id, index);
  });
  li.append(el('span', 'handle', '⋮⋮'), el('span', 'number', index + 1), art(view.known, view.title), name,
    el('span', 'entry-state', view.state === 'ok' ? '' : ENTRY_STATES[view.state] || ''), el('span', 'duration', clock(view.duration)), gone);
  li.addEventListener('click', function() { playFromEntry(index); });
  return li;
}

function moveEntry(entryId, to) {
  if (!lists.current)
    return;
  lists.focusEntry = Number(entryId);
  post({ kind: 'playlist_move', id: lists.current.id, entry: Number(entryId), to: to });
}

function removeEntry(entryId, index) {
  if (!lists.current)
    return;
  // The entry that takes its place keeps the focus.
  var entries = lists.current.entries;
  var next = entries[index + 1] || entries[index - 1];
  lists.focusEntry = next ? Number(next.id) : null;
  post({ kind: 'playlist_remove', id: lists.current.id, entry: Number(entryId) });
}

// A click or Enter on an entry: the playlist plays from there on.
function playFromEntry(index) {
  if (!lists.current)
    return;
  var ids = [];
  var at = -1;
  lists.current.entries.forEach(function(entry, i) {
    var view = entryView(entry);
    if (!view.item)
      return;
    if (i >= index && at < 0)
      at = ids.length;
    ids.push(view.item.id);
  });
  if (at < 0) {
    notice('This entry cannot be played: ' + (ENTRY_STATES[entryView(lists.current.entries[index]).state] || 'not in the library') + '.');
    return;
  }
  startQueue(ids, at, lists.current.name);
}

// Reordering: Alt+Up/Down moves the focused entry, Delete removes it,
// Enter plays from it; Up/Down alone move the focus.
document.addEventListener('keydown', function(event) {
  var node = event.target;
  if (playerOpen() || !node || !node.classList || !node.classList.contains('playlist-entry'))
    return;
  var index = Number(node.dataset.index);
  var handled = true;
  if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
    var to = index + (event.key === 'ArrowUp' ? -1 : 1);
    if (to >= 0 && lists.current && to < lists.current.entries.length)
      moveEntry(node.dataset.entry, to);
  } else if (event.key === 'Delete' || event.key === 'Backspace') {
    removeEntry(node.dataset.entry, index);
  } else if (event.key === 'Enter') {
    playFromEntry(index);
  } else if ((event.key === 'ArrowUp' || event.key === 'ArrowDown') && !event.ctrlKey) {
    if (event.key === 'ArrowDown' && !node.nextElementSibling && pending)
      pending();
    var sibling = event.key === 'ArrowUp' ? node.previousElementSibling : node.nextElementSibling;
    if (sibling)
      sibling.focus();
  } else {
    handled = false;
  }
  if (handled) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}, true);

// Drag and drop: an entry dropped on the upper half of another goes
// before it, on the lower half after it.
(function wireDragging() {
  var dragged = null;
  function clearMarks() {
    document.querySelectorAll('.playlist-entry.drop-before, .playlist-entry.drop-after').forEach(function(node) { node.classList.remove('drop-before', 'drop-after'); });
  }
  function below(event, node) {
    var box = node.getBoundingClientRect();
    return event.clientY > box.top + box.height / 2;
  }
  var content = $('content');
  content.addEventListener('dragstart', function(event) {
    var node = event.target.closest && event.target.closest('.playlist-entry');
    if (!node)
      return;
    dragged = node;
    node.classList.add('dragging');
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', node.dataset.entry);
    }
  });
  content.addEventListener('dragover', function(event) {
    var node = event.target.closest && event.target.closest('.playlist-entry');
    if (!node || !dragged)
      return;
    event.preventDefault();
    clearMarks();
    if (node !== dragged)
      node.classList.add(below(event, node) ? 'drop-after' : 'drop-before');
  });
  content.addEventListener('drop', function(event) {
    var node = event.target.closest && event.target.closest('.playlist-entry');
    clearMarks();
    if (!node || !dragged)
      return;
    event.preventDefault();
    var from = Number(dragged.dataset.index);
    var to = Number(node.dataset.index) + (below(event, node) ? 1 : 0);
    // The places after the dragged entry close up once it is taken out.
    if (to > from)
      to -= 1;
    if (to !== from)
      moveEntry(dragged.dataset.entry, to);
    dragged = null;
  });
  content.addEventListener('dragend', function() {
    clearMarks();
    if (dragged)
      dragged.classList.remove('dragging');
    dragged = null;
  });
})();

// ---- Adding to a playlist: from a video, a selection, a season, a folder ----

function addToPlaylist(ids, label) {
  ids = ids.map(Number).filter(function(id) { return id > 0; });
  if (ids.length === 0)
    return;
  lists.pick = ids;
  hideMenu();
  closeSheets();
  $('playlist-pick-what').textContent = label || videosText(ids.length);
  $('playlist-pick-name').value = '';
  drawPick();
  post({ kind: 'playlists' });
  $('playlist-pick').hidden = false;
  var first = $('playlist-pick-list').querySelector('button') || $('playlist-pick-name');
  first.focus();
}

function drawPick() {
  var ul = $('playlist-pick-list');
  ul.textContent = '';
  lists.all.forEach(function(list) {
    var li = el('li');
    var button = el('button', '');
    button.type = 'button';
    button.append(el('span', '', list.name), el('span', 'count', playlistSummary(list)));
    button.addEventListener('click', function() {
      post({ kind: 'playlist_add', id: list.id, ids: lists.pick || [] });
      closePick(true);
    });
    li.append(button);
    ul.append(li);
  });
}

function closePick(added) {
  if ($('playlist-pick').hidden)
    return false;
  $('playlist-pick').hidden = true;
  lists.pick = null;
  if (added)
    clearSelection();
  return true;
}

// A button beside a season's heading or above a folder's videos.
function playlistButton(items, label) {
  var button = el('button', 'export-button', 'Add to playlist…');
  button.title = 'Add these videos to a playlist';
  button.addEventListener('click', function(event) {
    event.stopPropagation();
    addToPlaylist(items.map(function(item) { return item.id; }), label + ' · ' + videosText(items.length));
  });
  return button;
}

// The sheet that asks for a name (new, rename) or for a confirmation.
function askName(title, value, ok, done) {
  openAsk(title, '', ok, done, true);
  $('playlist-ask-name').value = value;
  $('playlist-ask-name').focus();
  $('playlist-ask-name').select();
}

function askConfirm(title, text, ok, done) {
  openAsk(title, text, ok, done, false);
  $('playlist-ask-cancel').focus();
}

function openAsk(title, text, ok, done, withName) {
  lists.ask = done;
  $('playlist-ask-title').textContent = title;
  $('playlist-ask-text').textContent = text;
  $('playlist-ask-text').hidden = !text;
  $('playlist-ask-name').hidden = !withName;
  $('playlist-ask-ok').textContent = ok;
  $('playlist-ask').hidden = false;
}

function closeAsk() {
  if ($('playlist-ask').hidden)
    return false;
  $('playlist-ask').hidden = true;
  lists.ask = null;
  return true;
}

$('playlist-ask-form').addEventListener('submit', function(event) {
  event.preventDefault();
  var done = lists.ask;
  var withName = !$('playlist-ask-name').hidden;
  var name = $('playlist-ask-name').value.trim();
  if (withName && !name) {
    $('playlist-ask-name').focus();
    return;
  }
  closeAsk();
  if (done)
    done(name);
});
$('playlist-ask-cancel').addEventListener('click', closeAsk);
$('playlist-pick-form').addEventListener('submit', function(event) {
  event.preventDefault();
  var name = $('playlist-pick-name').value.trim();
  if (!name) {
    $('playlist-pick-name').focus();
    return;
  }
  post({ kind: 'playlist_create', name: name, ids: lists.pick || [] });
  closePick(true);
});
$('playlist-pick-close').addEventListener('click', function() { closePick(false); });
['playlist-pick', 'playlist-ask'].forEach(function(id) {
  $(id).addEventListener('click', function(event) {
    if (event.target === $(id)) {
      if (id === 'playlist-pick')
        closePick(false);
      else
        closeAsk();
    }
  });
});
// Keys typed into a name are the name's, not the library's shortcuts.
['playlist-pick', 'playlist-ask'].forEach(function(id) {
  $(id).addEventListener('keydown', function(event) {
    if (event.key !== 'Escape')
      event.stopPropagation();
  });
});
// These sheets sit above the others: Escape closes them first.
window.addEventListener('keydown', function(event) {
  if (event.key === 'Escape' && (closeAsk() || closePick(false))) {
    event.preventDefault();
    event.stopPropagation();
  }
}, true);
document.querySelector('#menu [data-action="playlist"]').addEventListener('click', function() {
  var id = state.menuItem;
  var ids = idsToMark(id);
  addToPlaylist(ids, ids.length > 1 ? videosText(ids.length) + ' selected' : itemLabel(state.byId.get(Number(id)) || { name: '', isEpisode: false }));
});
$('details-playlist').addEventListener('click', function() {
  var item = state.byId.get(Number($('details-play').dataset.id));
  if (item)
    addToPlaylist([item.id], itemLabel(item));
});
$('selection-playlist').addEventListener('click', function() {
  addToPlaylist(Array.from(state.selected), videosText(state.selected.size) + ' selected');
});
document.querySelector('#views [data-view="playlists"]').addEventListener('click', function() {
  lists.open = null;
  post({ kind: 'playlists' });
});

handlers.playlists = function(data) {
  if (!Array.isArray(data))
    return;
  lists.all = data.filter(function(list) { return list && typeof list === 'object'; }).map(function(list) {
    return { id: Number(list.id), name: String(list.name), entries: Number(list.entries) || 0, duration: Number(list.duration) || 0 };
  });
  if (!$('playlist-pick').hidden)
    drawPick();
  if (lists.open !== null && !lists.all.some(function(list) { return list.id === lists.open; })) {
    lists.open = null;
    lists.current = null;
  }
  if (state.view === 'playlists' && lists.open === null)
    render();
};

handlers.playlist = function(data) {
  if (!data || typeof data !== 'object' || !Array.isArray(data.entries))
    return;
  var list = { id: Number(data.id), name: String(data.name), entries: data.entries.filter(function(entry) { return entry && typeof entry === 'object'; }) };
  if (lists.opening) {
    lists.opening = false;
    lists.open = list.id;
    if (state.view !== 'playlists')
      setView('playlists');
  }
  if (lists.open !== list.id)
    return;
  lists.current = list;
  if (state.view === 'playlists') {
    // The focus stays on the entry it was on.
    var focused = document.activeElement;
    if (lists.focusEntry === null && focused && focused.classList && focused.classList.contains('playlist-entry'))
      lists.focusEntry = Number(focused.dataset.entry);
    render();
  }
};

// What an import read: the new playlist opens, and the lines that were
// left out are named (the notice stays up longer).
handlers.playlist_imported = function(data) {
  if (!data || typeof data !== 'object')
    return;
  var problems = Array.isArray(data.problems) ? data.problems : [];
  var lines = problems.slice(0, 8).map(function(problem) {
    return Number(problem.line) > 0 ? 'line ' + Number(problem.line) + ' (' + String(problem.text) + ')' : String(problem.text);
  });
  if (problems.length > 8)
    lines.push('and ' + numberFormat.format(problems.length - 8) + ' more');
  var text;
  if (Number(data.id) > 0) {
    lists.opening = true;
    text = 'Imported “' + String(data.name) + '”: ' + numberFormat.format(Number(data.entries) || 0) + (Number(data.entries) === 1 ? ' entry' : ' entries') + '.';
    if (lines.length)
      text += ' Left out: ' + lines.join(', ') + '.';
  } else {
    text = 'Nothing was imported: ' + (lines.length ? lines.join(', ') : 'the file holds no entries') + '.';
  }
  notice(text);
  if (lines.length) {
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function() { $('notice').hidden = true; }, 15000);
  }
};

// ---- The player's queue: a playlist played in order or shuffled ----

var queue = { ids: [], at: -1, name: '', stepping: false };

function queueItem(at) {
  var item = state.byId.get(Number(queue.ids[at]));
  return item && item.online ? item : null;
}

// The program's answer to Play all (and a remote peer's play of a
// playlist, or its next and previous): the queue from a place on.
function startQueue(ids, at, name) {
  if (!Array.isArray(ids))
    return;
  var list = ids.map(Number).filter(function(id) { return state.byId.has(id); });
  at = Math.max(0, Math.floor(Number(at) || 0));
  if (list.length === 0 || at >= list.length)
    return;
  queue.ids = list;
  if (name !== undefined)
    queue.name = String(name);
  if (!playQueueFrom(at, 1))
    notice('None of these videos can be played now: their folders cannot be reached.');
}

// Plays the first video from a place on (in a direction) whose folder can
// be reached; false when there is none.
function playQueueFrom(at, step) {
  for (var i = at; i >= 0 && i < queue.ids.length; i += step) {
    if (!queueItem(i))
      continue;
    // Moving on mid-way ends the session where it stands.
    if (playerOpen() && player.started) {
      report('stop', false);
      player.started = false;
    }
    queue.at = i;
    queue.stepping = true;
    try {
      playItem(queue.ids[i], true);
    } finally {
      queue.stepping = false;
    }
    drawQueue();
    tellQueue();
    return true;
  }
  return false;
}

function queueNext() {
  if (queue.ids.length === 0)
    return false;
  return playQueueFrom(queue.at + 1, 1);
}

function clearQueue() {
  if (queue.ids.length === 0)
    return;
  queue.ids = [];
  queue.at = -1;
  drawQueue();
  tellQueue();
}

// The program (and through it the remote control) follows the queue.
function tellQueue() {
  post({ kind: 'queue', ids: queue.ids, at: queue.at });
}

function drawQueue() {
  var box = $('player-queue');
  box.hidden = queue.ids.length < 2;
  if (box.hidden)
    return;
  $('player-queue-title').textContent = (queue.name ? queue.name + ' · ' : '') + (queue.at + 1) + ' of ' + queue.ids.length;
  var ol = $('player-queue-list');
  ol.textContent = '';
  queue.ids.forEach(function(id, i) {
    var item = state.byId.get(id);
    var li = el('li', i < queue.at ? 'done' : '', item ? itemLabel(item) : '');
    li.setAttribute('aria-current', i === queue.at ? 'true' : 'false');
    li.addEventListener('click', function() { playQueueFrom(i, 1); });
    ol.append(li);
  });
  var current = ol.children[queue.at];
  if (current)
    current.scrollIntoView({ block: 'nearest' });
}

// N and P step through the queue in the player.
window.addEventListener('keydown', function(event) {
  if (!playerOpen() || event.defaultPrevented || queue.ids.length === 0 || event.ctrlKey || event.altKey)
    return;
  var moved = false;
  if (event.key === 'n' || event.key === 'N')
    moved = queueNext();
  else if (event.key === 'p' || event.key === 'P')
    moved = playQueueFrom(queue.at - 1, -1);
  else
    return;
  if (moved)
    showOsd('Playing ' + (queue.at + 1) + ' of ' + queue.ids.length);
  event.preventDefault();
});

(function wireQueueCommands() {
  var remoteHandler = handlers.player;
  handlers.player = function(action) {
    if (action && typeof action === 'object' && action.action === 'queue')
      startQueue(action.ids, action.at, action.name);
    else
      remoteHandler(action);
  };
})();

window.addEventListener('load', function() { post({ kind: 'ready' }); });
