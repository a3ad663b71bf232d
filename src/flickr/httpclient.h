#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

#include "flickr/requestoptions.h"

// Blocking HTTP over libcurl, one easy handle per request. A connection or name-resolution
// failure and an answer with status 400 or more throw EHttpError. What belongs to one
// request (its progress, its cancel flag, its time limit) comes with the call in
// TFlickrRequestOptions; the members below are settings of the client, the same for every
// request, so that one client may carry requests from several threads at once.
//
// Everything from outside is bounded: only http and https (redirects: at most three, to
// https only), a transfer slower than a byte a second for a minute is dropped, and the
// whole request and the answer's size have the limits set below.
class THttpClient {
public:
    enum TWorkMode { wmRead = 0, wmWrite = 1 };
    // While a request runs, from before the first byte: bytes of the answer so far and its
    // announced length (0 when unknown); returning false abandons the request (EHttpError).
    std::function<bool(qint64 received, qint64 total)> OnReceive;
    long ConnectTimeoutSeconds = 30;
    // The whole request, unless its options say otherwise; 0: no limit beyond the stall rule.
    long TimeoutSeconds = 0;
    qint64 MaxAnswerBytes = 0;  // 0: no limit
    QString UserAgent;          // curl's own when empty

    // Ends every request under way, and every later one, with EHttpError until ClearAbort;
    // safe from any thread. For shutting the client down: one request is called off by its
    // own cancel flag.
    void Abort() { FAbort = true; }
    void ClearAbort() { FAbort = false; }

    QByteArray Post(const QString& url, const QString& contentType, const QByteArray& body,
                    const TFlickrRequestOptions& options = {});
    QByteArray Get(const QString& url, const TFlickrRequestOptions& options = {});

private:
    std::atomic<bool> FAbort{false};
    QByteArray Perform(const QString& url, const QString* contentType, const QByteArray* body,
                       const TFlickrRequestOptions& options);
};
