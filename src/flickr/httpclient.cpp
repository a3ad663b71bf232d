/*
 * Runs one HTTP GET or POST with libcurl and returns the answer body, or throws an EHttpError
 * whose cause says why there is none. Perform sets up an easy handle with time limits, redirect
 * rules and callbacks. RunTransfer then drives it through a private multi handle so the abort
 * flags are checked every few milliseconds. Receive and Progress share a TTransfer with Perform.
 * Afterwards the size limit, time-outs, curl errors and HTTP error statuses become exceptions, in
 * that order.
 */
#include "flickr/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "flickr/flickrtypes.h"

namespace {

// A transfer that moves less than a byte a second for this long is dropped.
constexpr long kStallSeconds = 60;

// curl_global_init must run before any handle is made; call_once runs it a single time even when
// several threads start requests together.
void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sent and Received start at -1 so that the first nonzero count differs from them and gets
// reported.
struct TTransfer {
    QByteArray Answer;
    const std::function<bool(qint64, qint64)>* OnReceive = nullptr;
    const std::atomic<bool>* ClientAbort = nullptr;
    const TFlickrRequestOptions* Options = nullptr;
    qint64 MaxAnswer = 0;
    bool TooLarge = false;
    curl_off_t Sent = -1;
    curl_off_t Received = -1;

    bool Abandoned() const { return *ClientAbort || Options->Cancelled(); }
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const auto bytes = static_cast<qsizetype>(size) * static_cast<qsizetype>(count);
    // A MaxAnswer of 0 means no limit. With a limit of 1048576, 1048000 bytes held and a 1000-byte
    // chunk, the total of 1049000 exceeds the limit; returning 0 makes curl end the transfer with
    // a write error.
    if (transfer->MaxAnswer > 0 && transfer->Answer.size() + bytes > transfer->MaxAnswer) {
        transfer->TooLarge = true;
        return 0;  // curl stops the transfer
    }
    transfer->Answer.append(data, bytes);
    return size * count;
}

// Returning nonzero makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Failure maps
// to Cancelled.
int Progress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (transfer->Abandoned()) {
        return 1;  // abandoned from another thread
    }
    if (transfer->OnReceive && *transfer->OnReceive &&
        !(*transfer->OnReceive)(static_cast<qint64>(received), static_cast<qint64>(expected))) {
        return 1;  // abandoned by the caller
    }
    const auto& onWork = transfer->Options->OnWork;
    if (!onWork) {
        return 0;
    }
    // Writing is reported only while nothing has been received, that is while the body goes up,
    // and each count is reported once, since curl repeats calls with unchanged numbers.
    if (sent != transfer->Sent && sent > 0 && received == 0) {
        transfer->Sent = sent;
        onWork(THttpClient::wmWrite, static_cast<qint64>(sent));
    }
    if (received != transfer->Received && received > 0) {
        transfer->Received = received;
        onWork(THttpClient::wmRead, static_cast<qint64>(received));
    }
    return 0;
}

struct TCurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct TMultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a waiting request looks at the abort flags: often enough that Cancel ends a
// request held by a silent server at once (curl's own wait would look only once a second).
constexpr int kAbortCheckMs = 25;

// The transfer as curl_easy_perform runs it, but with a wait short enough to notice an
// abort from another thread promptly.
CURLcode RunTransfer(CURL* easy, const TTransfer& transfer) {
    const std::unique_ptr<CURLM, TMultiFree> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // The result starts as aborted, so leaving the loop on an abort flag before curl posts a done
    // message still reads as a cancellation.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running > 0 && !transfer.Abandoned()) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) {
            curl_multi_poll(multi.get(), nullptr, 0, kAbortCheckMs, nullptr);
        }
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// The limit a time-out hit: the connection's, the whole request's, or the stall rule's.
long TimeoutHit(CURL* curl, long connectLimit, long wholeLimit, long stallLimit) {
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    // Curl's times are in microseconds; a connect time of 0 means no connection was made, so the
    // connection limit is the one that ran out.
    if (connected == 0) {
        return connectLimit;
    }
    curl_off_t total = 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
    // A total within 0.1 s of the whole limit counts as that limit. For example, with a limit of
    // 30, a total of 29950000 is at least 29900000, so the answer is 30. A wholeLimit of 0 means
    // there is none, which leaves the stall limit.
    return wholeLimit > 0 && total >= curl_off_t(wholeLimit) * 1000000 - 100000 ? wholeLimit
                                                                                : stallLimit;
}

