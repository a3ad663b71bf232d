/*
 * Drives the Flickr account frame against a loopback fake Flickr peer, with its dialogs, its
 * browser and its messages replaced by hooks that record what the frame asked for. The fixture
 * keeps the accounts in users.ini in the temporary data folder, builds a session on that file and
 * opens the frame on the session. Each test scripts the person's answers in one of two ways: as a
 * function over each dialog the frame would show (Script), or, in the OAuth fixture where the real
 * dialogs run, as queued TAuthPerson steps that act on whatever modal widget is up. Sign-in
 * requests run on a worker, so the tests pump the event loop until the session leaves lsLoggingIn,
 * then check the login state, the labels, the recorded dialogs, addresses, messages and notices,
 * and what reached users.ini.
 */
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <deque>

#include "accounts/authdialogbox.h"
#include "accounts/engine/FlickrUserList.h"
#include "accounts/engine/flickrsession.h"
#include "accounts/flickr_keydlg.h"
#include "accounts/flickr_selectuserdlg.h"
#include "accounts/frm_flickr.h"
#include "controls/MyLabel.h"
#include "core/datafolder.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/flickrwindow.h"
#include "support/person.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

// The account frame against the loopback Flickr peer, with the person's clicks scripted.
class AccountFrameTest : public TTempDataTest {
protected:
    // The scheme the fake peer speaks. SetUp reads it before the peer starts, so an override in a
    // subclass decides the scheme for every step of that subclass's tests.
    virtual QString SchemeUnderTest() const { return QStringLiteral("frob"); }
    // The base's SetUp comes first because the tests take the data folder from it. The scheme is
    // given to the peer before Start, and Config is built from the started peer, so it holds that
    // peer's address and keys.
    void SetUp() override {
        TTempDataTest::SetUp();
        Fake.Scheme = SchemeUnderTest();
        ASSERT_TRUE(Fake.Start());
        Config = PeerConfig(Fake);
    }
    // The frame is destroyed before the session because OpenFrame builds it on a reference to
    // *Session; the other order would leave the frame on a destroyed session while it is torn
    // down.
    void TearDown() override {
        Frame.reset();
        Session.reset();
        TTempDataTest::TearDown();
    }
    // A stored account whose token the peer knows (or not).
    void StoreAccount(const QString& nsid, const QString& token, bool last,
                      const QString& secret = QString(), const QString& scheme = QString()) {
        // Loads what is already stored so that successive calls add records instead of replacing
        // them. Without `secret` and `scheme` the record is one of the frob era; with "oauth" and
        // a secret it is an OAuth record.
        TFlickrUserList list;
        ASSERT_TRUE(list.Load(Data() + QStringLiteral("users.ini")));
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = nsid;
        info->DisplayName = QStringLiteral("stored ") + nsid;
        info->Token = token;
        info->Perms = QStringLiteral("write");
        info->TokenSecret = secret;
        info->Scheme = scheme;
        // The list takes the record over; `info` is empty after the move.
        list.Add(std::move(info));
        // Only the account marked as the last user is the one AutoLogin signs in without asking.
        if (last) {
            list.SetLastUser(nsid);
        }
        // An ASSERT in a helper returns only from the helper, so a failed load or save lets the
        // calling test go on with whatever the file holds.
        ASSERT_TRUE(list.Save(QString()));
    }
    // Must come after every change to Config, since the session is built from Config here. Each
    // outward effect of the frame is replaced by a recording hook, and ExecDialog answers through
    // Script at each call, Rejected when no Script is set, so a test may change Script between
    // clicks.
    void OpenFrame() {
        Session = std::make_unique<TFlickrSession>(Config, Data() + QStringLiteral("users.ini"));
        Frame = std::make_unique<TFrame_Flickr>(*Session);
        // Commands gets each on/off switch of the pages' Flickr commands, in order; the tests read
        // its last entry as the current state.
        Frame->FlickrCommands.push_back([this](bool on) { Commands << on; });
        Frame->ExecDialog = [this](QDialog& dialog) {
            Dialogs << QString::fromLatin1(dialog.metaObject()->className());
            return Script ? Script(dialog) : static_cast<int>(QDialog::Rejected);
        };
        // Stands in for the browser of the frob scheme: the frob is read from the query of the
        // address and approved by the peer for ApproveAs with write permission, as the person in
        // the browser would approve it.
        Frame->OpenUrl = [this](const QString& url) {
            Browsed << url;
            // Lets the "Add user" part of the first test check that the account in use was still
            // signed in while the browser step ran.
            StateAtBrowser = Session->LoginState();
            const QString frob = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("frob"));
            Fake.Approve(frob, ApproveAs, QStringLiteral("write"));
            return true;
        };
        Frame->ShowMessage = [this](const QString& message) { Messages << message; };
        Frame->ShowNotice = [this](const QString& message) { Notices << message; };
    }
    // Pumps events in slices of up to 20 ms, with 5 ms sleeps, until the session leaves
    // lsLoggingIn or 10 seconds pass; the worker's answers reach the session only through the
    // event loop. On a timeout the ASSERT ends only this helper, and the caller's next checks then
    // fail.
    void WaitWhileLoggingIn() {
        QDeadlineTimer deadline(10000);
        while (Session->LoginState() == lsLoggingIn && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        ASSERT_NE(Session->LoginState(), lsLoggingIn);
    }
    // A missing pixmap counts as white, so "not white" means an icon was drawn; only the pixel at
    // (24, 24) is sampled.
    bool IconIsWhite() const {
        const QImage icon = Frame->Controls().img_BuddyIcon->pixmap().toImage();
        return icon.isNull() || icon.pixelColor(24, 24) == QColor(Qt::white);
    }
    // Gives up silently after 5 seconds; the caller decides with IconIsWhite afterwards.
    void WaitForIcon() {
        QDeadlineTimer deadline(5000);
        while (IconIsWhite() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Scripted answers of the person: the authorization dialog is gone through, the user
    // selection answered by `select`.
    std::function<int(TFlickr_UserSelectDlg&)> Select;
    // Sets Script so the authorization dialog is answered by its Authorize click, as often as it
    // is shown; any other dialog must be the user selection, since the reference dynamic_cast
    // throws std::bad_cast otherwise, and is answered by Select. Select is read at each call, so
    // setting it later changes the answer.
    void GoThroughAuthorization() {
        Script = [this](QDialog& dialog) {
            if (auto* auth = qobject_cast<TFlickr_AuthDlg*>(&dialog)) {
                // The dialog is never shown under the recording ExecDialog; the click alone sets
                // the result that ExecDialog hands back to the frame.
                auth->bt_AuthClick();
                return auth->result();
            }
            auto& select = dynamic_cast<TFlickr_UserSelectDlg&>(dialog);
            return Select ? Select(select) : static_cast<int>(QDialog::Rejected);
        };
    }

    // The loopback peer; it issues tokens, approves frobs and request tokens, and can stall
    // requests on chosen paths.
    TFakeFlickr Fake;
    // Taken from the peer in SetUp; tests change it only before OpenFrame.
    TFlickrConfig Config;
    std::unique_ptr<TFlickrSession> Session;
    std::unique_ptr<TFrame_Flickr> Frame;
    std::function<int(QDialog&)> Script;
    // The class names of the dialogs in the order the frame asked for them.
    QStringList Dialogs;
    // Each address the frame opened in the browser, in order.
    QStringList Browsed;
    QStringList Messages;
    QStringList Notices;
    QList<bool> Commands;
    // The account that the approval in the browser stands for; the pro account unless a test
    // chooses another.
    QString ApproveAs = TFakeFlickr::ProNsid();
    // Set by the frob OpenUrl each time it runs; its starting value is only a default.
    TLoginState StateAtBrowser = lsSignedIn;
};

// A sign-in with nothing stored goes straight to the authorization, and the frame shows the busy
// state and then the account.
TEST_F(AccountFrameTest, FirstStartAuthorizesInTheBrowserAndRemembersTheAccount) {
    OpenFrame();
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    EXPECT_EQ(Frame->Controls().label_LoginStatus->Caption(),
              QStringLiteral("You're not logged in"));
    EXPECT_EQ(Frame->Controls().label_LoginAction->Caption(), QStringLiteral("Login to Flickr"));
    EXPECT_TRUE(Frame->Controls().label_User->isHidden());
    // AutoLogin with no stored account leaves the state as it was and shows no dialog.
    Frame->AutoLogin();
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn) << "nobody to sign in";

    GoThroughAuthorization();
    Frame->label_LoginActionClick();
    // The request for the browser's address runs on a worker; the frame says it is busy.
    EXPECT_TRUE(Frame->SignInStepRunning());
    EXPECT_EQ(Session->LoginState(), lsLoggingIn);
    EXPECT_EQ(Frame->Controls().label_LoginStatus->Caption(),
              QStringLiteral("Logging in to Flickr..."));
    // While a step waits, the link is its Cancel.
    EXPECT_TRUE(Frame->Controls().label_LoginAction->isEnabled());
    EXPECT_EQ(Frame->Controls().label_LoginAction->Caption(), QStringLiteral("Cancel"));
    WaitWhileLoggingIn();
    EXPECT_EQ(Dialogs, (QStringList{"TFlickr_AuthDlg", "TFlickr_AuthDlg"}))
        << "no stored account: straight to the authorization, both stages";
    ASSERT_EQ(Browsed.size(), 1);
    // In the frob scheme the browser is sent to the peer's auth page with the application's key in
    // the query.
    EXPECT_TRUE(Browsed[0].startsWith(Fake.BaseUrl() + QStringLiteral("/services/auth/?api_key=")));

    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_LoginStatus->Caption(), QStringLiteral("Signed in as"));
    EXPECT_EQ(Frame->Controls().label_LoginAction->Caption(), QStringLiteral("Switch user/Logout"));
    EXPECT_FALSE(Frame->Controls().label_User->isHidden());
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester"));
    // The tooltip is the account's profile page at the peer's address.
    EXPECT_EQ(Frame->Controls().label_User->toolTip(),
              Fake.BaseUrl() + QStringLiteral("/people/12345678@N00/"));
    EXPECT_TRUE(Session->IsPro());
    EXPECT_TRUE(Session->SignedIn());
    // The pages' Flickr commands were switched on once the sign-in ended.
    EXPECT_TRUE(Commands.last());
    WaitForIcon();
    EXPECT_FALSE(IconIsWhite()) << "the buddy icon came";

    // Remembered for the next start, token protected.
    TFlickrUserList stored;
    ASSERT_TRUE(stored.Load(Data() + QStringLiteral("users.ini")));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.LastUser(), TFakeFlickr::ProNsid());
    // The loaded record's token is the session's, while the raw file must not contain it:
    // users.ini holds it in another form.
    EXPECT_EQ(stored.At(0)->Token, Session->Client().Token);
    const QString file = QString::fromUtf8(ReadBytes(Data() + QStringLiteral("users.ini")));
    EXPECT_FALSE(file.contains(Session->Client().Token));
    EXPECT_FALSE(file.contains(QStringLiteral("Scheme=")) ||
                 file.contains(QStringLiteral("Secret")))
        << "a frob-era record keeps its keys";

    // "Add user" for the same account: still signed in while the browser step runs, the
    // record updated.
    const QString firstToken = Session->Client().Token;
    // GoThroughAuthorization's Script still answers the authorization dialogs, so this second
    // sign-in goes through the browser again for the same account.
    Select = [](TFlickr_UserSelectDlg& dialog) {
        dialog.bt_AddUserClick();
        return dialog.result();
    };
    Dialogs.clear();
    Frame->label_LoginActionClick();
    EXPECT_EQ(Dialogs.first(), QStringLiteral("TFlickr_UserSelectDlg"));
    WaitWhileLoggingIn();
    EXPECT_EQ(StateAtBrowser, lsSignedIn);
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Session->Users().Count(), 1) << "the stored record is updated, not doubled";
    // A new token proves the authorization really ran again, while the count of one shows the
    // record was replaced.
    EXPECT_NE(Session->Users().At(0)->Token, firstToken);

    // Cancelling the authorization after "Add user" keeps the account signed in.
    Script = [](QDialog& dialog) {
        if (auto* select = qobject_cast<TFlickr_UserSelectDlg*>(&dialog)) {
            select->bt_AddUserClick();
            return select->result();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    // Cleared so that any switch during the cancelled attempt would show up.
    Commands.clear();
    Frame->label_LoginActionClick();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester"));
    EXPECT_TRUE(Commands.isEmpty()) << "the pages' Flickr commands were never switched off";
}

TEST_F(AccountFrameTest, TheLastUserSignsInAtStartWithoutAnyDialog) {
    // A token the peer issued for the pro account, so the check at start succeeds.
    StoreAccount(TFakeFlickr::ProNsid(),
                 Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write")), true);
    OpenFrame();
    Frame->AutoLogin();
    // The busy caption shows before the worker's answer arrives.
    EXPECT_EQ(Frame->Controls().label_LoginStatus->Caption(),
              QStringLiteral("Logging in to Flickr..."));
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester"));
    EXPECT_TRUE(Dialogs.isEmpty());
    EXPECT_TRUE(Browsed.isEmpty());

    // While a Flickr run holds the session, the link does nothing.
    Session->SetBusy(true);
    Frame->label_LoginActionClick();
    EXPECT_TRUE(Dialogs.isEmpty());
    Session->SetBusy(false);

    // Removing the signed-in account in the selection dialog and cancelling signs out.
    Script = [](QDialog& dialog) {
        auto& select = dynamic_cast<TFlickr_UserSelectDlg&>(dialog);
        select.bt_RemoveUserClick();
        EXPECT_EQ(select.CB_UserList->count(), 0);
        select.bt_CancelClick();
        return select.result();
    };
    Frame->label_LoginActionClick();
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    EXPECT_EQ(Session->Users().Count(), 0);
}

// Under OAuth the revoked token is one of the frob era whose trade is refused.
class AccountFrameSchemeTest : public AccountFrameTest,
                               public ::testing::WithParamInterface<const char*> {
protected:
    // The scheme name comes from the test parameter, so the same test runs once for each
    // instantiated scheme.
    QString SchemeUnderTest() const override { return QLatin1String(GetParam()); }
};

TEST_P(AccountFrameSchemeTest, ARevokedTokenFailsQuietlyAtStartAndLeadsToTheBrowserWhenChosen) {
    // A token the peer does not accept, stored as the last user so AutoLogin tries it.
    StoreAccount(TFakeFlickr::ProNsid(), QStringLiteral("72157600000000-revoked"), true);
    OpenFrame();
    Frame->AutoLogin();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    // The failure at start is quiet: no dialog, no browser, no message.
    EXPECT_TRUE(Dialogs.isEmpty() && Browsed.isEmpty() && Messages.isEmpty());
    // The expected count follows the peer's scheme, so the same line holds for both
    // instantiations.
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.auth.oauth.getAccessToken")),
              Fake.UsesOAuth() ? 1 : 0);

    // Chosen by the person: the failed check opens the authorization, here cancelled.
    Script = [](QDialog& dialog) {
        if (auto* select = qobject_cast<TFlickr_UserSelectDlg*>(&dialog)) {
            select->bt_SignInClick();
            return select->result();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    EXPECT_EQ(Dialogs, (QStringList{"TFlickr_UserSelectDlg", "TFlickr_AuthDlg"}));
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    // Rejected at the first stage, so the browser was never opened.
    EXPECT_TRUE(Browsed.isEmpty());
}

INSTANTIATE_FOR_BOTH_SCHEMES(AccountFrameSchemeTest);

TEST_F(AccountFrameTest, WithoutAnApplicationKeyCancellingTheKeyDialogSendsNothing) {
    // Cleared before OpenFrame, so the session starts without a key and the frame asks for one
    // first.
    Config.ApiKey.clear();
    OpenFrame();
    // No Script is set, so the key dialog is rejected.
    Frame->label_LoginActionClick();
    EXPECT_EQ(Dialogs, QStringList{QStringLiteral("TFlickr_KeyDlg")});
    EXPECT_TRUE(Messages.isEmpty());
    // Not one request reached the peer.
    EXPECT_TRUE(Fake.RawRequests().empty());
    EXPECT_FALSE(Session->HasApiKey());
}

// The whole main window, with its own session: flickr.ini is written first so that every host
// points at the peer, with its key and secret, in the frob scheme.
TEST_F(AccountFrameTest, InTheWindowTheLinkAndThePagesFollowTheSignIn) {
    StoreAccount(TFakeFlickr::ProNsid(),
                 Fake.IssueToken(TFakeFlickr::ProNsid(), QStringLiteral("write")), true);
    WriteBytes(Data() + QStringLiteral("flickr.ini"),
               QStringLiteral("[Flickr]\nRestHost=%1\nAuthHost=%1\nWebHost=%1\nStaticHost=%1\n"
                              "FarmHost=%1\nApiKey=%2\nSharedSecret=%3\nAuthScheme=frob\n")
                   .arg(Fake.BaseUrl(), Fake.ApiKey, Fake.SharedSecret)
                   .toUtf8());
    TForm1 window;
    TFrame_Flickr* frame = window.frm_Flickr;
    TFlickrSession& session = window.Session();
    QStringList dialogs;
    // Every dialog the window's frame would show is recorded and rejected.
    frame->ExecDialog = [&](QDialog& dialog) {
        dialogs << QString::fromLatin1(dialog.metaObject()->className());
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_FALSE(window.frm_ImportEdit->Controls().menu_fromFlickr->isEnabled());
    // isEnabledTo checks up to the save/upload page only, so it does not depend on whether that
    // page is shown.
    EXPECT_FALSE(
        window.frm_SaveUpload->Controls().menu_UploadFlickr->isEnabledTo(window.frm_SaveUpload));

    window.show();  // the first activation signs the last user in
    QCoreApplication::processEvents();
    if (session.LoginState() == lsNotLoggedIn) {
        frame->AutoLogin();  // a platform without activation events
    }
    // Waits for lsSignedIn itself, not merely the end of lsLoggingIn.
    QDeadlineTimer deadline(10000);
    while (session.LoginState() != lsSignedIn && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(session.LoginState(), lsSignedIn);
    EXPECT_TRUE(window.frm_ImportEdit->Controls().menu_fromFlickr->isEnabled())
        << "the batch is empty";
    EXPECT_TRUE(
        window.frm_SaveUpload->Controls().menu_UploadFlickr->isEnabledTo(window.frm_SaveUpload))
        << "on a page not shown now";

    // The link goes through the window's check, then to the user selection.
    int asked = 0;
    // Counts each question the window would put to the person; whatever it answers, none may be
    // asked here.
    window.AskUser = [&](int) {
        ++asked;
        return 5;
    };
    // A real click on the link, not a direct call of the handler, so the window's own handling
    // runs first.
    ClickWidget(frame->Controls().label_LoginAction);
    EXPECT_EQ(asked, 0) << "nothing was imported from Flickr";
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("TFlickr_UserSelectDlg")});
    EXPECT_EQ(session.LoginState(), lsSignedIn) << "cancelled: the user stays signed in";
}

// The person at the sign-in dialogs.
class TAuthPerson : public TPerson {
public:
    // Returns the modal widget only when it is an authorization dialog at the asked stage, else
    // nullptr, so a step acts and reports true only on the dialog it was written for.
    static TFlickr_AuthDlg* Auth(QWidget* modal, int stage) {
        auto* dialog = qobject_cast<TFlickr_AuthDlg*>(modal);
        return dialog && dialog->Stage() == stage ? dialog : nullptr;
    }
    // Stage 0: "Authorize...".
    void GoToTheBrowser() {
        // A step for the first stage: the code box is hidden and Authorize is clicked.
        Steps.push_back([](QWidget* modal) {
            TFlickr_AuthDlg* dialog = Auth(modal, 0);
            if (dialog) {
                EXPECT_FALSE(dialog->EB_Code->isVisible());
                ClickWidget(dialog->bt_Auth);
            }
            return dialog != nullptr;
        });
    }
    // Stage 1: "READY" waits for the code; the code typed, then "READY".
    void TypeTheCode(std::function<QString()> code) {
        // `code` is called when the step runs, not when it is queued, so it can read a code that
        // the browser step has only just produced.
        Steps.push_back([code](QWidget* modal) {
            TFlickr_AuthDlg* dialog = Auth(modal, 1);
            if (dialog) {
                EXPECT_TRUE(dialog->EB_Code->isVisible());
                EXPECT_FALSE(dialog->bt_Auth->isEnabled()) << "READY waits for the code";
                // Clicked while disabled to prove the disabled button takes no click.
                ClickWidget(dialog->bt_Auth);  // ignored while disabled
                QTest::keyClicks(dialog->EB_Code, code());
                EXPECT_TRUE(dialog->bt_Auth->isEnabled());
                ClickWidget(dialog->bt_Auth);
            }
            return dialog != nullptr;
        });
    }
    // Cancels the authorization at the given stage, 0 before the browser or 1 at the code.
    void Cancel(int stage) {
        Steps.push_back([stage](QWidget* modal) {
            TFlickr_AuthDlg* dialog = Auth(modal, stage);
            if (dialog) {
                ClickWidget(dialog->bt_Cancel);
            }
            return dialog != nullptr;
        });
    }
    // The key dialog: the key and secret typed, then "Save".
    void TypeTheKey(const QString& key, const QString& secret) {
        // Save must stay disabled until both fields are filled.
        On<TFlickr_KeyDlg>([key, secret](TFlickr_KeyDlg& dialog) {
            EXPECT_FALSE(dialog.bt_Save->isEnabled()) << "Save waits for both";
            QTest::keyClicks(dialog.EB_ApiKey, key);
            QTest::keyClicks(dialog.EB_SharedSecret, secret);
            EXPECT_TRUE(dialog.bt_Save->isEnabled());
            ClickWidget(dialog.bt_Save);
        });
    }
    void InSelection(std::function<void(TFlickr_UserSelectDlg&)> act) {
        On<TFlickr_UserSelectDlg>(act);
    }
    // A message box: its text is kept, then "OK".
    void ReadTheMessage(QString* text) {
        // `text` must outlive the step; the box is closed through its Ok button.
        On<QMessageBox>([text](QMessageBox& box) {
            *text = box.text();
            box.button(QMessageBox::Ok)->click();
        });
    }
};

// The frame in the OAuth scheme, driven through its real dialogs; the browser is the peer's
// approval as the person would give it.
class AccountFrameOAuthTest : public AccountFrameTest {
protected:
    // Every test of this fixture runs against a peer that speaks OAuth.
    QString SchemeUnderTest() const override { return QStringLiteral("oauth"); }
    // Lets the real dialogs run their own exec(), so that Person's steps act on them as modal
    // widgets. The browser approves the request token of the OAuth address and keeps the
    // verification code in Code for TypeTheCode to type.
    void OpenRealFrame() {
        OpenFrame();
        Frame->ExecDialog = [this](QDialog& dialog) {
            Dialogs << QString::fromLatin1(dialog.metaObject()->className());
            // Runs the dialog's own modal loop, so the dialog's real result goes back to the
            // frame.
            return dialog.exec();
        };
        Frame->OpenUrl = [this](const QString& url) {
            Browsed << url;
            const QString token =
                QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("oauth_token"));
            Code = Fake.ApproveRequestToken(token, ApproveAs, QStringLiteral("write"));
            return true;
        };
    }
    // The raw bytes of users.ini, for checks that values are not stored in plain text.
    QString StoredFile() const {
        return QString::fromUtf8(ReadBytes(Data() + QStringLiteral("users.ini")));
    }
    TAuthPerson Person;
    QString Code;
};

// A first OAuth account through the browser and the typed code, then a second one added through
// the user selection.
TEST_F(AccountFrameOAuthTest, FirstAccountThenAnotherThroughTheBrowserAndTheCode) {
    OpenRealFrame();
    Person.GoToTheBrowser();
    // Reads Code only when the code stage comes, after OpenUrl has set it.
    Person.TypeTheCode([this] { return Code; });
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    // Every queued step acted, so each expected dialog really came.
    EXPECT_TRUE(Person.Steps.empty());
    ASSERT_EQ(Browsed.size(), 1);
    EXPECT_TRUE(Browsed[0].startsWith(Fake.BaseUrl() +
                                      QStringLiteral("/services/oauth/authorize?oauth_token=")));
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester"));
    EXPECT_TRUE(Session->IsPro());
    EXPECT_TRUE(Messages.isEmpty());
    // Remembered with its secret, both protected, and marked as an OAuth account.
    const QString stored = StoredFile();
    EXPECT_TRUE(stored.contains(QStringLiteral("\nScheme=oauth\n")));
    EXPECT_TRUE(stored.contains(QStringLiteral("\nTokenSecret=BTV1:")));
    EXPECT_FALSE(stored.contains(Session->Client().Token) ||
                 stored.contains(Session->Client().TokenSecret));
    // Loading gives back the plain secret, although the file holds neither it nor the token in
    // plain text.
    TFlickrUserList list;
    ASSERT_TRUE(list.Load(Data() + QStringLiteral("users.ini")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->TokenSecret, Session->Client().TokenSecret);
    EXPECT_TRUE(list.At(0)->IsOAuth());

    // "Add user" for the free account: a second record, signed in as it.
    ApproveAs = TFakeFlickr::FreeNsid();
    Person.InSelection([](TFlickr_UserSelectDlg& dialog) { ClickWidget(dialog.bt_AddUser); });
    Person.GoToTheBrowser();
    Person.TypeTheCode([this] { return Code; });
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("freebie"));
    EXPECT_EQ(Session->Users().Count(), 2);
    EXPECT_FALSE(Session->IsPro());
}

// The requests of the browser sign-in wait on a worker: the click returns at once, and closing
// while the server holds one neither hangs nor waits for it.
TEST_F(AccountFrameOAuthTest, ASignInRequestWaitsOnAWorkerAndClosingCutsItShort) {
    // The recording dialogs, not the real ones, so the authorization's first stage is answered by
    // its Authorize click without a modal loop.
    OpenFrame();
    GoThroughAuthorization();
    // The peer holds every request under /services/oauth/ without answering.
    Fake.ScriptFault("/services/oauth/", TFakeFlickr::TFault::Stall);
    Frame->label_LoginActionClick();
    // The click has already returned while the request is still held, so it did not wait on the
    // peer.
    EXPECT_TRUE(Frame->SignInStepRunning());
    EXPECT_EQ(Session->LoginState(), lsLoggingIn);
    QDeadlineTimer deadline(10000);
    // Events are pumped until the peer reports the held request.
    while (Fake.Stalled() == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(Fake.Stalled(), 1);
    EXPECT_EQ(Dialogs, QStringList{QStringLiteral("TFlickr_AuthDlg")}) << "the code waits";
    // The frame is destroyed while its request is still held; the test would hang here if closing
    // waited for it.
    Frame.reset();
    EXPECT_EQ(Fake.Stalled(), 1) << "closed while the server still held the request";
    // Lets the held request end before the peer is torn down.
    Fake.ReleaseStalls();
}

TEST_F(AccountFrameOAuthTest, AWrongCodeSaysWhyAndCancellingSignsNobodyIn) {
    OpenRealFrame();
    // A real message box, so ReadTheMessage finds it as a modal widget.
    Frame->ShowMessage = [this](const QString& message) {
        QMessageBox::warning(Frame.get(), QStringLiteral("Brontail Pro"), message);
    };
    QString message;
    Person.GoToTheBrowser();
    // Not the code the peer's approval gave, so the token request is refused.
    Person.TypeTheCode([] { return QStringLiteral("111-222-333"); });
    Person.ReadTheMessage(&message);
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    EXPECT_TRUE(Person.Steps.empty());
    EXPECT_EQ(message, QStringLiteral("The code was not accepted: it may be mistyped or expired. "
                                      "Please sign in again to get a new code."));
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    // A refused code leaves no token behind.
    EXPECT_TRUE(Session->Client().Token.isEmpty());

    // Cancelled at the code: no token is asked for.
    Fake.ClearLog();
    Person.GoToTheBrowser();
    Person.Cancel(1);
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    EXPECT_TRUE(Person.Steps.empty());
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    // Cancelled at the code: the access_token path was never requested.
    for (const auto& seen : Fake.Requests()) {
        EXPECT_NE(seen.Path, "/services/oauth/access_token");
    }
    // Cancelled before the browser: nothing at all is sent.
    Fake.ClearLog();
    Person.Cancel(0);
    Frame->label_LoginActionClick();
    EXPECT_TRUE(Fake.RawRequests().empty());
    // Only the first two attempts reached the browser; the third was cancelled before it.
    EXPECT_EQ(Browsed.size(), 2);
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
}

TEST_F(AccountFrameOAuthTest, AStoredAccountSignsInAtStartAndAFrobEraOneIsTradedOnce) {
    // A token and secret the peer issued in the OAuth scheme, stored with "oauth" as the last
    // user.
    const TFakeFlickr::TOAuthPair pair =
        Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    StoreAccount(TFakeFlickr::ProNsid(), pair.Token, true, pair.Secret, QStringLiteral("oauth"));
    // A frob-era token for the free account, stored without a secret, scheme or last-user mark.
    const QString legacy = Fake.IssueToken(TFakeFlickr::FreeNsid(), QStringLiteral("write"));
    StoreAccount(TFakeFlickr::FreeNsid(), legacy, false);
    OpenFrame();
    Frame->AutoLogin();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester"));
    EXPECT_TRUE(Dialogs.isEmpty() && Browsed.isEmpty());

    // The record of the frob era, chosen: traded for an OAuth token and signed in.
    Script = [](QDialog& dialog) {
        auto& select = dynamic_cast<TFlickr_UserSelectDlg&>(dialog);
        // The second record in the selection's list.
        select.CB_UserList->setCurrentIndex(1);
        select.bt_SignInClick();
        return select.result();
    };
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("freebie"));
    // The peer no longer knows the old token once it has been traded.
    EXPECT_FALSE(Fake.LegacyTokenKnown(legacy)) << "traded";
    TFlickrUserList list;
    ASSERT_TRUE(list.Load(Data() + QStringLiteral("users.ini")));
    // The traded record is written back as an OAuth one with a new token and a secret of its own.
    const TFlickrUserInfo* traded = list.FindByNSID(TFakeFlickr::FreeNsid());
    ASSERT_NE(traded, nullptr);
    EXPECT_TRUE(traded->IsOAuth());
    EXPECT_NE(traded->Token, legacy);
    EXPECT_FALSE(traded->TokenSecret.isEmpty());
}

// Closing while the start-up check waits on a server that never answers: no hang, and the
// accounts are saved.
TEST_F(AccountFrameOAuthTest, ClosingDuringAStalledCheckNeitherHangsNorLosesTheAccounts) {
    const TFakeFlickr::TOAuthPair pair =
        Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    StoreAccount(TFakeFlickr::ProNsid(), pair.Token, true, pair.Secret, QStringLiteral("oauth"));
    // The peer holds every REST request, so the check at start never gets its answer.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
    OpenFrame();
    Frame->AutoLogin();
    QDeadlineTimer deadline(10000);
    // Only sleeps: the peer sees the held request without the event loop running here.
    while (Fake.Stalled() == 0 && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    ASSERT_EQ(Fake.Stalled(), 1);
    // Destroyed while the check is still held; no answer ever came, so the saved accounts must
    // come from what was stored.
    Frame.reset();
    EXPECT_EQ(Fake.Stalled(), 1) << "closed while the server still held the check";
    Fake.ReleaseStalls();
    TFlickrUserList list;
    ASSERT_TRUE(list.Load(Data() + QStringLiteral("users.ini")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LastUser(), TFakeFlickr::ProNsid());
    // The last user and the stored secret survive closing.
    EXPECT_EQ(list.At(0)->TokenSecret, pair.Secret);
}

// Whatever goes wrong with "Add user" or with choosing another account leaves the account in
// use signed in, its commands on and its record as it was: a code Flickr refuses, the
// authorization given up at either stage, and a stored account whose token was revoked.
TEST_F(AccountFrameOAuthTest, AFailedOrCancelledAddUserKeepsTheSignedInAccount) {
    const TFakeFlickr::TOAuthPair pair =
        Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    StoreAccount(TFakeFlickr::ProNsid(), pair.Token, true, pair.Secret, QStringLiteral("oauth"));
    // A second OAuth account with a token the peer does not accept, so choosing it fails its
    // check.
    StoreAccount(TFakeFlickr::FreeNsid(), QStringLiteral("72157600000000-revoked"), false,
                 QStringLiteral("0123456789abcdef"), QStringLiteral("oauth"));
    OpenRealFrame();
    Frame->ShowMessage = [this](const QString& message) {
        QMessageBox::warning(Frame.get(), QStringLiteral("Brontail Pro"), message);
    };
    // The pro account is signed in before any case runs.
    Frame->AutoLogin();
    WaitWhileLoggingIn();
    ASSERT_EQ(Session->LoginState(), lsSignedIn);
    // A finished "Add user" would sign in as the free account; every case must end with the pro
    // account still in use.
    ApproveAs = TFakeFlickr::FreeNsid();

    QString message;
    auto addUser = [](TFlickr_UserSelectDlg& dialog) { ClickWidget(dialog.bt_AddUser); };
    // Each case queues the person's steps and names the message it expects, or nullptr when no
    // message may come.
    const struct {
        const char* name;
        std::function<void()> person;
        const char* message;
    } cases[] = {
        {"a wrong code",
         [&] {
             Person.InSelection(addUser);
             Person.GoToTheBrowser();
             Person.TypeTheCode([] { return QStringLiteral("111-222-333"); });
             Person.ReadTheMessage(&message);
         },
         "The code was not accepted"},
        {"cancelled at the code",
         [&] {
             Person.InSelection(addUser);
             Person.GoToTheBrowser();
             Person.Cancel(1);
         },
         nullptr},
        {"cancelled before the browser",
         [&] {
             Person.InSelection(addUser);
             Person.Cancel(0);
         },
         nullptr},
        {"a revoked account chosen, its authorization cancelled",
         [&] {
             Person.InSelection([](TFlickr_UserSelectDlg& dialog) {
                 dialog.CB_UserList->setCurrentIndex(1);
                 ClickWidget(dialog.bt_SignIn);
             });
             Person.Cancel(0);
         },
         nullptr},
    };
    // The cases run one after another on the same frame, so each must leave the pro account as it
    // found it.
    for (const auto& c : cases) {
        // Cleared so that each case sees only its own message.
        message.clear();
        c.person();
        Frame->label_LoginActionClick();
        WaitWhileLoggingIn();
        EXPECT_TRUE(Person.Steps.empty()) << c.name;
        // Clears any step a failed case left unused, so it cannot act in the next case.
        Person.Steps.clear();
        EXPECT_EQ(Session->LoginState(), lsSignedIn) << c.name;
        EXPECT_EQ(Frame->Controls().label_User->Caption(), QStringLiteral("tester")) << c.name;
        EXPECT_TRUE(Frame->Controls().label_LoginAction->isEnabled()) << c.name;
        // Commands must not be empty before its last entry is read.
        ASSERT_FALSE(Commands.isEmpty());
        EXPECT_TRUE(Commands.last()) << c.name << ": the pages' Flickr commands are on";
        EXPECT_EQ(Session->Client().Token, pair.Token) << c.name;
        TFlickrUserList stored;
        ASSERT_TRUE(stored.Load(Data() + QStringLiteral("users.ini")));
        EXPECT_EQ(stored.Count(), 2) << c.name;
        EXPECT_EQ(stored.LastUser(), TFakeFlickr::ProNsid()) << c.name;
        const TFlickrUserInfo* pro = stored.FindByNSID(TFakeFlickr::ProNsid());
        ASSERT_NE(pro, nullptr);
        EXPECT_EQ(pro->Token, pair.Token) << c.name;
        EXPECT_EQ(pro->TokenSecret, pair.Secret) << c.name;
        if (c.message) {
            // Only the start of the message is compared.
            EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << message.toStdString();
        } else {
            EXPECT_TRUE(message.isEmpty()) << c.name << ": " << message.toStdString();
        }
    }
    // The check at start and the revoked account's failed check; none of the other cases asked for
    // one.
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.auth.oauth.checkToken")), 2)
        << "the start's check and the revoked account's";
}

// A first start without a Flickr key: the key dialog takes it, the sign-in goes on with it,
// and the next start signs in with what was kept: the key in flickr.ini, the secret never
// there but in the keyring or, with none, encrypted beside the accounts.
TEST_F(AccountFrameOAuthTest, TheKeyTypedInItsDialogSignsInAndIsKeptForTheNextStart) {
    // The key and secret are kept, then cleared, so the frame must ask for them in the key dialog.
    const QString key = Config.ApiKey;
    const QString secret = Config.SharedSecret;
    Config.ApiKey.clear();
    Config.SharedSecret.clear();
    OpenRealFrame();
    // A notice that came while a sign-in dialog was up would sit behind it.
    Frame->ShowNotice = [this](const QString& message) {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "shown behind a dialog";
        Notices << message;
    };
    // The key is typed in capitals, while the session must end with the key exactly as the peer
    // issued it.
    Person.TypeTheKey(key.toUpper(), secret);
    Person.GoToTheBrowser();
    Person.TypeTheCode([this] { return Code; });
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    WaitWhileLoggingIn();
    EXPECT_TRUE(Person.Steps.empty());
    EXPECT_EQ(Dialogs, (QStringList{"TFlickr_KeyDlg", "TFlickr_AuthDlg", "TFlickr_AuthDlg"}));
    ASSERT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_EQ(Session->Client().ApiKey, key);
    EXPECT_EQ(Session->Client().SharedSecret, secret);

    // Wait for the secret's own worker: the next start needs it kept.
    QDeadlineTimer deadline(20000);
    std::optional<QString> kept;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        TFlickrUserList list;
        list.Load(Data() + QStringLiteral("users.ini"));
        if ((kept = list.FetchApiSecret())) {
            break;
        }
    }
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, secret);
    // The tests speak to no keyring: the person is told once where the secrets are instead.
    ASSERT_EQ(Notices.size(), 1) << Notices.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Notices[0].contains(QDir::toNativeSeparators(QDir(Data()).absolutePath())))
        << Notices[0].toStdString();
    const QString ini = TFlickrConfig::FileName();
    const QByteArray file = ReadBytes(ini);
    EXPECT_TRUE(file.contains(("ApiKey=" + key).toUtf8())) << file.toStdString();
    // The plain secret appears in none of the three files.
    for (const QString& path :
         {ini, Data() + QStringLiteral("users.ini"), Data() + QStringLiteral("secrets.ini")}) {
        EXPECT_FALSE(ReadBytes(path).contains(secret.toUtf8())) << path.toStdString();
    }

    // The next start: the file's key, the kept secret, the remembered account.
    Frame.reset();
    Session.reset();
    Notices.clear();
    // Only the kept key and secret are under test; the hosts and the scheme are taken from the
    // running peer.
    TFlickrConfig next = TFlickrConfig::Load(ini);
    next.RestHost = Config.RestHost;
    next.UploadHost = Config.UploadHost;
    next.ReplaceHost = Config.ReplaceHost;
    next.AuthHost = Config.AuthHost;
    next.WebHost = Config.WebHost;
    next.StaticHost = Config.StaticHost;
    next.AuthScheme = Config.AuthScheme;
    EXPECT_EQ(next.ApiKey, key);
    // The file holds the key but not the secret.
    EXPECT_TRUE(next.SharedSecret.isEmpty());
    Config = next;
    OpenFrame();
    EXPECT_TRUE(Session->HasApiKey());
    Frame->AutoLogin();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    // The secret came back from where it was kept.
    EXPECT_EQ(Session->Client().SharedSecret, secret);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Notices.isEmpty()) << "told once: " << Notices.join(QLatin1Char('|')).toStdString();
}

