#pragma once

#include <QString>

class QIODevice;

// One photo to send to Flickr: a new upload with its texts and settings, or a new file for a
// photo already there. The same value goes from the upload run through the client to the
// wire; the client writes the fields in Flickr's form order. Every member has its default
// spelled out, so that a request names only what it sets ({.FileName = f, .Title = t}).
struct TFlickrUploadRequest {
    // The file to send. With Stream set, the name alone: the file is not opened and the name
    // goes out as given.
    QString FileName{};
    // An open device to send in place of the file (not owned; read whole from its start).
    QIODevice* Stream = nullptr;

    // Replace the Flickr photo PhotoId with this file; only the file and the id are sent.
    bool IsReplace = false;
    QString PhotoId{};

    // A new upload's fields, sent even when empty (empty settings keep the account's own).
    QString Title{};
    QString Description{};
    QString Tags{};
    QString IsPublic{};
    QString IsFriend{};
    QString IsFamily{};
    QString SafetyLevel{};
    QString ContentType{};
    QString Hidden{};
    // Flickr's duplicate check for a new upload: "1" refuses a photo already on the account
    // with error 9 and names it; empty sends no such field. Never sent with a replace.
    QString DedupCheck{};
};
