/*
 * Stands in for Flickr's REST, upload, replace and sign-in services on a loopback HTTP server,
 * seeded with two users, their photos and three sets. Requests pass a tap that relabels multipart
 * bodies before reaching the httplib handlers. A REST call goes from Rest through Dispatch and its
 * signature and permission checks to one TApi handler, whose payload is wrapped as XML or JSON.
 * Rest, Transfer, AuthPage and PhotoFile hold FLock while they work on users, photos, sets, frobs
 * and tokens, and log each request in FSeen. Faults are scripted one-shot by path prefix, stalls
 * wait for ReleaseStalls, and Start must run before requests; Stop undoes it.
 */
#include "fakeflickr.h"

#include <httplib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "peerjson.h"
#include "peerlegacy.h"
#include "peeroauth.h"

namespace {

// A failure answer: Flickr's code and message.
struct TFail {
    // Flickr's error code, written into the err element or the JSON failure.
    int Code;
    QString Message;
};

// Escapes &, <, > and double quotes, so the result fits both element text and the double-quoted
// attributes that Attr writes.
QString Esc(const QString& text) {
    return text.toHtmlEscaped();
}

// The leading space lets calls be joined straight after an element name: Attr("id", "5") gives `
// id="5"`.
QString Attr(const char* name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), Esc(value));
}

// Wraps a handler's payload in the stat="ok" envelope; the payload goes in unescaped, as handlers
// escape their own text.
std::string Envelope(const QString& payload) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n") +
            payload + QStringLiteral("\n</rsp>\n"))
        .toStdString();
}

// The failure envelope: code and escaped message in an err element under stat="fail".
std::string FailEnvelope(const TFail& fail) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n"
               "\t<err code=\"%1\" msg=\"%2\" />\n</rsp>\n")
        .arg(fail.Code)
        .arg(Esc(fail.Message))
        .toStdString();
}

// Converts with the explicit length, so bytes after an embedded NUL are kept.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Lower-case hex MD5 of the UTF-8 text, the form AuthPage compares api_sig with.
QString Md5(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Ranks permission words so they compare with TApi::TNeed: read 1, write 2, delete 3, any other
// word 0.
int PermRank(const QString& perms) {
    if (perms == QLatin1String("read")) {
        return 1;
    }
    if (perms == QLatin1String("write")) {
        return 2;
    }
    return perms == QLatin1String("delete") ? 3 : 0;
}

// Space-separated tags, "quoted phrases" kept together.
QStringList SplitTags(const QString& text) {
    QStringList tags;
    // The first alternative takes a quoted phrase without its quotes, the second any run of
    // non-space characters. Example: `a "b c" d` gives a, b c and d.
    static const QRegularExpression re(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A pair of quotes with nothing between leaves both captures empty, and the tag is dropped
        // below.
        const QString tag = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        if (!tag.isEmpty()) {
            tags << tag;
        }
    }
    return tags;
}

// Keeps only letters and digits, lower-cased: "New-York 2" becomes "newyork2". Tag search and the
// tag element text both use this form.
QString Normalized(const QString& tag) {
    QString out;
    for (const QChar c : tag) {
        if (c.isLetterOrNumber()) {
            out += c.toLower();
        }
    }
    return out;
}

// Sniffs the leading bytes: the JPEG start-of-image marker, the PNG signature, "GIF8" and "BM".
// Anything else gives an empty string, which Transfer refuses with code 5.
QString Magic(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (bytes.startsWith("\x89PNG")) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith("GIF8")) {
        return QStringLiteral("gif");
    }
    if (bytes.startsWith("BM")) {
        return QStringLiteral("bmp");
    }
    return QString();
}

// One part of a multipart/form-data body.
struct TPart {
    QString Name;
    QString FileName;
    bool IsFile = false;
    QByteArray Content;
};

// Reads a body laid out as the client writes it: parts separated by CR LF "--" boundary
// CR LF (the first without the leading CR LF), each with its header lines, an empty line and
// its bytes; closed by CR LF "--" boundary "--" CR LF. Anything else is refused.
bool ParseMultipart(const std::string& contentType, const std::string& body,
                    std::vector<TPart>& parts) {
    // The boundary is everything after "boundary=" to the end of the header value.
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) {
        return false;
    }
    // 9 is the length of "boundary=".
    const std::string delimiter = "--" + contentType.substr(at + 9);
    size_t pos = 0;
    // The body opens either with the delimiter line itself or with CR LF before it; in the second
    // case pos skips those two bytes, so both continue at the delimiter.
    if (body.rfind(delimiter + "\r\n", 0) != 0) {
        if (body.rfind("\r\n" + delimiter, 0) != 0) {
            return false;
        }
        pos = 2;
    }
    // Worked example with boundary B and body "--B\r\nH\r\n\r\nxy\r\n--B--\r\n" (21 bytes): pos
    // moves past "--B" to 3 and finds CR LF, headEnd is 6 and next 12, the content is "xy", and
    // pos becomes 14 then 17, where "--\r\n" closes the body exactly at its end.
    for (;;) {
        pos += delimiter.size();
        // The closing delimiter must end the body exactly; any trailing bytes make the whole body
        // invalid.
        if (body.compare(pos, 4, "--\r\n") == 0) {
            return pos + 4 == body.size();
        }
        if (body.compare(pos, 2, "\r\n") != 0) {
            return false;
        }
        pos += 2;
        const size_t headEnd = body.find("\r\n\r\n", pos);
        // A part's bytes end at the next CR LF plus delimiter; a header end found beyond that
        // would belong to a later part, so the body is refused.
        const size_t next = body.find("\r\n" + delimiter, pos);
        if (headEnd == std::string::npos || next == std::string::npos || headEnd > next) {
            return false;
        }
        const QString head = QString::fromStdString(body.substr(pos, headEnd - pos));
        // The head must be exactly one Content-Disposition line, with an optional filename, and at
        // most one Content-Type line after it; any other header makes the match fail.
        static const QRegularExpression disposition(
            QStringLiteral("^Content-Disposition: form-data; name=\"([^\"]*)\""
                           "(; filename=\"([^\"]*)\")?(\r\nContent-Type: .*)?$"));
        const auto m = disposition.match(head);
        if (!m.hasMatch()) {
            return false;
        }
        TPart part;
        part.Name = m.captured(1);
        // Group 2 is the filename clause; its start is -1 when absent, which tells a plain field
        // from a file even when the filename is empty.
        part.IsFile = m.capturedStart(2) >= 0;
        part.FileName = m.captured(3);
        part.Content = QByteArray::fromStdString(body.substr(headEnd + 4, next - headEnd - 4));
        parts.push_back(std::move(part));
        // pos is left on the delimiter just after the CR LF, so the next round's first step moves
        // past it.
        pos = next + 2;
    }
}

}  // namespace

// One REST request being answered.
struct TFakeFlickr::TCall {
    QString Method;
    // Values by name; where a name repeats, the last value wins, while Params keeps every pair for
    // the signature.
    QMap<QString, QString> Args;
    std::vector<std::pair<QString, QString>> Params;  // as sent, repeats kept
    // Set by CheckLegacySignature from auth_token or by Rest from the OAuth token; stays null for
    // calls that carry neither.
    TUser* Caller = nullptr;                          // from a valid token
    // The permission word of that same token, ranked by PermRank.
    QString Perms;
    bool OAuth = false;  // signed by OAuth and checked already

    QString Arg(const char* name) const { return Args.value(QLatin1String(name)); }
    // Anything that is not a positive integer gives the default: "0", "-3" and "abc" all return
    // def.
    int IntArg(const char* name, int def) const {
        bool ok = false;
        const int v = Arg(name).toInt(&ok);
        return ok && v > 0 ? v : def;
    }
};

TFakeFlickr::TFakeFlickr() {
    Seed();
    // xorshift never leaves zero, so zero is drawn again.
    do {
        FRandom = QRandomGenerator::system()->generate64();
    } while (FRandom == 0);
}

TFakeFlickr::~TFakeFlickr() {
    Stop();
}

// The loopback address with Port(); handlers write it into the URLs they return.
QString TFakeFlickr::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

