#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// Blocking HTTP over libcurl, one easy handle per request. A connection or name-resolution
// failure and an answer with status 400 or more throw EHttpError. Progress is reported as
// work events: mode 1 (writing) with the bytes of the body sent so far, then mode 0
// (reading) with the bytes of the answer received so far.
//
// Everything from outside is bounded: only http and https (redirects: at most three, to
// https only), a transfer slower than a byte a second for a minute is dropped, and the
// whole request and the answer's size have the limits set below.
class THttpClient {
public:
    enum TWorkMode { wmRead = 0, wmWrite = 1 };
    std::function<void(int mode, qint64 count)> OnWork;
    // While a request runs, from before the first byte: bytes of the answer so far and its
    // announced length (0 when unknown); returning false abandons the request (EHttpError).
    std::function<bool(qint64 received, qint64 total)> OnReceive;
    long ConnectTimeoutSeconds = 30;
    long TimeoutSeconds = 0;    // the whole request; 0: no limit beyond the stall rule
    qint64 MaxAnswerBytes = 0;  // 0: no limit
    QString UserAgent;          // curl's own when empty

    // Ends the request under way, and every later one, with EHttpError until ClearAbort;
    // safe from any thread.
    void Abort() { FAbort = true; }
    void ClearAbort() { FAbort = false; }

    QByteArray Post(const QString& url, const QString& contentType, const QByteArray& body);
    QByteArray Get(const QString& url);

private:
    std::atomic<bool> FAbort{false};
    QByteArray Perform(const QString& url, const QString* contentType, const QByteArray* body);
};
