#include "accounts/engine/flickrsession.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include "core/datafolder.h"
#include "core/workerjob.h"
#include "flickr/dFlickr.h"
#include "flickr/failuretext.h"
#include "flickr/flickrtypes.h"

namespace {

constexpr qint64 kIconMaxBytes = 1 << 20;  // a buddy icon is a few kilobytes
constexpr long kIconSeconds = 30;
constexpr int kIconMaxSide = 1024;  // Flickr's are 48 or 96 pixels; anything far larger is refused

// The account as the client knows it after a token step, then its profile address, its
// picture's address and whether it is pro: one request each. Without them the addresses stay
// empty and the pro flag stays as it was.
void ReadAccount(TFlickr& client, TFlickrUserInfo& user) {
    user.DisplayName = client.Username;
    user.NSID = client.NSID;
    user.Token = client.Token;
    user.TokenSecret = client.TokenSecret;
    user.Scheme = client.UsesOAuth() ? QStringLiteral("oauth") : QString();
    user.Perms = client.Perms;
    user.FullName = client.Fullname;
    try {
        TFlickrPeople person(&client, user.NSID);
        user.ProfileUrl = person.GetUrlProfile();
        user.BuddyIconUrl = person.GetUrlBuddyIcon();
        user.IsPro = person.GetIsPro();
    } catch (const std::exception&) {
        user.ProfileUrl.clear();
        user.BuddyIconUrl.clear();
    }
}

void CopyAccount(const TFlickr& from, TFlickr& to) {
    to.Token = from.Token;
    to.TokenSecret = from.TokenSecret;
    to.Perms = from.Perms;
    to.NSID = from.NSID;
    to.Username = from.Username;
    to.Fullname = from.Fullname;
    to.Frob.clear();
    to.LoginURL.clear();
    to.RequestToken.clear();
    to.RequestTokenSecret.clear();
}

// Flickr's problem words of the OAuth steps, in the person's words.
QString ProblemText(const QString& problem) {
    if (problem == QLatin1String("verifier_invalid")) {
        return QStringLiteral(
            "The code was not accepted: it may be mistyped or expired. Please sign in again to "
            "get a new code.");
    }
    if (problem.startsWith(QLatin1String("token_"))) {
        return QStringLiteral(
            "Flickr no longer accepts this account's sign-in: it has expired or was revoked. "
            "Please sign in again.");
    }
    if (problem.startsWith(QLatin1String("consumer_key")) ||
        problem.startsWith(QLatin1String("signature_"))) {
        return QStringLiteral(
            "Flickr does not accept this program's Flickr key or secret. Click \"Login to "
            "Flickr\" to type them again.");
    }
    if (problem == QLatin1String("nonce_used") || problem.startsWith(QLatin1String("timestamp"))) {
        return QStringLiteral(
            "Flickr refused the request because this computer's clock is wrong. Set the date, "
            "time and time zone correctly, then sign in again.");
    }
    if (problem.startsWith(QLatin1String("permission"))) {
        return QStringLiteral(
            "Flickr did not grant the permission the program asks for. Please sign in again "
            "and allow the program to use your account.");
    }
    return QString();
}

// Flickr refuses the program's key or secret (not the account's token): the key is asked
// for again.
bool IsKeyRefusal(const std::exception& failure) {
    QString problem;
    if (const auto* refused = dynamic_cast<const EOAuthRefused*>(&failure)) {
        problem = refused->Problem;
    } else if (const auto* answer = dynamic_cast<const EFlickrError*>(&failure)) {
        const QString prefix = QStringLiteral("oauth_problem=");
        if (!answer->Error.Response.startsWith(prefix)) {
            return answer->Error.Code == QLatin1String("100") ||
                   answer->Error.Code == QLatin1String("96");
        }
        problem = answer->Error.Response.mid(prefix.size());
    }
    return problem.startsWith(QLatin1String("consumer_key")) ||
           problem.startsWith(QLatin1String("signature_"));
}

// Flickr's error codes of the sign-in calls.
QString ErrorCodeText(const QString& code) {
    if (code == QLatin1String("98")) {
        return ProblemText(QStringLiteral("token_rejected"));
    }
    if (code == QLatin1String("96") || code == QLatin1String("97") ||
        code == QLatin1String("100")) {
        return ProblemText(QStringLiteral("consumer_key_unknown"));
    }
    if (code == QLatin1String("99")) {
        return ProblemText(QStringLiteral("permission_denied"));
    }
    if (code == QLatin1String("108")) {
        return QStringLiteral(
            "Flickr has no approval for this sign-in: it may have expired. Please sign in "
            "again.");
    }
    return QString();
}

// The application's secret was typed in an earlier run and kept in the keyring (or the
// encrypted file beside the accounts), and could not be read back.
class EKeptSecretMissing : public EFlickrBase {
public:
    using EFlickrBase::EFlickrBase;
};

// On the step's worker: a trial client whose application secret is kept elsewhere reads it
// first, as the keyring may take its time.
void EnsureApiSecret(TFlickr& trial, TFlickrUserList& users) {
    if (!trial.SharedSecret.isEmpty()) {
        return;
    }
    QString why;
    const std::optional<QString> secret = users.FetchApiSecret(&why);
    if (!secret || secret->isEmpty()) {
        throw EKeptSecretMissing(why);
    }
    trial.SharedSecret = *secret;
}

}  // namespace