// Each call builds a fresh server and registers the routes before binding.
bool TFakeFlickr::Start(int port) {
    FServer = std::make_unique<httplib::Server>();
    Routes();
    // Binds to a free port the system picks; a result of zero or less means binding failed, and
    // Start returns before any thread is started.
    FServerPort = FServer->bind_to_any_port("127.0.0.1");
    if (FServerPort <= 0) {
        return false;
    }
    // listen_after_bind blocks, so it runs on its own thread; the loop below waits until the
    // server is running, so requests can follow as soon as Start returns.
    FServerThread = std::thread([this] { FServer->listen_after_bind(); });
    while (!FServer->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The server behind the tap gets form bodies under a type it keeps whole, so that the
    // handlers read them exactly as they were sent.
    FTap.Rewrite = [](const std::string& request) {
        std::string out = request;
        const size_t headEnd = out.find("\r\n\r\n");
        std::string head = out.substr(0, headEnd);
        // Header names are matched without case on a lowered copy of the head; the request itself
        // keeps its case.
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        const size_t at = head.find("\r\ncontent-type: multipart/form-data");
        if (at != std::string::npos) {
            // tolower keeps lengths, so offsets from the copy fit the request: 16 skips CR LF and
            // "content-type: ", and 19 is the length of "multipart/form-data", so only the media
            // type is swapped and the boundary parameter stays.
            out.replace(at + 16, 19, "application/x-fake-multipart");
        }
        return out;
    };
    // The tap gets the requested port and the port the server is bound to; its result is Start's
    // result.
    return FTap.Start(port, FServerPort);
}

void TFakeFlickr::Stop() {
    // Stalled handlers are let go first, so they return before the server is stopped and its
    // thread joined. Each later step checks its own state, so Stop can run again from the
    // destructor.
    ReleaseStalls();
    FTap.Stop();
    if (FServer) {
        FServer->stop();
    }
    if (FServerThread.joinable()) {
        FServerThread.join();
    }
    FServer.reset();
}

QString TFakeFlickr::NewId() {
    // Ids are consecutive decimal numbers, one counter shared by photos and notes.
    return QString::number(++FNextId);
}

QString TFakeFlickr::NewSecret() {
    // A 64-bit xorshift step, then the last ten hex digits, zero-padded to ten. Example: from
    // state 1 the state becomes 0x40822041, giving "0040822041".
    FRandom ^= FRandom << 13;
    FRandom ^= FRandom >> 7;
    FRandom ^= FRandom << 17;
    return QString::number(FRandom, 16).right(10).rightJustified(10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- the demo

void TFakeFlickr::Seed() {
    // The free user gets a limit of three sets, 307200 KB of bandwidth and 5120 KB per file; none
    // of these is set for the pro user here.
    TUser pro;
    pro.Nsid = ProNsid();
    pro.Username = QStringLiteral("tester");
    pro.Fullname = QStringLiteral("Test User");
    pro.Location = QStringLiteral("Lisbon, Portugal");
    pro.Pro = true;
    pro.IconServer = 5;
    pro.IconFarm = 1;
    TUser free;
    free.Nsid = FreeNsid();
    free.Username = QStringLiteral("freebie");
    free.Fullname = QStringLiteral("Free User");
    free.SetsLimit = 3;
    free.BandwidthMaxKB = 307200;
    free.FileMaxKB = 5120;
    FUsers = {pro, free};

    // Format and size both cycle by n % 5; index 4 is a GIF, whose size add then overrides.
    const QString formats[] = {QStringLiteral("jpg"), QStringLiteral("jpg"), QStringLiteral("png"),
                               QStringLiteral("jpg"), QStringLiteral("gif")};
    const QSize sizes[] = {{640, 480}, {480, 640}, {800, 600}, {1024, 683}, {320, 240}};
    // Adds one photo of the given owner and returns its id. n picks the server (1000 + n % 7),
    // format, size and dates, so photos differ in a repeatable way; n = 4 gives server 1004 and a
    // 16 x 12 GIF.
    auto add = [&](const QString& owner, const QString& title, int n) {
        TPhoto p;
        p.Id = NewId();
        p.Owner = owner;
        p.Secret = NewSecret();
        p.OriginalSecret = NewSecret();
        p.Server = QString::number(1000 + n % 7);
        p.Format = formats[n % 5];
        p.Width = sizes[n % 5].width();
        p.Height = sizes[n % 5].height();
        if (p.Format == QLatin1String("gif")) {
            p.Width = 16;  // the GIF original served is a small one
            p.Height = 12;
        }
        p.Title = title;
        // Posted times rise by 3600 per n, so photos with a larger n count as newer.
        p.Posted = 1700000000 + n * 3600;
        p.Taken = QStringLiteral("2026-0%1-1%2 10:00:00").arg(1 + n % 9).arg(n % 10);
        // Each seeded photo starts with one tag, "demo", whose id is the photo id plus "-1".
        p.Tags = {{p.Id + QStringLiteral("-1"), QStringLiteral("demo")}};
        FPhotos.push_back(p);
        return p.Id;
    };
    // 45 photos for the pro user, titled "Street 01" to "Street 45".
    for (int i = 1; i <= 45; ++i) {
        add(pro.Nsid, QStringLiteral("Street %1").arg(i, 2, 10, QLatin1Char('0')), i);
    }
    const struct {
        const char* Title;
        const char* Description;
        int Own;
    } sets[] = {{"Holidays", "Trip photos", 5}, {"Family", "", 4}, {"Best of", "The keepers", 1}};
    // n counts on from 101 for the set photos.
    int n = 100;
    for (const auto& s : sets) {
        TSet set;
        // The set count plus 10 is appended to a fixed prefix: the first set gets
        // "721576000000010".
        set.Id = QStringLiteral("7215760000000%1").arg(FSets.size() + 10);
        set.Owner = pro.Nsid;
        set.Title = QLatin1String(s.Title);
        set.Description = QLatin1String(s.Description);
        for (int i = 0; i < s.Own; ++i) {
            set.Photos << add(pro.Nsid, QStringLiteral("%1 %2").arg(set.Title).arg(i + 1), ++n);
        }
        FSets.push_back(set);
    }
    // Photos in two sets at once.
    FSets[2].Photos << FSets[0].Photos[0] << FSets[0].Photos[1] << FSets[1].Photos[0];
    for (TSet& set : FSets) {
        // Each primary is the set's first photo; for "Best of" that is its own photo, added before
        // the shared ones.
        set.Primary = set.Photos.first();
    }
    // Three photos for the free user, with n from 201 to 203.
    for (int i = 1; i <= 3; ++i) {
        add(free.Nsid, QStringLiteral("Free %1").arg(i), 200 + i);
    }
}

// Linear search by nsid, null when none matches; the pointer goes into FUsers and is used here
// under FLock.
TFakeFlickr::TUser* TFakeFlickr::User(const QString& nsid) {
    for (TUser& u : FUsers) {
        if (u.Nsid == nsid) {
            return &u;
        }
    }
    return nullptr;
}

// Linear search by id, null when none matches; the pointer is into FPhotos, so it stays good only
// while that vector keeps its size.
TFakeFlickr::TPhoto* TFakeFlickr::Photo(const QString& id) {
    for (TPhoto& p : FPhotos) {
        if (p.Id == id) {
            return &p;
        }
    }
    return nullptr;
}

// Linear search by id, null when none matches; DeleteSet's erase shifts FSets, so pointers are not
// kept across calls.
TFakeFlickr::TSet* TFakeFlickr::Set(const QString& id) {
    for (TSet& s : FSets) {
        if (s.Id == id) {
            return &s;
        }
    }
    return nullptr;
}

// The frob must exist and be unused, the user known and perms one of read, write or delete.
// GetToken later accepts only a frob whose Nsid was set here.
bool TFakeFlickr::Approve(const QString& frob, const QString& nsid, const QString& perms) {
    const std::lock_guard lock(FLock);
    for (TFrob& f : FFrobs) {
        if (f.Frob == frob && !f.Used && User(nsid) && PermRank(perms) > 0) {
            f.Nsid = nsid;
            f.Perms = perms;
            return true;
        }
    }
    return false;
}

// A fixed prefix, the token count plus 2, a dash and a fresh secret, so each token differs; the
// first token's number ends in 2.
QString TFakeFlickr::IssueToken(const QString& nsid, const QString& perms) {
    const std::lock_guard lock(FLock);
    TToken t;
    t.Token = QStringLiteral("72157600000000%1-%2").arg(FTokens.size() + 2).arg(NewSecret());
    t.Nsid = nsid;
    t.Perms = perms;
    FTokens.push_back(t);
    return t.Token;
}

// Faults are kept in script order; ApplyFault takes the first whose prefix matches and removes it,
// so each scripted fault meets one request.
void TFakeFlickr::ScriptFault(const std::string& pathPrefix, TFault fault, int value) {
    const std::lock_guard lock(FLock);
    FFaults.push_back({pathPrefix, fault, value});
}

// The flag is set under FStallLock before the notify, so a waiter checking its predicate cannot
// miss it; it stays set, so later stalls pass straight through.
void TFakeFlickr::ReleaseStalls() {
    {
        const std::lock_guard lock(FStallLock);
        FStallsReleased = true;
    }
    FStallRelease.notify_all();
}

// Returns a copy, so the caller can read it while requests go on.
std::vector<TFakeFlickr::TSeen> TFakeFlickr::Requests() const {
    const std::lock_guard lock(FLock);
    return FSeen;
}

int TFakeFlickr::CountMethod(const QString& method) const {
    const std::lock_guard lock(FLock);
    return static_cast<int>(std::count_if(FSeen.begin(), FSeen.end(),
                                          [&](const TSeen& s) { return s.Method == method; }));
}

// Clears both this log and the tap's record.
void TFakeFlickr::ClearLog() {
    const std::lock_guard lock(FLock);
    FSeen.clear();
    FTap.Clear();
}

// ---------------------------------------------------------------- routing

bool TFakeFlickr::ApplyFault(const std::string& path, httplib::Response& res) {
    // A fault scripted for "/services/rest/" also meets a call of "/services/rest".
    const std::string called = path.empty() || path.back() == '/' ? path : path + '/';
    TScripted fault;
    {
        const std::lock_guard lock(FLock);
        // A fault applies when the slash-ended path starts with its prefix, so "/services/" meets
        // REST, upload and replace alike.
        auto it = std::find_if(FFaults.begin(), FFaults.end(),
                               [&](const TScripted& f) { return called.rfind(f.Prefix, 0) == 0; });
        if (it == FFaults.end()) {
            return false;
        }
        // Copied and erased under the lock, then acted on after it, so a Slow or Stall fault does
        // not keep other requests from FLock.
        fault = *it;
        FFaults.erase(it);
    }
    switch (fault.Fault) {
        // HTTP 500 with a plain-text body.
        case TFault::Http500:
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            return true;
        // A body that is neither XML nor JSON, under the normal status.
        case TFault::Garbage:
            res.set_content("Service temporarily misbehaving <<<<", "text/html");
            return true;
        // Only delays: returning false lets the request be answered as usual afterwards.
        case TFault::Slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.Value));
            return false;
        // Waits up to 60 seconds for ReleaseStalls while FStalled counts the waiting requests;
        // either way the request ends with 504 and no body.
        case TFault::Stall: {
            std::unique_lock lock(FStallLock);
            ++FStalled;
            FStallRelease.wait_for(lock, std::chrono::seconds(60),
                                   [this] { return FStallsReleased; });
            --FStalled;
            res.status = 504;
            return true;
        }
        case TFault::Huge:
            // Value is in MiB: shifting by 20 multiplies by 1 048 576, so 3 gives 3 MiB of spaces.
            res.set_content(std::string(static_cast<size_t>(fault.Value) << 20, ' '), "text/xml");
            return true;
        case TFault::TooMany:
            // 429 with Retry-After set to Value seconds.
            res.status = 429;
            res.set_header("Retry-After", std::to_string(fault.Value));
            res.set_content("Too Many Requests", "text/plain");
            return true;
        // Only arms FLoseAnswer and lets the request go on; Transfer reads it after storing a new
        // photo. This takes FLock itself, and Rest, Transfer and PhotoFile call ApplyFault before
        // they lock.
        case TFault::LostAnswer: {
            const std::lock_guard lock(FLock);
            FLoseAnswer = true;
            return false;
        }
        case TFault::UploadFailure:
            // A Flickr failure envelope whose err code is the scripted Value.
            res.set_content(FailEnvelope({fault.Value, QStringLiteral("General upload failure")}),
                            "text/xml");
            return true;
        case TFault::None:
            break;
    }
    return false;
}

void TFakeFlickr::Routes() {
    httplib::Server& s = *FServer;
    // Flickr answers its services with and without the closing slash; the patterns are
    // regular expressions.
    s.Post("/services/rest/?", [this](const auto& req, auto& res) { Rest(req, res); });
    s.Get("/services/rest/?", [this](const auto& req, auto& res) { Rest(req, res); });
    s.Post("/services/upload/?", [this](const auto& req, auto& res) { Transfer(req, res, false); });
    s.Post("/services/replace/?", [this](const auto& req, auto& res) { Transfer(req, res, true); });
    s.Get("/services/auth/?", [this](const auto& req, auto& res) { AuthPage(req, res); });
    s.Post("/services/auth/approve/?",
           [this](const auto& req, auto& res) { AuthApprove(req, res); });
    OAuthRoutes();
    // Groups: 1 server, 2 photo id, 3 secret, 4 optional one-letter size suffix, 5 extension;
    // PhotoFile reads them by index.
    s.Get(R"(/(\d+)/([0-9]+)_([0-9a-f]+)(_[a-z])?\.(jpg|png|gif|bmp))",
          [this](const auto& req, auto& res) { PhotoFile(req, res); });
    // 404 for an unknown nsid, else a 48 x 48 picture drawn from the nsid, so each user keeps the
    // same icon.
    s.Get(R"(/(\d+)/buddyicons/(.+)\.jpg)", [this](const httplib::Request& req, auto& res) {
        const std::lock_guard lock(FLock);
        if (!User(Q(req.matches[2]))) {
            res.status = 404;
            return;
        }
        TPhoto icon;
        icon.Id = Q(req.matches[2]);
        icon.Width = icon.Height = 48;
        const QByteArray bytes = MakePicture(icon, 48);
        res.set_content(bytes.toStdString(), "image/jpeg");
    });
    // The default buddy icon where Flickr documents it: a 48 x 48 GIF of a grey figure.
    s.Get("/images/buddyicon.gif", [](const auto&, auto& res) {
        // Decoded once, on the first request.
        static const QByteArray gif = QByteArray::fromBase64(
            "R0lGODlhMAAwAPEAAG+Bk7jE0JupuAAAACH5BAAAAAAALAAAAAAwADAAAAKJjI+py+0Po5y02ouz3rz7"
            "D4bimAjACQgCuZjom7KHC78rS9c2meu76AuKekHU7UMsxkBKX6ipe0JhoWTx+JkagVrAyKrDMqcyMEpm"
            "AIvLNBX6DY/L53SISgVzB9ZZqB7ZdeZhpsRXEeiUgSh0sXhVQYhoyBC5OKngCDWR2SRR6Xg5w1kYMdqZ"
            "UAAAOw==");
        res.set_content(gif.toStdString(), "image/gif");
    });
    // Where clients of old asked for it.
    s.Get("/images/buddyicon.jpg", [this](const auto&, auto& res) {
        // Drawn like any photo, from the fixed id "default".
        TPhoto icon;
        icon.Id = QStringLiteral("default");
        icon.Width = icon.Height = 48;
        res.set_content(MakePicture(icon, 48).toStdString(), "image/jpeg");
    });
    // A minimal HTML page; the title is escaped here, while body must come escaped already.
    auto page = [](const QString& title, const QString& body) {
        return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
                Esc(title) + QStringLiteral("</title></head><body><h1>") + Esc(title) +
                QStringLiteral("</h1>") + body + QStringLiteral("</body></html>"))
            .toStdString();
    };
    // 404 for unknown users, else the username as heading and the full name below.
    s.Get(R"(/people/([^/]+)/?)", [this, page](const httplib::Request& req, auto& res) {
        const std::lock_guard lock(FLock);
        const TUser* u = User(Q(req.matches[1]));
        if (!u) {
            res.status = 404;
            return;
        }
        res.set_content(page(u->Username, QStringLiteral("<p>%1</p>").arg(Esc(u->Fullname))),
                        "text/html");
    });
    // Any name is accepted; nothing is looked up.
    s.Get(R"(/photos/([^/]+)/?)", [page](const httplib::Request& req, auto& res) {
        res.set_content(page(QStringLiteral("Photostream of ") + Q(req.matches[1]), QString()),
                        "text/html");
    });
    // Echoes the ids parameter, escaped.
    s.Get("/tools/uploader_edit.gne", [page](const httplib::Request& req, auto& res) {
        res.set_content(
            page(QStringLiteral("Edit your uploads"),
                 QStringLiteral("<p>Photos: %1</p>").arg(Esc(Q(req.get_param_value("ids"))))),
            "text/html");
    });
}

