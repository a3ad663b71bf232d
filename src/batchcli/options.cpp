/*
 * Turns the command-line words into a TBatchOptions. ParseOptions walks the arguments once:
 * switches without a value are looked up in Switches, options with a value in ValueOptions, whose
 * parser both checks and stores the value, and a word not starting with "--" (or any word after
 * "--") is a photo. Each output-setting name met is recorded in OutputOptionsGiven, which
 * CheckTogether then uses to refuse options that contradict one another, before demanding the
 * watermark, the output folder and at least one photo. Every refusal is one sentence in *error;
 * --help and --version skip the final checks.
 */
#include "batchcli/options.h"

#include <QRegularExpression>
#include <functional>
#include <map>

namespace {

// Sides and long edges are bounded by what a picture may be at all.
constexpr int kMaxSide = 100000;
// Bounds of the other values: a line of metadata text, a file size limit (1 GiB), a size in
// megapixels.
constexpr int kMaxText = 1000;
// Counted in kilobytes, so 1024 * 1024 = 1048576, the top of the range quoted in the --max-kb
// sentence.
constexpr int kMaxKB = 1024 * 1024;
constexpr double kMaxMegapixels = 1000.0;

// Leaves value untouched on any failure: text that toInt cannot read as a whole number, e.g.
// "12.5", is refused first, then a number outside min..max, e.g. 0 when min is 1.
bool ParseInt(const QString& text, int min, int max, int& value) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < min || n > max) {
        return false;
    }
    value = n;
    return true;
}

// Maps the word, in any letter case, to degrees: "CW" gives -90, "ccw" 90, "180" 180; the comma
// expression assigns only when the word is found, so degrees is unchanged otherwise.
bool ParseRotate(const QString& text, int& degrees) {
    static const std::map<QString, int> turns = {
        {QStringLiteral("cw"), -90}, {QStringLiteral("ccw"), 90}, {QStringLiteral("180"), 180}};
    const auto found = turns.find(text.toLower());
    return found != turns.end() && (degrees = found->second, true);
}

