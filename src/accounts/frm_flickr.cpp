#include "accounts/frm_flickr.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "accounts/authdialogbox.h"
#include "accounts/engine/FlickrUserList.h"
#include "accounts/flickr_selectuserdlg.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/uistyle.h"
#include "core/appflags.h"
#include "core/datafolder.h"
#include "flickr/dFlickr.h"
#include "flickr/flickrtypes.h"

void TFlickrLoginThread::run() {
    Result = 0;
    if (!User || !Frame) {
        return;
    }
    TFlickr& flickr = *Frame->Flickr;
    try {
        if (flickr.UsesOAuth() && !User->IsOAuth()) {
            // A token of the frob era is traded for an OAuth one; a refusal counts as a
            // revoked token.
            flickr.ExchangeLegacyToken(User->Token);
            {
                const std::lock_guard lock(Frame->UserList->Lock());
                User->Token = flickr.Token;
                User->TokenSecret = flickr.TokenSecret;
                User->Scheme = QStringLiteral("oauth");
            }
            Frame->UserList->Save(QString());
        }
        if (flickr.CheckToken(User->Token, User->Perms, User->TokenSecret)) {
            Frame->FillUserInfo(*User);
            Result = 1;
        }
    } catch (const std::exception&) {
        Result = 0;  // a refused or unreachable check is simply no sign-in
    }
}

TFrame_Flickr::TFrame_Flickr(QWidget* parent, const TFlickrConfig& config)
    : QWidget(parent),
      Flickr(std::make_unique<TFlickr>(config.ApiKey, config.SharedSecret, config)),
      UserList(std::make_unique<TFlickrUserList>()) {
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    ShowMessage = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Brontail Pro"), message);
    };

    panel_BuddyIcon = new TMyPanel(this);
    panel_BuddyIcon->setFixedSize(50, 50);
    panel_BuddyIcon->SetBorderWidth(1);
    panel_BuddyIcon->SetBorderColor(kSilver);
    img_BuddyIcon = new QLabel(panel_BuddyIcon);
    img_BuddyIcon->setGeometry(1, 1, 48, 48);
    img_BuddyIcon->setAlignment(Qt::AlignCenter);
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
    label_LoginAction = MakeLabel(
        this, {QStringLiteral("Login to Flickr"), QStringLiteral("Switch user/Logout"), QString()},
        link);
    connect(label_LoginAction, &TMyLabel::Click, this, &TFrame_Flickr::LoginActionClicked);
    connect(label_User, &TMyLabel::Click, this, &TFrame_Flickr::label_UserClick);
    connect(this, &TFrame_Flickr::BuddyIconArrived, this,
            [this](const QByteArray& bytes, const QString& address) {
                const QImage icon = QImage::fromData(bytes, "JPG");
                if (address == FIconAddress && !icon.isNull()) {
                    SetIcon(icon);
                }
            });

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

    UserSelectDlg = std::make_unique<TFlickr_UserSelectDlg>(*UserList);
    SetLoginState(lsNotLoggedIn);
    UserList->Load(DataFolder() + QStringLiteral("users.ini"));
}

TFrame_Flickr::~TFrame_Flickr() {
    // What must be kept is kept first; then a sign-in check still waiting for Flickr is cut
    // short, so that closing never hangs on the network.
    UserList->Save(QString());
    Flickr->Http->Abort();
    delete FSignIn;  // stops and joins a sign-in request before the client goes
    FSignIn = nullptr;
    WaitForLogin();
    for (const std::unique_ptr<QThread>& fetch : FFetches) {
        fetch->wait();
    }
    UserList->Save(QString());
}

void TFrame_Flickr::WaitForLogin() {
    if (FWorker) {
        FWorker->wait();
    }
}

// ---------------------------------------------------------------- states

void TFrame_Flickr::SetLoginState(TLoginState state) {
    LoginState = state;
    const bool signedIn = state == lsSignedIn;
    label_User->setVisible(signedIn);
    label_User->setEnabled(signedIn);
    label_LoginStatus->SetCaptionIndex(state);
    label_LoginAction->SetCaptionIndex(state);
    label_LoginAction->setEnabled(state != lsLoggingIn);
    if (state == lsNotLoggedIn) {
        UserList->SetLastUser(QString());
        ShowBuddyIcon(QString());
    }
    if (signedIn) {
        UserList->Save(QString());
    }
    EnableFlickrCommands(signedIn);
    AppFlags().FlickrSignedIn = signedIn;
}

void TFrame_Flickr::EnableFlickrCommands(bool enable) {
    for (const auto& command : FlickrCommands) {
        command(enable);
    }
}