// What one sign-in step found, handed from the worker to the session's thread.
struct TFlickrSession::TAttempt {
    TFlickrUserInfo Account;  // the record tried, then what Flickr said of it
    bool Interactive = false;
    bool Ok = false;
    bool Traded = false;         // a frob-era token was traded for an OAuth one
    bool Unreachable = false;    // Flickr gave no answer
    bool KeyLost = false;        // the application's kept secret could not be read
    bool KeyRefused = false;     // Flickr refused the program's key or secret
    bool KeyringSilent = false;  // the account's sign-in is in a keyring that did not answer
    QString Failure;
};

TFlickrSession::TFlickrSession(const TFlickrConfig& config, const QString& usersFile,
                               QObject* parent)
    : QObject(parent),
      FConfig(config),
      FClient(NewClient()),
      FUsers(std::make_unique<TFlickrUserList>()),
      FJob(new TWorkerJob(this)),
      FIconJob(new TWorkerJob(this)),
      FKeyJob(new TWorkerJob(this)),
      FApiSecretKept(!config.ApiKey.isEmpty() && config.SharedSecret.isEmpty()) {
    FUsers->Load(usersFile.isEmpty() ? DataFolder() + QStringLiteral("users.ini") : usersFile);
}

TFlickrSession::~TFlickrSession() {
    // What must be kept is kept first; then a step still waiting for Flickr is cut short, so
    // that closing never hangs on the network.
    FUsers->Save(QString());
    if (FTrial) {
        FTrial->Http->Abort();
    }
    delete FJob;  // stops and joins the step before the clients go
    FJob = nullptr;
    delete FIconJob;
    FIconJob = nullptr;
    delete FKeyJob;  // a secret on its way to the keyring gets there
    FKeyJob = nullptr;
    FUsers->Save(QString());
}

std::unique_ptr<TFlickr> TFlickrSession::NewClient() const {
    return std::make_unique<TFlickr>(FConfig.ApiKey, FConfig.SharedSecret, FConfig);
}

std::unique_ptr<TFlickr> TFlickrSession::RunClient() const {
    auto client =
        std::make_unique<TFlickr>(FClient->ApiKey, FClient->SharedSecret, FClient->Config);
    CopyAccount(*FClient, *client);
    client->RestTimeoutSeconds = FClient->RestTimeoutSeconds;
    return client;
}

bool TFlickrSession::HasApiKey() const {
    return !FConfig.ApiKey.isEmpty() && (!FConfig.SharedSecret.isEmpty() || FApiSecretKept);
}

bool TFlickrSession::KeepApplicationKey(const QString& apiKey, const QString& sharedSecret,
                                        QString* why) {
    if (FBusy || SignInRunning() || FKeyJob->Running()) {
        *why = QStringLiteral("Flickr is busy; please try again in a moment.");
        return false;
    }
    // The file keeps the key only: a secret is never written there in the clear.
    if (!TFlickrConfig::SaveKeys(TFlickrConfig::FileName(), apiKey, QString(), why)) {
        return false;
    }
    SetApplicationKey(apiKey, sharedSecret);
    FApiSecretKept = false;
    TFlickrUserList* users = FUsers.get();
    auto failure = std::make_shared<QString>();
    FKeyJob->Start(
        [users, sharedSecret, failure] {
            QString reason;
            if (!users->StoreApiSecret(sharedSecret, &reason)) {
                *failure = reason.isEmpty() ? QStringLiteral("no store took it") : reason;
            }
        },
        [this, failure] {
            if (!failure->isEmpty()) {
                Q_EMIT Failed(QStringLiteral("The Flickr secret could not be kept for the next "
                                             "start (%1). It is used until the program ends.")
                                  .arg(*failure));
                return;
            }
            if (const QString notice = FUsers->TakeFallbackNotice(); !notice.isEmpty()) {
                Q_EMIT Notice(notice);
            }
        });
    return true;
}

