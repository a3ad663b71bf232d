#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TForm1;

// "1" in section "common" of brontail.ini: photos opened from another program join the
// batch without the question.
inline const QString kAddOpenedWithoutAsking = QStringLiteral("AddOpenedWithoutAsking");

// Photos opened from outside the window (the command line, a file manager's "Open with",
// a second start handing them over) on their way into the batch. They go through the
// Import/Edit page's add run, as if chosen in its dialog, once the window is free: never
// inside a run that is under way or a dialog the user has not answered yet.
class TFileInbox : public QObject {
    Q_OBJECT
public:
    explicit TFileInbox(TForm1& window);

    // `ask`: whether to ask first ("Add 3 photos to the batch?") unless the user chose to
    // be asked no more. Photos given at start are not asked about: the user just opened them.
    void Offer(const QStringList& files, bool ask);
    // Photos waiting for the window to be free.
    int Waiting() const;

    struct TAnswer {
        bool Add = false;
        bool DontAskAgain = false;
    };
    // Asks whether to add `count` photos; a question box unless replaced.
    std::function<TAnswer(int count)> AskAdd;
    // Says why photos cannot be added now; a message box unless replaced.
    std::function<void(const QString& why)> Refuse;

    // "Add 1 photo to the batch?", "Add 3 photos to the batch?"
    static QString QuestionText(int count);

private:
    struct TOffer {
        QStringList Files;
        bool Ask = false;
    };
    bool WindowBusy() const;
    void Deliver();
    void Take(const TOffer& offer);
    void BringWindowUp();
    TAnswer AskWithBox(int count);

    TForm1& FWindow;
    std::vector<TOffer> FWaiting;
    QTimer FRetry;
};