TFakeFlickr::TForm TFakeFlickr::ReadForm(const httplib::Request& req) const {
    // The query and a form-encoded body, which the server reads together.
    TForm form;
    for (const auto& [name, value] : req.params) {
        form.Params.emplace_back(Q(name), Q(value));
    }
    // Only bodies relabelled by the tap's Rewrite carry this type.
    if (req.get_header_value("Content-Type").rfind("application/x-fake-multipart", 0) == 0) {
        std::vector<TPart> parts;
        if (!ParseMultipart(req.get_header_value("Content-Type"), req.body, parts)) {
            form.Valid = false;
            return form;
        }
        for (TPart& part : parts) {
            // The file part named "photo" becomes the upload bytes and stays out of Params, so it
            // takes no part in the signature; every other part, file or not, becomes a parameter
            // read as UTF-8.
            if (part.IsFile && part.Name == QLatin1String("photo")) {
                form.HasPhoto = true;
                form.Photo = std::move(part.Content);
            } else {
                form.Params.emplace_back(part.Name, QString::fromUtf8(part.Content));
            }
        }
    }
    // Parameters from an OAuth Authorization header join the rest, so the checks see them like
    // form arguments.
    const peeroauth::TPairs header =
        peeroauth::FromAuthorizationHeader(req.get_header_value("Authorization"));
    form.Params.insert(form.Params.end(), header.begin(), header.end());
    return form;
}

