#pragma once

#include <QString>
#include <exception>

// What went wrong with a Flickr request, in plain words for the person: a time-out with its
// limit, a refused connection, an unknown server, an answer too large, Flickr's own refusal.
QString FlickrFailureText(const std::exception& failure);
