#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <thread>

#include "core/batch.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/engine/addrun.h"
#include "saveupload/engine/uploadabort.h"
#include "saveupload/engine/uploadrecord.h"
#include "saveupload/engine/uploadrun.h"
#include "saveupload/engine/uploadthread.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"

TEST(UploadFieldsTest, ItemOptionsBecomeTheSixFields) {
    const struct {
        bool Own;
        int Privacy;
        const char* Public;
        const char* Friend;
        const char* Family;
    } cases[] = {{false, 4, "", "", ""},   {true, 1, "1", "", ""},   {true, 2, "0", "1", "0"},
                 {true, 3, "0", "0", "1"}, {true, 4, "0", "1", "1"}, {true, 5, "0", "0", "0"},
                 {true, 0, "0", "", ""}};
    for (const auto& c : cases) {
        TBatchItem item;
        item.HasOwnOptions = c.Own;
        item.Privacy = c.Privacy;
        item.SafetyLevel = 2;
        item.ContentType = 3;
        item.Hidden = 1;
        const TUploadFields f = UploadFieldsOf(item);
        EXPECT_EQ(f.IsPublic, QLatin1String(c.Public)) << c.Privacy;
        EXPECT_EQ(f.IsFriend, QLatin1String(c.Friend)) << c.Privacy;
        EXPECT_EQ(f.IsFamily, QLatin1String(c.Family)) << c.Privacy;
        EXPECT_EQ(f.SafetyLevel, c.Own ? QStringLiteral("2") : QString());
        EXPECT_EQ(f.ContentType, c.Own ? QStringLiteral("3") : QString());
        EXPECT_EQ(f.Hidden, c.Own ? QStringLiteral("1") : QString());
    }
    EXPECT_EQ(UploadTags(QStringLiteral("a b\r\nc")), QStringLiteral("a b\r c"));
}

// The upload run against the loopback Flickr peer, signed in to the pro account.
class UploadRunTest : public TTempDataTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Fake.Scheme = QLatin1String(GetParam());
        ASSERT_TRUE(Fake.Start());
        Flickr = std::make_unique<TFlickr>(Fake.ApiKey, Fake.SharedSecret, PeerConfig(Fake));
        ASSERT_TRUE(SignInClient(*Flickr, Fake, TFakeFlickr::ProNsid(), QStringLiteral("write")));
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
        Hooks.AskRetry = [this](const QString& file) {
            Asked << file;
            return Answers.isEmpty() ? 5 : Answers.takeFirst();
        };
        Hooks.FileProgress = [](qint64, qint64) {};
        Hooks.TotalProgress = [this](qint64 position, qint64 total) {
            Totals << QStringLiteral("%1/%2").arg(position).arg(total);
        };
        Hooks.Cancelled = [this] { return ++Checks == CancelAtCheck; };
        Hooks.BackoffBaseMs = 10;
        Hooks.Waiting = [this](int seconds) {
            Waits << seconds;
            Waiting = true;
        };
        Hooks.PhotoSent = [this](int item) { Batch.Item(item)->Changed = false; };
        Hooks.Message = [this](const QString& m) { Messages << m; };
    }
    TBatchItem* AddPhoto(const QString& name, const QString& sets) {
        const QString path = Scratch(name);
        WritePattern(path, 80, 60);
        TBatchItem* item = Batch.AddFile(path);
        item->Title = QStringLiteral("Title of ") + name;
        item->Sets = sets;
        return item;
    }
    // The run over the strip's selection on this thread, as the page's worker runs it.
    // `abortWhen`, when given, is watched from another thread, which aborts the run once it
    // holds, as the window's Cancel does.
    TUploadRunResult Run(TThumbStrip& strip, TPhotosetList& sets, bool replace,
                         const std::function<bool()>& abortWhen = {}) {
        TUploadAbort abort;
        Hooks.Abort = &abort;
        std::atomic<bool> done{false};
        std::thread watcher;
        if (abortWhen) {
            watcher = std::thread([&] {
                while (!done && !abortWhen()) {
                    QThread::msleep(1);
                }
                abort.Abort();
            });
        }
        const TUploadRunResult result =
            RunUpload(*Flickr, UploadPhotosOf(Batch, strip), sets, replace, Hooks);
        done = true;
        if (watcher.joinable()) {
            watcher.join();
        }
        Hooks.Abort = nullptr;
        return result;
    }
    QString StoredSetOf(const QString& title) {
        const std::lock_guard lock(Fake.Lock());
        for (const TFakeFlickr::TSet& s : Fake.Sets()) {
            if (s.Title == title) {
                return s.Id;
            }
        }
        return QString();
    }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickr> Flickr;
    TBatch Batch;
    TUploadRunHooks Hooks;
    QStringList Asked;
    QList<int> Answers;
    QStringList Totals;
    QStringList Messages;
    QList<int> Waits;
    std::atomic<bool> Waiting{false};
    int Checks = 0;
    int CancelAtCheck = -1;
};