// Width and height as digits around an x of either case, e.g. "1920X1080"; the pattern allows at
// most six digits each and ParseInt then bounds both to 1..kMaxSide, so "0x10" and "200000x10" are
// refused. When only the height is refused, the width has already been written.
bool ParseSize(const QString& text, int& width, int& height) {
    static const QRegularExpression size(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
    const QRegularExpressionMatch m = size.match(text);
    return m.hasMatch() && ParseInt(m.captured(1), 1, kMaxSide, width) &&
           ParseInt(m.captured(2), 1, kMaxSide, height);
}

// An output name is made from the template and must stay a plain name inside --out.
bool ParseTemplate(const QString& text, QString& templ) {
    // Empty, longer than 200 characters, or holding a slash, a backslash or a NUL character is
    // refused; otherwise the template is stored as given, and the name built from it is checked
    // again when the results are written.
    if (text.isEmpty() || text.size() > 200 || text.contains(QLatin1Char('/')) ||
        text.contains(QLatin1Char('\\')) || text.contains(QChar(0))) {
        return false;
    }
    templ = text;
    return true;
}

bool ParseText(const QString& text, QString& field) {
    // One line of ordinary text: it goes into the photo's metadata as it is.
    if (text.isEmpty() || text.size() > kMaxText) {
        return false;
    }
    // Any character in the control category refuses the whole text, e.g. a newline, a carriage
    // return or a tab.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    field = text;
    return true;
}

// One of `words`, any letter case, into `value`.
template <typename T>
bool ParseWord(const QString& text, const std::map<QString, T>& words, T& value) {
    // The maps' keys are all lowercase, so lowering the text is what makes the match case-free,
    // e.g. "SRGB" finds "srgb"; on a miss value keeps what it held.
    const auto found = words.find(text.toLower());
    return found != words.end() && (value = found->second, true);
}

bool ParseMegapixels(const QString& text, double& value) {
    bool ok = false;
    const double m = text.toDouble(&ok);
    if (!ok || !(m >= 0.01 && m <= kMaxMegapixels)) {
        return false;
    }
    value = m;
    return true;
}

// Wraps a size parser's result, which is computed (and its value stored) before this call: Mode is
// switched only when the value was accepted, so a refused "--long-edge 0" leaves Mode as it was
// and still fails the option.
bool ParseSizeMode(imaging::TExportSize& size, imaging::TSizeMode mode, bool parsed) {
    if (parsed) {
        size.Mode = mode;
    }
    return parsed;
}

using TValueParser = std::function<bool(const QString&, TBatchOptions&)>;

// Pairs a value option's parser with the words naming what it takes; ParseOptions puts these words
// both in the "needs a value" and in the "takes ..., not ..." sentence.
struct TValueOption {
    // Returns false to refuse the value; whenever it returns true the value is already stored in
    // the options.
    TValueParser Parse;
    const char* Takes;  // what the option takes, for the sentence that refuses a value
};

using imaging::TSizeMode;

// Built once on the first call and kept for the process; keys are the exact long names, matched
// case-sensitively by ParseOptions, unlike the words several options take as values.
const std::map<QString, TValueOption>& ValueOptions() {
    using O = TBatchOptions;
    // The --watermark and --out parsers store the value before testing it, so "--out=" leaves
    // OutDir empty and is refused as not "a folder".
    static const std::map<QString, TValueOption> options = {
        {QStringLiteral("--watermark"),
         {[](const QString& v, O& o) { return !(o.Watermark = v).isEmpty(); }, "a file"}},
        {QStringLiteral("--out"),
         {[](const QString& v, O& o) { return !(o.OutDir = v).isEmpty(); }, "a folder"}},
        {QStringLiteral("--rotate"),
         {[](const QString& v, O& o) { return ParseRotate(v, o.Rotate); }, "cw, ccw or 180"}},
        {QStringLiteral("--resize"),
         {[](const QString& v, O& o) { return ParseSize(v, o.ResizeWidth, o.ResizeHeight); },
          "a width and height such as 1024x768"}},
        {QStringLiteral("--template"),
         {[](const QString& v, O& o) { return ParseTemplate(v, o.Template); },
          "a file name without a folder, such as %N_%C"}},
        {QStringLiteral("--quality"),
         {[](const QString& v, O& o) { return ParseInt(v, 1, 100, o.Quality); },
          "a whole number from 1 to 100"}},
        {QStringLiteral("--metadata"),
         {[](const QString& v, O& o) {
              static const std::map<QString, imaging::TMetadataKeep> words = {
                  {QStringLiteral("all"), imaging::TMetadataKeep::All},
                  {QStringLiteral("copyright"), imaging::TMetadataKeep::CopyrightOnly},
                  {QStringLiteral("none"), imaging::TMetadataKeep::None}};
              return ParseWord(v, words, o.Output.Metadata.Keep);
          },
          "all, copyright or none"}},
        {QStringLiteral("--artist"),
         {[](const QString& v, O& o) { return ParseText(v, o.Output.Metadata.Artist); },
          "one line of text"}},
        {QStringLiteral("--copyright"),
         {[](const QString& v, O& o) { return ParseText(v, o.Output.Metadata.Copyright); },
          "one line of text"}},
        {QStringLiteral("--credit"),
         {[](const QString& v, O& o) { return ParseText(v, o.Output.Metadata.Credit); },
          "one line of text"}},
        {QStringLiteral("--contact"),
         {[](const QString& v, O& o) { return ParseText(v, o.Output.Metadata.Contact); },
          "one line of text"}},
        {QStringLiteral("--colour"),
         {[](const QString& v, O& o) {
              static const std::map<QString, imaging::TColourMode> words = {
                  {QStringLiteral("srgb"), imaging::TColourMode::ConvertToSrgb},
                  {QStringLiteral("keep"), imaging::TColourMode::KeepProfile}};
              return ParseWord(v, words, o.Output.Colour);
          },
          "srgb or keep"}},
        {QStringLiteral("--long-edge"),
         {[](const QString& v, O& o) {
              // --long-edge and --short-edge share Output.Size.Edge and differ only in Mode;
              // giving both is refused by CheckTogether, since each name is recorded in
              // OutputOptionsGiven.
              return ParseSizeMode(o.Output.Size, TSizeMode::LongEdge,
                                   ParseInt(v, 1, kMaxSide, o.Output.Size.Edge));
          },
          "a number of pixels"}},
        {QStringLiteral("--short-edge"),
         {[](const QString& v, O& o) {
              return ParseSizeMode(o.Output.Size, TSizeMode::ShortEdge,
                                   ParseInt(v, 1, kMaxSide, o.Output.Size.Edge));
          },
          "a number of pixels"}},
        {QStringLiteral("--fit"),
         {[](const QString& v, O& o) {
              // E.g. "--fit 1920x1080" stores Width 1920 and Height 1080 and switches Mode to
              // FitInside.
              return ParseSizeMode(o.Output.Size, TSizeMode::FitInside,
                                   ParseSize(v, o.Output.Size.Width, o.Output.Size.Height));
          },
          "a width and height such as 1920x1080"}},
        {QStringLiteral("--megapixels"),
         {[](const QString& v, O& o) {
              return ParseSizeMode(o.Output.Size, TSizeMode::Megapixels,
                                   ParseMegapixels(v, o.Output.Size.Megapixels));
          },
          "a number of million pixels from 0.01 to 1000, such as 2 or 0.5"}},
        {QStringLiteral("--sharpen"),
         {[](const QString& v, O& o) {
              static const std::map<QString, imaging::TSharpen> words = {
                  {QStringLiteral("off"), imaging::TSharpen::Off},
                  {QStringLiteral("low"), imaging::TSharpen::Low},
                  {QStringLiteral("standard"), imaging::TSharpen::Standard},
                  {QStringLiteral("high"), imaging::TSharpen::High}};
              return ParseWord(v, words, o.Output.Sharpen);
          },
          "off, low, standard or high"}},
        {QStringLiteral("--max-kb"),
         {[](const QString& v, O& o) { return ParseInt(v, 1, kMaxKB, o.Output.LimitKB); },
          "a number of kilobytes from 1 to 1048576"}},
        {QStringLiteral("--min-quality"),
         {[](const QString& v, O& o) { return ParseInt(v, 1, 100, o.Output.QualityFloor); },
          "a whole number from 1 to 100"}},
        {QStringLiteral("--progressive"),
         {[](const QString& v, O& o) {
              static const std::map<QString, imaging::TProgressive> words = {
                  {QStringLiteral("auto"), imaging::TProgressive::Auto},
                  {QStringLiteral("on"), imaging::TProgressive::On},
                  {QStringLiteral("off"), imaging::TProgressive::Off}};
              return ParseWord(v, words, o.Output.Progressive);
          },
          "auto, on or off"}},
    };
    return options;
}

// Options without a value, and what each sets.
const std::map<QString, std::function<void(TBatchOptions&)>>& Switches() {
    // Each switch only sets a field, so repeating one changes nothing; --enlarge clears
    // DontEnlarge, and CheckTogether decides whether it was given with a size to apply to.
    static const std::map<QString, std::function<void(TBatchOptions&)>> switches = {
        {QStringLiteral("--help"), [](TBatchOptions& o) { o.Help = true; }},
        {QStringLiteral("--version"), [](TBatchOptions& o) { o.Version = true; }},
        {QStringLiteral("--overwrite"), [](TBatchOptions& o) { o.Overwrite = true; }},
        {QStringLiteral("--remove-location"),
         [](TBatchOptions& o) { o.Output.Metadata.RemoveLocation = true; }},
        {QStringLiteral("--remove-serials"),
         [](TBatchOptions& o) { o.Output.Metadata.RemoveSerials = true; }},
        {QStringLiteral("--enlarge"), [](TBatchOptions& o) { o.Output.Size.DontEnlarge = false; }},
    };
    return switches;
}

// The options that belong to the output settings rather than to the run.
bool IsOutputOption(const QString& name) {
    // Names in this list belong to the run and are never recorded; any other accepted name,
    // --enlarge and the two removal switches included, goes into OutputOptionsGiven. "-h" is
    // handled before this check is reached.
    static const QStringList run = {
        QStringLiteral("--watermark"), QStringLiteral("--out"),      QStringLiteral("--rotate"),
        QStringLiteral("--resize"),    QStringLiteral("--template"), QStringLiteral("--quality"),
        QStringLiteral("--help"),      QStringLiteral("--version"),  QStringLiteral("--overwrite")};
    return !run.contains(name);
}

// Stores the message and returns false, so callers can write return Fail(...); error is written
// through without a test, so it must not be null.
bool Fail(QString* error, const QString& message) {
    *error = message;
    return false;
}

// What the options say together.
bool CheckTogether(const TBatchOptions& o, QString* error) {
    QStringList sizes;
    for (const QString& name :
         {QStringLiteral("--resize"), QStringLiteral("--long-edge"), QStringLiteral("--short-edge"),
          QStringLiteral("--fit"), QStringLiteral("--megapixels")}) {
        // --resize is a run option and so is never in OutputOptionsGiven; it counts once a width
        // was parsed. E.g. "--resize 800x600 --fit 1920x1080" lists both and gives "--resize and
        // --fit cannot be used together: each one sets the size."
        if (name == QLatin1String("--resize") ? o.ResizeWidth > 0
                                              : o.OutputOptionsGiven.contains(name)) {
            sizes << name;
        }
    }
    if (sizes.size() > 1) {
        return Fail(error, QStringLiteral("%1 cannot be used together: each one sets the size.")
                               .arg(sizes.join(QStringLiteral(" and "))));
    }
    // --enlarge alone is refused, since Mode is still Original when none of the four output-size
    // options was given.
    if (o.OutputOptionsGiven.contains(QStringLiteral("--enlarge")) &&
        o.Output.Size.Mode == imaging::TSizeMode::Original) {
        return Fail(error, QStringLiteral("--enlarge needs a size to enlarge to (--long-edge, "
                                          "--short-edge, --fit or --megapixels)."));
    }
    // LimitKB is 0 only when no --max-kb was accepted, because its parser takes 1 and up.
    if (o.OutputOptionsGiven.contains(QStringLiteral("--min-quality")) && o.Output.LimitKB == 0) {
        return Fail(error, QStringLiteral("--min-quality is the floor of --max-kb, which is "
                                          "not given."));
    }
    // Compared only when both --quality and --max-kb are set: --quality 70 --max-kb 500
    // --min-quality 80 is refused, while without --quality the floor is checked against nothing
    // here.
    if (o.Quality > 0 && o.Output.LimitKB > 0 && o.Output.QualityFloor > o.Quality) {
        return Fail(error, QStringLiteral("--min-quality %1 is above --quality %2.")
                               .arg(o.Output.QualityFloor)
                               .arg(o.Quality));
    }
    // The required options are checked after the combinations, so a conflicting pair is reported
    // before a missing --watermark.
    if (o.Watermark.isEmpty()) {
        return Fail(error, QStringLiteral("--watermark is missing: which watermark to put on "
                                          "the photos."));
    }
    if (o.OutDir.isEmpty()) {
        return Fail(error, QStringLiteral("--out is missing: where the photos go."));
    }
    // At least one photo; the names are not looked at here, a missing or unusable file is refused
    // for itself once the run starts.
    return o.Files.isEmpty() ? Fail(error, QStringLiteral("No photos are given.")) : true;
}

}  // namespace

