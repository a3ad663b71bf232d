/*
 * Ties the account area's widgets to a TFlickrSession. Session signals (state, user, icon, login
 * address, failure, notices, authorization needed) drive the labels and the dialogs, and clicks on
 * the login link and on the user name go back to the session. The browser sign-in runs in two
 * stages of one dialog. Authorize shows the first stage and asks for the login address; when
 * LoginAddressReady arrives, AuthorizeCode reuses the same FAuthDlg for the code and passes the
 * code to ExchangeCode. Session notices wait in FNotices until no sign-in dialog or modal window
 * is up. Dialogs, the browser and the messages all go through replaceable function members that
 * the constructor fills with real ones.
 */
#include "accounts/frm_flickr.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "accounts/authdialogbox.h"
#include "accounts/flickr_keydlg.h"
#include "accounts/flickr_selectuserdlg.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/uistyle.h"
#include "flickr/flickrconfig.h"

TFrame_Flickr::TFrame_Flickr(TFlickrSession& session, QWidget* parent)
    : QWidget(parent), FSession(session) {
    // By default the dialog runs modally, and its result code is returned as is, for example
    // mrSignIn (10) from the user chooser.
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    OpenUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    ShowMessage = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Brontail Pro"), message);
    };
    ShowNotice = [this](const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Brontail Pro"),
                                    message, QMessageBox::Ok, this);
        // Nothing to answer: the window goes on while it is up, and keeps the keyboard.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
        box->show();
    };

    panel_BuddyIcon = new TMyPanel(this);
    panel_BuddyIcon->setFixedSize(50, 50);
    panel_BuddyIcon->SetBorderWidth(1);
    panel_BuddyIcon->SetBorderColor(kSilver);
    img_BuddyIcon = new QLabel(panel_BuddyIcon);
    // A 1-pixel inset inside the 50×50 panel, whose border is 1 pixel wide, leaves exactly 48×48,
    // the size ShowBuddyIcon scales every picture to.
    img_BuddyIcon->setGeometry(1, 1, 48, 48);
    img_BuddyIcon->setAlignment(Qt::AlignCenter);
    // SetLoginState picks a caption by passing the TLoginState value to SetCaptionIndex, so these
    // three captions must follow that enum's order.
    label_LoginStatus =
        MakeLabel(this,
                  {QStringLiteral("You're not logged in"), QStringLiteral("Signed in as"),
                   QStringLiteral("Logging in to Flickr...")},
                  {.pixels = 11, .ink = kGrey, .height = 16});
    TLabelLook link = kLink;
    link.pixels = 11;
    link.height = 16;
    TLabelLook name = link;  // the account's name links to its photos without an underline
    name.pixels = 12;
    name.underline = false;
    label_User = MakeLabel(this, {QString()}, name);
    label_User->hide();
    // This link is indexed by the login state in the same way, so its third caption, Cancel, shows
    // while a sign-in is running.
    label_LoginAction = MakeLabel(this,
                                  {QStringLiteral("Login to Flickr"),
                                   QStringLiteral("Switch user/Logout"), QStringLiteral("Cancel")},
                                  link);
    // The click is forwarded as a signal, not wired to label_LoginActionClick, so the sign-in flow
    // only starts when whoever handles LoginActionClicked calls it.
    connect(label_LoginAction, &TMyLabel::Click, this, &TFrame_Flickr::LoginActionClicked);
    connect(label_User, &TMyLabel::Click, this, &TFrame_Flickr::label_UserClick);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 4, 1);
    row->setSpacing(8);
    row->addWidget(panel_BuddyIcon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(label_LoginStatus);
    column->addWidget(label_User);
    column->addWidget(label_LoginAction);
    column->addStretch(1);
    row->addLayout(column, 1);

    // The chooser is created once and kept for the frame's lifetime. It works on the session's own
    // user list, so a removal made in it changes that list directly.
    UserSelectDlg = std::make_unique<TFlickr_UserSelectDlg>(FSession.Users());
    connect(&FSession, &TFlickrSession::StateChanged, this, &TFrame_Flickr::SetLoginState);
    connect(&FSession, &TFlickrSession::UserChanged, this, &TFrame_Flickr::ShowUser);
    connect(&FSession, &TFlickrSession::IconArrived, this,
            [this](const QImage& icon, const QString&) { ShowBuddyIcon(icon); });
    connect(&FSession, &TFlickrSession::LoginAddressReady, this, &TFrame_Flickr::AuthorizeCode);
    connect(&FSession, &TFlickrSession::Failed, this, &TFrame_Flickr::SignInFailed);
    connect(&FSession, &TFlickrSession::Notice, this, [this](const QString& message) {
        FNotices << message;
        ShowNotices();
    });
    connect(&FSession, &TFlickrSession::AuthorizationNeeded, this, &TFrame_Flickr::Authorize);
    // The session's signals report only changes, so the current account and state are shown once
    // here.
    ShowUser();
    SetLoginState(FSession.LoginState());
}

