#include "saveupload/engine/uploadmeta.h"

#include <QRegularExpression>

#include "accounts/engine/flickrsession.h"
#include "core/batch.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"

// The upload metadata without the page: a batch of three photos and a plain strip.
class UploadMetaTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        for (const char* name : {"harbour.jpg", "tram.jpg", "castle.jpg"}) {
            const QString path = Scratch(QLatin1String(name));
            WritePattern(path, 40, 30);
            Batch.AddFile(path);
        }
        Strip = std::make_unique<TListStrip>(Batch);
        Meta.SetStrip(Strip.get());
    }
    // Selects exactly `positions` and tells the model, as the page does after a click.
    TMetadataShown Select(std::initializer_list<int> positions, bool replacing = false) {
        Strip->ClearSelection();
        for (int k : positions) {
            Strip->Select(k);
        }
        const int last = positions.size() > 0 ? *(positions.end() - 1) : -1;
        return Meta.SelectionChanged(positions.size() > 1, last, last >= 0, replacing);
    }
    TBatchItem& Item(int k) { return *Batch.Item(k); }

    TBatch Batch;
    std::unique_ptr<TListStrip> Strip;
    TUploadMeta Meta{Batch};
};

TEST_F(UploadMetaTest, TextsTypedForSeveralPhotosGoToThoseWhenTheSelectionChanges) {
    Item(0).Description = QStringLiteral("At dawn");
    const TMetadataShown several = Select({0, 1});
    EXPECT_TRUE(several.Enabled);
    EXPECT_TRUE(several.Several);
    EXPECT_TRUE(several.Description.isEmpty()) << "the editors start empty for several";
    Meta.DescriptionTyped(QStringLiteral("Portugal"));
    Meta.TagsTyped(QStringLiteral("sea"));
    EXPECT_TRUE(Item(1).Description.isEmpty()) << "not before the selection changes";

    // The selection moves to photo 2: the texts go to 0 and 1, for which they were typed.
    const TMetadataShown one = Select({2});
    EXPECT_EQ(Item(0).Description, QStringLiteral("At dawn\r\nPortugal"));
    EXPECT_EQ(Item(1).Description, QStringLiteral("Portugal"));
    EXPECT_EQ(Item(1).Tags, QStringLiteral("sea"));
    EXPECT_TRUE(Item(2).Description.isEmpty());
    EXPECT_TRUE(Meta.PendingDescription().isEmpty() && Meta.PendingTags().isEmpty());
    EXPECT_FALSE(one.Several);

    // With one photo selected the text is its own at once, not pending.
    Meta.DescriptionTyped(QStringLiteral("Castle"));
    EXPECT_EQ(Item(2).Description, QStringLiteral("Castle"));
    EXPECT_TRUE(Meta.PendingDescription().isEmpty());
    Meta.TitleTyped(QStringLiteral("Keep"));
    EXPECT_EQ(Item(2).Title, QStringLiteral("Keep"));

    // Texts typed for several and flushed for fewer than two photos are dropped.
    Select({0, 1});
    Meta.TagsTyped(QStringLiteral("lost"));
    Batch.Remove(1);
    Meta.FlushPendingAdditions();
    EXPECT_EQ(Item(0).Tags, QStringLiteral("sea")) << "nothing added";
    EXPECT_TRUE(Meta.PendingTags().isEmpty());
}

TEST_F(UploadMetaTest, OnePhotoShowsItsOwnTexts) {
    Item(1).Title = QStringLiteral("Tram 28");
    Item(1).Description = QStringLiteral("Uphill");
    Item(1).Tags = QStringLiteral("tram lisboa");
    TMetadataShown shown = Select({1});
    EXPECT_TRUE(shown.Enabled);
    EXPECT_EQ(shown.Title, QStringLiteral("Tram 28"));
    EXPECT_EQ(shown.Description, QStringLiteral("Uphill"));
    EXPECT_EQ(shown.Tags, QStringLiteral("tram lisboa"));

    // A photo without a title gets its file's name, and keeps it.
    shown = Select({0});
    EXPECT_EQ(shown.Title, QStringLiteral("harbour"));
    EXPECT_EQ(Item(0).Title, QStringLiteral("harbour"));

    // After a deselection the last other selected photo is shown; none left, nothing is.
    Strip->Select(1);
    shown = Meta.SelectionChanged(false, 0, false, false);
    EXPECT_EQ(shown.Title, QStringLiteral("Tram 28"));
    Strip->ClearSelection();
    shown = Meta.SelectionChanged(false, 1, false, false);
    EXPECT_FALSE(shown.Enabled);
    EXPECT_TRUE(Meta.SetList().isEmpty() && Meta.OfferedSets().isEmpty());
}