// A step's trial client read the application secret from where it is kept: the session uses
// it from now on. A trial that found none means it is lost, and the key is asked for again.
void TFlickrSession::KeepApiSecretOf(const TFlickr& trial) {
    if (!FApiSecretKept) {
        return;
    }
    if (trial.SharedSecret.isEmpty()) {
        FApiSecretKept = false;
        return;
    }
    FConfig.SharedSecret = trial.SharedSecret;
    FClient->SharedSecret = trial.SharedSecret;
    FApiSecretKept = false;
}

void TFlickrSession::SetApplicationKey(const QString& apiKey, const QString& sharedSecret) {
    if (FBusy || SignInRunning()) {
        return;
    }
    FConfig.ApiKey = apiKey;
    FConfig.SharedSecret = sharedSecret;
    FKeyRefused = false;
    FClient->ApiKey = apiKey;
    FClient->SharedSecret = sharedSecret;
    FTrial.reset();
}

QString TFlickrSession::ProfileUrlOf(const TFlickrUserInfo& user) const {
    return FConfig.WebHost + QStringLiteral("/people/") + user.NSID;
}

bool TFlickrSession::SignInRunning() const {
    return FJob && FJob->Running();
}

// ---------------------------------------------------------------- states

void TFlickrSession::SetState(TLoginState state) {
    FState = state;
    if (state == lsNotLoggedIn) {
        FUsers->SetLastUser(QString());
    } else if (state == lsSignedIn) {
        FUsers->SetLastUser(FAccount.NSID);
        FUsers->Save(QString());
    }
    Q_EMIT StateChanged(state);
}

void TFlickrSession::SignOut() {
    if (FBusy || SignInRunning()) {
        return;
    }
    FClient->ForgetAccount();
    FAccount = TFlickrUserInfo();
    FIconWanted.clear();
    Q_EMIT UserChanged();
    SetState(lsNotLoggedIn);
}

void TFlickrSession::CancelSignIn() {
    if (SignInRunning()) {
        FJob->Stop();
    }
}

// A step starts on the trial client; the account in use stays as it is.
bool TFlickrSession::Begin() {
    if (!CanSignIn() || !HasApiKey() || !FTrial) {
        return false;
    }
    TFlickr* trial = FTrial.get();
    FJob->OnStop = [trial] { trial->Http->Abort(); };
    FStateBefore = FState;
    SetState(lsLoggingIn);
    return true;
}

void TFlickrSession::EndAttempt() {
    SetState(FStateBefore);
}

// A step that signed nobody in: its trial client goes and the session is as it was. True
// when the person cancelled it.
bool TFlickrSession::EndUnsigned() {
    FTrial.reset();
    EndAttempt();
    return FJob->StopRequested();
}

// ---------------------------------------------------------------- a stored account

bool TFlickrSession::AutoLogin() {
    const QString last = FUsers->LastUser();
    if (last.isEmpty()) {
        return false;
    }
    return StartLogin(FUsers->FindByNSID(last), false);
}

bool TFlickrSession::StartLogin(const TFlickrUserInfo* user, bool interactive) {
    if (!user || !CanSignIn()) {
        return false;
    }
    FTrial = NewClient();
    auto attempt = std::make_shared<TAttempt>();
    {
        const std::lock_guard lock(FUsers->Lock());
        attempt->Account = *user;
    }
    attempt->Interactive = interactive;
    if (!Begin()) {
        return false;
    }
    TFlickr* trial = FTrial.get();
    TFlickrUserList* users = FUsers.get();
    FJob->Start(
        [trial, users, attempt] {
            TFlickrUserInfo& account = attempt->Account;
            try {
                EnsureApiSecret(*trial, *users);
                // A sign-in kept in the keyring is read there; one it no longer holds is
                // like a revoked token: the person authorizes again.
                QString why;
                if (!users->FetchSecrets(account, &why)) {
                    attempt->KeyringSilent = account.SecretsInKeyring;
                    attempt->Failure =
                        QStringLiteral(
                            "Your Flickr sign-in is kept in the desktop's keyring, "
                            "which could not be read (%1). Start or unlock the keyring, "
                            "then sign in again.")
                            .arg(why);
                    return;
                }
                if (trial->UsesOAuth() && !account.IsOAuth()) {
                    trial->ExchangeLegacyToken(account.Token);
                    account.Token = trial->Token;
                    account.TokenSecret = trial->TokenSecret;
                    account.Scheme = QStringLiteral("oauth");
                    attempt->Traded = true;
                }
                attempt->Ok = trial->CheckToken(account.Token, account.Perms, account.TokenSecret);
                if (attempt->Ok) {
                    ReadAccount(*trial, account);
                    // Records of older runs move to the keyring at their next sign-in.
                    users->StoreSecrets(account, &why);
                }
            } catch (const EHttpError& e) {
                attempt->Unreachable = true;
                attempt->Failure = FailureText(e);
            } catch (const EKeptSecretMissing& e) {
                attempt->KeyLost = true;
                attempt->Failure = FailureText(e);
            } catch (const std::exception& e) {
                attempt->Failure = FailureText(e);
                attempt->KeyRefused = IsKeyRefusal(e);
            }
        },
        [this, attempt] { CheckDone(attempt); });
    return true;
}

