#pragma once

#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/workerjob.h"
#include "flickr/flickrconfig.h"

class QDialog;
class QLabel;
class TFlickr;
class TFlickr_AuthDlg;
class TFlickrUserInfo;
class TFlickrUserList;
class TFlickr_UserSelectDlg;
class TFrame_Flickr;
class TMyLabel;
class TMyPanel;

enum TLoginState { lsNotLoggedIn = 0, lsSignedIn = 1, lsLoggingIn = 2 };

// Checks a stored account's token away from the window, and reads the account's profile.
class TFlickrLoginThread : public QThread {
    Q_OBJECT
public:
    bool Interactive = false;
    TFlickrUserInfo* User = nullptr;
    TFrame_Flickr* Frame = nullptr;
    int Result = 0;  // 1 signed in

protected:
    void run() override;
};

// The widgets of the Flickr account area.
struct TAccountControls {
    TMyPanel* panel_BuddyIcon = nullptr;
    QLabel* img_BuddyIcon = nullptr;
    TMyLabel* label_LoginStatus = nullptr;
    TMyLabel* label_User = nullptr;
    TMyLabel* label_LoginAction = nullptr;
};

// The Flickr account area of the window's header: who is signed in, the buddy icon, and the
// link that signs in, switches or adds accounts. It owns the program's Flickr client and the
// stored accounts, and switches the pages' Flickr commands on only while someone is signed in.
class TFrame_Flickr : public QWidget, private TAccountControls {
    Q_OBJECT
public:
    explicit TFrame_Flickr(QWidget* parent = nullptr,
                           const TFlickrConfig& config = TFlickrConfig::Load());
    ~TFrame_Flickr() override;

    std::unique_ptr<TFlickr> Flickr;
    std::unique_ptr<TFlickrUserList> UserList;
    TLoginState LoginState = lsNotLoggedIn;
    bool IsPro = false;
    // Each switches one page command on or off.
    std::vector<std::function<void(bool enable)>> FlickrCommands;

    // Replaceable so the flow can be driven without a person: modal dialogs, the browser,
    // and the message shown when the program has no Flickr key.
    std::function<int(QDialog& dialog)> ExecDialog;
    std::function<void(const QString& url)> OpenUrl;
    std::function<void(const QString& message)> ShowMessage;
    // Before the login link acts (the Save/Upload page forgets the account's defaults).
    std::function<void()> BeforeLoginAction;

    void AutoLogin();
    void label_LoginActionClick();
    void label_UserClick();
    void StartLogin(TFlickrUserInfo* user, bool interactive);
    void LoginThreadTerminated(TFlickrLoginThread* thread);
    // The browser sign-in: its two dialogs, with the requests between them on a worker (the
    // frame shows "Logging in" while one waits); it returns at the first request.
    void Authorize();
    // Whether a request of the browser sign-in is under way.
    bool SignInStepRunning() const;
    void FillUserInfo(TFlickrUserInfo& user);
    void SetLoginState(TLoginState state);
    void ShowBuddyIcon(const QString& address);
    void EnableFlickrCommands(bool enable);
    // The login link, never while a sign-in is under way.
    void EnableLoginLink(bool enable);
    QString ProfileUrlOf(const TFlickrUserInfo& user) const;

    // Waits for a running sign-in check, as the window does before it closes.
    void WaitForLogin();

    // The frame's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TAccountControls& Controls() { return *this; }
    const TAccountControls& Controls() const { return *this; }
    std::unique_ptr<TFlickr_UserSelectDlg> UserSelectDlg;

Q_SIGNALS:
    // The login link was clicked; the window checks its own conditions, then calls
    // label_LoginActionClick.
    void LoginActionClicked();
    void BuddyIconArrived(const QByteArray& bytes, const QString& address);

private:
    void SetIcon(const QImage& image);
    // Runs one request of the browser sign-in on the worker; `next` follows on the frame's
    // thread when it succeeded, else the person is told why.
    void RunSignInStep(std::function<void()> request, std::function<void()> next);
    void AuthorizeCode(const std::shared_ptr<TFlickr_AuthDlg>& dialog);
    void AuthorizeDone(const std::shared_ptr<TFlickrUserInfo>& fresh);

    TWorkerJob* FSignIn = nullptr;

    std::unique_ptr<TFlickrLoginThread> FWorker;
    QString FIconAddress;  // the address whose icon is wanted now
    std::vector<std::unique_ptr<QThread>> FFetches;
};