// Since a sign-in no longer signs the account in use out first, "Sign out" does it: only
// while someone is signed in, and the account stays remembered for another time.
TEST_F(AccountFrameOAuthTest, SignOutInTheSelectionSignsNobodyInAndKeepsTheAccount) {
    const TFakeFlickr::TOAuthPair pair =
        Fake.IssueOAuthToken(TFakeFlickr::ProNsid(), QStringLiteral("write"));
    StoreAccount(TFakeFlickr::ProNsid(), pair.Token, true, pair.Secret, QStringLiteral("oauth"));
    OpenRealFrame();
    Frame->AutoLogin();
    WaitWhileLoggingIn();
    ASSERT_EQ(Session->LoginState(), lsSignedIn);
    bool offered = false;
    // Records whether Sign out was offered before clicking it.
    Person.InSelection([&offered](TFlickr_UserSelectDlg& dialog) {
        offered = dialog.bt_SignOut->isVisible();
        ClickWidget(dialog.bt_SignOut);
    });
    Frame->label_LoginActionClick();
    EXPECT_TRUE(Person.Steps.empty());
    EXPECT_TRUE(offered);
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    // The last switch of the pages' commands was off.
    EXPECT_FALSE(Commands.isEmpty() || Commands.back()) << "the Flickr commands are off";
    EXPECT_EQ(Session->Users().Count(), 1);
    // users.ini is read only after both frame and session are gone.
    Frame.reset();
    Session.reset();
    EXPECT_FALSE(StoredFile().contains(QStringLiteral("LastUser=")))
        << "the next start signs nobody in";

    // Nobody signed in: nothing to sign out.
    OpenRealFrame();
    Person.InSelection([&offered](TFlickr_UserSelectDlg& dialog) {
        offered = dialog.bt_SignOut->isVisible();
        ClickWidget(dialog.bt_Cancel);
    });
    Frame->label_LoginActionClick();
    EXPECT_TRUE(Person.Steps.empty());
    EXPECT_FALSE(offered);
}

