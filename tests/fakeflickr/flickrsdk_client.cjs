'use strict';
// Drives Flickr's official JavaScript client (npm flickr-sdk) against the loopback peer, as
// a client written elsewhere. The client signs for Flickr's own addresses and builds its own
// requests; only the transport below hands each request to the peer instead of Flickr.
// Sign-in with the code the approval page shows, a read, writes checked on the peer, an
// upload with a non-ASCII title, a replace, a failure answer, and a wrong secret, which must
// be refused. One line of results per step on standard output.
//
// usage: node flickrsdk_client.cjs SDK_FOLDER PEER_URL API_KEY SHARED_SECRET PHOTO

const [sdkFolder, peer, consumerKey, consumerSecret, photo] = process.argv.slice(2);
const { createFlickr, FetchTransport } = require(require.resolve('flickr-sdk', { paths: [sdkFolder] }));

const FLICKR_HOSTS = ['https://api.flickr.com/', 'https://up.flickr.com/', 'https://www.flickr.com/'];

function toPeer(address) {
  for (const host of FLICKR_HOSTS) {
    if (address.startsWith(host)) {
      return peer + '/' + address.slice(host.length);
    }
  }
  throw new Error('not a Flickr address: ' + address);
}

// The SDK's own transport, pointed at the peer; what it sends is left as the SDK made it.
class PeerTransport {
  constructor() {
    this.fetch = new FetchTransport();
  }
  get(address, params) {
    return this.fetch.get(toPeer(address), params);
  }
  post(address, params) {
    return this.fetch.post(toPeer(address), params);
  }
}
const transport = new PeerTransport();

function client(oauthToken, oauthTokenSecret, secret = consumerSecret) {
  return createFlickr({ consumerKey, consumerSecret: secret, oauthToken, oauthTokenSecret }, transport);
}

function say(...words) {
  console.log(words.join(' '));
}

// The person in the browser: opens the page, presses OK, reads the code.
async function approve(authorizeUrl) {
  const page = await (await fetch(toPeer(authorizeUrl))).text();
  if (!page.includes("OK, I'll authorize it")) {
    throw new Error('no approval page: ' + page);
  }
  const form = new URLSearchParams({
    oauth_token: new URL(authorizeUrl).searchParams.get('oauth_token'),
    perms: 'write',
  });
  const done = await (await fetch(peer + '/services/oauth/authorize', { method: 'POST', body: form })).text();
  const code = /id="code">([0-9-]+)</.exec(done);
  if (!code) {
    throw new Error('no code on the page: ' + done);
  }
  return code[1];
}

// A refusal reaches the SDK as an error whose cause is the HTTP answer.
async function problemOf(error) {
  const answer = error.cause;
  if (!answer || typeof answer.text !== 'function') {
    throw error;
  }
  return answer.status + ' ' + new URLSearchParams(await answer.text()).get('oauth_problem');
}

async function main() {
  const { oauth } = client(false, false);
  const { requestToken, requestTokenSecret } = await oauth.request('oob');
  const code = await approve(oauth.authorizeUrl(requestToken, 'write'));
  const user = await client(requestToken, requestTokenSecret).oauth.verify(code);
  say('signed in', user.nsid, user.username);

  const { flickr, upload, replace } = client(user.oauthToken, user.oauthTokenSecret);
  const login = await flickr('flickr.test.login', {});
  say('login', login.user.username._content);
  const sets = (await flickr('flickr.photosets.getList', {})).photosets.photoset;
  say('sets', Array.isArray(sets) ? sets.length : 'not a list', sets[0].title._content);
  const found = (await flickr('flickr.photos.search', { text: 'Street 01' })).photos.photo;
  say('found', Array.isArray(found) ? found.length : 'not a list', found[0].title);

  const uploaded = await upload(photo, { title: 'S\u00e3o Jorge \u2014 caf\u00e9 \u2615', is_public: '0' });
  say('uploaded', uploaded.id);
  const created = await flickr('flickr.photosets.create', {
    title: 'Ver\u00e3o em Lisboa',
    primary_photo_id: uploaded.id,
  });
  say('created', created.photoset.id);
  await flickr('flickr.photos.setMeta', {
    photo_id: uploaded.id,
    title: '100% caf\u00e9 & <p\u00e3o>',
    description: 'a p\u00e9, *sempre*',
  });
  say('meta set');
  const replaced = await replace(uploaded.id, photo);
  say('replaced', replaced.id);

  try {
    await flickr('flickr.photosets.getInfo', { photoset_id: '1' });
    say('an unknown set was found');
  } catch (error) {
    say('failure', typeof error.cause.code, error.cause.code, error.message);
  }

  const reversed = consumerSecret.split('').reverse().join('');
  try {
    await client(user.oauthToken, user.oauthTokenSecret, reversed).flickr('flickr.test.login', {});
    say('wrong secret taken');
  } catch (error) {
    say('wrong secret refused', await problemOf(error));
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
