#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "accounts/engine/flickrsession.h"

class QDialog;
class QLabel;
class TFlickr_AuthDlg;
class TFlickr_UserSelectDlg;
class TMyLabel;
class TMyPanel;

// The widgets of the Flickr account area.
struct TAccountControls {
    TMyPanel* panel_BuddyIcon = nullptr;
    QLabel* img_BuddyIcon = nullptr;
    TMyLabel* label_LoginStatus = nullptr;
    TMyLabel* label_User = nullptr;
    TMyLabel* label_LoginAction = nullptr;
};

// The Flickr account area of the window's header, a view of the program's Flickr session:
// who is signed in, the buddy icon, and the link that signs in, switches or adds accounts.
// It runs the dialogs the session's sign-in needs and switches the pages' Flickr commands on
// only while someone is signed in.
class TFrame_Flickr : public QWidget, private TAccountControls {
    Q_OBJECT
public:
    explicit TFrame_Flickr(TFlickrSession& session, QWidget* parent = nullptr);
    ~TFrame_Flickr() override;

    TFlickrSession& Session() { return FSession; }
    // Each switches one page command on or off.
    std::vector<std::function<void(bool enable)>> FlickrCommands;

    // Replaceable so the flow can be driven without a person: modal dialogs, the browser
    // (true when it opened), the messages the person reads, and the notices that need no
    // answer and so do not stop the window.
    std::function<int(QDialog& dialog)> ExecDialog;
    std::function<bool(const QString& url)> OpenUrl;
    std::function<void(const QString& message)> ShowMessage;
    std::function<void(const QString& message)> ShowNotice;
    // Before the login link acts (the Save/Upload page forgets the account's defaults).
    std::function<void()> BeforeLoginAction;

    void AutoLogin();
    void label_LoginActionClick();
    void label_UserClick();
    void StartLogin(const TFlickrUserInfo* user, bool interactive);
    // The browser sign-in: its two dialogs, with the session's requests between them (the
    // frame shows "Logging in" while one waits); it returns at the first request.
    void Authorize();
    // Whether a request of a sign-in is under way.
    bool SignInStepRunning() const { return FSession.SignInRunning(); }
    // Shows the session's state.
    void SetLoginState(TLoginState state);
    // Shows an account's picture; a null one leaves the area white.
    void ShowBuddyIcon(const QImage& icon);
    void EnableFlickrCommands(bool enable);
    // The login link, never while a sign-in is under way.
    void EnableLoginLink(bool enable);
    QString ProfileUrlOf(const TFlickrUserInfo& user) const { return FSession.ProfileUrlOf(user); }

    // The frame's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TAccountControls& Controls() { return *this; }
    const TAccountControls& Controls() const { return *this; }
    std::unique_ptr<TFlickr_UserSelectDlg> UserSelectDlg;

Q_SIGNALS:
    // The login link was clicked; the window checks its own conditions, then calls
    // label_LoginActionClick.
    void LoginActionClicked();

private:
    void ShowUser();
    void AuthorizeCode(const QString& address);
    void SignInFailed(const QString& sentence);
    // No application key yet: the key dialog; true when a key is now there.
    bool AskApplicationKey();
    void ShowNotices();

    TFlickrSession& FSession;
    // The authorization dialog between its two stages, while the session fetches the
    // approval address.
    std::unique_ptr<TFlickr_AuthDlg> FAuthDlg;
    QStringList FNotices;  // waiting for the sign-in dialogs to go
};