// The option names this text lists match the keys of ValueOptions and Switches plus -h, so a new
// option has to be added to both the tables and this text.
QString UsageText() {
    return QStringLiteral(
        "Usage: brontail-batch --watermark FILE.btwm --out DIR [OPTION]... FILES...\n"
        "\n"
        "Puts the watermark saved from the Add Watermark page on every photo and writes the\n"
        "results into DIR. The photos themselves are never changed.\n"
        "\n"
        "The run:\n"
        "  --watermark FILE      the watermark file (.btwm)\n"
        "  --out DIR             where the watermarked photos go (made when missing)\n"
        "  --rotate R            turn every photo first: cw, ccw or 180\n"
        "  --resize WxH          resize every photo to exactly W x H pixels first\n"
        "  --template T          output names: %N the photo's name, %C a counter, %D the\n"
        "                        date (default %N); the extension is added\n"
        "  --quality Q           JPEG quality 1-100 (default: each photo's own)\n"
        "  --overwrite           replace files that already exist in DIR\n"
        "\n"
        "Size on the way out (one of them; the watermark is placed for that size):\n"
        "  --long-edge N         the longer side N pixels\n"
        "  --short-edge N        the shorter side N pixels\n"
        "  --fit WxH             within W x H pixels, proportions kept\n"
        "  --megapixels M        about M million pixels (0.5, 2, 12)\n"
        "  --enlarge             enlarge a photo smaller than asked (it keeps its size\n"
        "                        otherwise)\n"
        "\n"
        "Metadata, colour and file:\n"
        "  --metadata M          the photo's own metadata kept: all (default), copyright\n"
        "                        (author and rights only) or none\n"
        "  --remove-location     take out GPS and location fields\n"
        "  --remove-serials      take out the camera's and lens' serial numbers\n"
        "  --artist TEXT         the author, written into EXIF, XMP and IPTC\n"
        "  --copyright TEXT      the copyright notice, likewise\n"
        "  --credit TEXT         the credit line, likewise\n"
        "  --contact TEXT        how to reach the author, likewise\n"
        "  --colour C            srgb: convert to sRGB through the photo's profile\n"
        "                        (default); keep: keep the photo's profile\n"
        "  --sharpen S           sharpening after the resize: off (default), low,\n"
        "                        standard or high\n"
        "  --max-kb N            the highest quality whose file is at most N kilobytes\n"
        "  --min-quality Q       never below quality Q for --max-kb (default 60)\n"
        "  --progressive P       progressive JPEG: auto (at web sizes, default), on or off\n"
        "\n"
        "  -h, --help            this text\n"
        "  --version             the program's version\n"
        "\n"
        "Exit status: 0 every photo was written, 1 some were skipped (listed with the reason),\n"
        "2 a usage error.\n");
}

