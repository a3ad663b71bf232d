/*
 * Opens each dialog and message box the way the program does, while a repeating timer acts as the
 * user. The timer gives the first window found in front an Escape keystroke at its focused
 * control. Each case's opener reports whether the dialog's own result counts as a refusal. The
 * loop checks that a window was seen, that its title is not blank, that Escape hid it, that the
 * result was a refusal, and that nothing stays in front. Dialogs shown without an event loop of
 * their own are caught after the opener returns.
 */
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

#include "accounts/authdialogbox.h"
#include "accounts/engine/FlickrUserList.h"
#include "accounts/flickr_keydlg.h"
#include "accounts/flickr_selectuserdlg.h"
#include "accounts/frm_flickr.h"
#include "controls/MyHintWnd.h"
#include "controls/end_dlg.h"
#include "controls/errdlg.h"
#include "controls/flickr_progressdlg.h"
#include "importedit/frm_importedit.h"
#include "saveupload/engine/saverun.h"
#include "saveupload/flickr_advoptdlg.h"
#include "saveupload/frm_saveupload.h"
#include "support/tempdata.h"
#include "watermark/CharPickerDlg.h"
#include "watermark/TextPresetDlg.h"
#include "watermark/frm_WTM.h"
#include "window/application.h"
#include "window/iface.h"

// Every dialog of the program, opened as the program opens it: each has a window title, and
// Escape at whichever control has the focus closes it as a refusal.

namespace {

// What the person saw of the first window that came up, and what Escape did to it.
struct TSeen {
    QString Class;
    QString Title;
    bool Closed = false;
};

// The window in front: a popup that runs modally, or a modal dialog.
QWidget* FrontWindow() {
    // The popup is preferred when both exist, so a popup over a modal dialog is the one that gets
    // the key.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    return QApplication::activeModalWidget();
}

// Class and title are read before the key, because the key may hide the window. The key goes to
// the focused control, as a user's keystroke would.
void PressEscape(QWidget* window, TSeen& seen) {
    seen.Class = QString::fromLatin1(window->metaObject()->className());
    seen.Title = window->windowTitle();
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, Qt::Key_Escape);
    seen.Closed = !window->isVisible();
    // Shutting the window by force lets the later cases run and keeps their nothing-in-front check
    // meaningful. seen.Closed has already recorded the result.
    if (!seen.Closed) {
        // Left open by Escape: closed here so the test can go on and tell.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        }
        window->hide();
    }
}

// Runs `open`, which may hold the dialog's own loop; the first window in front gets Escape.
TSeen EscapeFirstWindow(const std::function<bool()>& open, bool& refused) {
    TSeen seen;
    bool pressed = false;
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* window = FrontWindow();
        if (!pressed && window && window->isVisible()) {
            pressed = true;
            PressEscape(window, seen);
        }
    });
    person.start();
    refused = open();
    person.stop();
    if (QWidget* window = FrontWindow(); !pressed && window && window->isVisible()) {
        PressEscape(window, seen);  // shown without a loop of its own
    }
    return seen;
}

}  // namespace

// Every case opens its dialog over a shown main window of fixed size that uses the fixture's data.
class DialogKeysTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Window = std::make_unique<TForm1>();
        Window->resize(952, 653);
        Window->show();
    }
    std::unique_ptr<TForm1> Window;
};

