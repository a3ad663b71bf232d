/*
 * Keeps the upload panel's metadata over the batch items, with the strip's selection deciding
 * which items the editors write to. SelectionChanged says what the editors show. Description and
 * tags typed with several photos selected wait in pending strings, together with their targets'
 * indices, until the next selection change appends them. The set list and the offered sets are
 * rebuilt from the known photosets on each change, and StoreSetList writes them back to the
 * selected items. The static account reads touch only the client and options passed in;
 * ShowAccount and KeepAccountPrefs copy their results in.
 */
#include "saveupload/engine/uploadmeta.h"

#include <QFileInfo>

#include "accounts/engine/flickrsession.h"
#include "core/batch.h"
#include "core/thumbstrip.h"
#include "flickr/dFlickr.h"

// ---------------------------------------------------------------- the photo's own texts

QString KeywordsAsTags(const QStringList& keywords) {
    // Quotes are removed before simplified(), so a keyword of only quotes and spaces becomes empty
    // and is dropped. ' New  "York" ' becomes New York, then "New York" in quotes.
    QStringList tags;
    for (const QString& keyword : keywords) {
        const QString tag = QString(keyword).remove(QLatin1Char('"')).simplified();
        if (tag.isEmpty()) {
            continue;
        }
        tags << (tag.contains(QLatin1Char(' ')) ? QLatin1Char('"') + tag + QLatin1Char('"') : tag);
    }
    return tags.join(QLatin1Char(' '));
}

TUploadTexts UploadTextsOf(const TBatchItem& item) {
    // Each field falls back on its own: a typed description is kept while an empty typed title
    // still takes the photo's own.
    return {.Title = item.Title.isEmpty() ? item.OwnTitle : item.Title,
            .Description = item.Description.isEmpty() ? item.OwnDescription : item.Description,
            .Tags = item.Tags.isEmpty() ? KeywordsAsTags(item.OwnKeywords) : item.Tags};
}

// ---------------------------------------------------------------- the account

TFlickr* TUploadMeta::Flickr() const {
    return FSession ? &FSession->Client() : nullptr;
}

