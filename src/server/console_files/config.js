// The remote configuration: every key the game reads with its type, default and range, edited
// in place; a review of the differences and a confirmation before the write; the history of
// writes, each of which can be undone through the same review.

import { get, send } from './api.js';
import { el, at, when, table, failure } from './dom.js';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

/// The value an input holds: {ok, value} where value undefined means "the game's default".
function parseInput(text, field) {
  const t = text.trim();
  if (t === '') return { ok: true, value: undefined };
  if (field.type === 'integer') {
    if (!/^-?\d+$/.test(t)) return { ok: false, why: 'a whole number' };
    const n = Number(t);
    if (!Number.isSafeInteger(n) || n < field.min || n > field.max)
      return { ok: false, why: `${field.min} to ${field.max}` };
    return { ok: true, value: n };
  }
  // A key the game does not know: any JSON number, boolean or string.
  try {
    const v = JSON.parse(t);
    if (['number', 'boolean', 'string'].includes(typeof v)) return { ok: true, value: v };
  } catch (e) { /* falls through */ }
  return { ok: false, why: 'a JSON number, true/false or a "quoted text"' };
}

function showValue(v) { return v === undefined ? 'default' : JSON.stringify(v); }

export async function configPage(root) {
  const [schema, current, history] = await Promise.all([
    get('/console/config-schema.json'), get('/v1/config'), get('/v1/config/history?limit=50')]);
  const loadedChange = history.changes.length ? history.changes[0].id : 0;
  const fields = new Map(schema.keys.map(k => [k.key, k]));
  for (const key of Object.keys(current))
    if (!fields.has(key)) fields.set(key, { key, type: typeof current[key], default: undefined, extra: true });

  const inputs = new Map();
  const status = el('span', { class: 'muted' });
  const review = el('div');
  const filter = el('input', { type: 'search', placeholder: 'Filter keys', id: 'config-filter' });
  const rows = [];
  for (const field of fields.values()) {
    const has = Object.prototype.hasOwnProperty.call(current, field.key);
    const input = el('input', {
      name: field.key, 'data-key': field.key, value: has ? (field.type === 'integer' ? String(current[field.key]) : JSON.stringify(current[field.key])) : '',
      placeholder: field.default === undefined ? '' : String(field.default),
      inputmode: field.type === 'integer' ? 'numeric' : null, size: 12,
      title: field.type === 'integer' ? `a whole number, ${field.min} to ${field.max}; empty: the game's default` : 'JSON value',
    });
    const note = el('span', { class: 'error' });
    input.addEventListener('input', () => {
      const p = parseInput(input.value, field);
      input.classList.toggle('invalid', !p.ok);
      input.classList.toggle('changed', p.ok && !same(p.value, current[field.key]));
      note.textContent = p.ok ? '' : p.why;
      review.replaceChildren();
    });
    inputs.set(field.key, { input, field });
    const row = el('tr', { 'data-key': field.key },
      el('td', { class: 'mono' }, field.key),
      el('td', {}, field.extra ? `${field.type} (not read by the game)` : field.type),
      el('td', { class: 'num' }, field.default === undefined ? '' : field.default),
      el('td', { class: 'muted' }, field.type === 'integer' ? `${field.min} … ${field.max}` : ''),
      el('td', {}, input, ' ', note));
    rows.push(row);
  }
  filter.addEventListener('input', () => {
    const f = filter.value.trim().toLowerCase();
    for (const r of rows) r.hidden = f !== '' && !r.dataset.key.toLowerCase().includes(f);
  });

  function wanted() {
    const out = {};
    const bad = [];
    for (const [key, { input, field }] of inputs) {
      const p = parseInput(input.value, field);
      if (!p.ok) bad.push(key);
      else if (p.value !== undefined) out[key] = p.value;
    }
    return { out, bad };
  }

  function openReview(next, title) {
    const changes = [];
    for (const key of new Set([...Object.keys(current), ...Object.keys(next)]))
      if (!same(current[key], next[key])) changes.push([key, current[key], next[key]]);
    changes.sort((a, b) => a[0].localeCompare(b[0]));
    if (changes.length === 0) {
      review.replaceChildren(el('p', { class: 'muted' }, 'Nothing to write: the configuration is unchanged.'));
      return;
    }
    const write = el('button', { class: 'primary', id: 'config-confirm' }, `Write ${changes.length} change${changes.length > 1 ? 's' : ''}`);
    const cancel = el('button', { onclick: () => review.replaceChildren() }, 'Cancel');
    write.addEventListener('click', async () => {
      write.disabled = true;
      try {
        // A write replaces the whole configuration: one made elsewhere since this page was
        // read would be lost without a word, so the page is read again first.
        const newest = (await get('/v1/config/history?limit=1')).changes[0];
        if ((newest ? newest.id : 0) !== loadedChange) {
          review.append(failure(`The configuration was written elsewhere (change ${newest.id}, ${when(newest.changed_at)}) since this page was read: reload it to see that change, then make yours again.`),
            el('button', { id: 'config-reload', onclick: async () => { root.replaceChildren(); await configPage(root); } }, 'Reload'));
          return;
        }
        const answer = await send('PUT', '/v1/config', next);
        root.replaceChildren();
        await configPage(root);
        root.querySelector('#config-status').textContent = `Written: ${answer.keys} key${answer.keys === 1 ? '' : 's'}.`;
      } catch (e) {
        write.disabled = false;
        review.append(failure(e));
      }
    });
    review.replaceChildren(el('div', { class: 'card', id: 'config-review' },
      el('h3', {}, title),
      table(['Key', 'Now', 'After the write'], changes.map(([k, a, b]) =>
        [el('span', { class: 'mono' }, k), el('span', { class: 'diff-old' }, showValue(a)), el('span', { class: 'diff-new' }, showValue(b))])),
      el('p', {}, 'Players pick the new values up the next time their game fetches the configuration.'),
      el('div', { class: 'toolbar' }, write, cancel)));
    write.focus();
  }

  const reviewButton = el('button', { class: 'primary', id: 'config-review-button', onclick: () => {
    const { out, bad } = wanted();
    if (bad.length) {
      review.replaceChildren(failure(`Fix ${bad.length} value${bad.length > 1 ? 's' : ''} first: ${bad.join(', ')}`));
      // Show the first of them, also when the filter hides its row.
      const first = inputs.get(bad[0]).input;
      if (first.closest('tr').hidden) { filter.value = ''; for (const r of rows) r.hidden = false; }
      first.focus();
      return;
    }
    openReview(out, 'Review the changes');
  } }, 'Review changes…');

  const historyRows = history.changes.map(c => {
    const changed = [];
    for (const key of new Set([...Object.keys(c.previous), ...Object.keys(c.config)]))
      if (!same(c.previous[key], c.config[key])) changed.push(key);
    changed.sort();
    const summary = changed.slice(0, 6).map(k => `${k}: ${showValue(c.previous[k])} → ${showValue(c.config[k])}`).join('; ') +
      (changed.length > 6 ? `; and ${changed.length - 6} more` : '');
    const undo = el('button', { class: 'undo', onclick: () => openReview(c.previous, `Undo change ${c.id}: back to the configuration before it`) }, 'Undo…');
    return [c.id, at(c.changed_at), changed.length ? summary : 'no difference', undo];
  });

  root.append(
    el('div', { class: 'card' },
      el('h2', {}, 'Remote configuration'),
      el('p', { class: 'muted' }, `${schema.keys.length} keys the game reads. An empty field means the game keeps its built-in default (shown greyed).`),
      el('div', { class: 'toolbar' }, filter, reviewButton, el('span', { id: 'config-status', class: 'ok' }), status),
      review,
      el('div', { class: 'scroll' }, table(['Key', 'Type', 'Default', 'Range', 'Value'], rows, [2]))),
    el('div', { class: 'card' },
      el('h2', {}, 'History'),
      historyRows.length ? table(['#', 'Written', 'Changes (before → after)', ''], historyRows, [0])
        : el('p', { class: 'muted' }, 'No change written yet.')));
}