// A key or secret Flickr refuses is no dead end: the next click on the link offers the key
// dialog again, with the key there to mend, and the corrected secret signs in.
TEST_F(AccountFrameOAuthTest, ARefusedKeyIsAskedForAgain) {
    const QString secret = Config.SharedSecret;
    // A secret the peer does not accept, so the sign-in stops with a message after the browser
    // step.
    Config.SharedSecret = QStringLiteral("0123456789abcdef");
    OpenRealFrame();
    Person.GoToTheBrowser();
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    QDeadlineTimer deadline(10000);
    // Waits until the queued browser step has run.
    while (!Person.Steps.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("does not accept this program's Flickr key")))
        << Messages[0].toStdString();
    EXPECT_TRUE(Session->KeyRefused());

    QString shownKey;
    // Only the secret is typed; the key is read as the dialog shows it.
    Person.On<TFlickr_KeyDlg>([&shownKey, secret](TFlickr_KeyDlg& dialog) {
        shownKey = dialog.EB_ApiKey->text();
        QTest::keyClicks(dialog.EB_SharedSecret, secret);
        ClickWidget(dialog.bt_Save);
    });
    Person.GoToTheBrowser();
    Person.TypeTheCode([this] { return Code; });
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    WaitWhileLoggingIn();
    EXPECT_TRUE(Person.Steps.empty());
    // The key dialog showed the key that was refused, so the person only mends what is wrong.
    EXPECT_EQ(shownKey, Config.ApiKey);
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
    EXPECT_FALSE(Session->KeyRefused());
}

