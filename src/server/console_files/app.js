// The console's shell: sign-in, the page menu (the page is kept in the address's #fragment).

import { call, hasToken, setToken } from './api.js';
import { failure } from './dom.js';
import { configPage } from './config.js';
import { reportsPage } from './reports.js';
import { funnelPage } from './funnel.js';
import { playersPage } from './players.js';
import { healthPage } from './health.js';

const pages = { config: configPage, reports: reportsPage, funnel: funnelPage, players: playersPage, health: healthPage };
const $ = id => document.getElementById(id);

function showSignIn(message) {
  $('sign-in').hidden = false;
  $('page').hidden = true;
  $('nav').hidden = true;
  $('sign-in-error').textContent = message || '';
  $('token').focus();
}

async function show() {
  const [name, arg] = (location.hash.slice(1) || 'config').split('/');
  const page = pages[name] ? name : 'config';
  for (const b of document.querySelectorAll('#nav button[data-page]'))
    b.classList.toggle('active', b.dataset.page === page);
  // Each visit draws into a container of its own: a page still loading when the operator moves
  // on finishes into a container no longer shown, instead of adding to the next page.
  const root = $('page');
  const view = document.createElement('div');
  root.replaceChildren(view);
  root.dataset.page = page;
  root.hidden = false;
  $('sign-in').hidden = true;
  $('nav').hidden = false;
  try {
    await pages[page](view, arg ? decodeURIComponent(arg) : '');
  } catch (e) {
    if (e.status === 401 || e.status === 403) { setToken(''); showSignIn(e.message); return; }
    view.append(failure(e));
  }
}

// Any admin read tells whether the token is the admin's; a wrong one is refused with the
// server's own reason.
async function signIn(t) {
  setToken(t);
  try {
    await call('GET', '/v1/config/history?limit=1');
  } catch (e) {
    setToken('');
    showSignIn(e.message);
    return;
  }
  $('token').value = '';
  await show();
}

$('sign-in-form').addEventListener('submit', ev => {
  ev.preventDefault();
  signIn($('token').value.trim());
});
$('sign-out').addEventListener('click', () => { setToken(''); showSignIn(''); });
for (const b of document.querySelectorAll('#nav button[data-page]'))
  b.addEventListener('click', () => { location.hash = b.dataset.page; });
window.addEventListener('hashchange', () => { if (hasToken()) show(); });

if (hasToken()) show(); else showSignIn('');
