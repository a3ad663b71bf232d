#include "accounts/engine/keyringstore.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <qt6keychain/keychain.h>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace {

// What one keyring job ended with.
struct TAnswer {
    QKeychain::Error Error = QKeychain::NoError;
    QString Why;   // the keyring's own words
    QString Text;  // what a read found
};

// QtKeychain queues its jobs on one executor object that belongs to the thread that first
// used it; jobs run from threads that come and go would leave it waiting on a thread that
// has ended. So every job runs on this one thread, which lives as long as the process.
class TKeyringThread {
public:
    static TKeyringThread& Instance() {
        static TKeyringThread thread;
        return thread;
    }
    ~TKeyringThread() {
        FThread.quit();
        FThread.wait();
    }
    QObject* Context() { return &FContext; }

private:
    TKeyringThread() {
        FThread.setObjectName(QStringLiteral("keyring"));
        FContext.moveToThread(&FThread);
        FThread.start();
    }

    QThread FThread;
    QObject FContext;
};

// Starts the job that `make` builds on the keyring thread; the future holds its answer.
std::future<TAnswer> StartJob(std::function<QKeychain::Job*()> make) {
    auto promise = std::make_shared<std::promise<TAnswer>>();
    std::future<TAnswer> future = promise->get_future();
    QMetaObject::invokeMethod(
        TKeyringThread::Instance().Context(),
        [make = std::move(make), promise] {
            QKeychain::Job* job = make();
            // QtKeychain's own fallback keeps secrets readable in a settings file.
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
                TAnswer answer{done->error(), done->errorString(), QString()};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                    answer.Text = read->textData();
                }
                promise->set_value(std::move(answer));
            });
            job->start();
        },
        Qt::QueuedConnection);
    return future;
}

// The job's answer, or nothing when the keyring gave none within `limit`.
std::optional<TAnswer> RunJob(std::function<QKeychain::Job*()> make,
                              std::chrono::milliseconds limit) {
    std::future<TAnswer> future = StartJob(std::move(make));
    if (future.wait_for(limit) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

std::function<QKeychain::Job*()> ReadJob(const QString& service, const QString& key) {
    return [service, key] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    };
}

std::function<QKeychain::Job*()> DeleteJob(const QString& service, const QString& key) {
    return [service, key] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    };
}

// The session bus as libdbus and GDBus find it: the environment, then the per-user socket.
QString SessionBusAddress() {
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo::exists(socket)) {
        return QStringLiteral("unix:path=") + socket;
    }
    return QString();
}

bool SocketTakesConnections(const QByteArray& path) {
    sockaddr_un where{};
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(where.sun_path)) {
        return false;
    }
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    // A full backlog still means a bus is there.
    const bool taken = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return taken;
}

// A bus address whose sockets are all gone is no bus: found out without waiting on anyone.
// Addresses of other kinds are left to the keyring call and its time limit.
bool BusReachable(const QString& address) {
    for (const QString& entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:"))) {
            return true;
        }
        for (const QString& param : entry.mid(5).split(QLatin1Char(','))) {
            if (param.startsWith(QLatin1String("abstract="))) {
                return true;
            }
            if (param.startsWith(QLatin1String("path=")) &&
                SocketTakesConnections(QUrl::fromPercentEncoding(param.mid(5).toUtf8()).toUtf8())) {
                return true;
            }
        }
    }
    return false;
}

bool ProbeKeyring(const QString& address, const QString& service, std::chrono::milliseconds limit) {
    if (address.isEmpty() || !BusReachable(address)) {
        return false;
    }
    // A name nothing is kept under: a keyring that answers says "not found", and a locked one
    // has nothing to ask the user about.
    const std::optional<TAnswer> answer =
        RunJob(ReadJob(service, QStringLiteral("keyring-probe")), limit);
    return answer &&
           (answer->Error == QKeychain::NoError || answer->Error == QKeychain::EntryNotFound);
}

// What is known of each session bus's keyring. The keyring belongs to the session, not to one
// store, so this is one for the whole process.
class TKnownKeyrings {
public:
    static TKnownKeyrings& Instance() {
        static TKnownKeyrings known;
        return known;
    }
    // Two threads asking at once wait for the same probe.
    bool Answers(const QString& service, std::chrono::milliseconds limit) {
        const std::lock_guard guard(FLock);
        const QString address = SessionBusAddress();
        const auto found = FAnswers.find(address);
        if (found != FAnswers.end()) {
            return found->second;
        }
        const bool answers = ProbeKeyring(address, service, limit);
        FAnswers[address] = answers;
        return answers;
    }
    void Silent() {
        const std::lock_guard guard(FLock);
        FAnswers[SessionBusAddress()] = false;
    }

private:
    std::mutex FLock;
    std::map<QString, bool> FAnswers;
};

// A call the keyring let run out of time leaves QtKeychain's queue stuck behind it: every
// later call would wait as long again, so the keyring counts as gone from now on.
std::optional<TAnswer> RunCall(std::function<QKeychain::Job*()> make) {
    std::optional<TAnswer> answer = RunJob(std::move(make), TKeyringStore::CallLimit);
    if (!answer) {
        TKnownKeyrings::Instance().Silent();
    }
    return answer;
}

QString NoAnswer() {
    return QStringLiteral("The desktop keyring did not answer.");
}

QString Refusal(const TAnswer& answer) {
    return QStringLiteral("The desktop keyring refused: %1").arg(answer.Why);
}

}  // namespace

TKeyringStore::TKeyringStore(QString service, std::chrono::milliseconds probeLimit)
    : FService(std::move(service)), FProbeLimit(probeLimit) {}

bool TKeyringStore::Answers() {
    return TKnownKeyrings::Instance().Answers(FService, FProbeLimit);
}

bool TKeyringStore::Write(const QString& key, const QString& secret, QString* why) {
    if (!Answers()) {
        *why = NoAnswer();
        return false;
    }
    const std::optional<TAnswer> answer = RunCall([service = FService, key, secret] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(secret);
        return job;
    });
    if (!answer) {
        *why = NoAnswer();
        return false;
    }
    if (answer->Error != QKeychain::NoError) {
        *why = Refusal(*answer);
        return false;
    }
    return true;
}

std::optional<QString> TKeyringStore::Read(const QString& key, QString* why) {
    if (!Answers()) {
        *why = NoAnswer();
        return std::nullopt;
    }
    const std::optional<TAnswer> answer = RunCall(ReadJob(FService, key));
    if (!answer) {
        *why = NoAnswer();
        return std::nullopt;
    }
    if (answer->Error == QKeychain::EntryNotFound) {
        *why = QStringLiteral("The desktop keyring holds no such entry.");
        return std::nullopt;
    }
    if (answer->Error != QKeychain::NoError) {
        *why = Refusal(*answer);
        return std::nullopt;
    }
    return answer->Text;
}

bool TKeyringStore::Remove(const QString& key) {
    if (!Answers()) {
        return false;
    }
    const std::optional<TAnswer> answer = RunCall(DeleteJob(FService, key));
    return answer &&
           (answer->Error == QKeychain::NoError || answer->Error == QKeychain::EntryNotFound);
}

void TKeyringStore::Discard(const QString& key) {
    // Not Answers(): the first probe may take its time, and this runs on the window's thread.
    // A keyring that cannot be reached ends the job with an error nobody waits for.
    if (!SessionBusAddress().isEmpty()) {
        StartJob(DeleteJob(FService, key));
    }
}

QString TKeyringStore::Where() const {
    return QStringLiteral("the desktop keyring");
}
