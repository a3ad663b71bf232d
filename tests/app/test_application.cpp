#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "app/application.h"
#include "support/person.h"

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
