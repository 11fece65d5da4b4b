// One player: the cloud saved game's metadata, the achievements, and a push message to them;
// without a player, a push message to every player.

import { get, send } from './api.js';
import { el, at, when, duration, table, failure } from './dom.js';

/// The player's newest messages (to them or to all), newest first, as the game will read them.
function messageList(messages) {
  if (!messages.length) return el('p', { class: 'muted', id: 'player-messages' }, 'No message for this player yet.');
  return el('div', { id: 'player-messages' }, table(['#', 'Sent', 'To', 'Title', 'Body', 'Link'], messages.map(m => {
    const body = m.message || {};
    return [m.id, at(m.sent_at), m.to === 'all' ? 'all players' : 'this player', body.title || '', body.body || '',
      body.data && typeof body.data.link === 'string' ? body.data.link : ''];
  }), [0]));
}

/// A push message to one player, or to every player when `playerId` is "all" (which asks for
/// a second click first: it reaches everyone and cannot be called back).
function messageForm(playerId, onQueued) {
  const everyone = playerId === 'all';
  let armed = false;
  const title = el('input', { id: 'message-title', size: 40, maxlength: 4096 });
  const body = el('textarea', { id: 'message-body', rows: 3, cols: 50, maxlength: 4096 });
  const link = el('input', { id: 'message-link', size: 40, placeholder: 'https://…' });
  const out = el('div', { id: 'message-result' });
  const label = everyone ? 'Send to every player…' : 'Send';
  const sendButton = el('button', { class: everyone ? 'danger' : 'primary', id: 'message-send', type: 'submit' }, label);
  const disarm = () => { armed = false; sendButton.textContent = label; };
  const form = el('form', {}, el('p', {}, el('label', {}, 'Title', title)), el('p', {}, el('label', {}, 'Body', body)),
    el('p', {}, el('label', {}, 'Link (data.link)', link)), sendButton, out);
  form.addEventListener('input', disarm);
  form.addEventListener('submit', async ev => {
    ev.preventDefault();
    if (!title.value && !body.value && !link.value) {
      out.replaceChildren(failure('A message needs a title, a body or a link.'));
      return;
    }
    if (everyone && !armed) {
      armed = true;
      sendButton.textContent = 'Yes, send it to every player';
      out.replaceChildren(el('p', { class: 'error' }, 'This message reaches every player and cannot be called back. Click again to send it.'));
      return;
    }
    disarm();
    const message = { to: playerId };
    if (title.value) message.title = title.value;
    if (body.value) message.body = body.value;
    if (link.value) message.data = { link: link.value };
    sendButton.disabled = true;
    try {
      const answer = await send('POST', '/v1/messages', message);
      out.replaceChildren(el('p', { class: 'ok' }, `Queued as message ${answer.id} at ${when(answer.sent_at)}; the game shows it at its next poll.`));
      title.value = body.value = link.value = '';
      await onQueued();
    } catch (e) {
      out.replaceChildren(failure(e));
    } finally {
      sendButton.disabled = false;
    }
  });
  return form;
}

export async function playersPage(root, playerId) {
  const id = el('input', { id: 'player-id', size: 36, maxlength: 32, placeholder: '32 hex characters', value: playerId, spellcheck: 'false' });
  const out = el('div');
  const form = el('form', { class: 'toolbar' }, el('label', {}, 'Player id', id), el('button', { class: 'primary', type: 'submit' }, 'Look up'));
  form.addEventListener('submit', ev => {
    ev.preventDefault();
    location.hash = 'players/' + id.value.trim().toLowerCase();
  });
  root.append(el('div', { class: 'card' }, el('h2', {}, 'Players'), form, out));
  if (!playerId) {
    root.append(el('div', { class: 'card', id: 'message-all' }, el('h2', {}, 'A push message to every player'),
      el('p', { class: 'muted' }, 'Each game shows it at its next poll; players who join later do not get it.'),
      messageForm('all', async () => {})));
    return;
  }
  if (!/^[0-9a-f]{32}$/.test(playerId)) {
    out.append(failure('A player id is 32 lower-case hex characters.'));
    return;
  }
  let p;
  try {
    p = await get(`/v1/admin/players/${playerId}`);
  } catch (e) {
    if (e.status === 401 || e.status === 403) throw e;
    out.append(failure(e));
    return;
  }
  const g = p.saved_game;
  const messages = el('div', {}, messageList(p.messages));
  const reloadMessages = async () => {
    try {
      messages.replaceChildren(messageList((await get(`/v1/admin/players/${playerId}`)).messages));
    } catch (e) {
      messages.replaceChildren(failure(e));
    }
  };
  out.append(el('div', { class: 'row', id: 'player-detail' },
    el('div', { class: 'grow' },
      el('h3', {}, 'Saved game'),
      g ? el('dl', { class: 'meta', id: 'saved-game' },
        el('dt', {}, 'Version'), el('dd', {}, g.version),
        el('dt', {}, 'Played'), el('dd', {}, duration(g.played_seconds)),
        el('dt', {}, 'Description'), el('dd', {}, g.description),
        el('dt', {}, 'Size'), el('dd', {}, `${g.bytes} bytes`),
        el('dt', {}, 'Written'), el('dd', {}, when(g.updated_at)))
        : el('p', { class: 'muted', id: 'saved-game' }, 'No saved game in the cloud yet.'),
      el('h3', {}, `Achievements (${p.achievements.length})`),
      p.achievements.length ? table(['Achievement', 'Unlocked'], p.achievements.map(a => [a.id, at(a.unlocked_at)]))
        : el('p', { class: 'muted' }, 'None unlocked.')),
    el('div', { class: 'grow' }, el('h3', {}, 'Send a push message'), messageForm(playerId, reloadMessages),
      el('h3', {}, 'Queued for this player'), messages)));
}