QString TFakeFlickr::SignedAddress(const httplib::Request& req) const {
    const QString path = Q(req.path);
    // Picks the public base URL configured for the service the path belongs to; other paths are
    // rebuilt from the Host header.
    const QString& base = path.startsWith(QLatin1String("/services/rest")) ? PublicRestUrl
                          : path.startsWith(QLatin1String("/services/upload")) ||
                                  path.startsWith(QLatin1String("/services/replace"))
                              ? PublicUploadUrl
                          : path.startsWith(QLatin1String("/services/oauth")) ? PublicAuthUrl
                                                                              : QString();
    if (base.isEmpty()) {
        // Without a base: http, the lower-cased Host header and the path.
        return QStringLiteral("http://") + Q(req.get_header_value("Host")).toLower() + path;
    }
    // As a signer writes it: scheme and host in lower case, no default port, and the path
    // prefix without its closing slash.
    const QUrl url(base);
    const QString scheme = url.scheme().toLower();
    const int port = url.port();
    // QUrl gives -1 when no port is written; 443 with https and 80 with http are dropped as well.
    // So a base with scheme "HTTP", port 80 and path "/x/" puts "http", no port and "/x" before
    // the request path.
    const bool defaultPort = port < 0 || (scheme == QLatin1String("https") && port == 443) ||
                             (scheme == QLatin1String("http") && port == 80);
    QString prefix = url.path();
    while (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    return scheme + QStringLiteral("://") + url.host().toLower() +
           (defaultPort ? QString() : QStringLiteral(":%1").arg(port)) + prefix + path;
}

void TFakeFlickr::Rest(const httplib::Request& req, httplib::Response& res) {
    // A scripted fault answers before the form is read or the call logged.
    if (ApplyFault(req.path, res)) {
        return;
    }
    // 400 for a multipart body that ParseMultipart refuses.
    const TForm form = ReadForm(req);
    if (!form.Valid) {
        res.status = 400;
        res.set_content("Bad form body", "text/plain");
        return;
    }
    TCall call;
    call.Params = form.Params;
    for (const auto& [name, value] : form.Params) {
        // insert overwrites, so of repeated names the last value wins.
        call.Args.insert(name, value);
    }
    call.Method = call.Arg("method");
    // Held to the end of the call: the log, the checks and the handler all run under FLock.
    const std::lock_guard lock(FLock);
    // Logged before any check, so refused calls show in Requests too.
    FSeen.push_back({req.path, call.Method, call.Args});
    // The OAuth path is taken only when the server uses OAuth and the call carries a consumer key;
    // all other calls meet the legacy checks in Dispatch.
    if (UsesOAuth() && call.Args.contains(QStringLiteral("oauth_consumer_key"))) {
        TOAuthToken* token = nullptr;
        const QString problem = CheckOAuth(req, form.Params, TOAuthStep::Call, &token);
        if (!problem.isEmpty()) {
            OAuthRefuse(res, problem);
            return;
        }
        call.OAuth = true;
        // A call that passes the OAuth check without a token has no caller, so only public methods
        // succeed for it.
        if (token) {
            call.Caller = User(token->Nsid);
            call.Perms = token->Perms;
            // Stored in Args so OAuthCheckToken can echo the token.
            call.Args.insert(QStringLiteral("oauth_token"), token->Token);
        }
    }
    // Flickr's formats: its XML envelope unless JSON is asked for; JSON comes wrapped in a
    // call of jsonFlickrApi (or the callback named) unless nojsoncallback=1.
    const QString format = call.Arg("format");
    const bool json = format == QLatin1String("json");
    std::string body;
    try {
        // Any other format fails with code 111, and as json is false the failure is written in
        // XML.
        if (!format.isEmpty() && !json && format != QLatin1String("rest")) {
            throw TFail{111, QStringLiteral("Format \"%1\" not found").arg(format)};
        }
        QString payload = Dispatch(call);
        // RewriteAnswer sees the method name and the finished payload before wrapping; a thrown
        // failure skips it.
        if (RewriteAnswer) {
            payload = RewriteAnswer(call.Method, payload);
        }
        body = json ? peerjson::Answer(payload) : Envelope(payload);
    } catch (const TFail& fail) {
        // A TFail from the format check, Dispatch or a handler becomes a failure in the format a
        // success would have had.
        body = json ? peerjson::Failure(fail.Code, fail.Message) : FailEnvelope(fail);
    }
    if (!json) {
        res.set_content(body, "text/xml; charset=utf-8");
    } else if (call.Arg("nojsoncallback") == QLatin1String("1")) {
        res.set_content(body, "application/json; charset=utf-8");
    } else {
        // Only a JavaScript-style name of up to 64 characters is used as callback; anything else
        // falls back to jsonFlickrApi.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$.]{0,63}$"));
        const QString callback = call.Arg("jsoncallback");
        const std::string wrapper =
            name.match(callback).hasMatch() ? callback.toStdString() : std::string("jsonFlickrApi");
        res.set_content(wrapper + '(' + body + ')', "text/javascript; charset=utf-8");
    }
}

// ---------------------------------------------------------------- checks and answers

namespace {

// Indexed by TApi::TNeed for the permission messages; index 0 belongs to kPublic, which Dispatch
// does not check.
const char* const kNeedWords[] = {"", "read", "write", "delete"};

const QString kGroupId = QStringLiteral("34427469792@N01");

// Thrown by value from several handlers and from CheckLegacySignature.
const TFail kInvalidFrob{108, QStringLiteral("Invalid frob")};
const TFail kInvalidToken{98, QStringLiteral("Invalid auth token")};

}  // namespace

// The REST methods, one handler each, over the server's state and the call being answered.
// Dispatch has checked the key, the signature and the permission a method needs before its
// handler runs, so a method that needs read access or more always has a caller.
struct TFakeFlickr::TApi {
    // The values line up with PermRank, so a token's rank compares directly with a rule's need.
    enum TNeed { kPublic, kRead, kWrite, kDelete };
    using THandler = QString (TApi::*)();
    struct TRule {
        const char* Name;
        TNeed Need;
        // When set, a legacy call without api_sig is refused with 97.
        bool MustSign;
        THandler Handler;
    };
    static const TRule kRules[];
    static const TRule* RuleOf(const QString& method);

    // Both refer to the server and the call for one Dispatch only; handlers run under the FLock
    // that Rest holds.
    TFakeFlickr& F;
    TCall& C;

    // ---- pieces several methods share
    bool Visible(const TPhoto& p) const {
        // IsPublic is a string, and only exactly "1" counts as public; otherwise the caller must
        // own the photo.
        return p.IsPublic == QLatin1String("1") || (C.Caller && C.Caller->Nsid == p.Owner);
    }
    // A photo that does not exist and one the caller may not see both fail with code 1 and the id
    // asked for.
    TPhoto& PhotoArg(const char* name) {
        TPhoto* p = F.Photo(C.Arg(name));
        if (!p || !Visible(*p)) {
            throw TFail{1, QStringLiteral("Photo \"%1\" not found").arg(C.Arg(name))};
        }
        return *p;
    }
    // A photo the caller changes: it must be there for the caller and be the caller's own.
    TPhoto& OwnPhoto(const char* name) {
        // Code 1 for a photo the caller cannot see, 99 for one visible but owned by someone else;
        // reached only from write methods, so C.Caller is set.
        TPhoto& p = PhotoArg(name);
        if (p.Owner != C.Caller->Nsid) {
            throw TFail{99, QStringLiteral("Insufficient permissions")};
        }
        return p;
    }
    // A photo going into a set: the set methods answer 2 unless it is the caller's own.
    TPhoto& SetMember(const char* name) {
        // Unlike PhotoArg, visibility is not asked: only existence and ownership, both failing
        // with code 2.
        TPhoto* p = F.Photo(C.Arg(name));
        if (!p || p->Owner != C.Caller->Nsid) {
            throw TFail{2, QStringLiteral("Photo not found")};
        }
        return *p;
    }
    TSet& SetArg() {
        TSet* s = F.Set(C.Arg("photoset_id"));
        if (!s) {
            throw TFail{1, QStringLiteral("Photoset not found")};
        }
        return *s;
    }
    TUser& UserArg() {
        const QString id = C.Arg("user_id");
        // An empty user_id or "me" means the caller; a call without caller then fails with code 1.
        TUser* u = id.isEmpty() || id == QLatin1String("me") ? C.Caller : F.User(id);
        if (!u) {
            throw TFail{1, QStringLiteral("User not found")};
        }
        return *u;
    }
    QString List(const std::vector<const TPhoto*>& photos) const {
        // Pages by per_page (default 100) and page (default 1).
        return F.PhotoListXml(QStringLiteral("photos"), photos, C.IntArg("per_page", 100),
                              C.IntArg("page", 1), QString());
    }
    // The user element carries nsid and username in %3 and full name in %4.
    QString AuthXml(const TToken& t) const {
        const TUser* u = F.User(t.Nsid);
        return QStringLiteral(
                   "<auth>\n\t<token>%1</token>\n\t<perms>%2</perms>\n\t<user%3%4%5 />\n"
                   "</auth>")
            .arg(Esc(t.Token), Esc(t.Perms), Attr("nsid", u->Nsid) + Attr("username", u->Username),
                 Attr("fullname", u->Fullname), QString());
    }
    static QString UserXml(const TUser& u) {
        return QStringLiteral("<user%1%2>\n\t<username>%3</username>\n</user>")
            .arg(Attr("id", u.Nsid), Attr("nsid", u.Nsid), Esc(u.Username));
    }
    // info adds the owner attribute. Secret and server come from the primary photo and stay empty
    // if it is gone; farm is always 1.
    QString SetXml(const TSet& s, bool info) const {
        const TPhoto* primary = F.Photo(s.Primary);
        return QStringLiteral(
                   "<photoset%1%2%3%4%5%6%7>\n\t<title>%8</title>\n"
                   "\t<description>%9</description>\n</photoset>")
            .arg(Attr("id", s.Id), info ? Attr("owner", s.Owner) : QString(),
                 Attr("primary", s.Primary), Attr("secret", primary ? primary->Secret : QString()),
                 Attr("server", primary ? primary->Server : QString()),
                 Attr("farm", QStringLiteral("1")),
                 Attr("photos", QString::number(s.Photos.size())), Esc(s.Title),
                 Esc(s.Description));
    }
    // Coordinates that are absent or not numeric become 0, as QString::toInt gives on failure.
    TNote NoteFromArgs(const QString& id) const {
        return {id,
                C.Arg("note_x").toInt(),
                C.Arg("note_y").toInt(),
                C.Arg("note_w").toInt(),
                C.Arg("note_h").toInt(),
                C.Arg("note_text")};
    }
    static QString GroupAttrs() {
        return Attr("nsid", kGroupId) + Attr("name", QStringLiteral("Loopback Central"));
    }

    // ---- sign-in
    QString GetFrob() {
        // Under OAuth the frob flow is closed: getFrob and getToken fail with 108, checkToken with
        // 98.
        if (F.UsesOAuth()) {
            throw kInvalidFrob;
        }
        TFrob f;
        // The frob count plus 1, sixteen hex digits from one whole secret and six of another, then
        // 100 plus the count: the first frob starts with "...1-" and ends in "-100".
        f.Frob = QStringLiteral("72157600000000%1-%2-%3")
                     .arg(F.FFrobs.size() + 1)
                     .arg(F.NewSecret() + F.NewSecret().left(6))
                     .arg(100 + F.FFrobs.size());
        F.FFrobs.push_back(f);
        return QStringLiteral("<frob>%1</frob>").arg(f.Frob);
    }
    QString GetToken() {
        if (F.UsesOAuth()) {
            throw kInvalidFrob;
        }
        for (TFrob& f : F.FFrobs) {
            // Only a frob approved through Approve and not yet used gives a token; it is marked
            // used, so trading it twice fails with 108.
            if (f.Frob == C.Arg("frob") && !f.Used && !f.Nsid.isEmpty()) {
                f.Used = true;
                F.IssueToken(f.Nsid, f.Perms);
                // IssueToken appends, so the new token is the last one in FTokens.
                return AuthXml(F.FTokens.back());
            }
        }
        throw kInvalidFrob;
    }
    QString CheckToken() {
        if (F.UsesOAuth()) {
            throw kInvalidToken;
        }
        for (const TToken& t : F.FTokens) {
            if (t.Token == C.Arg("auth_token")) {
                return AuthXml(t);
            }
        }
        throw kInvalidToken;
    }
    QString OAuthCheckToken() {
        // Only calls that passed the OAuth check with a token; the token echoed is the one Rest
        // put into Args.
        if (!C.OAuth || !C.Caller) {
            throw kInvalidToken;
        }
        return QStringLiteral(
                   "<oauth>\n\t<token>%1</token>\n\t<perms>%2</perms>\n\t<user%3%4%5 />\n"
                   "</oauth>")
            .arg(Esc(C.Arg("oauth_token")), Esc(C.Perms), Attr("nsid", C.Caller->Nsid),
                 Attr("username", C.Caller->Username), Attr("fullname", C.Caller->Fullname));
    }
    QString OAuthGetAccessToken() {
        // The reverse case: a legacy call with a valid auth_token, which CheckLegacySignature lets
        // through under OAuth for this method only.
        if (C.OAuth || !C.Caller) {
            throw kInvalidToken;
        }
        // The old token is spent by the trade.
        std::erase_if(F.FTokens, [&](const TToken& t) { return t.Token == C.Arg("auth_token"); });
        const TOAuthPair pair = F.IssueOAuthToken(C.Caller->Nsid, C.Perms);
        return QStringLiteral("<auth>\n\t<access_token%1%2 />\n</auth>")
            .arg(Attr("oauth_token", pair.Token), Attr("oauth_token_secret", pair.Secret));
    }
    QString TestLogin() {
        // Reached only with a caller, as test.login needs read.
        return QStringLiteral("<user%1>\n\t<username>%2</username>\n</user>")
            .arg(Attr("id", C.Caller->Nsid), Esc(C.Caller->Username));
    }

    // ---- photos
    QString GetNotInSet() {
        // Walks FPhotos from the end, so the newest photos come first; a photo in any set, whoever
        // owns it, is left out.
        std::vector<const TPhoto*> out;
        for (auto it = F.FPhotos.rbegin(); it != F.FPhotos.rend(); ++it) {
            if (it->Owner == C.Caller->Nsid && Visible(*it) &&
                std::none_of(F.FSets.begin(), F.FSets.end(),
                             [&](const TSet& s) { return s.Photos.contains(it->Id); })) {
                out.push_back(&*it);
            }
        }
        return List(out);
    }
    QString Search() { return FindPhotos(false, false); }
    QString GetUntagged() { return FindPhotos(true, false); }
    QString GetPublicPhotos() { return FindPhotos(false, true); }
    // Newest first: the photos the caller sees that match the tags, the text and the owner.
    QString FindPhotos(bool untagged, bool publicOnly) {
        const QStringList tags =
            SplitTags(C.Arg("tags").replace(QLatin1Char(','), QLatin1Char(' ')));
        const QString text = C.Arg("text");
        std::vector<const TPhoto*> found;
        for (auto it = F.FPhotos.rbegin(); it != F.FPhotos.rend(); ++it) {
            const TPhoto& p = *it;
            if (!Visible(p) || (publicOnly && p.IsPublic != QLatin1String("1"))) {
                continue;
            }
            // UserArg runs for each photo passing the checks above; an unknown user_id fails with
            // code 1 at the first such photo.
            if (!C.Arg("user_id").isEmpty() && p.Owner != UserArg().Nsid) {
                continue;
            }
            // getUntagged keeps to the caller's own photos.
            if (untagged && (!p.Tags.empty() || p.Owner != C.Caller->Nsid)) {
                continue;
            }
            // A photo matches when any of its tags equals any search word after Normalized, so
            // more words widen the result. Example: "NY" finds a photo tagged "ny".
            if (!tags.isEmpty() && std::none_of(p.Tags.begin(), p.Tags.end(), [&](const TTag& t) {
                    return std::any_of(tags.begin(), tags.end(), [&](const QString& w) {
                        return Normalized(w) == Normalized(t.Raw);
                    });
                })) {
                continue;
            }
            // Text is a substring of title or description, ignoring case.
            if (!text.isEmpty() && !p.Title.contains(text, Qt::CaseInsensitive) &&
                !p.Description.contains(text, Qt::CaseInsensitive)) {
                continue;
            }
            found.push_back(&p);
        }
        return List(found);
    }
    // An empty list: total 0 and pages 0.
    QString NoPhotos() { return List({}); }
    QString GetInfo() {
        const TPhoto& p = PhotoArg("photo_id");
        // A secret, when given, must be the photo's current one; code 2 otherwise.
        if (!C.Arg("secret").isEmpty() && C.Arg("secret") != p.Secret) {
            throw TFail{2, QStringLiteral("Invalid secret")};
        }
        return F.InfoXml(p);
    }
    QString GetSizes() { return F.SizesXml(PhotoArg("photo_id")); }
    QString AddTags() { return PutTags(false); }
    QString SetTags() { return PutTags(true); }
    // replace clears the list first for setTags, while addTags appends. Tag ids are the photo id,
    // a dash and four characters of a new secret.
    QString PutTags(bool replace) {
        TPhoto& p = OwnPhoto("photo_id");
        if (replace) {
            p.Tags.clear();
        }
        for (const QString& raw : SplitTags(C.Arg("tags"))) {
            p.Tags.push_back({p.Id + QLatin1Char('-') + F.NewSecret().left(4), raw});
        }
        return QString();
    }
    // Removes the tag id from the first photo holding it and stops there; code 1 when no photo
    // holds it.
    QString RemoveTag() {
        for (TPhoto& p : F.FPhotos) {
            const auto before = p.Tags.size();
            std::erase_if(p.Tags, [&](const TTag& t) { return t.Id == C.Arg("tag_id"); });
            if (p.Tags.size() != before) {
                return QString();
            }
        }
        throw TFail{1, QStringLiteral("Tag not found")};
    }
    // Title and description are both set, so one left out becomes empty.
    QString SetMeta() {
        TPhoto& p = OwnPhoto("photo_id");
        p.Title = C.Arg("title");
        p.Description = C.Arg("description");
        return QString();
    }
    // Only dates passed are changed; date_posted is read as a number, 0 when not numeric.
    QString SetDates() {
        TPhoto& p = OwnPhoto("photo_id");
        if (!C.Arg("date_taken").isEmpty()) {
            p.Taken = C.Arg("date_taken");
        }
        if (!C.Arg("date_posted").isEmpty()) {
            p.Posted = C.Arg("date_posted").toLongLong();
        }
        return QString();
    }
    // Stored as the strings sent; Visible later counts only "1" as public.
    QString SetPerms() {
        TPhoto& p = OwnPhoto("photo_id");
        p.IsPublic = C.Arg("ispublic");
        p.IsFriend = C.Arg("isfriend");
        p.IsFamily = C.Arg("isfamily");
        return QString();
    }
    QString AddNote() {
        TPhoto& p = OwnPhoto("photo_id");
        // Note ids come from NewId, the counter photo ids use, so a note id never equals a photo
        // id.
        const TNote n = NoteFromArgs(F.NewId());
        p.Notes.push_back(n);
        return QStringLiteral("<note%1 />").arg(Attr("id", n.Id));
    }
    QString EditNote() { return ChangeNote(false); }
    QString DeleteNote() { return ChangeNote(true); }
    // Searches every photo's notes for note_id. It returns straight after erase, which invalidates
    // the iterator; an edit keeps the id and takes every other field from the arguments.
    QString ChangeNote(bool erase) {
        for (TPhoto& p : F.FPhotos) {
            for (auto it = p.Notes.begin(); it != p.Notes.end(); ++it) {
                if (it->Id != C.Arg("note_id")) {
                    continue;
                }
                if (erase) {
                    p.Notes.erase(it);
                } else {
                    *it = NoteFromArgs(it->Id);
                }
                return QString();
            }
        }
        throw TFail{1, QStringLiteral("Note not found")};
    }

    // ---- people, contacts, tags, favorites
    QString FindUser() {
        // find_email matches username plus "@example.com"; either field matching is enough.
        for (const TUser& u : F.FUsers) {
            if (C.Arg("username") == u.Username ||
                C.Arg("find_email") == u.Username + QStringLiteral("@example.com")) {
                return UserXml(u);
            }
        }
        throw TFail{1, QStringLiteral("User not found")};
    }
    QString PersonInfo() {
        const TUser& u = UserArg();
        // The count covers all the user's photos, private ones too.
        const int count =
            static_cast<int>(std::count_if(F.FPhotos.begin(), F.FPhotos.end(),
                                           [&](const TPhoto& p) { return p.Owner == u.Nsid; }));
        return QStringLiteral(
                   "<person%1%2%3%4%5%6>\n\t<username>%7</username>\n\t<realname>%8</realname>\n"
                   "\t<location>%9</location>\n\t<photos>\n\t\t<firstdate>1700000000</firstdate>\n"
                   "\t\t<firstdatetaken>2026-01-10 10:00:00</firstdatetaken>\n"
                   "\t\t<count>%10</count>\n\t</photos>\n</person>")
            .arg(Attr("id", u.Nsid), Attr("nsid", u.Nsid), Attr("isadmin", QStringLiteral("0")),
                 Attr("ispro", u.Pro ? QStringLiteral("1") : QStringLiteral("0")),
                 Attr("iconserver", QString::number(u.IconServer)),
                 Attr("iconfarm", QString::number(u.IconFarm)), Esc(u.Username), Esc(u.Fullname),
                 Esc(u.Location))
            .arg(count);
    }
    QString UploadStatus() {
        const TUser& u = *C.Caller;
        // A negative SetsLimit means no limit and shows as "lots"; the free user with one set made
        // has 3 - 1 = 2 left.
        const int remaining = u.SetsLimit < 0 ? -1 : u.SetsLimit - u.SetsCreated;
        // Byte figures are the KB figures times 1024: the free user's 307200 KB give maxbytes
        // 314572800.
        return QStringLiteral(
                   "<user%1%2>\n\t<username>%3</username>\n\t<bandwidth%4%5%6%7%8%9 />\n"
                   "\t<filesize%10%11 />\n\t<sets%12%13 />\n</user>")
            .arg(Attr("id", u.Nsid),
                 Attr("ispro", u.Pro ? QStringLiteral("1") : QStringLiteral("0")), Esc(u.Username),
                 Attr("maxbytes", QString::number(u.BandwidthMaxKB * 1024)),
                 Attr("maxkb", QString::number(u.BandwidthMaxKB)),
                 Attr("usedbytes", QString::number(u.BandwidthUsedKB * 1024)),
                 Attr("usedkb", QString::number(u.BandwidthUsedKB)),
                 Attr("remainingbytes",
                      QString::number((u.BandwidthMaxKB - u.BandwidthUsedKB) * 1024)))
            .arg(Attr("remainingkb", QString::number(u.BandwidthMaxKB - u.BandwidthUsedKB)),
                 Attr("maxbytes", QString::number(u.FileMaxKB * 1024)),
                 Attr("maxkb", QString::number(u.FileMaxKB)),
                 Attr("created", QString::number(u.SetsCreated)),
                 Attr("remaining",
                      remaining < 0 ? QStringLiteral("lots") : QString::number(remaining)));
    }
    QString OnlineList() { return QStringLiteral("<online total=\"0\" />"); }
    QString Contacts() {
        return QStringLiteral("<contacts page=\"1\" pages=\"1\" perpage=\"1000\" total=\"0\" />");
    }
    QString UserTags() { return TagList(false); }
    QString PopularTags() { return TagList(true); }
    // Counts tags by raw text over all the user's photos; QMap orders them by that text, and
    // popular adds each count as an attribute.
    QString TagList(bool popular) {
        const TUser& u = UserArg();
        QMap<QString, int> counts;
        for (const TPhoto& p : F.FPhotos) {
            if (p.Owner == u.Nsid) {
                for (const TTag& t : p.Tags) {
                    ++counts[t.Raw];
                }
            }
        }
        QString tags;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            tags += popular ? QStringLiteral("\t\t<tag%1>%2</tag>\n")
                                  .arg(Attr("count", QString::number(it.value())), Esc(it.key()))
                            : QStringLiteral("\t\t<tag>%1</tag>\n").arg(Esc(it.key()));
        }
        return QStringLiteral("<who%1>\n\t<tags>\n%2\t</tags>\n</who>")
            .arg(Attr("id", u.Nsid), tags);
    }
    QString Favorites() {
        const TUser& u = UserArg();
        std::vector<const TPhoto*> favs;
        for (const TPhoto& p : F.FPhotos) {
            // All photos with Favorite set that the caller can see are listed, limited to public
            // ones unless the user asked about is the caller.
            if (p.Favorite && Visible(p) && (C.Caller == &u || p.IsPublic == QLatin1String("1"))) {
                favs.push_back(&p);
            }
        }
        return List(favs);
    }
    QString AddFavorite() { return MarkFavorite(true); }
    QString RemoveFavorite() { return MarkFavorite(false); }
    QString MarkFavorite(bool favorite) {
        // PhotoArg asks only for a photo the caller can see, so others' public photos can be
        // marked too.
        PhotoArg("photo_id").Favorite = favorite;
        return QString();
    }

    // ---- sets
    QString SetList() {
        const TUser& u = UserArg();
        QString sets;
        for (const TSet& s : F.FSets) {
            if (s.Owner == u.Nsid) {
                sets += SetXml(s, false) + QLatin1Char('\n');
            }
        }
        // cancreate is always 1.
        return QStringLiteral("<photosets cancreate=\"1\">\n%1</photosets>").arg(sets);
    }
    QString SetInfo() { return SetXml(SetArg(), true); }
    QString SetPhotos() {
        const TSet& s = SetArg();
        std::vector<const TPhoto*> photos;
        for (const QString& id : s.Photos) {
            // Ids that name no photo, or one the caller cannot see, are skipped; the total counts
            // only those kept.
            if (const TPhoto* p = F.Photo(id); p && Visible(*p)) {
                photos.push_back(p);
            }
        }
        // Default page size 500; the extra attributes carry the set id, which PhotoListXml uses to
        // mark the primary.
        return F.PhotoListXml(
            QStringLiteral("photoset"), photos, C.IntArg("per_page", 500), C.IntArg("page", 1),
            Attr("id", s.Id) + Attr("primary", s.Primary) + Attr("owner", s.Owner));
    }
    QString CreateSet() {
        // The checks run in this order: title (1), primary photo owned by the caller (2), set
        // limit (3); the counter rises only once all pass. The free user's fourth create fails
        // with 3.
        if (C.Arg("title").isEmpty()) {
            throw TFail{1, QStringLiteral("No title specified")};
        }
        const TPhoto& primary = SetMember("primary_photo_id");
        if (C.Caller->SetsLimit >= 0 && C.Caller->SetsCreated >= C.Caller->SetsLimit) {
            throw TFail{3, QStringLiteral("Can't create any more sets")};
        }
        ++C.Caller->SetsCreated;
        TSet s;
        // Created sets use another prefix, with the set count plus 10: the first made beside the
        // three seeded sets ends in 13.
        s.Id = QStringLiteral("7215760000010%1").arg(F.FSets.size() + 10);
        s.Owner = C.Caller->Nsid;
        s.Title = C.Arg("title");
        s.Description = C.Arg("description");
        s.Primary = primary.Id;
        s.Photos << primary.Id;
        F.FSets.push_back(s);
        return QStringLiteral("<photoset%1%2 />")
            .arg(Attr("id", s.Id),
                 Attr("url",
                      F.BaseUrl() + QStringLiteral("/photos/%1/sets/%2/").arg(s.Owner, s.Id)));
    }
    QString AddToSet() {
        TSet& s = SetArg();
        const TPhoto& p = SetMember("photo_id");
        // A photo already in the set fails with code 3.
        if (s.Photos.contains(p.Id)) {
            throw TFail{3, QStringLiteral("Photo already in set")};
        }
        s.Photos << p.Id;
        return QString();
    }
    QString EditSetMeta() {
        TSet& s = SetArg();
        s.Title = C.Arg("title");
        s.Description = C.Arg("description");
        return QString();
    }
    QString EditSetPhotos() {
        TSet& s = SetArg();
        // The photo list is replaced by the ids as sent, empty entries dropped.
        s.Photos = C.Arg("photo_ids").split(QLatin1Char(','), Qt::SkipEmptyParts);
        s.Primary = C.Arg("primary_photo_id");
        return QString();
    }
    QString OrderSets() { return QString(); }
    QString DeleteSet() {
        // Called for its check only: an unknown id fails with code 1 before anything is erased.
        SetArg();
        std::erase_if(F.FSets, [&](const TSet& s) { return s.Id == C.Arg("photoset_id"); });
        return QString();
    }

    // ---- groups, blogs, addresses, preferences
    QString GroupInfo() {
        // Only the one built-in group is known.
        if (C.Arg("group_id") != kGroupId) {
            throw TFail{1, QStringLiteral("Group not found")};
        }
        return QStringLiteral(
                   "<group%1>\n\t<name>Loopback Central</name>\n\t<members>3</members>\n"
                   "\t<online>1</online>\n\t<privacy>3</privacy>\n"
                   "\t<chatid>34427469792@N01</chatid>\n\t<chatcount>0</chatcount>\n"
                   "</group>")
            .arg(Attr("id", kGroupId));
    }
    QString BrowseGroups() {
        return QStringLiteral(
                   "<category name=\"\" path=\"\" pathids=\"\">\n"
                   "\t<subcat id=\"72\" name=\"Photography\" count=\"1\" />\n"
                   "\t<group%1 members=\"3\" online=\"1\" chatnsid=\"%2\" inchat=\"0\" />\n"
                   "</category>")
            .arg(GroupAttrs(), kGroupId);
    }
    QString PoolGroups() {
        return QStringLiteral(
                   "<groups>\n\t<group%1 admin=\"0\" privacy=\"3\" photos=\"0\" />\n"
                   "</groups>")
            .arg(GroupAttrs());
    }
    QString PoolChange() {
        // Only the ownership check matters; nothing is stored.
        OwnPhoto("photo_id");
        return QString();
    }
    QString BlogList() {
        return QStringLiteral(
                   "<blogs>\n\t<blog id=\"73\" name=\"Loopback blog\" "
                   "needspassword=\"0\" url=\"%1/blog/\" />\n</blogs>")
            .arg(F.BaseUrl());
    }
    QString BlogPost() {
        // Only needs a photo the caller can see; nothing is stored.
        PhotoArg("photo_id");
        return QString();
    }
    QString ProfileUrl() { return UserUrl(QStringLiteral("/people/%1/")); }
    QString PhotosUrl() { return UserUrl(QStringLiteral("/photos/%1/")); }
    // path holds %1 for the nsid.
    QString UserUrl(const QString& path) {
        const TUser& u = UserArg();
        return QStringLiteral("<user%1%2 />")
            .arg(Attr("nsid", u.Nsid), Attr("url", F.BaseUrl() + path.arg(u.Nsid)));
    }
    QString GroupUrl() {
        // The group id is used as given.
        return QStringLiteral("<group%1%2 />")
            .arg(Attr("nsid", C.Arg("group_id")),
                 Attr("url", F.BaseUrl() + QStringLiteral("/groups/") + C.Arg("group_id") +
                                 QLatin1Char('/')));
    }
    QString LookupUser() {
        for (const TUser& u : F.FUsers) {
            // Matches a URL containing a user's nsid or username anywhere; the first user in
            // FUsers that matches wins.
            if (C.Arg("url").contains(u.Nsid) || C.Arg("url").contains(u.Username)) {
                return UserXml(u);
            }
        }
        throw TFail{1, QStringLiteral("User not found")};
    }
    QString LookupGroup() {
        return QStringLiteral("<group%1>\n\t<groupname>Loopback Central</groupname>\n</group>")
            .arg(Attr("id", kGroupId));
    }
    QString ContentTypePref() { return Pref("content_type", C.Caller->ContentType); }
    QString HiddenPref() { return Pref("hidden", C.Caller->Hidden); }
    QString PrivacyPref() { return Pref("privacy", C.Caller->Privacy); }
    QString SafetyLevelPref() { return Pref("safety_level", C.Caller->SafetyLevel); }
    // All four prefs methods need read, so C.Caller is set.
    QString Pref(const char* attribute, int value) {
        return QStringLiteral("<person%1%2 />")
            .arg(Attr("nsid", C.Caller->Nsid), Attr(attribute, QString::number(value)));
    }
};

