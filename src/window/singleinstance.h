#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;
class QTimer;

// Photos opened while a window already runs ("Open with" in a file manager, `brontail
// FILES...`) are handed to that window over a local socket in the user's runtime folder
// instead of starting a second one. The socket is the only way in from outside the
// process, so it takes one message only, a bounded list of absolute paths to files, and
// nothing else.

// The socket's path: "<runtime folder>/org.brontail.brontailpro.files". The runtime folder
// ($XDG_RUNTIME_DIR) belongs to the user alone, so each user has a socket of their own.
QString HandOffSocketName();

// The bounds of one message: anything larger is a fault, not a batch of photos.
constexpr int kHandOffMaxPaths = 1000;
constexpr int kHandOffMaxPathBytes = 4096;
constexpr int kHandOffMaxBytes = 512 * 1024;
// How long a peer may take to send its message, or to answer one.
constexpr int kHandOffTimeoutMs = 3000;

// The message: a first line "brontail-files 1", one line per path (UTF-8), an empty line.
QByteArray EncodeHandOff(const QStringList& paths);

enum class THandOffParse {
    Complete,    // a whole, well-formed message; `paths` holds its paths
    Incomplete,  // well-formed so far; more bytes are needed
    Refused,     // not a message of ours, or outside its bounds
};

// Reads a message (all bytes received so far). Every path must be absolute, clean (no "."
// or ".." parts, no doubled separators) and free of control characters. Whether the paths
// name files is not judged here.
THandOffParse DecodeHandOff(const QByteArray& bytes, QStringList* paths);

// The paths of a message that name regular files now; the others are dropped.
QStringList ExistingFiles(const QStringList& paths);

// The running window's side: listens on the socket and emits FilesReceived() for each
// message that names at least one file. A message that breaks the rules, comes too slowly
// or names no file is dropped and its connection closed.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(const QString& name, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening. A socket file left by a program that ended without closing is
    // replaced; one that a running window answers is not, and false is returned (the
    // other window receives the photos).
    bool Listen();
    bool Listening() const { return FServer.isListening(); }

Q_SIGNALS:
    void FilesReceived(const QStringList& files);

private:
    void Accept();
    void Read(QLocalSocket* socket, QByteArray& buffer, QTimer* deadline);

    QString FName;
    QLocalServer FServer;
};

// The second start's side: hands `files` (absolute paths) to a running window, in as many
// messages as the bounds ask. True when a window took them; false when none listens, or it
// did not take the first message in time (this start then opens a window of its own).
// Blocks for at most about twice kHandOffTimeoutMs per message; called before any window
// exists.
bool HandFilesToRunningWindow(const QString& name, const QStringList& files);
