/*
 * Checks that TFrame_StatBar can run one process after another. StartProcess sets the caption and
 * clears the figures, SetProgress turns n of total into a 0–1000 position and an "n(total)" count,
 * and EndProcess hides the bar at once or after HideDelay. The delayed hide runs on a timer, and a
 * new StartProcess followed by ShowBar must cancel it.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include "controls/MyLabel.h"
#include "controls/frm_statbar.h"

TEST(StatusBarTest, FiguresAndTheDelayedHide) {
    TFrame_StatBar bar;
    bar.resize(600, 24);
    EXPECT_FALSE(bar.BarShown()) << "hidden at creation";

    bar.StartProcess(pcWatermarking);
    EXPECT_EQ(bar.ProcessText(), QStringLiteral("Watermarking"));
    bar.ShowBar();
    EXPECT_TRUE(bar.BarShown());
    const struct {
        int n, total, position;
        const char* text;
    } cases[] = {
        {3, 10, 300, "3(10)"}, {1, 3, 333, "1(3)"}, {2, 3, 666, "2(3)"}, {7, 7, 1000, "7(7)"}};
    // Position is n * 1000 / total cut down to a whole number: 1 of 3 gives 333 and 2 of 3 gives
    // 666, not 667, so a rounding formula would fail these cases.
    for (const auto& c : cases) {
        bar.SetProgress(c.n, c.total);
        EXPECT_EQ(bar.Position(), c.position) << c.text;
        EXPECT_EQ(bar.CountText(), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(bar.Controls().PB1->palette().color(QPalette::Highlight), QColor(0, 99, 220));

    bar.EndProcess(false);
    EXPECT_FALSE(bar.BarShown()) << "hidden at once";

    // Delayed: still shown, then hidden when the delay (a second, shortened here) is up.
    EXPECT_EQ(bar.HideDelay(), 1000);
    // A zero delay lets the timer fire on the next pass of the event loop, and qWaitFor spins that
    // loop for up to three seconds.
    bar.SetHideDelay(0);
    bar.StartProcess(2);
    bar.ShowBar();
    bar.EndProcess(true);
    EXPECT_TRUE(bar.BarShown());
    EXPECT_TRUE(bar.HidePending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.BarShown(); }, 3000));
    EXPECT_FALSE(bar.HidePending());

    // A new process inside the delay is not hidden by the old timer.
    bar.StartProcess(6);
    bar.ShowBar();
    bar.EndProcess(true);
    ASSERT_TRUE(bar.HidePending());
    bar.StartProcess(7);
    EXPECT_EQ(bar.CountText(), QString());
    EXPECT_EQ(bar.Position(), 0);
    bar.ShowBar();
    EXPECT_FALSE(bar.HidePending());
    // Runs what the old timer would have done; the bar must stay shown because ShowBar for process
    // 7 already cancelled the pending hide.
    bar.FinishPendingHide();
    QApplication::processEvents();
    EXPECT_TRUE(bar.BarShown());
}

// From the second run on, the captions still show whole and size to their own text.
TEST(StatusBarTest, CaptionsKeepTheirWholeHeightAndFitTheirText) {
    TFrame_StatBar bar;
    bar.resize(600, 30);
    bar.show();
    for (int caption : {pcRotating, pcLoading, pcSaving}) {
        bar.StartProcess(caption);
        bar.ShowBar();
        // The count first holds "10(100)" and then the narrower "2(3)", so the width check below
        // catches a label that kept the width of its longest text.
        bar.SetProgress(10, 100);
        bar.SetProgress(2, 3);
        QApplication::processEvents();
        const QSize wanted = bar.Controls().label_ProcStat->sizeHint();
        EXPECT_GE(bar.Controls().label_ProcStat->height(), wanted.height()) << caption;
        EXPECT_LE(std::abs(bar.Controls().label_ProcStat->width() - wanted.width()), 2) << caption;
        EXPECT_LE(bar.Controls().label_ExStat->width(),
                  bar.Controls().label_ExStat->sizeHint().width() + 2)
            << "the count is as wide as its own text, not the widest it ever held";
        EXPECT_GE(bar.Controls().label_ExStat->height(),
                  bar.Controls().label_ExStat->sizeHint().height());
        bar.EndProcess(false);
    }
}
