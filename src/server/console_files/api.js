// The admin API: the token lives in this tab's session storage only and goes out as the
// Authorization header; no cookie is ever set or sent.

const KEY = 'mirendal-admin-token';
let token = sessionStorage.getItem(KEY) || '';

export class ApiError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

export function hasToken() { return token !== ''; }
export function setToken(t) {
  token = t;
  if (t) sessionStorage.setItem(KEY, t); else sessionStorage.removeItem(KEY);
}

export async function call(method, path, body) {
  const headers = {};
  if (token) headers.Authorization = 'Bearer ' + token;
  const init = { method, headers, credentials: 'omit', cache: 'no-store' };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch (e) {
    throw new ApiError(0, 'the server cannot be reached');
  }
  if (!res.ok) {
    let message = `${res.status} ${res.statusText}`;
    try {
      const answer = await res.json();
      if (answer && typeof answer.error === 'string') message = answer.error;
    } catch (e) { /* not JSON: keep the status line */ }
    throw new ApiError(res.status, message);
  }
  return res;
}

export async function get(path) { return (await call('GET', path)).json(); }
export async function send(method, path, body) { return (await call(method, path, body)).json(); }