TEST_P(UploadRunTest, AllPhotosWhenNoneIsSelectedAndANewSetMadeOnce) {
    AddPhoto(QStringLiteral("a.jpg"), QStringLiteral("Trip\r\nHolidays"));
    TBatchItem* b = AddPhoto(QStringLiteral("b.jpg"), QStringLiteral("trip"));
    b->HasOwnOptions = true;
    b->Privacy = 4;
    b->SafetyLevel = 2;
    b->ContentType = 1;
    b->Hidden = 2;
    b->Tags = QStringLiteral("a b\r\nc");
    AddPhoto(QStringLiteral("c.jpg"), QStringLiteral("TRIP"));
    for (const auto& item : Batch.Items) {
        item->Changed = true;  // watermarked, say
    }
    TListStrip strip(Batch);
    TPhotosetList sets = {{QStringLiteral("Holidays"), QStringLiteral("721576000000010")}};

    const TUploadRunResult r = Run(strip, sets, false);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Sent, 3);
    EXPECT_EQ(Batch.ChangedCount(), 0) << "on Flickr, nothing is lost at exit";
    EXPECT_EQ(strip.SelectedCount(), 3) << "all uploaded and still selected";
    const QStringList ids = r.Ids.split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(Totals, (QStringList{"0/3", "1/3", "2/3", "3/3"}));
    EXPECT_TRUE(Messages.isEmpty());

    const QString trip = StoredSetOf(QStringLiteral("Trip"));
    ASSERT_FALSE(trip.isEmpty());
    EXPECT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].Id, trip);
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Set(trip)->Primary, ids[0]);
    EXPECT_EQ(Fake.Set(trip)->Photos, ids) << "one set, every photo in it";
    EXPECT_TRUE(Fake.Set(QStringLiteral("721576000000010"))->Photos.contains(ids[0]));
    const TFakeFlickr::TPhoto* second = Fake.Photo(ids[1]);
    EXPECT_EQ(second->IsPublic, QStringLiteral("0"));
    EXPECT_EQ(second->IsFriend, QStringLiteral("1"));
    EXPECT_EQ(second->IsFamily, QStringLiteral("1"));
    EXPECT_EQ(second->Hidden, QStringLiteral("2"));
    EXPECT_EQ(Fake.Photo(ids[0])->Title, QStringLiteral("Title of a.jpg"));
    // On the wire: the tags with the line feed made a space, and empty fields without options.
    int uploads = 0;
    for (const TFakeFlickr::TSeen& seen : Fake.Requests()) {
        if (seen.Path != "/services/upload/") {
            continue;
        }
        ++uploads;
        if (uploads == 1) {
            for (const char* f : {"is_public", "is_friend", "is_family", "safety_level",
                                  "content_type", "hidden"}) {
                EXPECT_TRUE(seen.Params.contains(QLatin1String(f)));
                EXPECT_TRUE(seen.Params.value(QLatin1String(f)).isEmpty()) << f;
            }
        }
        if (uploads == 2) {
            EXPECT_EQ(seen.Params.value(QStringLiteral("tags")), QStringLiteral("a b\r c"));
        }
    }
    EXPECT_EQ(uploads, 3);
}