// Every method the peer knows: who may call it, whether it must be signed, and its handler.
const TFakeFlickr::TApi::TRule TFakeFlickr::TApi::kRules[] = {
    {"flickr.auth.getFrob", kPublic, true, &TApi::GetFrob},
    {"flickr.auth.getToken", kPublic, true, &TApi::GetToken},
    {"flickr.auth.checkToken", kPublic, true, &TApi::CheckToken},
    {"flickr.auth.oauth.checkToken", kPublic, true, &TApi::OAuthCheckToken},
    {"flickr.auth.oauth.getAccessToken", kPublic, true, &TApi::OAuthGetAccessToken},
    {"flickr.test.login", kRead, true, &TApi::TestLogin},
    {"flickr.photos.search", kPublic, false, &TApi::Search},
    {"flickr.photos.getInfo", kPublic, false, &TApi::GetInfo},
    {"flickr.photos.getSizes", kPublic, false, &TApi::GetSizes},
    {"flickr.photos.getNotInSet", kRead, true, &TApi::GetNotInSet},
    {"flickr.photos.getRecent", kPublic, false, &TApi::Search},
    {"flickr.photos.getUntagged", kRead, true, &TApi::GetUntagged},
    {"flickr.photos.getContactsPhotos", kRead, true, &TApi::NoPhotos},
    {"flickr.photos.getContactsPublicPhotos", kPublic, false, &TApi::NoPhotos},
    {"flickr.photos.addTags", kWrite, true, &TApi::AddTags},
    {"flickr.photos.removeTag", kWrite, true, &TApi::RemoveTag},
    {"flickr.photos.setTags", kWrite, true, &TApi::SetTags},
    {"flickr.photos.setMeta", kWrite, true, &TApi::SetMeta},
    {"flickr.photos.setDates", kWrite, true, &TApi::SetDates},
    {"flickr.photos.setPerms", kWrite, true, &TApi::SetPerms},
    {"flickr.photos.notes.add", kWrite, true, &TApi::AddNote},
    {"flickr.photos.notes.edit", kWrite, true, &TApi::EditNote},
    {"flickr.photos.notes.delete", kWrite, true, &TApi::DeleteNote},
    {"flickr.people.findByEmail", kPublic, false, &TApi::FindUser},
    {"flickr.people.findByUsername", kPublic, false, &TApi::FindUser},
    {"flickr.people.getInfo", kPublic, false, &TApi::PersonInfo},
    {"flickr.people.getUploadStatus", kRead, true, &TApi::UploadStatus},
    {"flickr.people.getPublicPhotos", kPublic, false, &TApi::GetPublicPhotos},
    {"flickr.people.getOnlineList", kPublic, false, &TApi::OnlineList},
    {"flickr.contacts.getList", kRead, true, &TApi::Contacts},
    {"flickr.contacts.getPublicList", kPublic, false, &TApi::Contacts},
    {"flickr.tags.getListUser", kPublic, false, &TApi::UserTags},
    {"flickr.tags.getListUserPopular", kPublic, false, &TApi::PopularTags},
    {"flickr.favorites.getList", kPublic, false, &TApi::Favorites},
    {"flickr.favorites.getPublicList", kPublic, false, &TApi::Favorites},
    {"flickr.favorites.add", kWrite, true, &TApi::AddFavorite},
    {"flickr.favorites.remove", kWrite, true, &TApi::RemoveFavorite},
    {"flickr.photosets.getList", kPublic, false, &TApi::SetList},
    {"flickr.photosets.getInfo", kPublic, false, &TApi::SetInfo},
    {"flickr.photosets.getPhotos", kPublic, false, &TApi::SetPhotos},
    {"flickr.photosets.create", kWrite, true, &TApi::CreateSet},
    {"flickr.photosets.addPhoto", kWrite, true, &TApi::AddToSet},
    {"flickr.photosets.editMeta", kWrite, true, &TApi::EditSetMeta},
    {"flickr.photosets.editPhotos", kWrite, true, &TApi::EditSetPhotos},
    {"flickr.photosets.orderSets", kWrite, true, &TApi::OrderSets},
    {"flickr.photosets.delete", kWrite, true, &TApi::DeleteSet},
    {"flickr.groups.getInfo", kPublic, false, &TApi::GroupInfo},
    {"flickr.groups.getActiveList", kPublic, false, &TApi::BrowseGroups},
    {"flickr.groups.browse", kRead, true, &TApi::BrowseGroups},
    {"flickr.groups.pools.getGroups", kRead, true, &TApi::PoolGroups},
    {"flickr.groups.pools.getPhotos", kPublic, false, &TApi::NoPhotos},
    {"flickr.groups.pools.add", kWrite, true, &TApi::PoolChange},
    {"flickr.groups.pools.remove", kWrite, true, &TApi::PoolChange},
    {"flickr.blogs.getList", kRead, true, &TApi::BlogList},
    {"flickr.blogs.postPhoto", kWrite, true, &TApi::BlogPost},
    {"flickr.urls.getUserProfile", kPublic, false, &TApi::ProfileUrl},
    {"flickr.urls.getUserPhotos", kPublic, false, &TApi::PhotosUrl},
    {"flickr.urls.getGroup", kPublic, false, &TApi::GroupUrl},
    {"flickr.urls.lookupUser", kPublic, false, &TApi::LookupUser},
    {"flickr.urls.lookupGroup", kPublic, false, &TApi::LookupGroup},
    {"flickr.prefs.getContentType", kRead, true, &TApi::ContentTypePref},
    {"flickr.prefs.getHidden", kRead, true, &TApi::HiddenPref},
    {"flickr.prefs.getPrivacy", kRead, true, &TApi::PrivacyPref},
    {"flickr.prefs.getSafetyLevel", kRead, true, &TApi::SafetyLevelPref},
};

