#include "batchcli/options.h"

#include <QRegularExpression>
#include <functional>
#include <map>

namespace {

// Sides and long edges are bounded by what a picture may be at all.
constexpr int kMaxSide = 100000;

bool ParseInt(const QString& text, int min, int max, int& value) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < min || n > max) {
        return false;
    }
    value = n;
    return true;
}

bool ParseRotate(const QString& text, int& degrees) {
    static const std::map<QString, int> turns = {
        {QStringLiteral("cw"), -90}, {QStringLiteral("ccw"), 90}, {QStringLiteral("180"), 180}};
    const auto found = turns.find(text.toLower());
    return found != turns.end() && (degrees = found->second, true);
}

bool ParseSize(const QString& text, TBatchOptions& o) {
    static const QRegularExpression size(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
    const QRegularExpressionMatch m = size.match(text);
    return m.hasMatch() && ParseInt(m.captured(1), 1, kMaxSide, o.ResizeWidth) &&
           ParseInt(m.captured(2), 1, kMaxSide, o.ResizeHeight);
}

// An output name is made from the template and must stay a plain name inside --out.
bool ParseTemplate(const QString& text, QString& templ) {
    if (text.isEmpty() || text.size() > 200 || text.contains(QLatin1Char('/')) ||
        text.contains(QLatin1Char('\\')) || text.contains(QChar(0))) {
        return false;
    }
    templ = text;
    return true;
}

using TValueParser = std::function<bool(const QString&, TBatchOptions&)>;

const std::map<QString, TValueParser>& ValueOptions() {
    static const std::map<QString, TValueParser> options = {
        {QStringLiteral("--watermark"),
         [](const QString& v, TBatchOptions& o) { return !(o.Watermark = v).isEmpty(); }},
        {QStringLiteral("--out"),
         [](const QString& v, TBatchOptions& o) { return !(o.OutDir = v).isEmpty(); }},
        {QStringLiteral("--rotate"),
         [](const QString& v, TBatchOptions& o) { return ParseRotate(v, o.Rotate); }},
        {QStringLiteral("--resize"),
         [](const QString& v, TBatchOptions& o) { return ParseSize(v, o); }},
        {QStringLiteral("--long-edge"),
         [](const QString& v, TBatchOptions& o) { return ParseInt(v, 1, kMaxSide, o.LongEdge); }},
        {QStringLiteral("--template"),
         [](const QString& v, TBatchOptions& o) { return ParseTemplate(v, o.Template); }},
        {QStringLiteral("--quality"),
         [](const QString& v, TBatchOptions& o) { return ParseInt(v, 1, 100, o.Quality); }},
    };
    return options;
}

bool Fail(QString* error, const QString& message) {
    *error = message;
    return false;
}

}  // namespace

QString UsageText() {
    return QStringLiteral(
        "Usage: brontail-batch --watermark FILE.btwm [--rotate cw|ccw|180]\n"
        "                      [--resize WxH | --long-edge N] [--template '%N_%C']\n"
        "                      [--quality Q] [--overwrite] --out DIR FILES...\n"
        "\n"
        "Puts the watermark saved from the Add Watermark page on every photo and writes the\n"
        "results into DIR. The photos themselves are never changed.\n"
        "\n"
        "  --watermark FILE  the watermark file (.btwm)\n"
        "  --out DIR         where the watermarked photos go (made when missing)\n"
        "  --rotate R        turn every photo first: cw, ccw or 180\n"
        "  --resize WxH      resize every photo to W x H pixels first\n"
        "  --long-edge N     resize every photo so its longer side is N pixels\n"
        "  --template T      output names: %N the photo's name, %C a counter, %D the date\n"
        "                    (default %N); the extension is added\n"
        "  --quality Q       JPEG quality 1-100 (default: each photo's own)\n"
        "  --overwrite       replace files that already exist in DIR\n"
        "  -h, --help, --version\n"
        "\n"
        "Exit status: 0 every photo was written, 1 some were skipped (listed with the reason),\n"
        "2 a usage error.\n");
}

bool ParseOptions(const QStringList& args, TBatchOptions& o, QString* error) {
    bool filesOnly = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!filesOnly && arg == QLatin1String("-h")) {
            o.Help = true;
            continue;
        }
        if (!filesOnly && arg.size() > 1 && arg.startsWith(QLatin1Char('-')) &&
            !arg.startsWith(QLatin1String("--"))) {
            // Not taken for a photo: a mistyped option would otherwise be "no such file".
            return Fail(error, QStringLiteral("unknown option %1 (a photo whose name begins "
                                              "with - goes after --)")
                                   .arg(arg));
        }
        if (filesOnly || !arg.startsWith(QLatin1String("--"))) {
            o.Files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            filesOnly = true;
        } else if (arg == QLatin1String("--help")) {
            o.Help = true;
        } else if (arg == QLatin1String("--version")) {
            o.Version = true;
        } else if (arg == QLatin1String("--overwrite")) {
            o.Overwrite = true;
        } else {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? arg : arg.left(eq);
            const auto parser = ValueOptions().find(name);
            if (parser == ValueOptions().end()) {
                return Fail(error, QStringLiteral("unknown option %1").arg(name));
            }
            if (eq < 0 && i + 1 >= args.size()) {
                return Fail(error, QStringLiteral("%1 needs a value").arg(name));
            }
            const QString value = eq < 0 ? args[++i] : arg.mid(eq + 1);
            if (!parser->second(value, o)) {
                return Fail(error, QStringLiteral("bad value for %1: \"%2\"").arg(name, value));
            }
        }
    }
    if (o.Help || o.Version) {
        return true;
    }
    if (o.ResizeWidth > 0 && o.LongEdge > 0) {
        return Fail(error, QStringLiteral("--resize and --long-edge cannot be used together"));
    }
    if (o.Watermark.isEmpty()) {
        return Fail(error, QStringLiteral("--watermark is missing"));
    }
    if (o.OutDir.isEmpty()) {
        return Fail(error, QStringLiteral("--out is missing"));
    }
    return o.Files.isEmpty() ? Fail(error, QStringLiteral("no photos given")) : true;
}