TEST_P(UploadRunTest, TryAgainNotNowAndCancel) {
    AddPhoto(QStringLiteral("a.jpg"), QString());
    AddPhoto(QStringLiteral("b.jpg"), QString());
    AddPhoto(QStringLiteral("c.jpg"), QStringLiteral("Never"));
    TListStrip strip(Batch);
    TPhotosetList sets;

    // The first photo fails once and is tried again; the total bar counts it once.
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 3);
    Answers = {1};
    // Cancel pressed while the third is sent: it completes, joins no set, is not listed.
    CancelAtCheck = 3;
    const TUploadRunResult r = Run(strip, sets, false);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(Totals, (QStringList{"0/3", "1/3", "2/3", "3/3"}));
    EXPECT_EQ(r.Ids.split(QLatin1Char(',')).size(), 2);
    EXPECT_TRUE(StoredSetOf(QStringLiteral("Never")).isEmpty());
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photosets.create")), 0);

    // Every photo fails and "Not now..." each time: the run ends normally with no ids. An
    // answer that names no photo is a failure too, not a photo sent.
    strip.ClearSelection();
    strip.Select(0);
    strip.Select(1);
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 3);
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::Garbage);
    Asked.clear();
    Answers = {2, 2};
    CancelAtCheck = -1;
    const TUploadRunResult none = Run(strip, sets, false);
    EXPECT_FALSE(none.Cancelled);
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_TRUE(none.Ids.isEmpty());
    EXPECT_EQ(none.Sent, 0);
}

TEST_P(UploadRunTest, ReplaceWritesTheMetadataBackAndTouchesNoSet) {
    QString target;
    {
        const std::lock_guard lock(Fake.Lock());
        target = Fake.Photos().front().Id;
    }
    TBatchItem* item = AddPhoto(QStringLiteral("r.jpg"), QStringLiteral("Holidays"));
    item->FlickrId = target;
    item->Description = QStringLiteral("New words");
    item->Tags = QStringLiteral("one\ntwo");
    TListStrip strip(Batch);
    TPhotosetList sets = {{QStringLiteral("Holidays"), QStringLiteral("721576000000010")}};
    Fake.ClearLog();
    const TUploadRunResult r = Run(strip, sets, true);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Ids, target);
    const std::lock_guard lock(Fake.Lock());
    const TFakeFlickr::TPhoto* p = Fake.Photo(target);
    EXPECT_EQ(p->Replaced, 1);
    EXPECT_EQ(p->Title, QStringLiteral("Title of r.jpg"));
    EXPECT_EQ(p->Description, QStringLiteral("New words"));
    ASSERT_EQ(p->Tags.size(), 2u);
    for (const TFakeFlickr::TSeen& seen : Fake.Requests()) {
        EXPECT_FALSE(seen.Method.startsWith(QStringLiteral("flickr.photosets"))) << seen.Path;
    }
}