// A notice that arrives while a sign-in dialog is up would sit behind the dialog, out of
// reach: it waits for the end of the sign-in.
TEST_F(AccountFrameOAuthTest, ANoticeWaitsForTheSignInDialogsToGo) {
    OpenRealFrame();
    QList<bool> shownOverADialog;
    Frame->ShowNotice = [&](const QString& message) {
        shownOverADialog << (QApplication::activeModalWidget() != nullptr);
        Notices << message;
    };
    // A first-stage step of its own: a notice is raised while the authorization dialog is up and
    // must not be shown yet.
    Person.Steps.push_back([this](QWidget* modal) {
        TFlickr_AuthDlg* dialog = TAuthPerson::Auth(modal, 0);
        if (dialog) {
            Q_EMIT Session->Notice(QStringLiteral("kept elsewhere"));
            EXPECT_TRUE(Notices.isEmpty()) << "shown while the dialog is up";
            ClickWidget(dialog->bt_Auth);
        }
        return dialog != nullptr;
    });
    Person.TypeTheCode([this] { return Code; });
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    WaitWhileLoggingIn();
    EXPECT_TRUE(Person.Steps.empty());
    ASSERT_EQ(Session->LoginState(), lsSignedIn);
    // Then the one the sign-in itself gives, as the tests speak to no keyring.
    ASSERT_EQ(Notices.size(), 2);
    EXPECT_EQ(Notices[0], QStringLiteral("kept elsewhere"));
    EXPECT_TRUE(Notices[1].contains(QStringLiteral("No desktop keyring answered")));
    // Neither notice was shown while a modal dialog was active.
    EXPECT_EQ(shownOverADialog, (QList<bool>{false, false}));
}

