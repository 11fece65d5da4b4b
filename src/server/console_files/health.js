// The server at a glance: its health, its version, how long a call takes from here, and the
// figures of /metrics when the server has it.

import { call, get } from './api.js';
import { el, failure } from './dom.js';

function figure(name, value, id) {
  return el('div', { class: 'figure' }, el('span', { class: 'muted' }, name), el('b', { id }, value));
}

export async function healthPage(root) {
  const out = el('div', { class: 'figures' });
  const metrics = el('div');
  root.append(el('div', { class: 'card' }, el('h2', {}, 'Server'), out, metrics,
    el('p', {}, el('button', { onclick: () => { root.replaceChildren(); healthPage(root); } }, 'Refresh'))));
  const start = performance.now();
  try {
    const health = await get('/v1/health');
    const ms = Math.round(performance.now() - start);
    const about = await get('/console/about.json');
    out.append(figure('Health', health.ok ? 'ok' : 'not ok', 'health-ok'), figure('Version', about.version, 'server-version'),
      figure('Round trip', `${ms} ms`, 'round-trip'));
  } catch (e) {
    out.append(figure('Health', 'unreachable', 'health-ok'));
    metrics.append(failure(e));
    return;
  }
  try {
    const text = await (await call('GET', '/metrics')).text();
    metrics.append(el('h3', {}, '/metrics'), el('pre', { class: 'text' }, text.split('\n').filter(l => l && !l.startsWith('#')).slice(0, 40).join('\n')));
  } catch (e) {
    metrics.append(el('p', { class: 'muted' }, 'This server has no /metrics.'));
  }
}