// A create answer without the set's id: the set is reported as not made, and the not-loaded
// mark never goes out as an id.
TEST_P(UploadRunTest, ASetCreatedWithoutAnIdIsNoSet) {
    Fake.RewriteAnswer = [](const QString& method, const QString& payload) {
        QString out = payload;
        return method == QLatin1String("flickr.photosets.create")
                   ? out.remove(QRegularExpression(QStringLiteral(" id=\"[^\"]*\"")))
                   : out;
    };
    AddPhoto(QStringLiteral("a.jpg"), QStringLiteral("Brand new"));
    AddPhoto(QStringLiteral("b.jpg"), QStringLiteral("Brand new"));
    TListStrip strip(Batch);
    TPhotosetList sets;
    Fake.ClearLog();
    const TUploadRunResult r = Run(strip, sets, false);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(
        Messages[0].startsWith(QStringLiteral("The set \"Brand new\" could not be created")));
    EXPECT_TRUE(r.Cancelled);
    int calls = 0;
    for (const std::string& raw : Fake.RawRequests()) {
        if (raw.rfind("POST /services/rest/", 0) == 0) {  // a photo's bytes may hold anything
            ++calls;
            EXPECT_EQ(raw.find("\x01\x02\x03\x04\x05"), std::string::npos) << raw.substr(0, 200);
        }
    }
    EXPECT_EQ(calls, 1) << "the create, and nothing with its missing id after it";
}

// A bad network: an answer lost after Flickr stored the photo, a 429 and a server error.
// The photos arrive once each, in their sets once each.
TEST_P(UploadRunTest, ABadNetworkLeavesNoDuplicates) {
    TUploadRecord record(Data() + QStringLiteral("uploads/pro.txt"));
    Hooks.Record = &record;
    for (int k = 0; k < 6; ++k) {
        AddPhoto(QStringLiteral("p%1.jpg").arg(k), QStringLiteral("Trip"));
    }
    WritePattern(Batch.Item(3)->CurrentPath, 90, 60);  // each file its own bytes
    TListStrip strip(Batch);
    TPhotosetList sets;
    const size_t before = Fake.Photos().size();
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::LostAnswer);
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::TooMany, 1);
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::Http500);
    const TUploadRunResult r = Run(strip, sets, false);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Sent, 6);
    EXPECT_TRUE(Asked.isEmpty()) << "passing trouble is waited out, not asked about";
    EXPECT_EQ(Waits, (QList<int>{1, 1, 1})) << "the 429's Retry-After honoured";
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Photos().size(), before + 6);
    const TFakeFlickr::TSet* trip = Fake.Set(StoredSetOf(QStringLiteral("Trip")));
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->Photos.size(), 6);
    QStringList distinct = trip->Photos;
    EXPECT_EQ(distinct.removeDuplicates(), 0);
    for (const QString& id : r.Ids.split(QLatin1Char(','))) {
        EXPECT_TRUE(trip->Photos.contains(id));
    }
}

// A run cut short, then the same batch again: what is already there is skipped, and its
// sets still joined.
TEST_P(UploadRunTest, AResumedBatchSkipsWhatIsAlreadyThere) {
    TUploadRecord record(Data() + QStringLiteral("uploads/pro.txt"));
    Hooks.Record = &record;
    for (int k = 0; k < 4; ++k) {
        AddPhoto(QStringLiteral("p%1.jpg").arg(k), QStringLiteral("Trip"));
        WritePattern(Batch.Item(k)->CurrentPath, 60 + k, 40);
    }
    TListStrip strip(Batch);
    TPhotosetList sets;
    const size_t before = Fake.Photos().size();
    CancelAtCheck = 2;  // the second photo is sent, then the run is cancelled
    const TUploadRunResult first = Run(strip, sets, false);
    ASSERT_TRUE(first.Cancelled);
    ASSERT_EQ(first.Sent, 2);

    TUploadRecord reopened(Data() + QStringLiteral("uploads/pro.txt"));
    Hooks.Record = &reopened;
    int offered = 0;
    Hooks.AskSkipUploaded = [&offered](int count) {
        offered = count;
        return true;
    };
    CancelAtCheck = -1;
    const TUploadRunResult second = Run(strip, sets, false);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(second.Skipped, 2);
    EXPECT_EQ(second.Sent, 2);
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Photos().size(), before + 4);
    const TFakeFlickr::TSet* trip = Fake.Set(StoredSetOf(QStringLiteral("Trip")));
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->Photos.size(), 4) << "the photo sent before the cancel joined its set now";
}

