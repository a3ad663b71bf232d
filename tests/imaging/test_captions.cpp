/*
 * Checks that ReadPhotoCaptions takes each photo's title, description and keywords from its tags,
 * tagging every sample through Tagged, which writes a pattern image and has exiftool apply an
 * argument file before the reader runs on the result. The tests cover which tag set wins for each
 * field, how text encodings are chosen, how hostile values are cut down and cleaned, which inputs
 * yield empty captions, and reads running on several threads at once.
 */
#include <QFile>
#include <thread>
#include <vector>

#include "imaging/photocaptions.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using imaging::ReadPhotoCaptions;
using imaging::TPhotoCaptions;

// Photos tagged by exiftool, a writer independent of the library the reader uses.
class PhotoCaptionsTest : public TTempDataTest {
protected:
    // A pattern photo named `name`, tagged with exiftool's `args` (one argument a line, as in
    // an exiftool argument file, so that any byte can be written).
    QString Tagged(const QString& name, const QByteArray& args) {
        const QString path = Scratch(name);
        // The pattern and its 40 by 30 size do not matter to captions; exiftool only needs a real
        // image to tag.
        WritePattern(path, 40, 30);
        const QString argFile = Scratch(name + QStringLiteral(".args"));
        WriteBytes(argFile, args);
        // -@ takes the arguments from argFile. -overwrite_original edits the photo in place, so
        // the returned path holds the tagged image. -q keeps exiftool quiet.
        RunTool(QStringLiteral("exiftool"),
                {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-@"),
                 argFile, path});
        return path;
    }
};

TEST_F(PhotoCaptionsTest, EachFieldComesFromXmpThenIptcThenExif) {
    // Each row gives a file name, the exiftool arguments, and the expected title, description and
    // keywords. An empty expectation means the field must come back empty. In the exif row,
    // XPKeywords "rain;quay; boats " splits on semicolons into three trimmed words. In repeats,
    // Sea, sea and SEA collapse to the first spelling. In lines, -E makes exiftool turn &#xA; into
    // a newline, which the description keeps and the title turns into a space.
    const struct {
        const char* Name;
        const char* Args;
        const char* Title;
        const char* Description;
        QStringList Keywords;
    } cases[] = {
        {"all.jpg",
         "-XMP-dc:Title=Harbour at dawn\n-XMP-dc:Description=Boats in the fog\n"
         "-XMP-dc:Subject=New York\n-XMP-dc:Subject=harbour\n"
         "-IPTC:ObjectName=IPTC title\n-IPTC:Caption-Abstract=IPTC caption\n"
         "-IPTC:Keywords=iptc\n-EXIF:ImageDescription=EXIF text\n-EXIF:XPTitle=XP title\n"
         "-EXIF:XPKeywords=xp\n",
         "Harbour at dawn",
         "Boats in the fog",
         {"New York", "harbour"}},
        {"iptc.jpg",
         "-IPTC:ObjectName=Tram 28\n-IPTC:Caption-Abstract=Uphill to the castle\n"
         "-IPTC:Keywords=tram\n-IPTC:Keywords=Lisboa\n-EXIF:ImageDescription=EXIF text\n"
         "-EXIF:XPTitle=XP title\n-EXIF:XPKeywords=xp\n",
         "Tram 28",
         "Uphill to the castle",
         {"tram", "Lisboa"}},
        {"exif.jpg",
         "-EXIF:ImageDescription=Quay in the rain\n-EXIF:XPTitle=Quay\n"
         "-EXIF:XPSubject=not used\n-EXIF:XPKeywords=rain;quay; boats \n",
         "Quay",
         "Quay in the rain",
         {"rain", "quay", "boats"}},
        // Each field on its own: the title from XMP, the rest from IPTC.
        {"mixed.jpg",
         "-XMP-dc:Title=From XMP\n-IPTC:Caption-Abstract=From IPTC\n-IPTC:Keywords=iptc\n"
         "-EXIF:ImageDescription=From EXIF\n",
         "From XMP",
         "From IPTC",
         {"iptc"}},
        {"xpsubject.jpg", "-EXIF:XPSubject=Subject of the photo\n", "", "Subject of the photo", {}},
        // A camera's own stock text is no description.
        {"camera.jpg", "-EXIF:ImageDescription=OLYMPUS DIGITAL CAMERA         \n", "", "", {}},
        {"langalt.jpg", "-XMP-dc:Title-de=Hafen\n-XMP-dc:Title=Harbour\n", "Harbour", "", {}},
        {"german.jpg", "-XMP-dc:Title-de=Hafen\n", "Hafen", "", {}},
        // IPTC by its declared set; without one, UTF-8 when valid, else Latin-1.
        {"latin1.jpg",
         "-charset\niptc=Latin\n-IPTC:ObjectName=Caf\xc3\xa9\n",
         "Caf\xc3\xa9",
         "",
         {}},
        {"declared.jpg",
         "-IPTC:CodedCharacterSet=UTF8\n-IPTC:ObjectName=Z\xc3\xbcrich\n"
         "-IPTC:Keywords=Stra\xc3\x9f"
         "e\n",
         "Z\xc3\xbcrich",
         "",
         {"Stra\xc3\x9f"
          "e"}},
        {"undeclared.jpg",
         "-charset\niptc=UTF8\n-IPTC:Caption-Abstract=Gr\xc3\xbc\xc3\x9f"
         "e\n",
         "",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         {}},
        {"latin1exif.jpg", "-EXIF:ImageDescription=caf\xe9\n", "", "caf\xc3\xa9", {}},
        {"repeats.jpg",
         "-XMP-dc:Subject=Sea\n-XMP-dc:Subject=sea\n-XMP-dc:Subject=SEA\n",
         "",
         "",
         {"Sea"}},
        {"lines.jpg",
         "-E\n-XMP-dc:Description=First line&#xA;second line\n-XMP-dc:Title=One&#xA;two\n",
         "One two",
         "First line\nsecond line",
         {}},
        {"xmp.png", "-XMP-dc:Title=In a PNG\n-XMP-dc:Subject=png\n", "In a PNG", "", {"png"}},
        {"none.jpg", "-EXIF:Artist=Nobody\n", "", "", {}},
    };
    // Each case writes its own file, so no tags carry over from one case to the next.
    for (const auto& c : cases) {
        const QString path = Tagged(QLatin1String(c.Name), QByteArray(c.Args));
        const TPhotoCaptions read = ReadPhotoCaptions(path);
        // Expected texts are UTF-8 byte strings. Each failure is labelled with its case name.
        EXPECT_EQ(read.Title, QString::fromUtf8(c.Title)) << c.Name;
        EXPECT_EQ(read.Description, QString::fromUtf8(c.Description)) << c.Name;
        EXPECT_EQ(read.Keywords, c.Keywords) << c.Name;
    }
}