// A sign-in step that Flickr never answers is cancelled from the link, at once and without a
// word; the next sign-in then goes through.
TEST_F(AccountFrameOAuthTest, CancelOnTheLinkEndsAStalledSignInStep) {
    OpenFrame();
    // Connects the link's signal to its handler so that the ClickWidget below reaches
    // label_LoginActionClick.
    QObject::connect(Frame.get(), &TFrame_Flickr::LoginActionClicked, Frame.get(),
                     &TFrame_Flickr::label_LoginActionClick);
    GoThroughAuthorization();
    // The peer holds the OAuth requests, so the sign-in step never gets its answer.
    Fake.ScriptFault("/services/oauth/", TFakeFlickr::TFault::Stall);
    Frame->label_LoginActionClick();
    QDeadlineTimer deadline(10000);
    while (Fake.Stalled() == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(Fake.Stalled(), 1);
    ASSERT_EQ(Session->LoginState(), lsLoggingIn);
    // While the step waits, the link is its Cancel.
    ClickWidget(Frame->Controls().label_LoginAction);
    WaitWhileLoggingIn();
    // The step ended while the peer still held its request, so the cancel did not wait for it.
    EXPECT_EQ(Fake.Stalled(), 1) << "ended while the server still held the request";
    EXPECT_EQ(Session->LoginState(), lsNotLoggedIn);
    EXPECT_EQ(Frame->Controls().label_LoginAction->Caption(), QStringLiteral("Login to Flickr"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    // The held request is let go before the second sign-in, which uses the same paths.
    Fake.ReleaseStalls();

    // Then a sign-in of the real kind.
    Frame->ExecDialog = [this](QDialog& dialog) {
        Dialogs << QString::fromLatin1(dialog.metaObject()->className());
        return dialog.exec();
    };
    Person.GoToTheBrowser();
    Person.TypeTheCode([this] { return Code; });
    // Replaces OpenFrame's browser, which reads a frob from the address, by one that approves the
    // OAuth request token and keeps the code for TypeTheCode.
    Frame->OpenUrl = [this](const QString& url) {
        const QString token = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("oauth_token"));
        Code = Fake.ApproveRequestToken(token, ApproveAs, QStringLiteral("write"));
        return true;
    };
    Frame->label_LoginActionClick();
    WaitWhileLoggingIn();
    WaitWhileLoggingIn();
    EXPECT_EQ(Session->LoginState(), lsSignedIn);
}