TEST_F(DialogKeysTest, EveryDialogHasATitleAndEscapeClosesItAsARefusal) {
    TForm1& w = *Window;
    TFrame_WTM& wtm = *w.frm_WTM;
    TFrame_ImportEdit& import = *w.frm_ImportEdit;
    TFrame_SaveUpload& save = *w.frm_SaveUpload;
    // section(…, 0, -2) drops the last path part, so the scratch path ending in pictures/x becomes
    // its pictures folder.
    const QString folder = Scratch(QStringLiteral("pictures/x")).section(QLatin1Char('/'), 0, -2);
    const QString message = QStringLiteral("Something to say");
    TFlickrUserList users;
    TFlickrUploadOptions defaults;
    TFlickrUploadOptions values;
    TFlickrProgressDlg* progress = nullptr;
    // Runs a temporary dialog modally. A refusal means exec() returned Rejected.
    const auto runs = [](QDialog&& dialog) { return dialog.exec() == QDialog::Rejected; };

    struct TCase {
        const char* Name;
        std::function<bool()> Open;  // true when the dialog came back refused
    };
    // Openers that have no result to give return true through the comma operator, so only the
    // title, closing and front checks apply to them.
    const TCase cases[] = {
        // The program's own dialogs.
        {"window's question", [&] { return w.AskUser(4) == TErrorDlg::mrCancel; }},
        {"save question",
         [&] { return save.AskUser(2, QStringLiteral("a.jpg"), {}) == TErrorDlg::mrCancel; }},
        {"import problem", [&] { return import.ShowProblem(7, QString()), true; }},
        {"save finished",
         [&] {
             // Escape counts as a refusal only when the end dialog returns none of the three named
             // choices.
             const int way = save.ShowEndDialog(folder, {});
             return way != TEndForm::mrBack && way != TEndForm::mrNewBatch &&
                    way != TEndForm::mrClose;
         }},
        {"upload finished",
         [&] { return save.ShowUploadEndDialog(QStringLiteral("https://example.org/")) == 0; }},
        {"upload options", [&] { return runs(TFlickrAdvOptDialog(defaults, values, &save)); }},
        {"output settings",
         [&] {
             // The settings dialog returns nothing, so a refusal is read as the output settings
             // left unchanged.
             const imaging::TOutputSettings before = save.SaveRunSettings().Output;
             save.menu_OutputSettingsClick();
             return save.SaveRunSettings().Output == before;
         }},
        {"upload progress",
         [&] {
             // Kept in progress so the end of the test can read its result and delete it.
             progress = new TFlickrProgressDlg(&save, 1);
             progress->Start();  // shown without a loop: the run drives it
             return true;
         }},
        {"preset editor", [&] { return runs(TTxtPresetDlg(&wtm)); }},
        {"special characters", [&] { return runs(TSCForm(&wtm)); }},
        {"Flickr sign-in", [&] { return runs(TFlickr_AuthDlg(&w)); }},
        {"Flickr sign-in code", [&] { return runs(TFlickr_AuthDlg(&w, true)); }},
        {"Flickr key", [&] { return runs(TFlickr_KeyDlg(&w)); }},
        {"Flickr user", [&] { return runs(TFlickr_UserSelectDlg(users, &w)); }},
        // Message boxes.
        {"reapply", [&] { return !wtm.AskReapply(1, 2); }},
        {"copy pictures", [&] { return !wtm.AskCopyPictures(); }},
        {"watermark error", [&] { return wtm.ReportWatermarkError(message), true; }},
        {"watermark skipped", [&] { return wtm.ReportSkipped({message}), true; }},
        {"files not added", [&] { return import.ReportNotAdded({message}), true; }},
        {"photos skipped", [&] { return import.ReportSkipped({message}), true; }},
        {"save yes or no", [&] { return !save.AskYesNo(message); }},
        {"save message", [&] { return save.ShowMessage(message), true; }},
        {"account message", [&] { return w.frm_Flickr->ShowMessage(message), true; }},
        {"missing hint", [&] { return wtm.Controls().box_Hint->OnResourceMissing(message), true; }},
        {"preset error", [&] { return TTxtPresetDlg(&wtm).ReportError(message), true; }},
        {"unexpected error",
         [&] {
             TApplication::ShowEscapedBox(message);  // shown once the event has unwound
             // Runs pending events, so the deferred box comes up while the timer is still running.
             QCoreApplication::processEvents();
             return true;
         }},
        // File and colour dialogs.
        {"watermark picture", [&] { return wtm.ChoosePicture(folder).isEmpty(); }},
        {"open watermark", [&] { return wtm.ChooseWatermarkToOpen(folder).isEmpty(); }},
        {"save watermark", [&] { return wtm.ChooseWatermarkToSave(folder).isEmpty(); }},
        {"add files", [&] { return import.ChooseFiles(folder).isEmpty(); }},
        {"save folder", [&] { return save.ChooseFolder(folder).isEmpty(); }},
        {"preset colour", [&] { return !TTxtPresetDlg(&wtm).PickColor(Qt::red).isValid(); }},
    };
    // SCOPED_TRACE tags every failure with the case name. The ASSERT below ends the test at the
    // first case where no window came up.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool refused = false;
        const TSeen seen = EscapeFirstWindow(c.Open, refused);
        ASSERT_FALSE(seen.Class.isEmpty()) << "no dialog came up";
        EXPECT_FALSE(seen.Title.trimmed().isEmpty()) << seen.Class.toStdString();
        EXPECT_TRUE(seen.Closed) << seen.Class.toStdString() << " stayed open";
        EXPECT_TRUE(refused) << seen.Class.toStdString();
        EXPECT_EQ(FrontWindow(), nullptr) << "nothing is left in front";
    }
    ASSERT_NE(progress, nullptr);
    // The opener could not report this dialog's result, so the effect of Escape is read from
    // ModalResult after the loop.
    EXPECT_EQ(progress->ModalResult, TFlickrProgressDlg::mrCancel) << "Escape cancels the run";
    delete progress;
}