TFrame_Flickr::~TFrame_Flickr() = default;

// ---------------------------------------------------------------- states

void TFrame_Flickr::SetLoginState(TLoginState state) {
    const bool signedIn = state == lsSignedIn;
    label_User->setVisible(signedIn);
    label_User->setEnabled(signedIn);
    label_LoginStatus->SetCaptionIndex(state);
    label_LoginAction->SetCaptionIndex(state);
    label_LoginAction->setEnabled(true);  // while a step waits, it is its Cancel
    // The picture is cleared only when signed out; other states keep the picture already shown.
    if (state == lsNotLoggedIn) {
        ShowBuddyIcon(QImage());
    }
    EnableFlickrCommands(signedIn);
    // A change out of the logging-in state may be what frees the notices that were held back.
    ShowNotices();
}

// A notice shown while a sign-in dialog is up would sit behind it, out of reach until the
// dialog goes: it waits for the end of the sign-in.
void TFrame_Flickr::ShowNotices() {
    if (FAuthDlg || FSession.LoginState() == lsLoggingIn || QApplication::activeModalWidget()) {
        return;
    }
    // Taking the whole list out first leaves FNotices empty, so each held notice is shown exactly
    // once.
    const QStringList notices = std::exchange(FNotices, {});
    for (const QString& notice : notices) {
        ShowNotice(notice);
    }
}

// Another account (or nobody): its name, its profile as the name's hint, and a white picture
// until its own arrives.
void TFrame_Flickr::ShowUser() {
    const TFlickrUserInfo& user = FSession.Account();
    label_User->SetCaption(user.DisplayName);
    label_User->AdjustBounds();
    // An empty NSID means there is no account, so no hint is shown; otherwise the stored profile
    // address is used, or one built by the session when none is stored.
    label_User->setToolTip(user.NSID.isEmpty()         ? QString()
                           : user.ProfileUrl.isEmpty() ? ProfileUrlOf(user)
                                                       : user.ProfileUrl);
    ShowBuddyIcon(QImage());
}

void TFrame_Flickr::EnableFlickrCommands(bool enable) {
    for (const auto& command : FlickrCommands) {
        command(enable);
    }
}

