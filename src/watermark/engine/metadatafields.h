#pragma once

#include "imaging/outputsettings.h"
#include "watermark/engine/placeholders.h"

// The metadata fields the user typed (artist, copyright, credit, contact), made ready for one
// photo: the watermark placeholders in them ({artist}, {date:yyyy}, {camera}, ...) filled from
// the photo's facts as a text layer fills them, on one line and trimmed. A field that is empty
// once filled is left out of the photo. The choices of what to keep are taken as they are.
imaging::TMetadataSettings FillMetadataFields(const imaging::TMetadataSettings& typed,
                                              const TPhotoFacts& facts);

// The same for the photo whose original is at `sourcePath`, `position` in the batch (from
// 1): its facts are read from that file's header only when a field quotes one. On a worker.
imaging::TMetadataSettings FillMetadataFieldsFor(const imaging::TMetadataSettings& typed,
                                                 const QString& sourcePath, int position);
