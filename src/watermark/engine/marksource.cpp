#include "watermark/engine/marksource.h"

#include <utility>

#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "watermark/engine/contrast.h"
#include "watermark/engine/engine.h"

namespace {

void Fail(QString* error, const QString& why) {
    if (error) {
        *error = why;
    }
}

// The photo as the layers drawn earlier left it, composed as Apply composes a working copy.
QImage WithMarks(const QImage& photo, std::vector<TPhotoOverlay> marks) {
    if (marks.empty()) {
        return photo;
    }
    imaging::TPicture picture = imaging::TPicture::FromQImage(photo);
    if (!picture.ComposeOver(std::move(marks))) {
        return QImage();
    }
    return picture.ToQImage();
}

}  // namespace

TWTMMarkSource::TWTMMarkSource(TMarkRecipe recipe, std::shared_ptr<const TMarkSource> below)
    : FRecipe(std::move(recipe)), FBelow(std::move(below)) {}

std::vector<TPhotoOverlay> TWTMMarkSource::OverlaysFor(const QImage& photo, QString* error) const {
    if (photo.isNull()) {
        Fail(error, QStringLiteral("there is no photo to draw the watermark on"));
        return {};
    }
    QString why;
    std::vector<TPhotoOverlay> marks;
    if (FBelow) {
        marks = FBelow->OverlaysFor(photo, &why);
        if (!why.isEmpty()) {
            Fail(error, why);
            return {};
        }
    }
    TWTMEngine::TDrawnMarks own = TWTMEngine::DrawRecipe(FRecipe, photo.size(), &why);
    if (!why.isEmpty()) {
        Fail(error, why);
        return {};
    }
    if (!own.Choices.empty()) {
        // Judged as Apply judges a photo: by a small copy of what lies under the new layers.
        // A copy that cannot be made reads as mid-grey, as it does in Apply.
        const QImage under = WithMarks(photo, marks);
        const QImage small =
            imaging::ShrinkToBox(under, FRecipe.InkBox.width(), FRecipe.InkBox.height());
        PickOverlays(own.Overlays, own.Choices, small, photo.size());
    }
    marks.insert(marks.end(), std::make_move_iterator(own.Overlays.begin()),
                 std::make_move_iterator(own.Overlays.end()));
    return marks;
}