void TFrame_Flickr::ShowBuddyIcon(const QImage& icon) {
    QImage shown = icon;
    if (shown.isNull()) {
        // A missing picture becomes plain white at the full 48×48 size, so the panel never shows a
        // stale icon.
        shown = QImage(48, 48, QImage::Format_RGB32);
        shown.fill(Qt::white);
    }
    // The aspect ratio is kept, so a 96×64 icon becomes 48×32 and sits centred with white space
    // above and below.
    img_BuddyIcon->setPixmap(
        QPixmap::fromImage(shown.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---------------------------------------------------------------- signing in

void TFrame_Flickr::AutoLogin() {
    FSession.AutoLogin();
}

void TFrame_Flickr::StartLogin(const TFlickrUserInfo* user, bool interactive) {
    FSession.StartLogin(user, interactive);
}

void TFrame_Flickr::SignInFailed(const QString& sentence) {
    // The dialog is dropped first so that ShowNotices, called afterwards, is no longer held back
    // by it.
    FAuthDlg.reset();
    ShowMessage(sentence);
    ShowNotices();
}

void TFrame_Flickr::Authorize() {
    if (!FSession.CanSignIn()) {
        return;
    }
    // The dialog is built for the session's configuration, OAuth or not, and stage 0 is its first
    // screen.
    FAuthDlg = std::make_unique<TFlickr_AuthDlg>(this, FSession.Config().UsesOAuth());
    FAuthDlg->SetStage(0);
    // The address is requested only when the first stage is accepted. If the request fails at
    // once, the dialog is dropped; on success FAuthDlg stays alive until LoginAddressReady reaches
    // AuthorizeCode.
    if (ExecDialog(*FAuthDlg) != QDialog::Accepted || !FSession.RequestLoginAddress()) {
        FAuthDlg.reset();
        ShowNotices();
    }
}

void TFrame_Flickr::AuthorizeCode(const QString& address) {
    // An address that arrives after the sign-in was cancelled or failed finds no dialog and is
    // ignored.
    if (!FAuthDlg) {
        return;
    }
    // The frame's own opener is passed on, so a replaced OpenUrl also reaches the dialog.
    FAuthDlg->OpenUrl = OpenUrl;
    FAuthDlg->SetStage(1);
    // The address stays in the dialog, to copy, whether or not a browser opens.
    FAuthDlg->SetAddress(address);
    FAuthDlg->OpenAddress();
    // With OAuth the person may give up at the code; without a code there is nothing to send.
    const bool ready = ExecDialog(*FAuthDlg) == QDialog::Accepted;
    // The code and the mode are read before the dialog is destroyed on the next lines.
    const QString code = FAuthDlg->Code();
    const bool oauth = FSession.Config().UsesOAuth();
    FAuthDlg.reset();
    // Trace: with OAuth, a rejected dialog gives !(false||false), so nothing is sent and notices
    // flow. Without OAuth, !(false||true) is false, so ExchangeCode runs even after a rejection.
    if (!(ready || !oauth) || !FSession.ExchangeCode(code)) {
        ShowNotices();
    }
}

// ---------------------------------------------------------------- the links

void TFrame_Flickr::EnableLoginLink(bool enable) {
    // While a sign-in is running the link stays enabled whatever is asked, because it is then the
    // only way to cancel.
    label_LoginAction->setEnabled(enable || FSession.LoginState() == lsLoggingIn);
}

void TFrame_Flickr::label_LoginActionClick() {
    // While logging in, the link shows Cancel, so a click stops the sign-in and does nothing else.
    if (FSession.LoginState() == lsLoggingIn) {
        FSession.CancelSignIn();
        return;
    }
    if (!FSession.CanSignIn()) {
        return;
    }
    if (BeforeLoginAction) {
        BeforeLoginAction();
    }
    // Flickr cannot be reached without a key. When there is none, or Flickr refused it, the key
    // dialog comes first; if no key results, the click ends here.
    if ((!FSession.HasApiKey() || FSession.KeyRefused()) && !AskApplicationKey()) {
        ShowNotices();
        return;
    }
    TFlickrUserList& users = FSession.Users();
    // With nobody signed in and no stored accounts there is nothing to choose from, so the chooser
    // is skipped and the browser sign-in starts.
    if (!FSession.SignedIn() && users.Count() == 0) {
        Authorize();
        return;
    }
    UserSelectDlg->FillUsers();
    UserSelectDlg->SetSignedIn(FSession.SignedIn());
    const int result = ExecDialog(*UserSelectDlg);
    if (result == TFlickr_UserSelectDlg::mrSignOut) {
        FSession.SignOut();
        return;
    }
    // The account in use stays signed in unless it was removed in the dialog.
    if (FSession.SignedIn() && !users.FindByNSID(FSession.Account().NSID)) {
        FSession.SignOut();
    }
    // Cancel ends the click here, but only after the removal check above, so removing the current
    // account and then cancelling still signs it out.
    if (result != TFlickr_UserSelectDlg::mrSignIn && result != TFlickr_UserSelectDlg::mrAddUser) {
        return;
    }
    // After Add user, or when no account is selected, the index is -1; that finds no account and
    // leads to a fresh authorization.
    if (const TFlickrUserInfo* user = users.At(UserSelectDlg->CB_UserList->currentIndex())) {
        StartLogin(user, true);
    } else {
        Authorize();
    }
}

bool TFrame_Flickr::AskApplicationKey() {
    // The dialog lives on the stack and is destroyed when this method returns, so its fields are
    // read before that.
    TFlickr_KeyDlg dialog(this);
    dialog.OpenUrl = OpenUrl;
    // A key Flickr refused is most likely mistyped: it is there to mend.
    dialog.EB_ApiKey->setText(FSession.Config().ApiKey);
    if (ExecDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    QString why;
    // KeepApplicationKey stores the key for later runs and fills why on failure; the fallback sets
    // it only for this run.
    if (!FSession.KeepApplicationKey(dialog.ApiKey(), dialog.SharedSecret(), &why)) {
        // Still good for this run.
        FSession.SetApplicationKey(dialog.ApiKey(), dialog.SharedSecret());
        ShowMessage(QStringLiteral("The Flickr key is used until the program ends, but it "
                                   "could not be kept for the next start: %1")
                        .arg(why));
    }
    // The answer comes from the session, not from the dialog, so it holds whichever way the key
    // was set.
    return FSession.HasApiKey();
}

void TFrame_Flickr::label_UserClick() {
    if (FSession.SignedIn()) {
        // The profile opens only for a signed-in account, matching the label being shown only
        // then.
        OpenUrl(ProfileUrlOf(FSession.Account()));
    }
}