// Flickr's upload limit partway: one message with the counts, no question per photo.
TEST_P(UploadRunTest, TheUploadLimitEndsTheRunWithOneMessage) {
    for (int k = 0; k < 5; ++k) {
        AddPhoto(QStringLiteral("p%1.jpg").arg(k), QString());
    }
    TListStrip strip(Batch);
    TPhotosetList sets;
    Fake.UploadLimit = 2;
    const TUploadRunResult r = Run(strip, sets, false);
    EXPECT_TRUE(r.LimitReached);
    EXPECT_EQ(r.Sent, 2);
    EXPECT_EQ(r.Failed, 3);
    EXPECT_TRUE(Asked.isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("2 of 5 photos were uploaded")))
        << Messages[0].toStdString();
}

// Cancel while the run waits out a 429: the run ends, nothing more is sent.
TEST_P(UploadRunTest, CancelWorksWhileWaitingForFlickr) {
    AddPhoto(QStringLiteral("a.jpg"), QString());
    TListStrip strip(Batch);
    TPhotosetList sets;
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::TooMany, 30);
    Fake.ClearLog();
    const TUploadRunResult r = Run(strip, sets, false, [this] { return Waiting.load(); });
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Sent, 0);
    EXPECT_EQ(Waits, QList<int>{30});
    EXPECT_EQ(Fake.RawRequests().size(), 1u);
}

// Each request carries its own options, and nothing of them stays on the shared client: the
// duplicate check goes with the attempt after a lost answer only; Cancel ends the run's own
// upload at once while another request on the same client goes on to its answer; and the
// next run's request is not cancelled by the last one's Cancel.
TEST_P(UploadRunTest, EachRequestKeepsItsOwnOptions) {
    AddPhoto(QStringLiteral("a.jpg"), QString());
    AddPhoto(QStringLiteral("b.jpg"), QString());
    WritePattern(Batch.Item(1)->CurrentPath, 90, 60);
    TListStrip strip(Batch);
    TPhotosetList sets;
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::LostAnswer);
    Fake.ClearLog();
    const TUploadRunResult first = Run(strip, sets, false);
    EXPECT_EQ(first.Sent, 2);
    QStringList dedup;
    for (const TFakeFlickr::TSeen& seen : Fake.Requests()) {
        if (seen.Path == "/services/upload/") {
            dedup << seen.Params.value(QStringLiteral("dedup_check"), QStringLiteral("none"));
        }
    }
    EXPECT_EQ(dedup.join(QLatin1Char(',')).toStdString(), "none,1,none") << "a, a again, b";

    // Other requests on the same client, one after another from before the run until after
    // it, while the run's upload is held by the server and cancelled.
    strip.ClearSelection();
    strip.Select(0);
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::Stall);
    std::atomic<bool> runDone{false};
    std::atomic<int> othersDone{0};
    QStringList otherFailures;
    QString lastAnswer;
    std::thread other([&] {
        const QString address =
            Fake.BaseUrl() +
            QStringLiteral(
                "/services/rest/?method=flickr.people.findByUsername&username=tester"
                "&api_key=") +
            Fake.ApiKey;
        while (!runDone) {
            TFlickrRequestOptions options;
            qint64 read = 0;
            options.OnWork = [&read](int mode, qint64 count) { read = mode == 0 ? count : read; };
            try {
                const QByteArray answer = Flickr->Http->Get(address, options);
                lastAnswer = QString::fromUtf8(answer);
                if (read != answer.size()) {
                    otherFailures
                        << QStringLiteral("progress %1 of %2").arg(read).arg(answer.size());
                }
            } catch (const EHttpError& e) {
                otherFailures << e.Message();
            }
            ++othersDone;
        }
    });
    const auto awaitOthers = [&othersDone](int count) {
        const QDeadlineTimer deadline(20000);
        while (othersDone < count && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        return othersDone >= count;
    };
    EXPECT_TRUE(awaitOthers(3));
    const TUploadRunResult cancelled =
        Run(strip, sets, false, [this] { return Fake.Stalled() == 1; });
    EXPECT_EQ(Fake.Stalled(), 1) << "the upload was given up while the server still held it";
    EXPECT_TRUE(awaitOthers(othersDone + 3));
    runDone = true;
    other.join();
    Fake.ReleaseStalls();
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(cancelled.Sent, 0);
    EXPECT_EQ(otherFailures.size(), 0)
        << "the run's Cancel reached other requests: " << otherFailures.value(0).toStdString();
    EXPECT_TRUE(lastAnswer.contains(QStringLiteral("username>tester<")))
        << lastAnswer.toStdString();

    // The same client's next request is not cancelled by the last one's flag.
    const TUploadRunResult again = Run(strip, sets, false);
    EXPECT_FALSE(again.Cancelled);
    EXPECT_EQ(again.Sent, 1);
}

