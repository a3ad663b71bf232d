#pragma once

#include <QApplication>
#include <functional>

// The program's application object. An exception that escapes an event handler would take
// the window, and everything the user has done since the start, down with it: here it stops
// at the event loop instead, the action that raised it ends, and the user is told.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Tells the user about an exception stopped here. By default a message box, shown once
    // the event that raised it is over; replaceable so a test run can fail instead.
    static std::function<void(const QString& what)> ReportEscaped;

    // The message box (the default report) and its words.
    static void ShowEscapedBox(const QString& what);
    static QString EscapedText(const QString& what);
};