TEST_F(PhotoCaptionsTest, AHostileFileIsBounded) {
    // Thousands of keywords, a title and a description far too long (in a PNG, whose XMP
    // has no size limit of its own).
    QByteArray args = "-XMP-dc:Title=" + QByteArray(100000, 't') + "\n";
    // 200000 description bytes and 5000 keywords, each far past any cap the reader keeps.
    args += "-XMP-dc:Description=" + QByteArray(200000, 'd') + "\n";
    for (int k = 0; k < 5000; ++k) {
        args += "-XMP-dc:Subject=keyword " + QByteArray::number(k) + "\n";
    }
    const QString huge = Tagged(QStringLiteral("huge.png"), args);
    TPhotoCaptions read = ReadPhotoCaptions(huge);
    // The cut keeps the start of the text, so exactly kCaptionTitleMax of the 't' characters
    // remain.
    EXPECT_EQ(read.Title, QString(imaging::kCaptionTitleMax, QLatin1Char('t')));
    EXPECT_EQ(read.Description, QString(imaging::kCaptionDescriptionMax, QLatin1Char('d')));
    // ASSERT rather than EXPECT, because first() and last() below must not run on a list of the
    // wrong size.
    ASSERT_EQ(read.Keywords.size(), imaging::kCaptionKeywordsMax);
    EXPECT_EQ(read.Keywords.first(), QStringLiteral("keyword 0"));
    // A last keyword of "keyword 199" shows that the cap keeps the earliest keywords in written
    // order and drops the rest.
    EXPECT_EQ(read.Keywords.last(), QStringLiteral("keyword 199"));

    // IPTC with control characters and a keyword too long (past IPTC's own limit, which -m
    // lets exiftool exceed), EXIF that is not UTF-8.
    const QString controls =
        Tagged(QStringLiteral("controls.jpg"),
               "-m\n-IPTC:ObjectName=A\x01"
               "B\tC\x7f\n-IPTC:Keywords=" +
                   QByteArray(300, 'k') + "\n-EXIF:ImageDescription=caf\xe9 \xff\xfe\x80\n");
    read = ReadPhotoCaptions(controls);
    // "A\x01B\tC\x7f" gives "AB C": the 0x01 and 0x7f control characters are dropped and the tab
    // becomes a space.
    EXPECT_EQ(read.Title, QStringLiteral("AB C"));
    // The 300-byte keyword is cut to kCaptionKeywordMax characters, not dropped.
    EXPECT_EQ(read.Keywords, QStringList{QString(imaging::kCaptionKeywordMax, QLatin1Char('k'))});
    // The EXIF bytes are not valid UTF-8, so each byte becomes one Latin-1 character. The trailing
    // 0x80 is a control character there and is removed.
    EXPECT_EQ(read.Description, QString::fromUtf8("caf\xc3\xa9 \xc3\xbf\xc3\xbe"))
        << "Latin-1, its control character gone";

    // An XMP packet with bytes that are not UTF-8 is refused whole; the IPTC captions beside
    // it still come.
    const QString broken =
        Tagged(QStringLiteral("broken.jpg"), "-IPTC:ObjectName=Still here\n-IPTC:Keywords=iptc\n");
    // The title and the single subject both hold byte sequences that are not valid UTF-8.
    const QByteArray packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li "
        "xml:lang='x-default'>Bad \xc3\x28\xff\xfe\xa0 bytes</rdf:li></rdf:Alt></dc:title>"
        "<dc:subject><rdf:Bag><rdf:li>xmp\xff</rdf:li></rdf:Bag></dc:subject>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const QString xmp = Scratch(QStringLiteral("bad.xmp"));
    WriteBytes(xmp, packet);
    // -xmp<= copies the packet file into the photo as its XMP block as it stands, so the bad bytes
    // reach the file unchanged.
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-xmp<=") + xmp, broken});
    read = ReadPhotoCaptions(broken);
    // The title falls back to IPTC, so the refused packet gives nothing, not even its readable
    // parts.
    EXPECT_EQ(read.Title, QStringLiteral("Still here"));
    EXPECT_EQ(read.Keywords, QStringList{"iptc"});
}