const TFakeFlickr::TApi::TRule* TFakeFlickr::TApi::RuleOf(const QString& method) {
    // Built once on first use; later calls only look up.
    static const std::unordered_map<QString, const TRule*> byName = [] {
        std::unordered_map<QString, const TRule*> rules;
        for (const TRule& r : kRules) {
            rules.emplace(QLatin1String(r.Name), &r);
        }
        return rules;
    }();
    const auto it = byName.find(method);
    // Null for an unknown method, which Dispatch answers with 112.
    return it == byName.end() ? nullptr : it->second;
}

// Checks in order: key (100), method (112), legacy signature, permission (99). A read token
// calling flickr.photos.addTags has PermRank 1, below kWrite's 2, and gets "Method requires write
// privileges; read granted."
QString TFakeFlickr::Dispatch(TCall& c) {
    // OAuth calls are keyed by oauth_consumer_key, legacy calls by api_key.
    const QString key = c.OAuth ? c.Arg("oauth_consumer_key") : c.Arg("api_key");
    if (key != ApiKey) {
        throw TFail{100, QStringLiteral("Invalid API Key (Key not found)")};
    }
    const TApi::TRule* rule = TApi::RuleOf(c.Method);
    if (!rule) {
        throw TFail{112, QStringLiteral("Method \"%1\" not found").arg(c.Method)};
    }
    // OAuth calls were checked in Rest already, so only legacy calls are checked here.
    if (!c.OAuth) {
        CheckLegacySignature(c, rule->MustSign);
    }
    if (rule->Need != TApi::kPublic) {
        // A method that needs access but has no caller gets the "none granted" text.
        if (!c.Caller) {
            throw TFail{99, QStringLiteral("Insufficient permissions. Method requires %1 "
                                           "privileges; none granted.")
                                .arg(QLatin1String(kNeedWords[rule->Need]))};
        }
        if (PermRank(c.Perms) < static_cast<int>(rule->Need)) {
            throw TFail{99, QStringLiteral("Insufficient permissions. Method requires %1 "
                                           "privileges; %2 granted.")
                                .arg(QLatin1String(kNeedWords[rule->Need]), c.Perms)};
        }
    }
    // TApi lives only for this call; its reference to c lets handlers read Caller, Perms and Args.
    TApi api{*this, c};
    return (api.*rule->Handler)();
}

// The frob-era check: api_sig over every argument, and the caller from auth_token. Under
// OAuth only the trade of such a token is still taken this way.
void TFakeFlickr::CheckLegacySignature(TCall& c, bool mustSign) {
    // A signature that is present is always checked, even on methods that need none.
    const bool signed_ = c.Args.contains(QStringLiteral("api_sig"));
    if (signed_ && c.Arg("api_sig") != peerlegacy::Signature(SharedSecret, c.Params)) {
        throw TFail{96, QStringLiteral("Invalid signature")};
    }
    // An unsigned call is refused when its rule demands a signature or when it carries auth_token,
    // so a token never counts unsigned.
    if (!signed_ && (mustSign || c.Args.contains(QStringLiteral("auth_token")))) {
        throw TFail{97, QStringLiteral("Missing signature")};
    }
    // Under OAuth a legacy-signed call is refused, except getAccessToken, which trades a legacy
    // token: frob methods get 108, the rest 98.
    if (UsesOAuth() && signed_ && c.Method != QLatin1String("flickr.auth.oauth.getAccessToken")) {
        if (c.Method == QLatin1String("flickr.auth.getFrob") ||
            c.Method == QLatin1String("flickr.auth.getToken")) {
            throw kInvalidFrob;
        }
        throw kInvalidToken;
    }
    // The token sets caller and permission; an unknown token gives 98.
    if (c.Args.contains(QStringLiteral("auth_token"))) {
        const auto token = std::find_if(FTokens.begin(), FTokens.end(), [&](const TToken& t) {
            return t.Token == c.Arg("auth_token");
        });
        if (token == FTokens.end()) {
            throw kInvalidToken;
        }
        c.Caller = User(token->Nsid);
        c.Perms = token->Perms;
    }
}

