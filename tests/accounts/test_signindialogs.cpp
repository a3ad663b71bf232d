/*
 * Tests for the two sign-in dialogs and the keys file. TFlickr_AuthDlg (two stages, oauth or frob
 * scheme) and TFlickr_KeyDlg (API key and shared secret) are shown as real windows and driven with
 * ClickWidget, QTest key presses and the clipboard. The browser is replaced by a TBrowser that
 * records each address and can be made to fail. TFlickrConfig::SaveKeys is checked for keeping the
 * rest of flickr.ini, for mode 0600, and for failing without damage. A last test walks each dialog
 * state through Problems and can save a picture of each state.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include "accounts/authdialogbox.h"
#include "accounts/flickr_keydlg.h"
#include "controls/MyLabel.h"
#include "flickr/flickrconfig.h"
#include "support/tempdata.h"
#include "support/uiclick.h"

// The sign-in dialogs as a person meets them, shown for real and answered by clicks and keys,
// and the file the typed key is kept in.

namespace {

// An https address, the kind the dialog hands to the browser.
const QString kAuthorize = QStringLiteral(
    "https://www.flickr.com/services/oauth/authorize?oauth_token=72157-abcdef&"
    "perms=write");

// A dialog up and active, as after open(): keys go to its focus widget.
void ShowActive(QDialog& dialog) {
    // open() shows the dialog without a nested event loop, so the test keeps running; waiting
    // until it is active makes the next key presses land in it.
    dialog.open();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Keys go to whatever has focus, so the dialogs' own focus handling is tested rather than a widget
// the test picked.
void PressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

// The browser the dialogs ask for, which can be made to fail.
struct TBrowser {
    QStringList Opened;
    bool Works = true;
    // The returned callable captures this, so the TBrowser must outlive the dialog's use of
    // OpenUrl; a change to Works applies from the next call.
    std::function<bool(const QString&)> Open() {
        return [this](const QString& url) {
            Opened << url;
            return Works;
        };
    }
};

}  // namespace

class SignInDialogsTest : public TTempDataTest {};

// Both schemes: stage 1 shows the address whatever the browser does, copies it and opens it;
// a browser that cannot be opened is said in words and the address stays to be copied.
TEST_F(SignInDialogsTest, TheAuthorizeAddressIsShownCopiedAndOpened) {
    for (const bool askCode : {false, true}) {
        SCOPED_TRACE(askCode ? "oauth" : "frob");
        TFlickr_AuthDlg dialog(nullptr, askCode);
        TBrowser browser;
        dialog.OpenUrl = browser.Open();
        ShowActive(dialog);
        // Clicking bt_Auth in stage 0 accepts and hides the dialog and moves it to stage 1.
        EXPECT_FALSE(dialog.EB_Address->isVisible()) << "stage 0 explains only";
        ClickWidget(dialog.bt_Auth);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(dialog.Stage(), 1);

        // The flow sets the address and shows the dialog again for stage 1.
        dialog.SetAddress(kAuthorize);
        ShowActive(dialog);
        EXPECT_EQ(dialog.Address(), kAuthorize);
        EXPECT_TRUE(dialog.EB_Address->isVisible());
        EXPECT_EQ(dialog.EB_Address->text(), kAuthorize);
        EXPECT_TRUE(dialog.EB_Address->isReadOnly());
        // Only the oauth scheme asks for a code.
        EXPECT_EQ(dialog.label_Code->isVisible(), askCode);
        EXPECT_EQ(dialog.EB_Code->isVisible(), askCode);

        // The clipboard starts with other text, so the copy is seen to replace it.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        ClickWidget(dialog.bt_CopyAddress);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), kAuthorize);
        EXPECT_EQ(dialog.bt_CopyAddress->Caption(), QStringLiteral("Copied"));

        ClickWidget(dialog.bt_OpenBrowser);
        EXPECT_EQ(browser.Opened, QStringList{kAuthorize});
        EXPECT_FALSE(dialog.label_NoBrowser->isVisible()) << "the browser opened";

        // With the browser failing, the click still reaches it, but the dialog shows
        // label_NoBrowser pointing to Copy and stays open.
        browser.Works = false;
        ClickWidget(dialog.bt_OpenBrowser);
        EXPECT_EQ(browser.Opened.size(), 2);
        EXPECT_TRUE(dialog.label_NoBrowser->isVisible());
        EXPECT_TRUE(dialog.label_NoBrowser->Caption().contains(QStringLiteral("Copy")));
        EXPECT_TRUE(dialog.EB_Address->isVisible()) << "the address stays to be copied";
        EXPECT_TRUE(dialog.isVisible()) << "a failed browser is no answer";

        // The flow's own opening on the way to stage 1 reports the same way.
        dialog.SetAddress(kAuthorize + QStringLiteral("&again"));
        EXPECT_FALSE(dialog.label_NoBrowser->isVisible()) << "a new address, a new try";
        // OpenAddress returns the browser's answer and shows or hides label_NoBrowser to match.
        EXPECT_FALSE(dialog.OpenAddress());
        EXPECT_TRUE(dialog.label_NoBrowser->isVisible());
        browser.Works = true;
        EXPECT_TRUE(dialog.OpenAddress());
        EXPECT_FALSE(dialog.label_NoBrowser->isVisible());
        EXPECT_EQ(browser.Opened.last(), kAuthorize + QStringLiteral("&again"));

        // Only web pages reach the desktop; anything else stays to be read.
        for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/"}) {
            // None of these reaches the browser: the last address opened is still the &again one,
            // yet the no-browser line is shown.
            dialog.SetAddress(QLatin1String(other));
            ClickWidget(dialog.bt_OpenBrowser);
            EXPECT_EQ(browser.Opened.last(), kAuthorize + QStringLiteral("&again")) << other;
            EXPECT_TRUE(dialog.label_NoBrowser->isVisible()) << other;
        }
        dialog.reject();
    }
}

// The code is asked for in words; READY waits for it, and Enter in the field is READY.
TEST_F(SignInDialogsTest, ReadyWaitsForTheCodeFlickrShows) {
    TFlickr_AuthDlg dialog(nullptr, true);
    dialog.SetStage(1);
    dialog.SetAddress(kAuthorize);
    ShowActive(dialog);
    EXPECT_TRUE(
        dialog.label_Code->Caption().contains(QStringLiteral("Flickr will show you a code")))
        << dialog.label_Code->Caption().toStdString();
    EXPECT_TRUE(dialog.label_Code->Caption().contains(QStringLiteral("Type it here")));
    // With a code to ask for, focus starts in the code field.
    EXPECT_EQ(QApplication::focusWidget(), dialog.EB_Code);
    EXPECT_FALSE(dialog.bt_Auth->isEnabled());
    ClickWidget(dialog.bt_Auth);
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "neither a click nor Enter goes on without a code";
    // A code of only spaces counts as empty, so READY stays disabled.
    QTest::keyClicks(dialog.EB_Code, QStringLiteral("   "));
    EXPECT_FALSE(dialog.bt_Auth->isEnabled()) << "spaces are no code";
    dialog.EB_Code->clear();
    QTest::keyClicks(dialog.EB_Code, QStringLiteral("123-456-789"));
    EXPECT_TRUE(dialog.bt_Auth->isEnabled());
    // Enter in the field accepts once a code is there.
    PressKey(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Code(), QStringLiteral("123-456-789"));

    // The legacy scheme has no code to wait for: READY is there at once, and no Cancel.
    TFlickr_AuthDlg legacy(nullptr, false);
    legacy.SetStage(1);
    ShowActive(legacy);
    EXPECT_TRUE(legacy.bt_Auth->isEnabled());
    EXPECT_EQ(legacy.bt_Auth->Caption(), QStringLiteral("READY"));
    EXPECT_FALSE(legacy.bt_Cancel->isVisible());
    legacy.reject();
}

TEST_F(SignInDialogsTest, EscapeRefusesAndTabGoesThroughTheControlsInReadingOrder) {
    for (const bool askCode : {false, true}) {
        for (const int stage : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (askCode ? "oauth" : "frob") << " stage " << stage);
            TFlickr_AuthDlg dialog(nullptr, askCode);
            dialog.SetStage(stage);
            dialog.SetAddress(kAuthorize);
            ShowActive(dialog);
            // Escape rejects in both schemes and both stages.
            PressKey(Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
    }

    TFlickr_AuthDlg dialog(nullptr, true);
    dialog.SetStage(1);
    dialog.SetAddress(kAuthorize);
    ShowActive(dialog);
    QTest::keyClicks(dialog.EB_Code, QStringLiteral("123-456-789"));
    // Starting from the address field, five Tabs must visit the six controls in reading order.
    dialog.EB_Address->setFocus();
    QList<QWidget*> order{QApplication::focusWidget()};
    for (int i = 0; i < 5; ++i) {
        PressKey(Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    const QList<QWidget*> expected{dialog.EB_Address, dialog.bt_OpenBrowser, dialog.bt_CopyAddress,
                                   dialog.EB_Code,    dialog.bt_Auth,        dialog.bt_Cancel};
    EXPECT_EQ(order, expected);
    // The button with the focus shows it, and Space presses it.
    EXPECT_GT(dialog.bt_Cancel->BorderWidth(), 0);
    EXPECT_EQ(dialog.bt_Auth->BorderWidth(), 0);
    dialog.bt_CopyAddress->setFocus();
    QGuiApplication::clipboard()->clear();
    PressKey(Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kAuthorize);
    EXPECT_TRUE(dialog.isVisible()) << "Space on Copy copies and nothing else";
    QGuiApplication::clipboard()->clear();
    // The last argument marks the press as an auto-repeat, which the button must ignore.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(dialog.bt_CopyAddress, &held);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "a key held presses once";
    dialog.bt_Cancel->setFocus();
    PressKey(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "Enter on Cancel is Cancel";
}

// What a person may paste as the key and the secret, and what the dialog makes of it.
TEST_F(SignInDialogsTest, TheKeyDialogChecksWhatIsTypedAndSaysWhatIsWrong) {
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString secret = QStringLiteral("fedcba9876543210");
    struct TCase {
        const char* Name;
        QString Key;
        QString Secret;
        bool Save;
        QString KeyProblem;     // a part of the line under the key; empty: no line
        QString SecretProblem;  // the same under the secret
    };
    // The key must be 32 hex digits and the secret 16. Spaces at the ends and upper case are
    // accepted, and ApiKey() and SharedSecret() then give the trimmed lower-case form; a key one
    // character short reports it has 31.
    const TCase cases[] = {
        {"good", key, secret, true, {}, {}},
        {"spaces at the ends",
         QStringLiteral("  ") + key + QStringLiteral(" "),
         QStringLiteral(" ") + secret,
         true,
         {},
         {}},
        {"upper case", key.toUpper(), secret.toUpper(), true, {}, {}},
        {"nothing yet", {}, {}, false, {}, {}},
        {"key only", key, {}, false, {}, {}},
        {"key too short",
         key.left(31),
         secret,
         false,
         QStringLiteral("have 32 characters; this one has 31"),
         {}},
        {"secret too long",
         key,
         secret + QStringLiteral("0"),
         false,
         {},
         QStringLiteral("have 16 characters; this one has 17")},
        {"not hex", key.left(31) + QStringLiteral("g"), secret.left(15) + QStringLiteral("z"),
         false, QStringLiteral("\"g\" is not one of them"),
         QStringLiteral("\"z\" is not one of them")},
        {"a space inside",
         key.left(16) + QStringLiteral(" ") + key.mid(16),
         secret,
         false,
         QStringLiteral("a space is not one of them"),
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlickr_KeyDlg dialog;
        ShowActive(dialog);
        EXPECT_EQ(QApplication::focusWidget(), dialog.EB_ApiKey);
        // keyClicks types one character at a time, so the dialog checks as it would for a person
        // typing.
        QTest::keyClicks(dialog.EB_ApiKey, c.Key);
        QTest::keyClicks(dialog.EB_SharedSecret, c.Secret);
        EXPECT_EQ(dialog.bt_Save->isEnabled(), c.Save);
        EXPECT_EQ(dialog.label_ApiKeyProblem->isVisible(), !c.KeyProblem.isEmpty());
        EXPECT_TRUE(dialog.label_ApiKeyProblem->Caption().contains(c.KeyProblem))
            << dialog.label_ApiKeyProblem->Caption().toStdString();
        EXPECT_EQ(dialog.label_SharedSecretProblem->isVisible(), !c.SecretProblem.isEmpty());
        EXPECT_TRUE(dialog.label_SharedSecretProblem->Caption().contains(c.SecretProblem))
            << dialog.label_SharedSecretProblem->Caption().toStdString();
        // Clicking Save closes the dialog only when both fields pass.
        ClickWidget(dialog.bt_Save);
        EXPECT_EQ(dialog.isVisible(), !c.Save);
        if (c.Save) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.ApiKey(), key);
            EXPECT_EQ(dialog.SharedSecret(), secret);
        } else {
            PressKey(Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible()) << "Enter does not save what is wrong";
            PressKey(Qt::Key_Escape);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
    }
}

TEST_F(SignInDialogsTest, TheKeyDialogShowsTheAppGardenAndHidesTheSecret) {
    TFlickr_KeyDlg dialog;
    TBrowser browser;
    dialog.OpenUrl = browser.Open();
    ShowActive(dialog);
    // The App Garden page where a key is made.
    const QString garden = QStringLiteral("https://www.flickr.com/services/apps/create/");
    EXPECT_EQ(dialog.EB_Address->text(), garden);
    EXPECT_TRUE(dialog.EB_Address->isReadOnly());
    EXPECT_TRUE(dialog.label_Middle->Caption().contains(QStringLiteral("App Garden")));
    ClickWidget(dialog.bt_CopyAddress);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), garden);
    ClickWidget(dialog.bt_OpenBrowser);
    EXPECT_EQ(browser.Opened, QStringList{garden});
    EXPECT_FALSE(dialog.label_NoBrowser->isVisible());
    browser.Works = false;
    ClickWidget(dialog.bt_OpenBrowser);
    EXPECT_TRUE(dialog.label_NoBrowser->isVisible());

    // The secret is dots until asked for; the toggle says what it will do.
    EXPECT_EQ(dialog.EB_SharedSecret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.bt_ShowSecret->Caption(), QStringLiteral("Show"));
    ClickWidget(dialog.bt_ShowSecret);
    EXPECT_EQ(dialog.EB_SharedSecret->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.bt_ShowSecret->Caption(), QStringLiteral("Hide"));
    ClickWidget(dialog.bt_ShowSecret);
    EXPECT_EQ(dialog.EB_SharedSecret->echoMode(), QLineEdit::Password);

    // The keyboard: Tab in reading order, and Enter in a field saves once both look right.
    QTest::keyClicks(dialog.EB_ApiKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QTest::keyClicks(dialog.EB_SharedSecret, QStringLiteral("0123456789abcdef"));
    dialog.EB_Address->setFocus();
    QList<QWidget*> order{QApplication::focusWidget()};
    // Seven Tabs from the address field must visit all eight controls in order.
    for (int i = 0; i < 7; ++i) {
        PressKey(Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    const QList<QWidget*> expected{dialog.EB_Address, dialog.bt_OpenBrowser,  dialog.bt_CopyAddress,
                                   dialog.EB_ApiKey,  dialog.EB_SharedSecret, dialog.bt_ShowSecret,
                                   dialog.bt_Save,    dialog.bt_Cancel};
    EXPECT_EQ(order, expected);
    // Enter in the secret field saves, since both fields hold valid values.
    dialog.EB_SharedSecret->setFocus();
    PressKey(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// ---------------------------------------------------------------- the keys' file

namespace {

// Returns the permission bits, or -1 if stat fails, so a missing file never compares equal to
// 0600.
int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class ClearKeyVariables {
public:
    // Unsets the variables that could stand in for the file's key, secret and host, so the checks
    // read only what SaveKeys wrote.
    ClearKeyVariables() {
        qunsetenv("BRONTAIL_FLICKR_API_KEY");
        qunsetenv("BRONTAIL_FLICKR_SHARED_SECRET");
        qunsetenv("BRONTAIL_FLICKR_REST_HOST");
    }
};

}  // namespace

TEST_F(SignInDialogsTest, SaveKeysKeepsTheRestOfTheFileAndOnlyItsOwnerCanReadIt) {
    const ClearKeyVariables clear;
    const QString file = TFlickrConfig::FileName();
    EXPECT_EQ(file, Data() + QStringLiteral("flickr.ini"));
    // A comment, the old key under a lower-case name, and a second section: the save must keep the
    // other lines and replace the key whatever the case of its name.
    WriteBytes(file,
               "; where the program finds Flickr\n"
               "[Flickr]\n"
               "RestHost=http://127.0.0.1:8080\n"
               "# the old key\n"
               "apikey=00000000000000000000000000000000\n"
               "SharedSecret=1111111111111111\n"
               "\n"
               "[Other]\n"
               "Left=as it was\n");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString secret = QStringLiteral("fedcba9876543210");
    QString error;
    ASSERT_TRUE(TFlickrConfig::SaveKeys(file, key, secret, &error)) << error.toStdString();

    const TFlickrConfig config = TFlickrConfig::Load(file);
    EXPECT_EQ(config.ApiKey, key);
    EXPECT_EQ(config.SharedSecret, secret);
    EXPECT_EQ(config.RestHost, QStringLiteral("http://127.0.0.1:8080"));
    const QString text = QString::fromUtf8(ReadBytes(file));
    for (const char* kept :
         {"; where the program finds Flickr\n", "# the old key\n", "\n[Other]\nLeft=as it was\n"}) {
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("0000000000"))) << "the old key is replaced";
    EXPECT_EQ(text.count(QStringLiteral("apikey="), Qt::CaseInsensitive), 1);
    EXPECT_EQ(ModeOf(file), 0600) << "it holds a secret";
    // Only flickr.ini is in the folder afterwards, hidden files included.
    EXPECT_EQ(QDir(Data()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("flickr.ini")})
        << "no temporary file is left";

    // The secret kept elsewhere: no copy stays in the file.
    ASSERT_TRUE(TFlickrConfig::SaveKeys(file, key, QString(), &error)) << error.toStdString();
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(file)).contains(secret));
    EXPECT_EQ(TFlickrConfig::Load(file).ApiKey, key);
    EXPECT_TRUE(TFlickrConfig::Load(file).SharedSecret.isEmpty());

    // No file yet: it is made, with its section, private from the start.
    const QString fresh = Scratch(QStringLiteral("new/flickr.ini"));
    ASSERT_TRUE(TFlickrConfig::SaveKeys(fresh, key, secret, &error)) << error.toStdString();
    EXPECT_EQ(ModeOf(fresh), 0600);
    EXPECT_EQ(TFlickrConfig::Load(fresh).ApiKey, key);
    EXPECT_EQ(TFlickrConfig::Load(fresh).SharedSecret, secret);
}

TEST_F(SignInDialogsTest, SaveKeysIntoAFolderThatCannotBeWrittenSaysWhy) {
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString secret = QStringLiteral("fedcba9876543210");
    const QString notAFolder = Scratch(QStringLiteral("plain-file"));
    WriteBytes(notAFolder, "a file, not a folder");
    struct TCase {
        const char* Name;
        QString File;
    };
    std::vector<TCase> cases = {
        {"under a file", notAFolder + QStringLiteral("/flickr.ini")},
        {"in a missing folder", Scratch(QStringLiteral("gone")) + QStringLiteral("/flickr.ini")},
    };
    // section(..., 0, -2) drops the last part of the path, so for a scratch path ending in
    // locked/x, locked is that locked folder.
    const QString locked = Scratch(QStringLiteral("locked/x")).section(QLatin1Char('/'), 0, -2);
    WriteBytes(locked + QStringLiteral("/flickr.ini"), "[Flickr]\nRestHost=http://kept\n");
    if (geteuid() != 0) {  // the superuser writes into any folder
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        cases.push_back({"in a read-only folder", locked + QStringLiteral("/flickr.ini")});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        EXPECT_FALSE(TFlickrConfig::SaveKeys(c.File, key, secret, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(ReadBytes(locked + QStringLiteral("/flickr.ini")),
              QByteArray("[Flickr]\nRestHost=http://kept\n"))
        << "a failed write leaves the file as it was";
}

// ---------------------------------------------------------------- how they look

namespace {

// The room a label's caption needs, by the label's own drawing rules.
bool CaptionCut(const TMyLabel& label) {
    const QString caption = label.Caption();
    if (caption.isEmpty()) {
        return false;
    }
    const QFontMetrics metrics(label.font());
    // The width left for text after the border and margin on both sides; for example a 300-pixel
    // label with border 2 and margin 4 leaves 288.
    const int inner = label.width() - 2 * (label.BorderWidth() + label.TextMargin());
    const int flags = Qt::TextExpandTabs | (label.WordWrap() ? Qt::TextWordWrap : 0);
    // A 100000-pixel height lets boundingRect measure all the wrapped lines, and max(1, inner)
    // keeps the rectangle valid for a very narrow label.
    const QRect need =
        metrics.boundingRect(QRect(0, 0, std::max(1, inner), 100000), flags, caption);
    // Cut if the text is taller than the label less one border, or, when not wrapping, wider than
    // inner plus one margin.
    return need.height() > label.height() - label.BorderWidth() ||
           (!label.WordWrap() && need.width() > inner + label.TextMargin());
}

// What a person would see as broken: a control outside its parent or the window's frame, two
// side by side on top of each other, or words cut.
QStringList Problems(QDialog& dialog) {
    QStringList problems;
    const QRect inside = dialog.rect().adjusted(3, 3, -3, -3);  // within the 2-pixel frame
    const QList<QWidget*> all = dialog.findChildren<QWidget*>();
    for (QWidget* w : all) {
        // isVisibleTo skips the controls this state hides, even though the dialog itself is shown.
        if (!w->isVisibleTo(&dialog)) {
            continue;
        }
        const QString name =
            QString::fromLatin1(w->metaObject()->className()) +
            (qobject_cast<TMyLabel*>(w)
                 ? QStringLiteral(" \"%1\"").arg(static_cast<TMyLabel*>(w)->Caption())
                 : QString());
        const QRect inDialog(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        // A control counts as sticking out if it leaves the dialog's inner area or its own parent.
        if (!inside.contains(inDialog) || !w->parentWidget()->rect().contains(w->geometry())) {
            problems << name + QStringLiteral(" sticks out");
        }
        if (const auto* label = qobject_cast<TMyLabel*>(w); label && CaptionCut(*label)) {
            problems << name + QStringLiteral(" is cut");
        }
        // Only the visible direct children of one widget are compared pairwise, so controls in
        // different containers are never compared with each other.
        QList<QWidget*> kids;
        for (QObject* o : w->children()) {
            if (auto* kid = qobject_cast<QWidget*>(o); kid && kid->isVisibleTo(&dialog)) {
                kids << kid;
            }
        }
        for (int i = 0; i < kids.size(); ++i) {
            for (int j = i + 1; j < kids.size(); ++j) {
                if (kids[i]->geometry().intersects(kids[j]->geometry())) {
                    problems << name + QStringLiteral(" holds two controls on top of each other");
                }
            }
        }
    }
    return problems;
}

// Every state must pass Problems and keep the dialog at least 460 pixels wide; with BRONTAIL_SHOTS
// set, a picture of the state is saved there under the state's name.
void Hold(QDialog& dialog, const QString& state) {
    QTest::qWait(20);  // let the auto-sized labels and the layout settle
    const QStringList problems = Problems(dialog);
    EXPECT_TRUE(problems.isEmpty()) << state.toStdString() << ":\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(dialog.width(), 460) << state.toStdString();
    const QString shots = qEnvironmentVariable("BRONTAIL_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        dialog.grab().save(QStringLiteral("%1/%2.png").arg(shots, state));
    }
}

}  // namespace

// Each state of both dialogs, at the scale the run is given (the suite runs it at 1, 1.5 and
// 2), keeps every word in view: the windows grow to what they say.
TEST_F(SignInDialogsTest, EveryStateKeepsItsWordsInView) {
    for (const bool askCode : {false, true}) {
        const QString scheme = askCode ? QStringLiteral("oauth") : QStringLiteral("frob");
        TFlickr_AuthDlg dialog(nullptr, askCode);
        // A browser that always fails lets bt_OpenBrowser bring up label_NoBrowser, which is one
        // more state to check.
        dialog.OpenUrl = [](const QString&) { return false; };
        ShowActive(dialog);
        Hold(dialog, QStringLiteral("auth-%1-0").arg(scheme));
        // The stage 0 height is kept to check that going back to stage 0 returns to it.
        const int stage0 = dialog.height();
        dialog.SetStage(1);
        dialog.SetAddress(kAuthorize);
        Hold(dialog, QStringLiteral("auth-%1-1").arg(scheme));
        EXPECT_GT(dialog.height(), stage0) << "the address needs room";
        ClickWidget(dialog.bt_OpenBrowser);
        ASSERT_TRUE(dialog.label_NoBrowser->isVisible());
        Hold(dialog, QStringLiteral("auth-%1-1-nobrowser").arg(scheme));
        dialog.SetStage(0);
        Hold(dialog, QStringLiteral("auth-%1-0-again").arg(scheme));
        EXPECT_EQ(dialog.height(), stage0) << "back to its own size";
        dialog.reject();
    }

    TFlickr_KeyDlg keys;
    keys.OpenUrl = [](const QString&) { return false; };
    ShowActive(keys);
    Hold(keys, QStringLiteral("key-empty"));
    // A key with a space and an X, and a secret of only 10 digits, bring up both problem lines for
    // the key-errors state.
    QTest::keyClicks(keys.EB_ApiKey, QStringLiteral("0123456789abcdef 0123456789abcdeX"));
    QTest::keyClicks(keys.EB_SharedSecret, QStringLiteral("0123456789"));
    ClickWidget(keys.bt_OpenBrowser);
    ASSERT_TRUE(keys.label_ApiKeyProblem->isVisible());
    ASSERT_TRUE(keys.label_SharedSecretProblem->isVisible());
    Hold(keys, QStringLiteral("key-errors"));
    // setText replaces the bad input with valid values, and showing the secret gives the key-good
    // state its plain-text field.
    keys.EB_ApiKey->setText(QStringLiteral("0123456789abcdef0123456789abcdef"));
    keys.EB_SharedSecret->setText(QStringLiteral("0123456789abcdef"));
    ClickWidget(keys.bt_ShowSecret);
    Hold(keys, QStringLiteral("key-good"));
    keys.reject();
}
