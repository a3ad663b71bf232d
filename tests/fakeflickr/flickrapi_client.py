"""Drives Debian's python3-flickrapi against the loopback peer, as a client written elsewhere:
sign-in with the code the approval page shows, a signed call, an upload with a UTF-8 title and
a replace; then the same client with a wrong secret, which must be refused.

usage: flickrapi_client.py BASE_URL API_KEY SHARED_SECRET PHOTO
"""
import os
import re
import sys
import urllib.parse
import urllib.request

import flickrapi
from flickrapi import auth

base, key, secret, photo = sys.argv[1:5]
os.environ["NO_PROXY"] = "127.0.0.1,localhost"
browser = urllib.request.build_opener(urllib.request.ProxyHandler({}))

auth.OAuthFlickrInterface.REQUEST_TOKEN_URL = base + "/services/oauth/request_token"
auth.OAuthFlickrInterface.AUTHORIZE_URL = base + "/services/oauth/authorize"
auth.OAuthFlickrInterface.ACCESS_TOKEN_URL = base + "/services/oauth/access_token"
flickrapi.FlickrAPI.REST_URL = base + "/services/rest/"
flickrapi.FlickrAPI.UPLOAD_URL = base + "/services/upload/"
flickrapi.FlickrAPI.REPLACE_URL = base + "/services/replace/"


def approve(url):
    """The person in the browser: opens the page, presses OK, reads the code."""
    page = browser.open(url, timeout=30).read().decode()
    assert "OK, I'll authorize it" in page, page
    token = urllib.parse.parse_qs(urllib.parse.urlparse(url).query)["oauth_token"][0]
    form = urllib.parse.urlencode({"oauth_token": token, "perms": "write"}).encode()
    done = browser.open(base + "/services/oauth/authorize", data=form, timeout=30).read().decode()
    return re.search(r'id="code">([0-9-]+)<', done).group(1)


flickr = flickrapi.FlickrAPI(key, secret, store_token=False, format="etree")
flickr.get_request_token(oauth_callback="oob")
flickr.get_access_token(approve(flickr.auth_url(perms="write")))
token = flickr.token_cache.token
print("signed in", token.user_nsid, token.username)

print("login", flickr.test.login().find("user/username").text)

uploaded = flickr.upload(filename=photo, title="S\u00e3o Jorge \u2014 caf\u00e9", is_public="0")
photo_id = uploaded.find("photoid").text
print("uploaded", photo_id)

replaced = flickr.replace(filename=photo, photo_id=photo_id)
print("replaced", replaced.find("photoid").text)

wrong = flickrapi.FlickrAPI(key, secret[::-1], store_token=False, format="etree")
try:
    wrong.get_request_token(oauth_callback="oob")
    print("wrong secret taken")
except flickrapi.exceptions.FlickrError as error:
    print("wrong secret refused:", error)