QString TFakeFlickr::PhotoListXml(const QString& container,
                                  const std::vector<const TPhoto*>& photos, int perPage, int page,
                                  const QString& extraAttrs) const {
    // perPage is held to 1..500.
    perPage = std::clamp(perPage, 1, 500);
    const int total = static_cast<int>(photos.size());
    // Rounds up: 45 photos at 20 a page give 3 pages, the third covering indexes 40 to 44.
    const int pages = (total + perPage - 1) / perPage;
    QString items;
    // A page past the last lists no photos but keeps total and pages.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        const TPhoto& p = *photos[static_cast<size_t>(i)];
        // The const_cast lets this const method use the non-const lookup, which only reads.
        const TUser* owner = const_cast<TFakeFlickr*>(this)->User(p.Owner);
        items += QStringLiteral("\t<photo%1%2%3%4%5%6%7%8%9")
                     .arg(Attr("id", p.Id), Attr("owner", p.Owner), Attr("secret", p.Secret),
                          Attr("server", p.Server), Attr("farm", QStringLiteral("1")),
                          Attr("title", p.Title), Attr("ispublic", p.IsPublic),
                          Attr("isfriend", p.IsFriend), Attr("isfamily", p.IsFamily));
        items += Attr("owner_name", owner ? owner->Username : QString());
        if (container == QLatin1String("photoset")) {
            const TSet* s = nullptr;
            // The set is found by searching extraAttrs for each set's id; the last match wins.
            for (const TSet& set : FSets) {
                if (extraAttrs.contains(set.Id)) {
                    s = &set;
                }
            }
            items += Attr("isprimary",
                          s && s->Primary == p.Id ? QStringLiteral("1") : QStringLiteral("0"));
        }
        items += QStringLiteral(" />\n");
    }
    // Set lists carry both per_page and perpage, other lists perpage alone.
    const QString perPageAttr =
        container == QLatin1String("photoset")
            ? Attr("per_page", QString::number(perPage)) + Attr("perpage", QString::number(perPage))
            : Attr("perpage", QString::number(perPage));
    return QStringLiteral("<%1%2%3%4%5%6>\n%7</%1>")
        .arg(container, extraAttrs, Attr("page", QString::number(page)),
             Attr("pages", QString::number(pages)), perPageAttr,
             Attr("total", QString::number(total)), items);
}

QString TFakeFlickr::SizesXml(const TPhoto& p) const {
    const struct {
        const char* Label;
        const char* Suffix;
        int Side;
    } sizes[] = {{"Square", "_s", 75},
                 {"Thumbnail", "_t", 100},
                 {"Small", "_m", 240},
                 {"Medium", "", 500},
                 {"Original", "_o", 0}};
    QString out = QStringLiteral("<sizes canblog=\"1\" canprint=\"1\" candownload=\"1\">\n");
    for (const auto& s : sizes) {
        int w = p.Width;
        int h = p.Height;
        // A photo under 75 on both sides has no square; the seeded 16 x 12 GIF therefore lists
        // only Original. Worked example, 1024 x 683: Square 75 x 75, Thumbnail 100 x 67, Small 240
        // x 160, Medium 500 x 333, Original 1024 x 683.
        if (s.Side == 75 && std::max(w, h) < 75) {
            continue;  // no square larger than the photo itself
        }
        if (s.Side == 75) {
            w = h = 75;
        } else if (s.Side > 0 && std::max(w, h) > s.Side) {
            const double f = static_cast<double>(s.Side) / std::max(w, h);
            // Adding 0.5 before truncation rounds to the nearest pixel.
            w = static_cast<int>(w * f + 0.5);
            h = static_cast<int>(h * f + 0.5);
        } else if (s.Side > 0) {
            continue;  // no larger copy than the original
        }
        const bool original = s.Side == 0;
        // SizeSourceOverride, when set, replaces every source; otherwise the original uses
        // OriginalSecret and its own format, all other sizes Secret and jpg, in the pattern
        // PhotoFile serves.
        const QString source =
            !SizeSourceOverride.isEmpty()
                ? SizeSourceOverride
                : BaseUrl() + QStringLiteral("/%1/%2_%3%4.%5")
                                  .arg(p.Server, p.Id, original ? p.OriginalSecret : p.Secret,
                                       QLatin1String(s.Suffix),
                                       original ? p.Format : QStringLiteral("jpg"));
        out += QStringLiteral("\t<size%1%2%3%4%5%6 />\n")
                   .arg(Attr("label", QLatin1String(s.Label)), Attr("width", QString::number(w)),
                        Attr("height", QString::number(h)), Attr("source", source),
                        Attr("url",
                             BaseUrl() + QStringLiteral("/photos/%1/%2/sizes/").arg(p.Owner, p.Id)),
                        Attr("media", QStringLiteral("photo")));
    }
    return out + QStringLiteral("</sizes>");
}

QString TFakeFlickr::InfoXml(const TPhoto& p) const {
    const TUser* u = const_cast<TFakeFlickr*>(this)->User(p.Owner);
    QString notes;
    for (const TNote& n : p.Notes) {
        // Each note is attributed to the photo's owner.
        notes += QStringLiteral("\t\t<note%1%2%3%4%5%6%7%8>%9</note>\n")
                     .arg(Attr("id", n.Id), Attr("author", p.Owner),
                          Attr("authorname", u ? u->Username : QString()),
                          Attr("x", QString::number(n.X)), Attr("y", QString::number(n.Y)),
                          Attr("w", QString::number(n.W)), Attr("h", QString::number(n.H)),
                          QString(), Esc(n.Text));
    }
    QString tags;
    for (const TTag& t : p.Tags) {
        // Each tag gives its raw text as attribute and its Normalized form as element text.
        tags += QStringLiteral("\t\t<tag%1%2%3>%4</tag>\n")
                    .arg(Attr("id", t.Id), Attr("author", p.Owner), Attr("raw", t.Raw),
                         Esc(Normalized(t.Raw)));
    }
    const QString description =
        p.Description.isEmpty()
            ? QStringLiteral("\t<description />\n")
            : QStringLiteral("\t<description>%1</description>\n").arg(Esc(p.Description));
    // Permissions, editability and a comment count of 0 are fixed, lastupdate is posted plus 60,
    // and notes and tags become empty elements when there are none.
    return QStringLiteral("<photo%1%2%3%4%5%6%7%8%9")
               .arg(Attr("id", p.Id), Attr("secret", p.Secret), Attr("server", p.Server),
                    Attr("farm", QStringLiteral("1")),
                    Attr("dateuploaded", QString::number(p.Posted)),
                    Attr("isfavorite", p.Favorite ? QStringLiteral("1") : QStringLiteral("0")),
                    Attr("license", QStringLiteral("0")), Attr("rotation", QStringLiteral("0")),
                    Attr("originalsecret", p.OriginalSecret)) +
           Attr("originalformat", p.Format) + QStringLiteral(">\n") +
           QStringLiteral("\t<owner%1%2%3%4 />\n")
               .arg(Attr("nsid", p.Owner), Attr("username", u ? u->Username : QString()),
                    Attr("realname", u ? u->Fullname : QString()),
                    Attr("location", u ? u->Location : QString())) +
           QStringLiteral("\t<title>%1</title>\n").arg(Esc(p.Title)) + description +
           QStringLiteral("\t<visibility%1%2%3 />\n")
               .arg(Attr("ispublic", p.IsPublic), Attr("isfriend", p.IsFriend),
                    Attr("isfamily", p.IsFamily)) +
           QStringLiteral("\t<dates%1%2%3%4 />\n")
               .arg(Attr("posted", QString::number(p.Posted)), Attr("taken", p.Taken),
                    Attr("takengranularity", QStringLiteral("0")),
                    Attr("lastupdate", QString::number(p.Posted + 60))) +
           QStringLiteral(
               "\t<permissions permcomment=\"3\" permaddmeta=\"2\" />\n"
               "\t<editability cancomment=\"1\" canaddmeta=\"1\" />\n"
               "\t<comments>0</comments>\n") +
           (notes.isEmpty() ? QStringLiteral("\t<notes />\n")
                            : QStringLiteral("\t<notes>\n%1\t</notes>\n").arg(notes)) +
           (tags.isEmpty() ? QStringLiteral("\t<tags />\n")
                           : QStringLiteral("\t<tags>\n%1\t</tags>\n").arg(tags)) +
           QStringLiteral("\t<urls>\n\t\t<url type=\"photopage\">%1</url>\n\t</urls>\n</photo>")
               .arg(Esc(BaseUrl() + QStringLiteral("/photos/%1/%2/").arg(p.Owner, p.Id)));
}

// ---------------------------------------------------------------- upload and replace