QString TFrame_Flickr::ProfileUrlOf(const TFlickrUserInfo& user) const {
    return Flickr->Config.WebHost + QStringLiteral("/people/") + user.NSID;
}

void TFrame_Flickr::SetIcon(const QImage& image) {
    img_BuddyIcon->setPixmap(
        QPixmap::fromImage(image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFrame_Flickr::ShowBuddyIcon(const QString& address) {
    FIconAddress = address;
    if (address.isEmpty()) {
        QImage white(48, 48, QImage::Format_RGB32);
        white.fill(Qt::white);
        SetIcon(white);
        return;
    }
    std::erase_if(FFetches, [](const std::unique_ptr<QThread>& t) { return t->isFinished(); });
    const long timeout = Flickr->Http->ConnectTimeoutSeconds;
    FFetches.emplace_back(QThread::create([this, address, timeout] {
        THttpClient http;
        http.ConnectTimeoutSeconds = timeout;
        http.TimeoutSeconds = 30;
        http.MaxAnswerBytes = 1 << 20;  // a buddy icon is a few kilobytes
        try {
            Q_EMIT BuddyIconArrived(http.Get(address), address);
        } catch (const EHttpError&) {
            // A failed fetch leaves the icon as it was.
        }
    }));
    FFetches.back()->start();
}

// ---------------------------------------------------------------- signing in

void TFrame_Flickr::AutoLogin() {
    if (TFlickrUserInfo* user = UserList->FindByNSID(UserList->LastUser());
        user && !UserList->LastUser().isEmpty()) {
        StartLogin(user, false);
    }
}

void TFrame_Flickr::StartLogin(TFlickrUserInfo* user, bool interactive) {
    WaitForLogin();
    SetLoginState(lsLoggingIn);
    repaint();
    FWorker = std::make_unique<TFlickrLoginThread>();
    FWorker->User = user;
    FWorker->Frame = this;
    FWorker->Interactive = interactive;
    TFlickrLoginThread* worker = FWorker.get();
    connect(worker, &QThread::finished, this, [this, worker] { LoginThreadTerminated(worker); });
    FWorker->start(QThread::LowPriority);
}

void TFrame_Flickr::LoginThreadTerminated(TFlickrLoginThread* thread) {
    if (FWorker.get() != thread) {
        return;
    }
    const std::unique_ptr<TFlickrLoginThread> done = std::move(FWorker);
    done->wait();
    const bool success = done->Result == 1;
    if (success) {
        TFlickrUserInfo& user = *done->User;
        label_User->SetCaption(user.DisplayName);
        label_User->AdjustBounds();
        UserList->SetLastUser(user.NSID);
        label_User->setToolTip(user.ProfileUrl.isEmpty() ? ProfileUrlOf(user) : user.ProfileUrl);
        ShowBuddyIcon(user.BuddyIconUrl);
    }
    SetLoginState(success ? lsSignedIn : lsNotLoggedIn);
    if (!success && done->Interactive) {
        Authorize();
    }
}

void TFrame_Flickr::FillUserInfo(TFlickrUserInfo& user) {
    user.DisplayName = Flickr->Username;
    user.NSID = Flickr->NSID;
    user.Token = Flickr->Token;
    user.TokenSecret = Flickr->TokenSecret;
    user.Scheme = Flickr->UsesOAuth() ? QStringLiteral("oauth") : QString();
    user.Perms = Flickr->Perms;
    user.FullName = Flickr->Fullname;
    try {
        TFlickrPeople person(Flickr.get(), user.NSID);
        user.ProfileUrl = person.GetUrlProfile();
        user.BuddyIconUrl = person.GetUrlBuddyIcon();
        user.IsPro = person.GetIsPro();
        IsPro = user.IsPro;
    } catch (const std::exception&) {
        user.ProfileUrl.clear();
        user.BuddyIconUrl.clear();
    }
    UserList->Save(QString());
}

namespace {

// What the person is told when a sign-in step fails; never a token or a secret.
QString SignInFailure(const std::exception& e) {
    QString reason;
    if (const auto* refused = dynamic_cast<const EOAuthRefused*>(&e)) {
        reason = QStringLiteral("Flickr refused the sign-in (%1).").arg(refused->Problem);
    } else if (const auto* answer = dynamic_cast<const EFlickrError*>(&e)) {
        reason = QStringLiteral("Flickr refused the sign-in (%1).").arg(answer->Message());
    } else if (const auto* flickr = dynamic_cast<const EFlickrBase*>(&e)) {
        reason = QStringLiteral("Flickr could not be reached (%1).").arg(flickr->Message());
    } else {
        reason = QString::fromLocal8Bit(e.what());
    }
    return QStringLiteral("Signing in to Flickr failed.\n\n") + reason +
           QStringLiteral("\n\nPlease try again.");
}

}  // namespace

bool TFrame_Flickr::SignInStepRunning() const {
    return FSignIn && FSignIn->Running();
}

void TFrame_Flickr::RunSignInStep(std::function<void()> request, std::function<void()> next) {
    if (!FSignIn) {
        FSignIn = new TWorkerJob(this);
    }
    SetLoginState(lsLoggingIn);
    auto failure = std::make_shared<QString>();
    FSignIn->Start(
        [request = std::move(request), failure] {
            try {
                request();
            } catch (const std::exception& e) {
                *failure = SignInFailure(e);
            }
        },
        [this, next = std::move(next), failure] {
            SetLoginState(lsNotLoggedIn);
            if (!failure->isEmpty()) {
                ShowMessage(*failure);
                return;
            }
            next();
        });
}

void TFrame_Flickr::Authorize() {
    SetLoginState(lsNotLoggedIn);
    auto dialog = std::make_shared<TFlickr_AuthDlg>(this, Flickr->UsesOAuth());
    dialog->SetStage(0);
    if (ExecDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    TFlickr* flickr = Flickr.get();
    RunSignInStep([flickr] { flickr->GenerateLoginURL(QStringLiteral("write")); },
                  [this, dialog] { AuthorizeCode(dialog); });
}

void TFrame_Flickr::AuthorizeCode(const std::shared_ptr<TFlickr_AuthDlg>& dialog) {
    OpenUrl(Flickr->LoginURL);
    dialog->SetStage(1);
    // With OAuth the person may give up at the code; without a code there is nothing to send.
    if (ExecDialog(*dialog) != QDialog::Accepted && Flickr->UsesOAuth()) {
        return;
    }
    const QString code = dialog->Code();
    auto fresh = std::make_shared<TFlickrUserInfo>();
    TFlickr* flickr = Flickr.get();
    RunSignInStep(
        [this, flickr, code, fresh] {
            flickr->GenerateToken(code);
            FillUserInfo(*fresh);
        },
        [this, fresh] { AuthorizeDone(fresh); });
}

void TFrame_Flickr::AuthorizeDone(const std::shared_ptr<TFlickrUserInfo>& fresh) {
    TFlickrUserInfo* user = UserList->FindByNSID(fresh->NSID);
    if (user) {
        const std::lock_guard lock(UserList->Lock());
        const int index = user->Index;
        *user = *fresh;
        user->Index = index;
    } else {
        user = UserList->Add(std::make_unique<TFlickrUserInfo>(*fresh));
    }
    UserList->Save(QString());
    StartLogin(user, false);
}

// ---------------------------------------------------------------- the links

void TFrame_Flickr::EnableLoginLink(bool enable) {
    label_LoginAction->setEnabled(enable && LoginState != lsLoggingIn);
}

void TFrame_Flickr::label_LoginActionClick() {
    if (AppFlags().FlickrBusy || LoginState == lsLoggingIn) {
        return;
    }
    if (BeforeLoginAction) {
        BeforeLoginAction();
    }
    if (Flickr->ApiKey.isEmpty() || Flickr->SharedSecret.isEmpty()) {
        ShowMessage(QStringLiteral(
            "Flickr API initialization failed\n\nNo Flickr application key is set. Put ApiKey "
            "and SharedSecret in the [Flickr] section of flickr.ini in the program's data "
            "folder, or set BRONTAIL_FLICKR_API_KEY and BRONTAIL_FLICKR_SHARED_SECRET."));
        return;
    }
    if (LoginState == lsSignedIn || UserList->Count() > 0) {
        UserSelectDlg->FillUsers();
        const int result = ExecDialog(*UserSelectDlg);
        if (result != TFlickr_UserSelectDlg::mrSignIn &&
            result != TFlickr_UserSelectDlg::mrAddUser) {
            if (!UserList->FindByNSID(UserList->LastUser()) || UserList->LastUser().isEmpty()) {
                SetLoginState(lsNotLoggedIn);
            }
            return;
        }
        SetLoginState(lsNotLoggedIn);
        const int index = UserSelectDlg->CB_UserList->currentIndex();
        if (TFlickrUserInfo* user = UserList->At(index)) {
            StartLogin(user, true);
        } else {
            Authorize();
        }
        return;
    }
    Authorize();
}

void TFrame_Flickr::label_UserClick() {
    if (const TFlickrUserInfo* user = UserList->FindByNSID(UserList->LastUser())) {
        OpenUrl(ProfileUrlOf(*user));
    }
}