void TFlickrSession::CheckDone(const std::shared_ptr<TAttempt>& attempt) {
    KeepApiSecretOf(*FTrial);
    const TFlickrUserInfo& account = attempt->Account;
    if (attempt->Traded) {
        // A token of the frob era is spent once traded: the new one is kept whatever the
        // check then said.
        if (TFlickrUserInfo* stored = FUsers->FindByNSID(account.NSID)) {
            const std::lock_guard lock(FUsers->Lock());
            stored->Token = account.Token;
            stored->TokenSecret = account.TokenSecret;
            stored->Scheme = account.Scheme;
        }
        FUsers->Save(QString());
    }
    if (attempt->Ok && !FJob->StopRequested()) {
        Adopt(*FTrial, account);
        return;
    }
    if (EndUnsigned()) {
        return;  // cancelled: nothing to say
    }
    FKeyRefused = attempt->KeyRefused;
    if (attempt->KeyringSilent) {
        // Nothing is wrong with the account: the next start tries it again, and the person
        // learns why nobody is signed in.
        FUsers->SetLastUser(account.NSID);
        FUsers->Save(QString());
        Q_EMIT Failed(attempt->Failure);
        return;
    }
    if (!attempt->Interactive) {
        return;
    }
    if (attempt->Unreachable || attempt->KeyLost) {
        Q_EMIT Failed(attempt->Failure);
    } else {
        Q_EMIT AuthorizationNeeded();
    }
}

// ---------------------------------------------------------------- the browser sign-in

bool TFlickrSession::RequestLoginAddress() {
    if (!CanSignIn()) {
        return false;
    }
    FTrial = NewClient();
    if (!Begin()) {
        FTrial.reset();
        return false;
    }
    TFlickr* trial = FTrial.get();
    TFlickrUserList* users = FUsers.get();
    auto failure = std::make_shared<QString>();
    auto keyRefused = std::make_shared<bool>(false);
    FJob->Start(
        [trial, users, failure, keyRefused] {
            try {
                EnsureApiSecret(*trial, *users);
                trial->GenerateLoginURL(QStringLiteral("write"));
            } catch (const std::exception& e) {
                *failure = FailureText(e);
                *keyRefused = IsKeyRefusal(e);
            }
        },
        [this, failure, keyRefused] {
            KeepApiSecretOf(*FTrial);
            EndAttempt();
            if (FJob->StopRequested()) {
                FTrial.reset();
                return;  // cancelled: nothing to say
            }
            FKeyRefused = *keyRefused;
            if (!failure->isEmpty()) {
                FTrial.reset();
                Q_EMIT Failed(*failure);
                return;
            }
            Q_EMIT LoginAddressReady(FTrial->LoginURL);
        });
    return true;
}

bool TFlickrSession::ExchangeCode(const QString& code) {
    // The trial client holds the request token the approval was given for.
    if (!Begin()) {
        return false;
    }
    TFlickr* trial = FTrial.get();
    TFlickrUserList* users = FUsers.get();
    auto attempt = std::make_shared<TAttempt>();
    FJob->Start(
        [trial, users, attempt, code] {
            try {
                trial->GenerateToken(code);
                ReadAccount(*trial, attempt->Account);
                attempt->Ok = !attempt->Account.Token.isEmpty();
                if (attempt->Ok) {
                    QString why;
                    users->StoreSecrets(attempt->Account, &why);  // else kept in the file
                }
            } catch (const std::exception& e) {
                attempt->Failure = FailureText(e);
                attempt->KeyRefused = IsKeyRefusal(e);
            }
        },
        [this, attempt] { ExchangeDone(attempt); });
    return true;
}

