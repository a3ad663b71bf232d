#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The watermark apply run as the program does it: one text layer and one tiled text layer,
// applied through the engine; working copies go to `batches`.
class TBenchWatermark {
public:
    // `readable`: the same layers with a shadow, an outline and automatic colours on.
    // `cornerOnly`: the text box alone, in its corner, without the tiles.
    explicit TBenchWatermark(const QString& batches, bool readable = false,
                             bool cornerOnly = false);
    ~TBenchWatermark();
    // Starts a new batch of `files`. `thumbnails`: as in the window, each photo has a
    // thumbnail from when it was added, made again from its working copy once it is done;
    // without, as on the command line, there are none.
    void Add(const QStringList& files, bool thumbnails);
    // Applies the layers to the batch added in one run, as a user does; returns each photo's
    // time in ms (taken from the run's progress steps), empty on failure.
    std::vector<double> Apply();

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The rotate (a quarter turn clockwise) or resize (to half of 6000 pixels wide) run over all
// `files` as one batch, as the Import/Edit page runs it; working copies go to `batches`.
// False when a photo failed.
bool EditBatch(const QString& batches, const QStringList& files, bool rotate);
