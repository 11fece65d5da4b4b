// The level funnel: starts, completions and losses per level, as an SVG bar chart and a table,
// over a time range (by when the server received the events).

import { get } from './api.js';
import { el, svg, table, failure } from './dom.js';

const RANGES = [['all', 'All time', 0], ['1h', 'Last hour', 3600], ['24h', 'Last 24 hours', 86400],
  ['7d', 'Last 7 days', 7 * 86400], ['30d', 'Last 30 days', 30 * 86400]];
const SERIES = [['starts', 'Starts'], ['completions', 'Completions'], ['losses', 'Losses']];

function chart(levels) {
  const W = 640, H = 300, left = 48, bottom = 40, top = 28;
  const max = Math.max(1, ...levels.flatMap(l => SERIES.map(([k]) => l[k])));
  // Whole-number gridlines: a step of 1, 2 or 5 times a power of ten, about four of them.
  const magnitude = Math.pow(10, Math.floor(Math.log10(Math.max(1, max / 4))));
  const tick = [1, 2, 5, 10].map(m => m * magnitude).find(t => t * 4 >= max);
  const ticks = Math.max(1, Math.ceil(max / tick));
  const niceMax = tick * ticks;
  const plotH = H - top - bottom, plotW = W - left - 10;
  const group = plotW / Math.max(1, levels.length);
  const bar = Math.min(22, (group - 6) / SERIES.length);
  const out = svg('svg', { class: 'chart', id: 'funnel-chart', viewBox: `0 0 ${W} ${H}`, width: W, height: H, role: 'img', 'aria-label': 'Level funnel' });
  for (let i = 0; i <= ticks; ++i) {
    const y = top + plotH - plotH * i / ticks;
    out.append(svg('line', { x1: left, x2: W - 10, y1: y, y2: y }),
      svg('text', { x: left - 6, y: y + 4, 'text-anchor': 'end' }, tick * i));
  }
  levels.forEach((l, i) => {
    const x0 = left + i * group + (group - bar * SERIES.length) / 2;
    SERIES.forEach(([k, name], j) => {
      const h = plotH * l[k] / niceMax;
      out.append(svg('rect', { class: k, x: x0 + j * bar, y: top + plotH - h, width: bar - 1, height: h },
        svg('title', {}, `${l.level} ${name}: ${l[k]}`)));
    });
    out.append(svg('text', { x: left + i * group + group / 2, y: H - bottom + 16, 'text-anchor': 'middle' }, l.level));
  });
  SERIES.forEach(([k, name], j) => {
    out.append(svg('rect', { class: k, x: left + j * 120, y: 6, width: 12, height: 12 }),
      svg('text', { x: left + j * 120 + 16, y: 16 }, name));
  });
  return out;
}

export async function funnelPage(root) {
  const body = el('div');
  const range = el('select', { id: 'funnel-range' }, RANGES.map(([v, name]) => el('option', { value: v }, name)),
    el('option', { value: 'custom' }, 'From … to …'));
  const from = el('input', { type: 'datetime-local', id: 'funnel-from', hidden: true });
  const to = el('input', { type: 'datetime-local', id: 'funnel-to', hidden: true });
  const seconds = input => Math.floor(new Date(input.value + 'Z').getTime() / 1000);

  async function load() {
    const custom = range.value === 'custom';
    from.hidden = to.hidden = !custom;
    let query = '';
    const r = RANGES.find(x => x[0] === range.value);
    if (r && r[2]) query = `?from=${Math.floor(Date.now() / 1000) - r[2]}`;
    if (custom) {
      const parts = [];
      if (from.value) parts.push(`from=${seconds(from)}`);
      if (to.value) parts.push(`to=${seconds(to)}`);
      query = parts.length ? '?' + parts.join('&') : '';
    }
    try {
      const { levels } = await get('/v1/stats/levels' + query);
      const rows = levels.map(l => [l.level, l.starts, l.restarts, l.completions, l.losses,
        l.starts ? `${Math.round(100 * l.completions / l.starts)} %` : '']);
      body.replaceChildren(levels.length === 0 ? el('p', { class: 'muted' }, 'No level events in this range.')
        : el('div', { class: 'row' }, el('div', {}, chart(levels)),
          el('div', { class: 'grow' }, table(['Level', 'Starts', 'Restarts', 'Completions', 'Losses', 'Won / started'], rows, [1, 2, 3, 4, 5]))));
    } catch (e) {
      if (e.status === 401 || e.status === 403) throw e;
      body.replaceChildren(failure(e));
    }
  }
  range.addEventListener('change', load);
  from.addEventListener('change', load);
  to.addEventListener('change', load);
  root.append(el('div', { class: 'card' }, el('h2', {}, 'Level funnel'),
    el('div', { class: 'toolbar' }, el('label', {}, 'Events received', range), from, to, el('span', { class: 'muted' }, 'times in UTC')),
    body));
  await load();
}