namespace {

// Each read goes through the client's one REST routine so that it carries the read's own
// options (its Cancel above all); the client's members would send it without them.
void Read(TFlickr& flickr, const char* method, const TFlickrParamArray& params,
          TFlickrAuthLevel level, const TFlickrRequestOptions& options, TFlickrXml& target) {
    flickr.Evaluate(flickr.DoRequest(QLatin1String(method), params, level, options), target);
}

// Flickr's "lots" is no limit; a figure that is missing or unreadable allows no new set.
int SetAllowanceOf(const QString& remaining) {
    // "lots" gives -1 and "12" gives 12. An empty or non-numeric figure gives 0, which
    // CanCreateSet reads as no set allowed.
    if (remaining == QLatin1String("lots")) {
        return -1;
    }
    bool ok = false;
    const int value = remaining.toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

// Flickr gives a pro account no monthly limit (a maximum of 0, or no remaining figure), and
// may give no figure at all; neither is a negative volume.
QString TUploadMeta::LeftMonthTextOf(qint64 maxKB, qint64 remainingKB, bool isPro) {
    // A pro account with a maximum of 0 reads as unlimited; a free account with 0, or a negative
    // remainder, gets the dash.
    if (isPro && maxKB == 0) {
        return QStringLiteral("unlimited");
    }
    if (maxKB <= 0 || remainingKB < 0) {
        return QStringLiteral("\u2014");
    }
    // Kilobytes to megabytes with one decimal: 1536000 KB gives "1500.0 Mb".
    return QString::asprintf("%.1f Mb", static_cast<double>(remainingKB) / 1024.0);
}

TAccountReadout TUploadMeta::ReadAccount(TFlickr& flickr, bool withSets,
                                         const TFlickrRequestOptions& options) {
    TAccountReadout readout;
    TFlickrPeople me(&flickr, flickr.NSID);
    // An error thrown here ends the read before the sets are asked for.
    Read(flickr, "flickr.people.getUploadStatus", {}, alOptionalRead, options, me);
    readout.LeftMonth =
        LeftMonthTextOf(me.BandwidthMaxKB, me.BandwidthRemainingKB, me.IsPro == QLatin1String("1"));
    readout.NewSetAllowance = SetAllowanceOf(me.SetsRemaining);
    if (withSets) {
        TFlickrPhotosetList sets(&flickr);
        Read(flickr, "flickr.photosets.getList", {{QStringLiteral("user_id"), flickr.NSID}},
             alOptionalRead, options, sets);
        for (qsizetype i = 0; i < sets.Count(); ++i) {
            readout.Photosets.push_back({sets.GetPhotoset(i)->Title, sets.GetPhotoset(i)->Id});
        }
        // Only a read that asked for the sets marks them, so ShowAccount keeps the previous list
        // after a quota-only read.
        readout.HasSets = true;
    }
    return readout;
}

void TUploadMeta::ShowAccount(const TAccountReadout& readout) {
    FLeftMonth = readout.LeftMonth;
    FNewSetAllowance = readout.NewSetAllowance;
    if (readout.HasSets) {
        FPhotosets = readout.Photosets;
    }
}

bool TUploadMeta::ReplaceAvailable(bool accountIsPro) const {
    const TFlickr* flickr = Flickr();
    // Needs a session, a pro account, a batch imported from Flickr, and the batch's owner equal to
    // the signed-in NSID.
    return flickr && accountIsPro && FBatch.FromFlickr && FBatch.FlickrOwnerId == flickr->NSID;
}

// ---------------------------------------------------------------- upload options

TFlickrUploadOptions TUploadMeta::ReadAccountPrefs(TFlickr& flickr,
                                                   const TFlickrRequestOptions& options) {
    TFlickrPrefs prefs(&flickr);
    // The four methods fill one prefs object in turn; an exception from any of them skips the rest
    // and reaches the caller.
    for (const char* method : {"flickr.prefs.getContentType", "flickr.prefs.getSafetyLevel",
                               "flickr.prefs.getPrivacy", "flickr.prefs.getHidden"}) {
        Read(flickr, method, {}, alRead, options, prefs);
    }
    TFlickrUploadOptions read;
    read.ContentType = prefs.ContentType;
    read.SafetyLevel = prefs.SafetyLevel;
    read.Privacy = prefs.Privacy;
    read.Hidden = prefs.Hidden;
    return read;
}

void TUploadMeta::KeepAccountPrefs(const TFlickrUploadOptions& prefs) {
    FAccountDefaults = prefs;
    FAccountDefaults.PrefsLoaded = true;
}

TFlickrUploadOptions TUploadMeta::OptionsForSelection() const {
    TFlickrUploadOptions values = FAccountDefaults;
    const std::vector<TBatchItem*> items = SelectedItems();
    // Several photos, or one without options of its own, start from the account defaults;
    // PrefsLoaded always comes from the defaults.
    if (items.size() == 1 && items.front()->HasOwnOptions) {
        const TBatchItem& item = *items.front();
        values.ContentType = item.ContentType;
        values.SafetyLevel = item.SafetyLevel;
        values.Privacy = item.Privacy;
        values.Hidden = item.Hidden;
    }
    return values;
}

void TUploadMeta::ApplyOptions(const TFlickrUploadOptions& values) {
    for (TBatchItem* item : SelectedItems()) {
        item->ContentType = values.ContentType;
        item->SafetyLevel = values.SafetyLevel;
        item->Privacy = values.Privacy;
        item->Hidden = values.Hidden;
        // From here the item carries its own options, which UploadFieldsOf reads only when this
        // flag is set.
        item->HasOwnOptions = true;
    }
}

// ---------------------------------------------------------------- selection and texts

std::vector<TBatchItem*> TUploadMeta::SelectedItems() const {
    std::vector<TBatchItem*> items;
    if (!FStrip) {
        return items;
    }
    for (int k = 0; k < FStrip->Count(); ++k) {
        if (FStrip->IsSelected(k)) {
            // Strip entries whose id names no batch item are skipped, so the result can be shorter
            // than the strip's selection.
            if (TBatchItem* item = FBatch.Item(FStrip->ImageId(k))) {
                items.push_back(item);
            }
        }
    }
    return items;
}

TBatchItem* TUploadMeta::ShownItem(int index, bool selecting) const {
    if (!FStrip) {
        return nullptr;
    }
    if (selecting) {
        return FBatch.Item(FStrip->ImageId(index));
    }
    // Walks the selection order from the newest back and takes the first entry other than index:
    // with order 2, 5, 7 and 7 deselected, it shows 5.
    const std::vector<int> order = FStrip->SelectionOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it != index) {
            return FBatch.Item(FStrip->ImageId(*it));
        }
    }
    return nullptr;
}

TMetadataShown TUploadMeta::SelectionChanged(bool several, int index, bool selecting,
                                             bool replacing) {
    // Replace's kept list belongs to the old selection. Pending texts reach their recorded targets
    // before the new selection's items are read.
    FSavedSetList.clear();
    FlushPendingAdditions();
    TMetadataShown shown;
    shown.Several = several;
    if (several) {
        // With several photos the list starts empty and every known set is offered.
        FillSets({});
        shown.Enabled = true;
        return shown;
    }
    TBatchItem* item = ShownItem(index, selecting);
    if (!item) {
        ClearSets();
        return shown;
    }
    // The file's name stands in for a title only where the photo has none of its own.
    if (item->Title.isEmpty() && item->OwnTitle.isEmpty()) {
        // Written into the item, so the file name goes up as the title unless the user types
        // another.
        item->Title = QFileInfo(item->CurrentPath).completeBaseName();
    }
    shown.Enabled = true;
    shown.Title = item->Title;
    shown.Description = item->Description;
    shown.Tags = item->Tags;
    shown.OwnTitle = item->OwnTitle;
    shown.OwnDescription = item->OwnDescription;
    shown.OwnTags = KeywordsAsTags(item->OwnKeywords);
    // Replacing shows the photo's source set; otherwise its newline-separated list, where FillSets
    // drops empty entries.
    FillSets(replacing ? QStringList{item->SetTitle} : item->Sets.split(QLatin1Char('\n')));
    return shown;
}