// Status 0 is passed because these are transport failures; the EHttpError constructor turns only
// statuses of 400 and up into Status.
EHttpError Failure(CURLcode code, const QString& message) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return EHttpError(message, 0, {}, 0, THttpCause::Refused);
        case CURLE_COULDNT_RESOLVE_HOST:
            return EHttpError(message, 0, {}, 0, THttpCause::NoHost);
        case CURLE_ABORTED_BY_CALLBACK:
            return EHttpError(message, 0, {}, 0, THttpCause::Cancelled);
        default:
            return EHttpError(message, 0);
    }
}

}  // namespace

QByteArray THttpClient::Post(const QString& url, const QString& contentType, const QByteArray& body,
                             const TFlickrRequestOptions& options) {
    return Perform(url, &contentType, &body, options);
}

QByteArray THttpClient::Get(const QString& url, const TFlickrRequestOptions& options) {
    return Perform(url, nullptr, nullptr, options);
}

QByteArray THttpClient::Perform(const QString& url, const QString* contentType,
                                const QByteArray* body, const TFlickrRequestOptions& options) {
    EnsureCurl();
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) {
        throw EHttpError(QStringLiteral("Could not start an HTTP request"), 0);
    }
    TTransfer transfer;
    transfer.ClientAbort = &FAbort;
    transfer.Options = &options;
    transfer.MaxAnswer = MaxAnswerBytes;
    transfer.OnReceive = &OnReceive;
    // A negative per-request time-out falls back to the client's default; for CURLOPT_TIMEOUT, 0
    // means no overall limit.
    const long timeout = options.TimeoutSeconds >= 0 ? options.TimeoutSeconds : TimeoutSeconds;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects are followed at most three times and only to https.
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Less than one byte a second for kStallSeconds ends the transfer with
    // CURLE_OPERATION_TIMEDOUT, the stall case that TimeoutHit tells apart.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout);
    const QByteArray agent = UserAgent.toUtf8();
    if (!agent.isEmpty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.constData());
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    // Progress reporting must be on, or the xferinfo callback, and with it the abort checks and
    // OnWork, never runs.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
    std::unique_ptr<curl_slist, TCurlFree> headers;
    QByteArray typeHeader;
    if (body) {
        typeHeader = "Content-Type: " + contentType->toUtf8();
        curl_slist* list = curl_slist_append(nullptr, typeHeader.constData());
        // The whole body goes at once; no wait for a "100 Continue" first.
        list = curl_slist_append(list, "Expect:");
        headers.reset(list);
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
        // CURLOPT_POSTFIELDS keeps only the pointer, so the body must live until RunTransfer
        // returns; the header list is held in headers for the same reason.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
    }
    const CURLcode result = RunTransfer(curl.get(), transfer);
    // This is checked before the result because an answer stopped for size shows up as a curl
    // write error, which would otherwise read as a generic failure.
    if (transfer.TooLarge) {
        EHttpError tooLarge(
            QStringLiteral("The answer is larger than %1 MB").arg(MaxAnswerBytes >> 20), 0, {}, 0,
            THttpCause::TooLarge);
        tooLarge.Limit = static_cast<long>(MaxAnswerBytes);
        throw tooLarge;
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        EHttpError late(QString::fromUtf8(curl_easy_strerror(result)), 0, {}, 0,
                        THttpCause::TimedOut);
        late.Limit = TimeoutHit(curl.get(), ConnectTimeoutSeconds, timeout, kStallSeconds);
        throw late;
    }
    if (result != CURLE_OK) {
        throw Failure(result, QString::fromUtf8(curl_easy_strerror(result)));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        // Only the start of an error page is kept: enough for a reason, never a whole page.
        curl_off_t retryAfter = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RETRY_AFTER, &retryAfter);
        throw EHttpError(QStringLiteral("HTTP/1.1 %1").arg(status), static_cast<int>(status),
                         transfer.Answer.left(4096),
                         static_cast<int>(std::clamp<curl_off_t>(retryAfter, 0, 3600)));
    }
    return transfer.Answer;
}
