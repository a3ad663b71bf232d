#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "controls/runguard.h"
#include "support/person.h"
#include "window/application.h"

namespace {

// A control whose handler fails the way a library deep below it can.
class TFailingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    int Presses = 0;

protected:
    void customEvent(QEvent*) override {
        ++Presses;
        throw std::out_of_range("value 0 of 0");
    }
};

// An event delivered by the event loop, as a queued call of the program's would be. (Not a
// mouse event: Qt's own mouse code leaks the event when a handler throws through it, which
// the leak checker would rightly report.)
void Press(QWidget* widget) {
    QApplication::postEvent(widget, new QEvent(QEvent::User));
    QApplication::sendPostedEvents(widget, QEvent::User);
}

}  // namespace

// An exception thrown in an event handler stops at the event loop: the window stays, the
// next click is handled again, and the user reads what happened in a real message box.
TEST(ApplicationTest, AnExceptionInAHandlerStopsAtTheEventLoopAndTheUserIsTold) {
    const auto testReport = TApplication::ReportEscaped;
    QStringList reported;
    TApplication::ReportEscaped = [&](const QString& what) { reported << what; };
    QWidget window;
    auto* button = new TFailingButton(QStringLiteral("Rotate"), &window);
    window.show();
    Press(button);
    EXPECT_EQ(reported, QStringList{"value 0 of 0"});
    EXPECT_TRUE(window.isVisible());

    TApplication::ReportEscaped = TApplication::ShowEscapedBox;
    TPerson person;
    QString seen;
    person.On<QMessageBox>([&](QMessageBox& box) {
        seen = box.text();
        box.button(QMessageBox::Ok)->click();
    });
    Press(button);
    QElapsedTimer waited;
    waited.start();
    while (!person.Steps.empty() && waited.elapsed() < 10000) {
        QTest::qWait(10);
    }
    TApplication::ReportEscaped = testReport;
    EXPECT_TRUE(person.Steps.empty()) << "no message box came up";
    EXPECT_EQ(seen, TApplication::EscapedText(QStringLiteral("value 0 of 0")));
    EXPECT_EQ(button->Presses, 2);
    EXPECT_TRUE(window.isVisible());
}

// The run guard puts everything back on every way out, an exception included; an inner
// guard leaves the outer run's state alone.
TEST(RunGuardTest, EverythingIsBackOnEveryWayOut) {
    const auto windowHook = TRunGuard::WindowHook;
    QList<std::pair<bool, bool>> calls;
    TRunGuard::WindowHook = [&](bool running, bool cancellable) {
        calls << std::make_pair(running, cancellable);
    };
    QWidget page;
    page.show();
    try {
        const TRunGuard guard(&page, true);
        EXPECT_FALSE(page.isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { const TRunGuard inner(&page); }
        EXPECT_FALSE(page.isEnabled()) << "the inner run's end is not the outer run's";
        EXPECT_TRUE(TRunGuard::Active());
        TRunGuard::RequestCancel();
        EXPECT_TRUE(TRunGuard::CancelRequested());
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(page.isEnabled());
    EXPECT_FALSE(TRunGuard::Active());
    EXPECT_FALSE(TRunGuard::CancelRequested());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(calls, (QList<std::pair<bool, bool>>{{true, true}, {false, false}}));

    // A page that was disabled before the run stays disabled; a run that cannot be
    // cancelled ignores the request.
    page.setEnabled(false);
    {
        const TRunGuard guard(&page);
        TRunGuard::RequestCancel();
        EXPECT_FALSE(TRunGuard::CancelRequested());
    }
    EXPECT_FALSE(page.isEnabled());
    TRunGuard::WindowHook = windowHook;
}
