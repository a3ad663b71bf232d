/*
 * Wraps every event delivery in a try block so that an exception thrown by a handler ends only
 * that delivery. The reason is put into words, logged, and passed to the replaceable
 * ReportEscaped. By default that shows one queued message box at a time, so the box never opens
 * inside the handler that failed.
 */
#include "window/application.h"

#include <QMessageBox>
#include <QPointer>

#include <exception>
#include <new>

void TApplication::ShowEscapedBox(const QString& what) {
    // The flag is shared by all calls; every report is logged, even while a box is up.
    static bool showing = false;
    qCritical("An action was stopped by an error: %s", qPrintable(what));
    if (showing) {
        return;  // one box at a time; the log has the rest
    }
    // Shown after the event that failed has unwound: no modal loop inside a half-done handler.
    QMetaObject::invokeMethod(
        qApp,
        [what] {
            showing = true;
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                                  TApplication::EscapedText(what));
            showing = false;
        },
        Qt::QueuedConnection);
}

std::function<void(const QString&)> TApplication::ReportEscaped = TApplication::ShowEscapedBox;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString TApplication::EscapedText(const QString& what) {
    return QStringLiteral(
               "An unexpected error stopped the last action:\n%1\n\nThe program goes on; "
               "your photos and settings are as they were.")
        .arg(what);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    QString what;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        what = QStringLiteral("not enough memory");
    } catch (const std::exception& e) {
        what = QString::fromLocal8Bit(e.what());
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    // With an empty ReportEscaped nothing is reported, not even to the log. Returning false treats
    // the event as not handled.
    if (ReportEscaped) {
        ReportEscaped(what);
    }
    return false;
}
