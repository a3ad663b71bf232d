/*
 * Reports a batch run's progress to a stdio stream and keeps the selection of a batch's photos
 * without a view. StartProcess picks the caption for a step, and each SetProgress call then prints
 * it with the count. On a terminal the bar is redrawn on one line, and EndProcess ends that line;
 * otherwise each call prints a whole line.
 */
#include "batchcli/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <map>

int TTermStrip::SelectedCount() const {
    return static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true));
}

// Whether the stream is a terminal is decided once, here; it chooses between the bar and plain
// lines for the report's whole life.
TTermReport::TTermReport(FILE* out) : FOut(out), FTerminal(isatty(fileno(out)) != 0) {}

void TTermReport::StartProcess(int captionIndex) {
    static const std::map<int, QString> captions = {
        {pcRotating, QStringLiteral("Rotating")},
        {pcResizing, QStringLiteral("Resizing")},
        {pcWatermarking, QStringLiteral("Watermarking")},
        {pcSaving, QStringLiteral("Writing")},
    };
    const auto found = captions.find(captionIndex);
    // An index with no caption of its own shows "Working" rather than failing.
    FCaption = found != captions.end() ? found->second : QStringLiteral("Working");
}

void TTermReport::SetProgress(int n, int total) {
    if (!FTerminal) {
        std::fprintf(FOut, "%s %d/%d\n", qPrintable(FCaption), n, total);
        std::fflush(FOut);
        return;
    }
    constexpr int kWidth = 30;
    // For example, n = 3 of total = 12 fills 30 * 3 / 12 = 7 cells with '#' and 23 with '.'; a
    // total of 0 shows a full bar.
    const int filled = total > 0 ? kWidth * n / total : kWidth;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    // The leading \r lets the next call overwrite this line, and %-13s pads the caption, so
    // "Writing" fully covers a longer caption such as "Watermarking".
    std::fprintf(FOut, "\r%-13s [%s] %d/%d", qPrintable(FCaption), qPrintable(bar), n, total);
    std::fflush(FOut);
    FOpenLine = true;
}

void TTermReport::EndProcess(bool) {
    // Only the bar leaves a line without its newline; in line-per-photo mode there is nothing to
    // close.
    if (FOpenLine) {
        std::fputc('\n', FOut);
        FOpenLine = false;
    }
}