TEST_F(PhotoCaptionsTest, WhatCannotBeReadHasNoCaptions) {
    const QString text = Scratch(QStringLiteral("notes.jpg"));
    WriteBytes(text, "not a photo at all");
    const QString cut = Tagged(QStringLiteral("cut.jpg"), "-XMP-dc:Title=Cut short\n");
    const QByteArray whole = ReadBytes(cut);
    // The file keeps only its first 40 bytes, so it starts like the tagged JPEG but stops short.
    WriteBytes(cut, whole.left(40));
    const QString plain = Scratch(QStringLiteral("plain.bmp"));
    WritePattern(plain, 20, 20);
    // The inputs are text under a .jpg name, the cut JPEG, an untagged BMP, a path with no file,
    // and the path Scratch gives for no name.
    for (const QString& path :
         {text, cut, plain, Scratch(QStringLiteral("missing.jpg")), Scratch(QString())}) {
        const TPhotoCaptions read = ReadPhotoCaptions(path);
        // All three fields must be empty. The path is printed on failure.
        EXPECT_TRUE(read.Title.isEmpty() && read.Description.isEmpty() && read.Keywords.isEmpty())
            << path.toStdString();
    }
}

// Workers of the add run read photos at the same time; packets in different namespaces make
// the library register them as it goes.
TEST_F(PhotoCaptionsTest, WorkersReadPhotosAtTheSameTime) {
    // Each of the eight photos gets one extra tag, each in a different XMP namespace, indexed by k
    // below.
    const char* const extras[] = {"-XMP-lr:HierarchicalSubject=places|harbour",
                                  "-XMP-photoshop:Headline=Headline",
                                  "-XMP-digiKam:TagsList=places/harbour",
                                  "-XMP-microsoft:LastKeywordXMP=harbour",
                                  "-XMP-xmpRights:Marked=True",
                                  "-XMP-iptcCore:Location=Quay",
                                  "-XMP-mwg-rs:RegionAppliedToDimensionsUnit=pixel",
                                  "-XMP-acdsee:Caption=ACDSee"};
    QStringList paths;
    for (int k = 0; k < 8; ++k) {
        // Photo k gets title "Photo k" and sole keyword "kk", so each result shows which file it
        // came from.
        const QByteArray args = "-XMP-dc:Title=Photo " + QByteArray::number(k) +
                                "\n-XMP-dc:Subject=k" + QByteArray::number(k) + "\n" + extras[k] +
                                "\n";
        paths << Tagged(QStringLiteral("photo%1.jpg").arg(k), args);
    }
    // Four workers, each appending only to its own vector, so no lock is needed.
    std::vector<std::vector<TPhotoCaptions>> read(4);
    std::vector<std::thread> workers;
    for (auto& mine : read) {
        // Both captures are by reference: paths is only read while the threads run, and each
        // thread's mine is a distinct element of read.
        workers.emplace_back([&paths, &mine] {
            // 5 rounds of 8 paths give the 40 results checked below.
            for (int round = 0; round < 5; ++round) {
                for (const QString& path : paths) {
                    mine.push_back(ReadPhotoCaptions(path));
                }
            }
        });
    }
    // Every thread is joined before any result is read.
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const auto& mine : read) {
        ASSERT_EQ(mine.size(), 40u);
        for (size_t i = 0; i < mine.size(); ++i) {
            // Each round reads the paths in order, so i % 8 is the photo index. For example, i =
            // 13 is round 1, photo5.
            EXPECT_EQ(mine[i].Title, QStringLiteral("Photo %1").arg(i % 8));
            EXPECT_EQ(mine[i].Keywords, QStringList{QStringLiteral("k%1").arg(i % 8)});
        }
    }
}