void TUploadMeta::TitleTyped(const QString& text) {
    // The title goes straight to every selected photo; only description and tags wait as pending
    // text.
    for (TBatchItem* item : SelectedItems()) {
        item->Title = text;
    }
}

void TUploadMeta::RememberPendingTargets(const std::vector<TBatchItem*>& items) {
    // Kept as batch indices, so a flush after the selection moved still finds these items.
    FPendingTargets.clear();
    for (const TBatchItem* item : items) {
        FPendingTargets.push_back(item->Index);
    }
}

// One photo's own text, or with several selected the text pending for them.
void TUploadMeta::TextTyped(QString TBatchItem::*field, QString& pending, const QString& text) {
    const std::vector<TBatchItem*> items = SelectedItems();
    // The editor's whole text replaces the pending one on each change; with nothing selected the
    // typing is ignored.
    if (items.size() > 1) {
        pending = text;
        RememberPendingTargets(items);
    } else if (items.size() == 1) {
        items.front()->*field = text;
        // Typing for one photo drops any text pending for several.
        pending.clear();
    }
}

void TUploadMeta::DescriptionTyped(const QString& text) {
    TextTyped(&TBatchItem::Description, FPendingDescription, text);
}

void TUploadMeta::TagsTyped(const QString& text) {
    TextTyped(&TBatchItem::Tags, FPendingTags, text);
}

void TUploadMeta::FlushPendingAdditions() {
    std::vector<TBatchItem*> items;
    // Indices no longer in the batch are dropped. If fewer than two targets remain, the pending
    // text is discarded.
    for (int index : FPendingTargets) {
        if (TBatchItem* item = FBatch.Item(index)) {
            items.push_back(item);
        }
    }
    FPendingTargets.clear();
    if (items.size() > 1) {
        // The text is added to what the photo would have gone up with, its own where the
        // user had typed nothing.
        auto append = [](QString& target, const QString& own, const QString& addition) {
            if (addition.isEmpty()) {
                return;
            }
            // With an empty description, an own text of "Beach" and an addition of "Trip", the
            // result is Beach\r\nTrip; with no own text it is just "Trip".
            if (target.isEmpty()) {
                target = own;
            }
            if (!target.isEmpty()) {
                target += QStringLiteral("\r\n");
            }
            target += addition;
        };
        for (TBatchItem* item : items) {
            append(item->Description, item->OwnDescription, FPendingDescription);
            append(item->Tags, KeywordsAsTags(item->OwnKeywords), FPendingTags);
        }
    }
    FPendingDescription.clear();
    FPendingTags.clear();
}

// ---------------------------------------------------------------- sets

void TUploadMeta::FillSets(const QStringList& titles) {
    FSetList.clear();
    for (const QString& t : titles) {
        if (!t.isEmpty()) {
            FSetList << t;
        }
    }
    FOffered.clear();
    for (const TPhotosetEntry& set : FPhotosets) {
        if (!FSetList.contains(set.Title)) {
            FOffered << set.Title;
        }
    }
}

void TUploadMeta::ClearSets() {
    FSetList.clear();
    FOffered.clear();
}

void TUploadMeta::StoreSetList() {
    const QString sets = FSetList.join(QLatin1Char('\n'));
    for (TBatchItem* item : SelectedItems()) {
        item->Sets = sets;
    }
}

void TUploadMeta::ChooseOfferedSet(int k) {
    if (k >= 0 && k < FOffered.size()) {
        FSetList << FOffered.takeAt(k);
    }
    // Stored even for an out-of-range k, which leaves the list as it was.
    StoreSetList();
}

void TUploadMeta::RemoveListedSet(int row) {
    if (row >= 0 && row < FSetList.size()) {
        FOffered << FSetList.takeAt(row);
        StoreSetList();
    }
}

void TUploadMeta::NewSetEntered(const QString& title) {
    if (!title.isEmpty()) {
        FSetList << title;
        // Appended without an id, so the upload run creates the set with the first photo that
        // joins it.
        FPhotosets.push_back({title, QString()});
        // No limit (-1) and none left (0) stay as they are.
        if (FNewSetAllowance > 0) {
            --FNewSetAllowance;
        }
    }
    StoreSetList();
}

void TUploadMeta::ReplaceToggled(bool on) {
    if (on) {
        // The joined list is kept aside. The list shows the source set only when exactly one photo
        // is selected, and nothing is stored to the items.
        FSavedSetList = FSetList.join(QLatin1Char('\n'));
        FSetList.clear();
        const std::vector<TBatchItem*> items = SelectedItems();
        if (items.size() == 1) {
            FSetList << items.front()->SetTitle;
        }
    } else if (!FSavedSetList.isEmpty()) {
        FSetList = FSavedSetList.split(QLatin1Char('\n'));
    }
}
