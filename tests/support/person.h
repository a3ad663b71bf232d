#pragma once

#include <QApplication>
#include <QTimer>
#include <deque>
#include <functional>

// The person in front of the screen: answers whichever modal window is up, one step at a
// time, by clicking and typing into the real dialogs. A step returns true when it is done
// with the window it was given.
class TPerson {
public:
    using TStep = std::function<bool(QWidget* modal)>;
    TPerson() {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && !Steps.empty() && Steps.front()(modal)) {
                Steps.pop_front();
            }
        });
        FTimer.start();
    }
    TPerson(const TPerson&) = delete;
    TPerson& operator=(const TPerson&) = delete;

    // A step for a window of one class only.
    template <typename T>
    void On(std::function<void(T&)> act) {
        Steps.push_back([act](QWidget* modal) {
            auto* window = qobject_cast<T*>(modal);
            if (window) {
                act(*window);
            }
            return window != nullptr;
        });
    }

    std::deque<TStep> Steps;

private:
    QTimer FTimer;
};