void TFakeFlickr::Transfer(const httplib::Request& req, httplib::Response& res, bool replace) {
    // Set first, so each answer written through res.body below stays XML unless a fault or refusal
    // sets its own content.
    res.set_header("Content-Type", "text/xml; charset=utf-8");
    if (ApplyFault(req.path, res)) {
        return;
    }
    TForm form = ReadForm(req);
    // Upload and replace take only multipart bodies; a form-encoded one is refused with 400 even
    // when valid.
    if (!form.Valid ||
        req.get_header_value("Content-Type").rfind("application/x-fake-multipart", 0) != 0) {
        res.status = 400;
        res.set_content("Bad form body", "text/plain");
        return;
    }
    const std::vector<std::pair<QString, QString>>& signedParams = form.Params;
    const bool hasPhoto = form.HasPhoto;
    // The photo bytes are moved out; they are not among the signed parameters.
    const QByteArray photo = std::move(form.Photo);
    QMap<QString, QString> args;
    for (const auto& [name, value] : signedParams) {
        args.insert(name, value);
    }
    // Held to the end; the log entry has no method name.
    const std::lock_guard lock(FLock);
    FSeen.push_back({req.path, QString(), args});
    const bool oauth = UsesOAuth() && args.contains(QStringLiteral("oauth_consumer_key"));
    TOAuthToken* oauthToken = nullptr;
    if (oauth) {
        const QString problem = CheckOAuth(req, signedParams, TOAuthStep::Call, &oauthToken);
        // Unlike REST calls, an upload that passes the OAuth check without a token is refused with
        // token_rejected.
        if (problem.isEmpty() && !oauthToken) {
            OAuthRefuse(res, QStringLiteral("token_rejected"));
            return;
        }
        if (!problem.isEmpty()) {
            OAuthRefuse(res, problem);
            return;
        }
    }
    try {
        QString nsid;
        QString perms;
        if (oauth) {
            nsid = oauthToken->Nsid;
            perms = oauthToken->Perms;
        } else {
            // Legacy order: key (100), signature present (97), signature right (96), token known
            // (98); under OAuth every legacy token is refused with 98.
            if (args.value(QStringLiteral("api_key")) != ApiKey) {
                throw TFail{100, QStringLiteral("Invalid API Key (Key not found)")};
            }
            if (!args.contains(QStringLiteral("api_sig"))) {
                throw TFail{97, QStringLiteral("Missing signature")};
            }
            if (args.value(QStringLiteral("api_sig")) !=
                peerlegacy::Signature(SharedSecret, signedParams)) {
                throw TFail{96, QStringLiteral("Invalid signature")};
            }
            const auto token = std::find_if(FTokens.begin(), FTokens.end(), [&](const TToken& t) {
                return t.Token == args.value(QStringLiteral("auth_token"));
            });
            if (token == FTokens.end() || UsesOAuth()) {
                throw TFail{98, QStringLiteral("Invalid auth token")};
            }
            nsid = token->Nsid;
            perms = token->Perms;
        }
        // Needs write or delete.
        if (PermRank(perms) < 2) {
            throw TFail{99, QStringLiteral("Insufficient permissions")};
        }
        TUser& user = *User(nsid);
        // Checks on the file: no photo part (2), empty (4), format not recognised by its leading
        // bytes (5), too large (6).
        if (!hasPhoto) {
            throw TFail{2, QStringLiteral("No photo specified")};
        }
        if (photo.isEmpty()) {
            throw TFail{4, QStringLiteral("Filesize was zero")};
        }
        const QString format = Magic(photo);
        if (format.isEmpty()) {
            throw TFail{5, QStringLiteral("Filetype was not recognised")};
        }
        // Rounded up to whole KB, so 1025 bytes count as 2; it must fit both the file limit and
        // the bandwidth left.
        const qint64 kb = (photo.size() + 1023) / 1024;
        if (kb > user.FileMaxKB || kb > user.BandwidthMaxKB - user.BandwidthUsedKB) {
            throw TFail{6, QStringLiteral("User exceeded upload limit")};
        }
        const QImage picture = QImage::fromData(photo);
        const QByteArray hash = QCryptographicHash::hash(photo, QCryptographicHash::Sha256);
        // With dedup_check 1 or 2, a new upload whose bytes this user already uploaded gets code 9
        // with the existing id and nothing is stored. Only new uploads set Hash here, so seeded
        // photos never match.
        if (!replace && (args.value(QStringLiteral("dedup_check")) == QLatin1String("1") ||
                         args.value(QStringLiteral("dedup_check")) == QLatin1String("2"))) {
            for (const TPhoto& other : FPhotos) {
                if (other.Owner == user.Nsid && other.Hash == hash) {
                    res.body = QStringLiteral(
                                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp "
                                   "stat=\"fail\">\n\t<err code=\"9\" msg=\"Duplicate photo\" />\n"
                                   "\t<duplicate_photo_id>%1</duplicate_photo_id>\n</rsp>\n")
                                   .arg(other.Id)
                                   .toStdString();
                    return;
                }
            }
        }
        // A negative UploadLimit means none; FUploads counts new uploads of all users, and
        // replaces do not count.
        if (!replace && UploadLimit >= 0 && FUploads >= UploadLimit) {
            throw TFail{6, QStringLiteral("User exceeded upload limit")};
        }
        // Replace needs a pro user (1) and a photo the user owns (3). New secrets are drawn, so
        // PhotoFile no longer serves the old URLs; bandwidth is charged but the upload count is
        // not.
        if (replace) {
            if (!user.Pro) {
                throw TFail{1, QStringLiteral("Not a pro account")};
            }
            TPhoto* p = Photo(args.value(QStringLiteral("photo_id")));
            if (!p || p->Owner != user.Nsid) {
                throw TFail{3, QStringLiteral("General upload failure")};
            }
            p->File = photo;
            p->Format = format;
            p->Width = picture.width();
            p->Height = picture.height();
            p->Secret = NewSecret();
            p->OriginalSecret = NewSecret();
            ++p->Replaced;
            user.BandwidthUsedKB += kb;
            res.body = Envelope(QStringLiteral("<photoid%1%2>%3</photoid>")
                                    .arg(Attr("secret", p->Secret),
                                         Attr("originalsecret", p->OriginalSecret), p->Id));
            return;
        }
        TPhoto p;
        p.Id = NewId();
        p.Owner = user.Nsid;
        p.Secret = NewSecret();
        p.OriginalSecret = NewSecret();
        p.Format = format;
        p.File = photo;
        p.Hash = hash;
        p.Width = picture.width();
        p.Height = picture.height();
        p.Title = args.value(QStringLiteral("title"));
        p.Description = args.value(QStringLiteral("description"));
        for (const QString& raw : SplitTags(args.value(QStringLiteral("tags")))) {
            p.Tags.push_back({p.Id + QLatin1Char('-') + NewSecret().left(4), raw});
        }
        // A flag that is empty or not sent takes the default.
        auto flag = [&](const char* name, const QString& def) {
            const QString v = args.value(QLatin1String(name));
            return v.isEmpty() ? def : v;
        };
        // The default visibility follows the user's Privacy: 1 gives public.
        p.IsPublic =
            flag("is_public", user.Privacy == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        p.IsFriend = flag("is_friend", QStringLiteral("0"));
        p.IsFamily = flag("is_family", QStringLiteral("0"));
        p.SafetyLevel = flag("safety_level", QString::number(user.SafetyLevel));
        p.ContentType = flag("content_type", QString::number(user.ContentType));
        p.Hidden = flag("hidden", QString::number(user.Hidden));
        // Posted grows with the number of photos, so each upload is newer than the photos before
        // it.
        p.Posted = 1800000000 + static_cast<qint64>(FPhotos.size());
        p.Taken = QStringLiteral("2026-12-15 12:00:00");
        FPhotos.push_back(p);
        ++FUploads;
        user.BandwidthUsedKB += kb;
        res.body = Envelope(QStringLiteral("<photoid>%1</photoid>").arg(p.Id));
        // The LostAnswer fault: photo, upload count and bandwidth are all stored before the answer
        // is replaced by a 502.
        if (FLoseAnswer) {
            // Stored, but the answer never reaches the client.
            FLoseAnswer = false;
            res.status = 502;
            res.body = "Bad Gateway";
        }
    } catch (const TFail& fail) {
        // A TFail becomes the failure envelope.
        res.body = FailEnvelope(fail);
    }
}

// ---------------------------------------------------------------- browser pages and files

void TFakeFlickr::AuthPage(const httplib::Request& req, httplib::Response& res) {
    const QString key = Q(req.get_param_value("api_key"));
    const QString perms = Q(req.get_param_value("perms"));
    const QString frob = Q(req.get_param_value("frob"));
    const QString sig = Q(req.get_param_value("api_sig"));
    const std::lock_guard lock(FLock);
    {
        // Logged under its path with no method, like the upload calls.
        FSeen.push_back({req.path,
                         QString(),
                         {{QStringLiteral("api_key"), key},
                          {QStringLiteral("perms"), perms},
                          {QStringLiteral("frob"), frob},
                          {QStringLiteral("api_sig"), sig}}});
    }
    // The legacy sign-in signature: MD5 of the secret followed by each name and value, names in
    // alphabetical order.
    const QString expected = Md5(SharedSecret + QStringLiteral("api_key") + key +
                                 QStringLiteral("frob") + frob + QStringLiteral("perms") + perms);
    QString body;
    // 400 for a wrong key, a wrong signature or a permission word PermRank does not know; the frob
    // is checked only later, by Approve.
    if (key != ApiKey || sig != expected || PermRank(perms) == 0) {
        res.status = 400;
        body = QStringLiteral("<p>Oops! This application's request is not valid.</p>");
    } else {
        // The page shows BrowserUser as signed in, and its form posts frob and perms to
        // AuthApprove.
        const TUser* u = User(BrowserUser);
        body = QStringLiteral(
                   "<p>You are signed in as <b>%1</b>.</p><p>Brontail Pro wants %2 access to "
                   "your account.</p><form method=\"post\" action=\"/services/auth/approve\">"
                   "<input type=\"hidden\" name=\"frob\" value=\"%3\">"
                   "<input type=\"hidden\" name=\"perms\" value=\"%2\">"
                   "<button type=\"submit\">OK, I'll authorize it</button></form>")
                   .arg(Esc(u ? u->Username : QString()), Esc(perms), Esc(frob));
    }
    res.set_content((QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                    "<title>Flickr: authorize</title></head><body>") +
                     body + QStringLiteral("</body></html>"))
                        .toStdString(),
                    "text/html");
}

void TFakeFlickr::AuthApprove(const httplib::Request& req, httplib::Response& res) {
    const QString frob = Q(req.get_param_value("frob"));
    const QString perms = Q(req.get_param_value("perms"));
    // A user parameter can pick another account; otherwise BrowserUser approves.
    const QString user =
        req.has_param("user") ? Q(req.get_param_value("user")) : QString(BrowserUser);
    // Empty perms count as write.
    const bool ok = Approve(frob, user, perms.isEmpty() ? QStringLiteral("write") : perms);
    res.status = ok ? 200 : 400;
    res.set_content(ok ? "<!DOCTYPE html><html><body><p>You have successfully authorized "
                         "the application. You can close this window.</p></body></html>"
                       : "<!DOCTYPE html><html><body><p>That request is not valid any more."
                         "</p></body></html>",
                    "text/html");
}

QByteArray TFakeFlickr::MakePicture(const TPhoto& photo, int longSide) const {
    // A photo without a width is drawn at 640 x 480.
    const QSize full = photo.Width > 0 ? QSize(photo.Width, photo.Height) : QSize(640, 480);
    // A positive longSide fits the picture in a square of that side keeping its aspect, so 1024 x
    // 683 at 240 gives 240 x 160; 0 keeps the full size.
    const QSize size = longSide > 0 ? full.scaled(longSide, longSide, Qt::KeepAspectRatio) : full;
    // At least 1 x 1, so a size that scales down to nothing still makes an image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Colours come from a hash of the id: background hue seed % 360, ellipse hue (seed / 360) %
    // 360, so one id draws one picture.
    const uint seed = qHash(photo.Id);
    image.fill(QColor::fromHsv(static_cast<int>(seed % 360), 140, 200));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(static_cast<int>((seed / 360) % 360), 200, 120));
    p.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 85.
    image.save(&buffer, "JPG", 85);
    return bytes;
}

void TFakeFlickr::PhotoFile(const httplib::Request& req, httplib::Response& res) {
    if (ApplyFault(req.path, res)) {
        return;
    }
    const std::lock_guard lock(FLock);
    TPhoto* p = Photo(Q(req.matches[2]));
    const QString secret = Q(req.matches[3]);
    const QString suffix = Q(req.matches[4]);
    // 404 unless the id exists and both server and secret match, OriginalSecret for _o and Secret
    // for any other size; the path's extension is not compared.
    if (!p || p->Server != Q(req.matches[1]) ||
        secret != (suffix == QLatin1String("_o") ? p->OriginalSecret : p->Secret)) {
        res.status = 404;
        return;
    }
    QByteArray bytes;
    const char* type = "image/jpeg";
    if (suffix == QLatin1String("_o")) {
        // Made once and kept in File, so later requests get the same bytes; uploaded photos have
        // File already.
        if (p->File.isEmpty()) {
            // A seeded photo's original is made on first request, in its own format.
            QImage image = QImage::fromData(MakePicture(*p, 0));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A GIF's picture is saved as PNG here, and its bytes are replaced below.
            const QString format =
                p->Format == QLatin1String("gif") ? QStringLiteral("png") : p->Format;
            image.save(&buffer, format.toLatin1().constData());
            if (p->Format == QLatin1String("gif")) {
                // Qt writes no GIF; a small real one stands in for the seeded GIF original.
                bytes = QByteArray::fromBase64(
                    "R0lGODlhEAAMAPAAAP8AAAAA/yH5BAAAAAAALAAAAAAQAAwAAAIUhI+py70BI2RS0jofDhf36oTi"
                    "qBQAOw==");
            }
            p->File = bytes;
        }
        bytes = p->File;
        // The content type follows the stored format, not the path's extension.
        type = p->Format == QLatin1String("png")   ? "image/png"
               : p->Format == QLatin1String("gif") ? "image/gif"
                                                   : "image/jpeg";
    } else {
        // _s gives 75, _t 100, _m 240, and no suffix or any other letter 500, the sides SizesXml
        // lists.
        const int side = suffix == QLatin1String("_s")   ? 75
                         : suffix == QLatin1String("_t") ? 100
                         : suffix == QLatin1String("_m") ? 240
                                                         : 500;
        bytes = MakePicture(*p, side);
    }
    res.set_content(bytes.toStdString(), type);
}
