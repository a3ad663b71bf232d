#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "accounts/engine/FlickrUserList.h"
#include "flickr/flickrconfig.h"

class TFlickr;
class TWorkerJob;

enum TLoginState { lsNotLoggedIn = 0, lsSignedIn = 1, lsLoggingIn = 2 };

// The program's Flickr session: the one client the pages and runs use, the accounts
// remembered on this computer, who is signed in and whether a Flickr run is under way.
//
// Every sign-in step (the check of a stored account, the request for the approval address,
// the code's exchange for a token, the account's profile and picture) runs on a worker and
// reports back by signals on the session's thread. A new sign-in is tried on a client of its
// own, so that the account in use stays signed in until the new one has succeeded; a refused
// code or a revoked token never signs the working account out.
//
// The session asks nothing of the person: whatever needs a dialog is a signal the view
// answers (the approval address to show, a check that failed so the person may authorize
// again, a sentence to read).
class TFlickrSession : public QObject {
    Q_OBJECT
public:
    // `usersFile` is where the accounts are kept ("users.ini" in the data folder when empty).
    explicit TFlickrSession(const TFlickrConfig& config = TFlickrConfig::Load(),
                            const QString& usersFile = QString(), QObject* parent = nullptr);
    ~TFlickrSession() override;
    TFlickrSession(const TFlickrSession&) = delete;
    TFlickrSession& operator=(const TFlickrSession&) = delete;

    // The client of the signed-in account. Runs on workers use it while they hold Busy; the
    // session changes it only on its own thread and never while Busy.
    TFlickr& Client() { return *FClient; }
    const TFlickr& Client() const { return *FClient; }
    // A client of its own for one run on a worker, signed in as the session's account:
    // cancelling its requests (Http->Abort) touches no other run and not the session.
    std::unique_ptr<TFlickr> RunClient() const;
    const TFlickrConfig& Config() const { return FConfig; }
    TFlickrUserList& Users() { return *FUsers; }

    TLoginState LoginState() const { return FState; }
    bool SignedIn() const { return FState == lsSignedIn; }
    bool IsPro() const { return SignedIn() && FAccount.IsPro; }
    // The signed-in account as it was read at sign-in (profile and picture addresses too);
    // empty while nobody is signed in.
    const TFlickrUserInfo& Account() const { return FAccount; }
    QString ProfileUrlOf(const TFlickrUserInfo& user) const;
    // The application's key is known, and its secret is known or kept in the keyring (read
    // by the first sign-in step, on its worker).
    bool HasApiKey() const;
    // Flickr refused the key or secret at the last step: the person gives them again.
    bool KeyRefused() const { return FKeyRefused; }
    // The application's key and secret, once the person has given them; the next sign-in
    // uses them.
    void SetApplicationKey(const QString& apiKey, const QString& sharedSecret);
    // The same, kept for the next starts: the key in flickr.ini, the secret in the desktop's
    // keyring (or, with none, encrypted beside the accounts), away from the window's thread.
    // False, with the reason, when flickr.ini cannot be written.
    bool KeepApplicationKey(const QString& apiKey, const QString& sharedSecret, QString* why);

    // A Flickr listing, upload or account read is under way: no sign-in starts meanwhile and
    // no second run starts on top of it.
    bool Busy() const { return FBusy; }
    void SetBusy(bool busy) { FBusy = busy; }
    // A sign-in step is waiting for Flickr.
    bool SignInRunning() const;
    // Whether a sign-in may start now.
    bool CanSignIn() const { return !FBusy && !SignInRunning(); }

    // ---- signing in; each returns false (and does nothing) when a sign-in cannot start now
    // The last account of the previous run, checked quietly: a refusal only leaves nobody
    // signed in.
    bool AutoLogin();
    // Checks a stored account's token (trading a frob-era token for an OAuth one first).
    // `interactive`: the person chose it; a token Flickr no longer takes then raises
    // AuthorizationNeeded, a Flickr that cannot be reached raises Failed.
    bool StartLogin(const TFlickrUserInfo* user, bool interactive);
    // The browser sign-in, first half: asks for the approval address (LoginAddressReady).
    bool RequestLoginAddress();
    // Second half: trades the code the person typed for a token, reads the account and, on
    // success, signs it in and remembers it. A refusal raises Failed.
    bool ExchangeCode(const QString& code);
    // Nobody signed in: the client forgets the account, the next start signs nobody in.
    void SignOut();
    // Ends the step under way at once (its request is abandoned); the session goes back to
    // where it was before the step, without a word.
    void CancelSignIn();

    // The sentence the person reads when a sign-in step fails; never Flickr's own problem
    // word, never a token or a secret.
    static QString FailureText(const std::exception& failure);
    // A profile picture in whatever format Flickr sends (GIF, JPEG, PNG); a null image for
    // what does not decode or announces an absurd size.
    static QImage DecodeIcon(const QByteArray& bytes);

Q_SIGNALS:
    void StateChanged(TLoginState state);
    // Another account is signed in, or nobody is.
    void UserChanged();
    // The signed-in account's picture, decoded; `address` is where it came from.
    void IconArrived(const QImage& icon, const QString& address);
    void LoginAddressReady(const QString& address);
    void Failed(const QString& sentence);
    // Something the person should know once, that is no failure (where the sign-in is kept).
    void Notice(const QString& sentence);
    // A stored account the person chose is no longer accepted by Flickr.
    void AuthorizationNeeded();

private:
    struct TAttempt;

    std::unique_ptr<TFlickr> NewClient() const;
    bool Begin();
    void SetState(TLoginState state);
    void EndAttempt();
    bool EndUnsigned();
    void CheckDone(const std::shared_ptr<TAttempt>& attempt);
    void ExchangeDone(const std::shared_ptr<TAttempt>& attempt);
    void Adopt(const TFlickr& trial, const TFlickrUserInfo& account);
    TFlickrUserInfo* Remember(const TFlickrUserInfo& account);
    void FetchIcon(const QString& address);
    void KeepApiSecretOf(const TFlickr& trial);

    TFlickrConfig FConfig;
    std::unique_ptr<TFlickr> FClient;
    std::unique_ptr<TFlickrUserList> FUsers;
    // The client a sign-in is tried on; it holds the request token between the two halves
    // of the browser sign-in.
    std::unique_ptr<TFlickr> FTrial;
    TWorkerJob* FJob = nullptr;
    TWorkerJob* FIconJob = nullptr;
    TWorkerJob* FKeyJob = nullptr;
    // The key came from flickr.ini without its secret: the secret is in the keyring.
    bool FApiSecretKept = false;
    bool FKeyRefused = false;
    QString FIconWanted;  // the picture of the account signed in now
    TLoginState FState = lsNotLoggedIn;
    TLoginState FStateBefore = lsNotLoggedIn;  // what a failed attempt returns to
    TFlickrUserInfo FAccount;
    bool FBusy = false;
};