void TFlickrSession::ExchangeDone(const std::shared_ptr<TAttempt>& attempt) {
    if (attempt->Ok && !FJob->StopRequested()) {
        Adopt(*FTrial, attempt->Account);
        return;
    }
    if (EndUnsigned()) {
        return;  // cancelled: nothing to say
    }
    FKeyRefused = attempt->KeyRefused;
    Q_EMIT Failed(attempt->Failure.isEmpty() ? ProblemText(QStringLiteral("token_rejected"))
                                             : attempt->Failure);
}

// ---------------------------------------------------------------- success

TFlickrUserInfo* TFlickrSession::Remember(const TFlickrUserInfo& account) {
    TFlickrUserInfo* stored = FUsers->FindByNSID(account.NSID);
    if (stored) {
        const std::lock_guard lock(FUsers->Lock());
        const int index = stored->Index;
        *stored = account;
        stored->Index = index;
    } else {
        stored = FUsers->Add(std::make_unique<TFlickrUserInfo>(account));
    }
    FUsers->Save(QString());
    return stored;
}

// The account tried has succeeded: it becomes the session's, on the one client the pages
// use, and the trial client goes.
void TFlickrSession::Adopt(const TFlickr& trial, const TFlickrUserInfo& account) {
    const TFlickrUserInfo* stored = Remember(account);
    {
        const std::lock_guard lock(FUsers->Lock());
        FAccount = *stored;
    }
    CopyAccount(trial, *FClient);
    FTrial.reset();
    FKeyRefused = false;
    Q_EMIT UserChanged();
    SetState(lsSignedIn);
    FetchIcon(FAccount.BuddyIconUrl);
    if (const QString notice = FUsers->TakeFallbackNotice(); !notice.isEmpty()) {
        Q_EMIT Notice(notice);
    }
}

// ---------------------------------------------------------------- the picture

void TFlickrSession::FetchIcon(const QString& address) {
    FIconWanted = address;
    const QString scheme = QUrl(address).scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return;
    }
    if (FIconJob->Running()) {
        return;  // its end fetches the picture wanted by then
    }
    auto http = std::make_shared<THttpClient>();
    http->ConnectTimeoutSeconds = FClient->Http->ConnectTimeoutSeconds;
    http->TimeoutSeconds = kIconSeconds;
    http->MaxAnswerBytes = kIconMaxBytes;
    auto icon = std::make_shared<QImage>();
    FIconJob->OnStop = [http] { http->Abort(); };
    FIconJob->Start(
        [http, address, icon] {
            try {
                *icon = DecodeIcon(http->Get(address));
            } catch (const EHttpError&) {
                // A failed fetch leaves the picture as it was.
            }
        },
        [this, address, icon] {
            if (address != FIconWanted) {
                FetchIcon(FIconWanted);
                return;
            }
            if (!icon->isNull()) {
                Q_EMIT IconArrived(*icon, address);
            }
        });
}

// The announced size is looked at before any pixel is allocated.
QImage TFlickrSession::DecodeIcon(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kIconMaxSide || size.height() > kIconMaxSide) {
        return QImage();
    }
    return reader.read();
}

// ---------------------------------------------------------------- failure texts

QString TFlickrSession::FailureText(const std::exception& failure) {
    QString text;
    if (const auto* refused = dynamic_cast<const EOAuthRefused*>(&failure)) {
        text = ProblemText(refused->Problem);
    } else if (const auto* answer = dynamic_cast<const EFlickrError*>(&failure)) {
        // Under OAuth a refused call carries Flickr's problem word; else its error code.
        const QString prefix = QStringLiteral("oauth_problem=");
        text = answer->Error.Response.startsWith(prefix)
                   ? ProblemText(answer->Error.Response.mid(prefix.size()))
                   : ErrorCodeText(answer->Error.Code);
        if (text.isEmpty()) {
            text = QStringLiteral("Flickr refused the sign-in (error %1). Please try again.")
                       .arg(answer->Error.Code.left(8));
        }
    } else if (dynamic_cast<const EHttpError*>(&failure)) {
        text = FlickrFailureText(failure);
    } else if (const auto* kept = dynamic_cast<const EKeptSecretMissing*>(&failure)) {
        text = QStringLiteral(
                   "The program's Flickr secret, kept from an earlier start, could not be read "
                   "(%1). Please give the Flickr key and secret again.")
                   .arg(kept->Message());
    }
    if (text.isEmpty()) {
        text = QStringLiteral("Flickr did not complete the sign-in. Please try again.");
    }
    return text;
}
