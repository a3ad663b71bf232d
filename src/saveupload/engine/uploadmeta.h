#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "saveupload/engine/uploadoptions.h"
#include "saveupload/engine/uploadrun.h"

class TBatch;
struct TBatchItem;
class TFlickr;
class TFlickrSession;
class TThumbStrip;
struct TFlickrRequestOptions;

// What the upload panel shows of the signed-in account.
struct TAccountReadout {
    QString LeftMonth;        // LeftMonthTextOf the quota
    int NewSetAllowance = 0;  // -1: no limit
    bool HasSets = false;     // the sets were read too
    TPhotosetList Photosets;  // in Flickr's order
};

// What the metadata editors show after the selection changed.
struct TMetadataShown {
    bool Enabled = false;  // false: nothing to edit, the editors are cleared and disabled
    bool Several = false;  // text typed is added to each selected photo's own
    QString Title;
    QString Description;
    QString Tags;
    // What the photo says of itself, shown in an editor left empty: it goes up unless the
    // user types something else. Empty with several photos selected.
    QString OwnTitle;
    QString OwnDescription;
    QString OwnTags;
};

// The keywords as Flickr's tags field takes them: separated by spaces, a keyword with a space
// in double quotes ("New York" -> "\"New York\""), double quotes inside a keyword dropped
// (Flickr's tags have no way to carry them).
QString KeywordsAsTags(const QStringList& keywords);

// The title, description and tags a photo goes up with: what the user typed (or what came
// from Flickr), and where that is empty what the photo's own metadata says.
struct TUploadTexts {
    QString Title;
    QString Description;
    QString Tags;
};
TUploadTexts UploadTextsOf(const TBatchItem& item);

// The metadata of an upload, without widgets: which photos the editors work on, what they
// show, the description and tags typed for several photos that wait to be added to each of
// them, the sets the photos join and the sets on offer, and what the signed-in account says
// (quota, its sets, how many new sets it may make, its upload defaults, whether Replace can
// be used). The Save/Upload page shows what it answers and tells it what the user did.
class TUploadMeta {
public:
    explicit TUploadMeta(TBatch& batch) : FBatch(batch) {}

    // The program's Flickr session: who is signed in, and its client for Replace's check.
    void SetSession(TFlickrSession* session) { FSession = session; }
    // The thumbnails whose selection the editors follow; none while the page is not shown.
    void SetStrip(const TThumbStrip* strip) { FStrip = strip; }

    // ---- the account, read on a worker and shown on the window's thread
    // The quota and the new-set allowance, and with `withSets` the account's sets. Touches
    // nothing but the client (which the caller holds busy); throws what the client throws.
    // The options carry the read's Cancel to each of its requests.
    static TAccountReadout ReadAccount(TFlickr& flickr, bool withSets,
                                       const TFlickrRequestOptions& options);
    // What a read brought becomes what the panel shows.
    void ShowAccount(const TAccountReadout& readout);
    // Replace is for a pro account's own photos, imported from its photostream.
    bool ReplaceAvailable(bool accountIsPro) const;
    // "1234.5 Mb" left this month, "unlimited", "—" when Flickr gives no figure, "---" until
    // the quota has been read.
    const QString& LeftMonthText() const { return FLeftMonth; }
    // The month's volume left as Flickr reports it (kilobytes; below zero or absent when it
    // gives none) for an account with `maxKB` a month (0: no limit set).
    static QString LeftMonthTextOf(qint64 maxKB, qint64 remainingKB, bool isPro);
    int NewSetAllowance() const { return FNewSetAllowance; }  // -1: no limit
    bool CanCreateSet() const { return FNewSetAllowance != 0; }
    // The account's sets by title; sets named here and not yet made have no id.
    TPhotosetList& Photosets() { return FPhotosets; }
    const TPhotosetList& Photosets() const { return FPhotosets; }

    // ---- upload options
    const TFlickrUploadOptions& AccountDefaults() const { return FAccountDefaults; }
    // Another account signs in: its defaults are read again when next needed.
    void ForgetAccountPrefs() { FAccountDefaults.PrefsLoaded = false; }
    // The account's defaults for new uploads, as ReadAccount reads; KeepAccountPrefs makes
    // them the page's until another account signs in.
    static TFlickrUploadOptions ReadAccountPrefs(TFlickr& flickr,
                                                 const TFlickrRequestOptions& options);
    void KeepAccountPrefs(const TFlickrUploadOptions& prefs);
    // What the options dialog starts from: the one selected photo's own options, else the
    // account's defaults.
    TFlickrUploadOptions OptionsForSelection() const;
    // The options chosen become every selected photo's own.
    void ApplyOptions(const TFlickrUploadOptions& values);

    // ---- selection and typed texts
    std::vector<TBatchItem*> SelectedItems() const;
    // After the selection changed: `several` photos are selected, or the one shown is the
    // one at `index` just selected or, after `index` was deselected, the last other one in
    // the order of selection. Texts pending for several photos are added to them first.
    // `replacing`: the set list shows the set a photo came from instead of its own.
    TMetadataShown SelectionChanged(bool several, int index, bool selecting, bool replacing);
    // Text typed: the title of every selected photo; one photo's description or tags, or
    // with several selected the text pending for them.
    void TitleTyped(const QString& text);
    void DescriptionTyped(const QString& text);
    void TagsTyped(const QString& text);
    const QString& PendingDescription() const { return FPendingDescription; }
    const QString& PendingTags() const { return FPendingTags; }
    // Adds the pending texts, each on a line of its own, to the photos selected when they
    // were typed (still when the selection has moved away from some of them since).
    void FlushPendingAdditions();

    // ---- sets
    const QStringList& SetList() const { return FSetList; }      // the sets the photos join
    const QStringList& OfferedSets() const { return FOffered; }  // the others, to choose
    void ChooseOfferedSet(int k);
    void RemoveListedSet(int row);
    // A new set typed in (nothing for an empty title); it counts against the allowance.
    void NewSetEntered(const QString& title);
    // Nothing selected: no sets listed or offered.
    void ClearSets();
    // The set list becomes every selected photo's.
    void StoreSetList();
    // Replace ticked: the list shows the one selected photo's source set and the photos' own
    // list is kept aside; unticked, that list comes back.
    void ReplaceToggled(bool on);

private:
    TFlickr* Flickr() const;
    void FillSets(const QStringList& titles);
    void RememberPendingTargets(const std::vector<TBatchItem*>& items);
    void TextTyped(QString TBatchItem::*field, QString& pending, const QString& text);
    TBatchItem* ShownItem(int index, bool selecting) const;

    TBatch& FBatch;
    TFlickrSession* FSession = nullptr;
    const TThumbStrip* FStrip = nullptr;
    TFlickrUploadOptions FAccountDefaults;
    TPhotosetList FPhotosets;
    QString FLeftMonth = QStringLiteral("---");
    int FNewSetAllowance = 0;
    QString FPendingDescription;
    QString FPendingTags;
    std::vector<int> FPendingTargets;  // the items selected when the pending text was typed
    QStringList FSetList;
    QStringList FOffered;
    QString FSavedSetList;  // the photos' own list while Replace shows the source set
};