TEST_F(UploadMetaTest, APhotosOwnTextsStandInForWhatWasNotTyped) {
    Item(0).OwnTitle = QStringLiteral("Harbour at dawn");
    Item(0).OwnDescription = QStringLiteral("Boats in the fog");
    Item(0).OwnKeywords = QStringList{"New York", "harbour"};
    Item(1).OwnTitle = QStringLiteral("Tram");
    Item(1).OwnKeywords = QStringList{"tram"};

    // Shown as the photo's own, with the editors empty: no file name takes the title's place.
    TMetadataShown shown = Select({0});
    EXPECT_TRUE(shown.Title.isEmpty());
    EXPECT_TRUE(Item(0).Title.isEmpty()) << "the file name is no title for a photo with one";
    EXPECT_EQ(shown.OwnTitle, QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(shown.OwnDescription, QStringLiteral("Boats in the fog"));
    EXPECT_EQ(shown.OwnTags, QStringLiteral("\"New York\" harbour"));
    TUploadTexts up = UploadTextsOf(Item(0));
    EXPECT_EQ(up.Title, QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(up.Description, QStringLiteral("Boats in the fog"));
    EXPECT_EQ(up.Tags, QStringLiteral("\"New York\" harbour"));

    // What is typed goes instead; typed away again, the photo's own comes back.
    Meta.TitleTyped(QStringLiteral("My harbour"));
    Meta.TagsTyped(QStringLiteral("sea"));
    up = UploadTextsOf(Item(0));
    EXPECT_EQ(up.Title, QStringLiteral("My harbour"));
    EXPECT_EQ(up.Description, QStringLiteral("Boats in the fog"));
    EXPECT_EQ(up.Tags, QStringLiteral("sea"));
    Meta.TitleTyped(QString());
    EXPECT_EQ(UploadTextsOf(Item(0)).Title, QStringLiteral("Harbour at dawn"));

    // Several photos show nothing of their own; what is added for them goes after it.
    shown = Select({0, 1, 2});
    EXPECT_TRUE(shown.OwnTitle.isEmpty() && shown.OwnTags.isEmpty());
    Meta.DescriptionTyped(QStringLiteral("Lisbon"));
    Meta.TagsTyped(QStringLiteral("portugal"));
    Meta.FlushPendingAdditions();
    EXPECT_EQ(Item(0).Description, QStringLiteral("Boats in the fog\r\nLisbon"));
    EXPECT_EQ(Item(0).Tags, QStringLiteral("sea\r\nportugal")) << "typed before: kept";
    EXPECT_EQ(Item(1).Tags, QStringLiteral("tram\r\nportugal"));
    EXPECT_EQ(Item(2).Description, QStringLiteral("Lisbon"));
    EXPECT_EQ(Item(2).Tags, QStringLiteral("portugal"));

    // A photo with nothing of its own still takes its file's name.
    shown = Select({2});
    EXPECT_EQ(shown.Title, QStringLiteral("castle"));
    EXPECT_TRUE(shown.OwnTitle.isEmpty());
}

TEST(KeywordsAsTagsTest, KeywordsBecomeFlickrTags) {
    const struct {
        QStringList Keywords;
        const char* Tags;
    } cases[] = {
        {{}, ""},
        {{"sea"}, "sea"},
        {{"New York", "harbour"}, "\"New York\" harbour"},
        {{"say \"cheese\"", "  spaced   out  "}, "\"say cheese\" \"spaced out\""},
        {{"\"", "", "a,b"}, "a,b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeywordsAsTags(c.Keywords), QLatin1String(c.Tags)) << c.Tags;
    }
}

TEST_F(UploadMetaTest, TheSetListIsStoredInThePhotosAndShownAgain) {
    Meta.Photosets() = {{QStringLiteral("Holidays"), QStringLiteral("1")},
                        {QStringLiteral("Family"), QStringLiteral("2")},
                        {QStringLiteral("Best of"), QStringLiteral("3")}};
    Item(0).Sets = QStringLiteral("Family");
    Item(0).SetTitle = QStringLiteral("Holidays");
    Select({0});
    EXPECT_EQ(Meta.SetList(), QStringList{"Family"});
    EXPECT_EQ(Meta.OfferedSets(), (QStringList{"Holidays", "Best of"}));

    Meta.ChooseOfferedSet(1);
    EXPECT_EQ(Item(0).Sets, QStringLiteral("Family\nBest of"));
    EXPECT_EQ(Meta.OfferedSets(), QStringList{"Holidays"});
    Meta.RemoveListedSet(0);
    EXPECT_EQ(Item(0).Sets, QStringLiteral("Best of"));
    EXPECT_EQ(Meta.OfferedSets(), (QStringList{"Holidays", "Family"})) << "offered again, last";

    // Replace shows the set the photo came from and leaves the photo's own list alone.
    Meta.ReplaceToggled(true);
    EXPECT_EQ(Meta.SetList(), QStringList{"Holidays"});
    EXPECT_EQ(Item(0).Sets, QStringLiteral("Best of"));
    Meta.ReplaceToggled(false);
    EXPECT_EQ(Meta.SetList(), QStringList{"Best of"});

    // Several photos start from an empty list; a set chosen then goes to each of them.
    Select({1, 2});
    EXPECT_TRUE(Meta.SetList().isEmpty());
    EXPECT_EQ(Meta.OfferedSets().size(), 3);
    Meta.ChooseOfferedSet(0);
    EXPECT_EQ(Item(1).Sets, QStringLiteral("Holidays"));
    EXPECT_EQ(Item(2).Sets, QStringLiteral("Holidays"));
    // Back on the first photo, its own list comes back.
    Select({0});
    EXPECT_EQ(Meta.SetList(), QStringList{"Best of"});
}

// The account's read-outs from the loopback peer.
class UploadMetaFlickrTest : public UploadMetaTest {
protected:
    void SignIn(const QString& nsid) {
        ASSERT_TRUE(Fake.Start());
        Session = std::make_unique<TFlickrSession>(PeerConfig(Fake),
                                                   Data() + QStringLiteral("users.ini"));
        ASSERT_TRUE(SignInSession(*Session, Fake, nsid));
        Meta.SetSession(Session.get());
    }
    // The reads as the page's worker makes them (here on the test's thread), then shown.
    bool ReadAccount(bool withSets = true) {
        try {
            Meta.ShowAccount(TUploadMeta::ReadAccount(Session->Client(), withSets, {}));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    bool ReadPrefs() {
        try {
            Meta.KeepAccountPrefs(TUploadMeta::ReadAccountPrefs(Session->Client(), {}));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    TFakeFlickr Fake;
    std::unique_ptr<TFlickrSession> Session;
};

TEST_F(UploadMetaFlickrTest, AFreeAccountMakesNewSetsUpToItsAllowance) {
    SignIn(TFakeFlickr::FreeNsid());
    EXPECT_EQ(Meta.LeftMonthText(), QStringLiteral("---"));
    ASSERT_TRUE(ReadAccount());
    EXPECT_EQ(Meta.LeftMonthText(), QStringLiteral("300.0 Mb"));
    EXPECT_EQ(Meta.NewSetAllowance(), 3);
    EXPECT_TRUE(Meta.Photosets().empty());

    Select({0, 1});
    Meta.NewSetEntered(QString());
    EXPECT_EQ(Meta.NewSetAllowance(), 3) << "an empty name makes no set";
    for (const char* title : {"One", "Two", "Three"}) {
        ASSERT_TRUE(Meta.CanCreateSet()) << title;
        Meta.NewSetEntered(QLatin1String(title));
    }
    EXPECT_FALSE(Meta.CanCreateSet());
    EXPECT_EQ(Meta.NewSetAllowance(), 0);
    ASSERT_EQ(Meta.Photosets().size(), 3u);
    EXPECT_TRUE(Meta.Photosets().back().Id.isEmpty()) << "made on the first upload";
    EXPECT_EQ(Item(1).Sets, QStringLiteral("One\nTwo\nThree"));

    // The allowance is Flickr's again at the next read.
    ASSERT_TRUE(ReadAccount(false));
    EXPECT_EQ(Meta.NewSetAllowance(), 3);
    EXPECT_EQ(Meta.Photosets().size(), 3u) << "the quota alone leaves the sets as they are";
}

TEST_F(UploadMetaFlickrTest, AProAccountHasNoSetLimitAndItsDefaultsStartTheOptions) {
    SignIn(TFakeFlickr::ProNsid());
    {
        const std::lock_guard lock(Fake.Lock());
        Fake.User(TFakeFlickr::ProNsid())->Privacy = 3;
        Fake.User(TFakeFlickr::ProNsid())->SafetyLevel = 2;
    }
    ASSERT_TRUE(ReadAccount());
    EXPECT_EQ(Meta.NewSetAllowance(), -1);
    EXPECT_EQ(Meta.Photosets().size(), 3u);
    Meta.NewSetEntered(QStringLiteral("Lisbon"));
    EXPECT_TRUE(Meta.CanCreateSet());

    EXPECT_FALSE(Meta.AccountDefaults().PrefsLoaded);
    ASSERT_TRUE(ReadPrefs());
    EXPECT_TRUE(Meta.AccountDefaults().PrefsLoaded);
    EXPECT_EQ(Meta.AccountDefaults().Privacy, 3);
    EXPECT_EQ(Meta.AccountDefaults().SafetyLevel, 2);

    // Options chosen for two photos become theirs; one of them then starts from its own.
    Select({0, 1});
    EXPECT_EQ(Meta.OptionsForSelection().Privacy, 3);
    TFlickrUploadOptions chosen = Meta.AccountDefaults();
    chosen.Privacy = 5;
    Meta.ApplyOptions(chosen);
    EXPECT_TRUE(Item(0).HasOwnOptions && Item(1).HasOwnOptions);
    EXPECT_FALSE(Item(2).HasOwnOptions);
    Select({1});
    EXPECT_EQ(Meta.OptionsForSelection().Privacy, 5);
    Select({2});
    EXPECT_EQ(Meta.OptionsForSelection().Privacy, 3);

    // Another account signs in: its defaults are to be read again.
    Meta.ForgetAccountPrefs();
    EXPECT_FALSE(Meta.AccountDefaults().PrefsLoaded);
}

TEST_F(UploadMetaFlickrTest, ReplaceIsForAProAccountsOwnImport) {
    SignIn(TFakeFlickr::ProNsid());
    const struct {
        bool FromFlickr;
        QString Owner;
        bool Pro;
        bool Available;
    } cases[] = {{true, TFakeFlickr::ProNsid(), true, true},
                 {true, TFakeFlickr::ProNsid(), false, false},
                 {true, TFakeFlickr::FreeNsid(), true, false},
                 {false, TFakeFlickr::ProNsid(), true, false}};
    for (const auto& c : cases) {
        Batch.FromFlickr = c.FromFlickr;
        Batch.FlickrOwnerId = c.Owner;
        EXPECT_EQ(Meta.ReplaceAvailable(c.Pro), c.Available) << c.FromFlickr << c.Pro;
    }
}

TEST_F(UploadMetaFlickrTest, AFailingAccountLeavesTheReadOutsAsTheyWere) {
    SignIn(TFakeFlickr::ProNsid());
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    EXPECT_FALSE(ReadAccount());
    EXPECT_EQ(Meta.LeftMonthText(), QStringLiteral("---"));
    EXPECT_TRUE(Meta.Photosets().empty());
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    EXPECT_FALSE(ReadPrefs());
    EXPECT_FALSE(Meta.AccountDefaults().PrefsLoaded);

    // A read whose Cancel is set sends nothing that is answered.
    TFlickrRequestOptions cancelled;
    cancelled.Cancel = TFlickrRequestOptions::NewCancelFlag();
    cancelled.Cancel->store(true);
    const int asked = Fake.CountMethod(QStringLiteral("flickr.people.getUploadStatus"));
    EXPECT_THROW(TUploadMeta::ReadAccount(Session->Client(), true, cancelled), EHttpError);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.people.getUploadStatus")), asked);

    ASSERT_TRUE(ReadAccount());
    EXPECT_EQ(Meta.LeftMonthText(), QStringLiteral("2048.0 Mb"));
}

// What is left of the month's upload volume, as Flickr may report it: a figure, no limit for a
// pro account, or nothing to go by; never a negative or empty figure.
TEST(UploadMetaQuotaText, AReportedVolumeOrWhatItsAbsenceMeans) {
    const struct {
        qint64 MaxKB;
        qint64 RemainingKB;
        bool Pro;
        const char* Text;
    } cases[] = {
        {2097152, 2096777, false, "2047.6 Mb"},
        {2097152, 0, false, "0.0 Mb"},
        {0, 0, true, "unlimited"},
        {0, -1, true, "unlimited"},
        {2097152, -1, true, "\u2014"},
        {0, 0, false, "\u2014"},
        {-2, -2, false, "\u2014"},  // no bandwidth figure in the answer
        {2097152, -1, false, "\u2014"},
        {2097152, -2, false, "\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUploadMeta::LeftMonthTextOf(c.MaxKB, c.RemainingKB, c.Pro),
                  QString::fromUtf8(c.Text))
            << c.MaxKB << " " << c.RemainingKB << " " << c.Pro;
    }
}

// The same from the peer's answers, rewritten as Flickr gives them to pro accounts and as an
// answer without the figure would read.
TEST_F(UploadMetaFlickrTest, TheQuotaReadsWhatFlickrMeansWhenItGivesNoFigure) {
    const struct {
        QString Nsid;
        QString Bandwidth;
        const char* Text;
    } cases[] = {
        {TFakeFlickr::ProNsid(),
         QStringLiteral("<bandwidth maxbytes=\"0\" maxkb=\"0\" usedbytes=\"0\" usedkb=\"0\" "
                        "remainingbytes=\"-1\" remainingkb=\"-1\" unlimited=\"1\" />"),
         "unlimited"},
        {TFakeFlickr::FreeNsid(), QString(), "\u2014"},
        {TFakeFlickr::FreeNsid(),
         QStringLiteral("<bandwidth maxkb=\"1048576\" usedkb=\"0\" remainingkb=\"-1\" />"),
         "\u2014"},
    };
    ASSERT_TRUE(Fake.Start());
    for (const auto& c : cases) {
        const QString bandwidth = c.Bandwidth;
        Fake.RewriteAnswer = [bandwidth](const QString& method, const QString& payload) {
            if (method != QLatin1String("flickr.people.getUploadStatus")) {
                return payload;
            }
            QString changed = payload;
            return changed.replace(QRegularExpression(QStringLiteral("<bandwidth[^>]*/>")),
                                   bandwidth);
        };
        Session = std::make_unique<TFlickrSession>(PeerConfig(Fake),
                                                   Data() + QStringLiteral("users.ini"));
        ASSERT_TRUE(SignInSession(*Session, Fake, c.Nsid));
        Meta.SetSession(Session.get());
        ASSERT_TRUE(ReadAccount(false));
        EXPECT_EQ(Meta.LeftMonthText(), QString::fromUtf8(c.Text)) << c.Text;
        EXPECT_FALSE(Meta.LeftMonthText().contains(QLatin1Char('-')));
    }
}
