#pragma once

#include <QString>
#include <string>

// REST answers in Flickr's JSON shape (format=json&nojsoncallback=1), made from the XML
// payload the peer answers otherwise, so that both shapes always say the same.
namespace peerjson {

// {"stat":"ok", <payload element>: {...}}: attributes become string members, text becomes
// "_content", and children that Flickr sends as lists become arrays, even with one member.
// An empty payload gives {"stat":"ok"}.
std::string Answer(const QString& payloadXml);

// {"stat":"fail","code":N,"message":"..."} with the code a number.
std::string Failure(int code, const QString& message);

}  // namespace peerjson