// Walks args left to right, filling o as it goes; on the first refusal it returns false with
// *error set and o partly filled. A later value for the same option replaces an earlier one.
bool ParseOptions(const QStringList& args, TBatchOptions& o, QString* error) {
    bool filesOnly = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // "-h" is the only short option, and it counts only before "--".
        if (!filesOnly && arg == QLatin1String("-h")) {
            o.Help = true;
            continue;
        }
        // A lone "-" has size 1, so it is not caught here and falls to the photo branch below;
        // "-x" is refused.
        if (!filesOnly && arg.size() > 1 && arg.startsWith(QLatin1Char('-')) &&
            !arg.startsWith(QLatin1String("--"))) {
            // Not taken for a photo: a mistyped option would otherwise be "no such file".
            return Fail(error, QStringLiteral("There is no option %1 (a photo whose name begins "
                                              "with - goes after --).")
                                   .arg(arg));
        }
        // After "--", or for any word not starting with "--", the word is a photo, so photos and
        // options may be mixed in any order.
        if (filesOnly || !arg.startsWith(QLatin1String("--"))) {
            o.Files << arg;
            continue;
        }
        // Checked after the branch above, so a second "--" after the first is taken as a photo.
        if (arg == QLatin1String("--")) {
            filesOnly = true;
            continue;
        }
        // Split at the first '=' only: "--artist=A=B" gives the name --artist and the value "A=B".
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (const auto flag = Switches().find(name); flag != Switches().end()) {
            if (eq >= 0) {
                return Fail(error, QStringLiteral("%1 takes no value.").arg(name));
            }
            flag->second(o);
        } else if (const auto option = ValueOptions().find(name); option != ValueOptions().end()) {
            // Without '=' the value is the next argument whatever it looks like, e.g. "--out
            // --overwrite" makes OutDir "--overwrite"; with no argument left the option is
            // refused.
            if (eq < 0 && i + 1 >= args.size()) {
                return Fail(error, QStringLiteral("%1 needs a value: %2.")
                                       .arg(name, QLatin1String(option->second.Takes)));
            }
            const QString value = eq < 0 ? args[++i] : arg.mid(eq + 1);
            if (!option->second.Parse(value, o)) {
                return Fail(error, QStringLiteral("%1 takes %2, not \"%3\".")
                                       .arg(name, QLatin1String(option->second.Takes), value));
            }
        } else {
            return Fail(error, QStringLiteral("There is no option %1.").arg(name));
        }
        // Recorded once per name however often it is given, and only after its value was accepted,
        // since every refusal above has already returned.
        if (IsOutputOption(name) && !o.OutputOptionsGiven.contains(name)) {
            o.OutputOptionsGiven << name;
        }
    }
    // --help or --version anywhere ends the checks here, so "--help" alone succeeds without
    // --watermark or photos; a refusal earlier in the walk still wins.
    if (o.Help || o.Version) {
        return true;
    }
    return CheckTogether(o, error);
}
