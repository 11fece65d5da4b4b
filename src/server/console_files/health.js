// The server at a glance: its health, its version, how long a call takes from here, and from
// two readings of /metrics a second apart: requests and errors a second, the p99 latency, open
// connections and waiting long polls (with every figure of /metrics folded away below).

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
  let first;
  try {
    first = await readMetrics();
  } catch (e) {
    metrics.append(el('p', { class: 'muted' }, 'This server has no /metrics.'));
    return;
  }
  // Rates need two readings: the second a second after the first.
  await new Promise(resolve => setTimeout(resolve, 1000));
  let second;
  try {
    second = await readMetrics();
  } catch (e) {
    metrics.append(failure(e));
    return;
  }
  const seconds = (second.at - first.at) / 1000;
  const requests = second.requests - first.requests;
  const errors = second.errors - first.errors;
  const p99 = quantile(second.buckets, first.buckets, 0.99);
  metrics.append(el('div', { class: 'figures' },
    figure('Requests a second', (requests / seconds).toFixed(1), 'requests-rate'),
    figure('p99 latency', p99 === null ? 'no requests' : p99, 'latency-p99'),
    figure('Errors (5xx) a second', (errors / seconds).toFixed(1), 'errors-rate'),
    figure('Open connections', String(second.gauge('mirendal_http_open_connections')), 'open-connections'),
    figure('Long polls waiting', String(second.gauge('mirendal_long_polls_waiting')), 'polls-waiting')),
  el('details', {}, el('summary', {}, 'All of /metrics'),
    el('pre', { class: 'text' }, second.text.split('\n').filter(l => l && !l.startsWith('#')).join('\n'))));
}

// One reading of /metrics: requests and 5xx answers so far, and the latency histogram's
// buckets summed over the routes (upper bound in seconds -> count).
async function readMetrics() {
  const text = await (await call('GET', '/metrics')).text();
  const at = performance.now();
  let requests = 0, errors = 0;
  const buckets = new Map();
  const gauges = new Map();
  for (const line of text.split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const m = /^([a-z_]+)(\{[^}]*\})? (\S+)$/.exec(line);
    if (!m) continue;
    const [, name, labels = '', value] = m;
    const n = Number(value);
    if (name === 'mirendal_http_requests_total') {
      requests += n;
      if (/status="5/.test(labels)) errors += n;
    } else if (name === 'mirendal_http_request_duration_seconds_bucket') {
      const le = /le="([^"]+)"/.exec(labels);
      if (le) buckets.set(le[1], (buckets.get(le[1]) || 0) + n);
    } else if (!labels) {
      gauges.set(name, n);
    }
  }
  return { text, at, requests, errors, buckets, gauge: name => gauges.get(name) ?? 0 };
}

// The q-quantile of the requests answered between two readings, as the upper bound of the
// histogram bucket it falls in; null when none were answered.
function quantile(now, before, q) {
  const bounds = [...now.keys()].sort((a, b) => (a === '+Inf') - (b === '+Inf') || Number(a) - Number(b));
  const counts = bounds.map(b => now.get(b) - (before.get(b) || 0));
  const total = counts.length ? counts[counts.length - 1] : 0;
  if (total <= 0) return null;
  const i = counts.findIndex(c => c >= q * total);
  const bound = bounds[i];
  return bound === '+Inf' ? `over ${bounds[bounds.length - 2]} s` : `≤ ${Math.round(Number(bound) * 1000 * 10) / 10} ms`;
}