// The photo's own title, description and keywords, read by the add run, go up where nothing
// was typed; whatever was typed goes instead.
TEST_P(UploadRunTest, ThePhotosOwnCaptionsGoUpWhereNothingWasTyped) {
    QStringList files;
    for (const char* name : {"own.jpg", "typed.jpg"}) {
        const QString path = Scratch(QLatin1String(name));
        WritePattern(path, 80, 60);
        // Written by exiftool, as a cataloguing program would have left them.
        RunTool(
            QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-XMP-dc:Title=Harbour at dawn"),
             QStringLiteral("-XMP-dc:Description=Boats in the fog"),
             QStringLiteral("-XMP-dc:Subject=New York"), QStringLiteral("-XMP-dc:Subject=harbour"),
             QStringLiteral("-IPTC:ObjectName=Not this one"), path});
        files << path;
    }
    TRecordingReport report;
    const std::vector<TAddOutcome> added =
        AddPhotos(Batch, files, QSize(40, 40), report, [](const TBatchItem&, const auto&) {});
    ASSERT_EQ(added.size(), 2u);
    ASSERT_TRUE(added[0].Item && added[1].Item);
    // Watermarked since: the working copy that goes up carries no metadata of its own.
    TBatchItem* own = added[0].Item;
    ASSERT_TRUE(Batch.EnsureWorkCopy(own->Index, true));
    WritePattern(own->CurrentPath, 80, 60);
    TBatchItem* typed = added[1].Item;
    typed->Title = QStringLiteral("My own title");
    typed->Tags = QStringLiteral("typed");
    TListStrip strip(Batch);
    TPhotosetList sets;

    const TUploadRunResult r = Run(strip, sets, false);
    ASSERT_EQ(r.Sent, 2);
    const QStringList ids = r.Ids.split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 2);
    const std::lock_guard lock(Fake.Lock());
    const TFakeFlickr::TPhoto* first = Fake.Photo(ids[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Title, QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(first->Description, QStringLiteral("Boats in the fog"));
    ASSERT_EQ(first->Tags.size(), 2u);
    EXPECT_EQ(first->Tags[0].Raw, QStringLiteral("New York"));
    EXPECT_EQ(first->Tags[1].Raw, QStringLiteral("harbour"));
    const TFakeFlickr::TPhoto* second = Fake.Photo(ids[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Title, QStringLiteral("My own title"));
    EXPECT_EQ(second->Description, QStringLiteral("Boats in the fog"));
    ASSERT_EQ(second->Tags.size(), 1u);
    EXPECT_EQ(second->Tags[0].Raw, QStringLiteral("typed"));
    // On the wire, the keyword with a space quoted as Flickr's tags are.
    bool seenOwnTags = false;
    for (const TFakeFlickr::TSeen& seen : Fake.Requests()) {
        if (seen.Path == "/services/upload/" &&
            seen.Params.value(QStringLiteral("title")) == QLatin1String("Harbour at dawn")) {
            EXPECT_EQ(seen.Params.value(QStringLiteral("tags")),
                      QStringLiteral("\"New York\" harbour"));
            seenOwnTags = true;
        }
    }
    EXPECT_TRUE(seenOwnTags);
}

// The upload's output settings: a photo they change goes to Flickr as the export makes it
// (in sRGB, at the size asked for), one they leave alone as its file is; a photo that cannot
// be made is reported and the run goes on. The run goes on the upload job's worker, as the
// page starts it, so the settings are seen to reach that thread.
TEST_P(UploadRunTest, PhotosGoOutAsTheOutputSettingsMakeThem) {
    const QString plain = AddPhoto(QStringLiteral("plain.jpg"), QString())->CurrentPath;
    const QString png = Scratch(QStringLiteral("pattern.png"));
    ASSERT_TRUE(PatternImage(320, 240).save(png, "PNG"));
    const QString adobe = Scratch(QStringLiteral("adobe.jpg"));
    RunTool(QStringLiteral("vips"),
            {QStringLiteral("icc_transform"), png, adobe + QStringLiteral("[Q=90]"),
             QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"),
             QStringLiteral("--input-profile"), QStringLiteral("srgb")});
    Batch.AddFile(adobe);
    TListStrip strip(Batch);
    auto upload = [&](const imaging::TOutputSettings& output) {
        TFlickrUploadThread job;
        TUploadRunHooks hooks = Hooks;
        hooks.Output = output;
        std::optional<TUploadRunResult> result;
        TPhotosetList sets;
        EXPECT_TRUE(
            job.Start(*Flickr, UploadPhotosOf(Batch, strip), sets, false, nullptr, hooks,
                      [&](const TUploadRunResult& r, const TPhotosetList&) { result = r; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        return result.value_or(TUploadRunResult());
    };
    auto uploaded = [&](const QString& id, const QString& name) {
        const std::lock_guard lock(Fake.Lock());
        const QString path = Scratch(QStringLiteral("flickr/") + name);
        WriteBytes(path, Fake.Photo(id)->File);
        return path;
    };

    TUploadRunResult r = upload(imaging::TOutputSettings());
    EXPECT_EQ(r.Sent, 2);
    QStringList ids = r.Ids.split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ReadBytes(uploaded(ids[0], QStringLiteral("a.jpg"))), ReadBytes(plain))
        << "nothing to change: the file itself";
    const QString converted = uploaded(ids[1], QStringLiteral("b.jpg"));
    EXPECT_NE(ReadBytes(converted), ReadBytes(adobe));
    EXPECT_EQ(RunTool(QStringLiteral("exiftool"),
                      {QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), converted})
                  .trimmed(),
              QStringLiteral("sRGB"));

    imaging::TOutputSettings small = imaging::UploadOutputDefaults();
    small.Size.Mode = imaging::TSizeMode::LongEdge;
    small.Size.Edge = 40;
    r = upload(small);
    ids = r.Ids.split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(DecodedByVipsTool(uploaded(ids[0], QStringLiteral("c.jpg"))).size(), QSize(40, 30));
    EXPECT_EQ(DecodedByVipsTool(uploaded(ids[1], QStringLiteral("d.jpg"))).size(), QSize(40, 30));

    Messages.clear();
    const int limitKB = static_cast<int>(QFileInfo(plain).size() / 1024) + 2;
    small.LimitKB = limitKB;
    small.QualityFloor = 95;  // above the photo's own 90, which is then the floor
    small.Size.Mode = imaging::TSizeMode::Original;
    r = upload(small);
    EXPECT_EQ(r.Sent, 1) << "the small plain photo fits, the other cannot";
    EXPECT_EQ(r.Failed, 1);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QStringLiteral("adobe.jpg was not uploaded: adobe.jpg does not fit in "
                                          "%1 KB even at quality 90")
                               .arg(limitKB));
}

INSTANTIATE_FOR_BOTH_SCHEMES(UploadRunTest);
