#include "flickr/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "flickr/flickrtypes.h"

namespace {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
    QByteArray Answer;
    const std::function<void(int, qint64)>* OnWork = nullptr;
    const std::function<bool(qint64, qint64)>* OnReceive = nullptr;
    const std::atomic<bool>* Abort = nullptr;
    qint64 MaxAnswer = 0;
    bool TooLarge = false;
    curl_off_t Sent = -1;
    curl_off_t Received = -1;
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const auto bytes = static_cast<qsizetype>(size) * static_cast<qsizetype>(count);
    if (transfer->MaxAnswer > 0 && transfer->Answer.size() + bytes > transfer->MaxAnswer) {
        transfer->TooLarge = true;
        return 0;  // curl stops the transfer
    }
    transfer->Answer.append(data, bytes);
    return size * count;
}

int Progress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (*transfer->Abort) {
        return 1;  // abandoned from another thread
    }
    if (transfer->OnReceive && *transfer->OnReceive &&
        !(*transfer->OnReceive)(static_cast<qint64>(received), static_cast<qint64>(expected))) {
        return 1;  // abandoned by the caller
    }
    if (!transfer->OnWork || !*transfer->OnWork) {
        return 0;
    }
    if (sent != transfer->Sent && sent > 0 && received == 0) {
        transfer->Sent = sent;
        (*transfer->OnWork)(THttpClient::wmWrite, static_cast<qint64>(sent));
    }
    if (received != transfer->Received && received > 0) {
        transfer->Received = received;
        (*transfer->OnWork)(THttpClient::wmRead, static_cast<qint64>(received));
    }
    return 0;
}

struct TCurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

QByteArray THttpClient::Post(const QString& url, const QString& contentType,
                             const QByteArray& body) {
    return Perform(url, &contentType, &body);
}

QByteArray THttpClient::Get(const QString& url) {
    return Perform(url, nullptr, nullptr);
}

QByteArray THttpClient::Perform(const QString& url, const QString* contentType,
                                const QByteArray* body) {
    EnsureCurl();
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) {
        throw EHttpError(QStringLiteral("Could not start an HTTP request"), 0);
    }
    TTransfer transfer;
    transfer.Abort = &FAbort;
    transfer.MaxAnswer = MaxAnswerBytes;
    transfer.OnWork = &OnWork;
    transfer.OnReceive = &OnReceive;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, TimeoutSeconds);
    const QByteArray agent = UserAgent.toUtf8();
    if (!agent.isEmpty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.constData());
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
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
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
    }
    const CURLcode result = curl_easy_perform(curl.get());
    if (transfer.TooLarge) {
        throw EHttpError(
            QStringLiteral("The answer is larger than %1 MB").arg(MaxAnswerBytes >> 20), 0);
    }
    if (result != CURLE_OK) {
        throw EHttpError(QString::fromUtf8(curl_easy_strerror(result)), 0);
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
