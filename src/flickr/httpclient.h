#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// Blocking HTTP over libcurl, one easy handle per request. A connection or name-resolution
// failure and an answer with status 400 or more throw EHttpError. Progress is reported as
// work events: mode 1 (writing) with the bytes of the body sent so far, then mode 0
// (reading) with the bytes of the answer received so far.
class THttpClient {
public:
    enum TWorkMode { wmRead = 0, wmWrite = 1 };
    std::function<void(int mode, qint64 count)> OnWork;
    // While an answer comes in: bytes so far and the announced length (0 when unknown);
    // returning false abandons the request (EHttpError).
    std::function<bool(qint64 received, qint64 total)> OnReceive;
    long ConnectTimeoutSeconds = 30;
    QString UserAgent;  // curl's own when empty

    // Ends the request under way (from any thread) with EHttpError; the next request starts
    // afresh.
    void Abort() { FAbort = true; }

    QByteArray Post(const QString& url, const QString& contentType, const QByteArray& body);
    QByteArray Get(const QString& url);

private:
    std::atomic<bool> FAbort{false};
    QByteArray Perform(const QString& url, const QString* contentType, const QByteArray* body);
};
