#include "window/singleinstance.h"

#include "core/fsutil.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

const QByteArray kHeader = QByteArrayLiteral("brontail-files 1\n");
const QByteArray kAccepted = QByteArrayLiteral("ok\n");
// Connections served at once; a second start needs one.
constexpr qsizetype kMaxPeers = 16;

bool IsCleanAbsolute(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path) {
        return false;
    }
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString HandOffSocketName() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/org.brontail.brontailpro.files");
}

QByteArray EncodeHandOff(const QStringList& paths) {
    QByteArray message = kHeader;
    for (const QString& path : paths) {
        message += path.toUtf8() + '\n';
    }
    return message + '\n';
}

THandOffParse DecodeHandOff(const QByteArray& bytes, QStringList* paths) {
    if (bytes.size() > kHandOffMaxBytes) {
        return THandOffParse::Refused;
    }
    if (!kHeader.startsWith(bytes.left(kHeader.size()))) {
        return THandOffParse::Refused;  // a wrong first byte is refused at once
    }
    if (bytes.size() < kHeader.size()) {
        return THandOffParse::Incomplete;
    }
    QStringList found;
    qsizetype at = kHeader.size();
    while (true) {
        const qsizetype end = bytes.indexOf('\n', at);
        const qsizetype length = (end < 0 ? bytes.size() : end) - at;
        if (length > kHandOffMaxPathBytes) {
            return THandOffParse::Refused;
        }
        if (end < 0) {
            return THandOffParse::Incomplete;
        }
        if (length == 0) {
            // The closing empty line ends the message; nothing may follow it, and a message
            // without a path is no message.
            if (end + 1 != bytes.size() || found.isEmpty()) {
                return THandOffParse::Refused;
            }
            *paths = found;
            return THandOffParse::Complete;
        }
        const QByteArray raw = bytes.mid(at, length);
        const QString path = QString::fromUtf8(raw);
        if (path.toUtf8() != raw || !IsCleanAbsolute(path) || found.size() >= kHandOffMaxPaths) {
            return THandOffParse::Refused;  // not UTF-8, not a clean absolute path, too many
        }
        found << path;
        at = end + 1;
    }
}

QStringList ExistingFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        // A device, a pipe or a folder is no photo, and opening a pipe could block.
        // By the name's own bytes (Qt's file classes would change a name that is not
        // UTF-8); a link counts by what it leads to.
        if (PathKind(path) == TPathKind::File) {
            files << path;
        }
    }
    return files;
}

TInstanceServer::TInstanceServer(const QString& name, QObject* parent)
    : QObject(parent), FName(name) {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    // A few peers at most wait at once; more are no file manager's doing.
    FServer.setMaxPendingConnections(8);
    connect(&FServer, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() {
    FServer.close();
}

bool TInstanceServer::Listen() {
    // Asked first: listening would put a new socket in place of the one a running window
    // serves, and that window would never hear from a second start again.
    QLocalSocket probe;
    probe.connectToServer(FName);
    if (probe.waitForConnected(500)) {
        return false;
    }
    // What is left is a socket file of a program that ended without closing.
    QLocalServer::removeServer(FName);
    return FServer.listen(FName);
}

void TInstanceServer::Accept() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        if (findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > kMaxPeers) {
            socket->abort();  // each is held only a few seconds; this many is a flood
            continue;
        }
        socket->setReadBufferSize(kHandOffMaxBytes + 1);
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
        deadline->start(kHandOffTimeoutMs);
        // The bytes so far go with the connection: one message per connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, buffer, deadline] { Read(socket, *buffer, deadline); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) {
            Read(socket, *buffer, deadline);
        }
    }
}

void TInstanceServer::Read(QLocalSocket* socket, QByteArray& buffer, QTimer* deadline) {
    buffer += socket->read(kHandOffMaxBytes + 1 - buffer.size());
    QStringList paths;
    const THandOffParse parsed = DecodeHandOff(buffer, &paths);
    if (parsed == THandOffParse::Incomplete) {
        return;
    }
    const QStringList files =
        parsed == THandOffParse::Complete ? ExistingFiles(paths) : QStringList();
    socket->disconnect(this);
    deadline->stop();
    if (files.isEmpty()) {
        socket->abort();
        return;
    }
    socket->write(kAccepted);
    socket->disconnectFromServer();
    Q_EMIT FilesReceived(files);
}

namespace {

// One message on a connection of its own; true when the window took it.
bool SendOne(const QString& name, const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOffTimeoutMs)) {
        return false;
    }
    socket.write(EncodeHandOff(files));
    if (!socket.waitForBytesWritten(kHandOffTimeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (answer.size() < kAccepted.size() && socket.waitForReadyRead(kHandOffTimeoutMs)) {
        answer += socket.read(kAccepted.size() - answer.size());
    }
    return answer == kAccepted;
}

}  // namespace

bool HandFilesToRunningWindow(const QString& name, const QStringList& files) {
    // More photos than one message holds go in several, each within the bounds.
    std::vector<QStringList> messages(1);
    qsizetype bytes = EncodeHandOff({}).size();
    for (const QString& file : files) {
        const qsizetype size = file.toUtf8().size() + 1;
        if (size > kHandOffMaxPathBytes) {
            continue;  // no such file can exist
        }
        if (messages.back().size() >= kHandOffMaxPaths || bytes + size > kHandOffMaxBytes) {
            messages.emplace_back();
            bytes = EncodeHandOff({}).size();
        }
        messages.back() << file;
        bytes += size;
    }
    // A window that took the first message takes the rest; one that did not is not waited
    // on again.
    bool taken = false;
    for (const QStringList& message : messages) {
        if (message.isEmpty()) {
            continue;
        }
        const bool took = SendOne(name, message);
        if (!took && !taken) {
            return false;
        }
        taken = true;
    }
    return taken;
}
