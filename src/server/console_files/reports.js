// Problem reports: read with after=next page by page, shown newest first; one opened in full
// with the player's text (as text), the progress snapshot and the attached replay.

import { call, get } from './api.js';
import { append, at, el, when, table, failure } from './dom.js';

const PAGE = 200;
const SHOWN = 25;
const SNAPSHOT = ['maxLevelReached', 'totalAdsWatched', 'totalInter', 'totalReward', 'coins', 'playedGames', 'totalUsedKeys'];

// Kept while the console is open, so coming back asks only for the reports after the last one.
const seen = { reports: [], next: 0 };

/// Reads the reports after the last one read, a page at a time; `onPage` redraws after each
/// page, so a long backlog shows as it arrives.
async function fetchNew(onPage = () => {}) {
  for (;;) {
    const page = await get(`/v1/reports?after=${seen.next}&limit=${PAGE}`);
    // Another read of the same pages (the page visited again meanwhile) may have kept them.
    const fresh = page.reports.filter(r => r.id > seen.next);
    if (fresh.length === 0) return;
    seen.reports.push(...fresh);
    seen.next = fresh[fresh.length - 1].id;
    onPage();
    if (page.reports.length < PAGE) return;
  }
}

function firstLine(text) {
  const line = text.split('\n')[0];
  return line.length > 90 ? line.slice(0, 90) + '…' : line;
}

async function download(report, out) {
  try {
    const res = await call('GET', `/v1/reports/${report.id}/replay`);
    const blob = await res.blob();
    const a = el('a', { href: URL.createObjectURL(blob), download: `report-${report.id}.replay` });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  } catch (e) {
    out.append(failure(e));
  }
}

function detail(report) {
  const r = report.report || {};
  const file = `report-${report.id}.replay`;
  const command = `mirendal play --play-demo ${file}`;
  const replay = report.replay_bytes > 0
    ? el('div', { id: 'report-replay' },
      el('h3', {}, 'Replay'),
      el('p', {}, `${report.replay_bytes} bytes attached. `),
      el('div', { class: 'toolbar' },
        el('button', { class: 'primary', id: 'replay-download', onclick: ev => download(report, ev.target.parentNode) }, `Download ${file}`)),
      el('p', {}, 'Watch it with: ', el('code', { id: 'replay-command' }, command)))
    : el('p', { class: 'muted' }, 'No replay attached.');
  return el('div', { class: 'card', id: 'report-detail' },
    el('h2', {}, `Report ${report.id}`),
    el('dl', { class: 'meta' },
      el('dt', {}, 'Received'), el('dd', {}, when(report.received_at)),
      el('dt', {}, 'Player'), el('dd', {}, el('a', { href: `#players/${report.player_id}`, class: 'mono', id: 'report-player' }, report.player_id))),
    el('h3', {}, "The player's text"),
    el('pre', { class: 'text', id: 'report-text' }, r.reportData || ''),
    el('h3', {}, 'Progress when it was sent'),
    table(['Field', 'Value'], SNAPSHOT.map(k => [k, String(r[k])]), [1]),
    replay);
}

export async function reportsPage(root, openId) {
  const list = el('div', { class: 'grow' });
  const side = el('div', { class: 'grow' });
  let shown = SHOWN;
  let selected = openId ? Number(openId) : 0;
  let loading = true;

  function render() {
    const newest = seen.reports.slice().reverse();
    const rows = newest.slice(0, shown).map(rep => el('tr', {
      class: 'pick' + (rep.id === selected ? ' selected' : ''), 'data-id': rep.id,
      // The address names the open report, so it can be passed on and Back comes back to it.
      onclick: () => { selected = rep.id; history.replaceState(null, '', `#reports/${rep.id}`); render(); },
    },
    el('td', { class: 'num' }, rep.id), el('td', {}, at(rep.received_at)),
    el('td', {}, firstLine((rep.report && rep.report.reportData) || '')),
    el('td', {}, rep.replay_bytes > 0 ? el('span', { class: 'badge' }, 'replay') : '')));
    list.replaceChildren();
    append(list, [
      el('div', { class: 'toolbar' },
        el('button', { id: 'reports-refresh', onclick: async () => { await fetchNew(); render(); } }, 'Check for new reports'),
        el('span', { class: 'muted' }, `${seen.reports.length} reports, newest first`)),
      newest.length ? table(['#', 'Received', 'Text', ''], rows, [0]) : el('p', { class: 'muted' }, loading ? 'Reading the reports…' : 'No report yet.'),
      shown < newest.length ? el('button', { onclick: () => { shown += SHOWN; render(); } }, `Show ${Math.min(SHOWN, newest.length - shown)} older`) : null]);
    const open = seen.reports.find(r => r.id === selected);
    side.replaceChildren(open ? detail(open) : newest.length ? el('p', { class: 'muted' }, 'Pick a report to read it in full.') : '');
  }

  root.append(el('div', { class: 'card' }, el('h2', {}, 'Problem reports'), el('div', { class: 'row' }, list, side)));
  render();
  try {
    await fetchNew(render);
    loading = false;
  } catch (e) {
    if (e.status === 401 || e.status === 403) throw e;
    list.append(failure(e));
    return;
  }
  render();
}
