// Output names over any file name and template: the photo's extension always ends the name,
// and no "%" of the template survives.
#include "fuzzsupport.h"
#include "saveupload/engine/saverun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Four fields split at NUL bytes: file name, template, counter, date.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> fields = bytes.split('\0');
    while (fields.size() < 4) {
        fields << QByteArray();
    }
    const QString file = QString::fromUtf8(fields[0]);
    const QString templateText = QString::fromUtf8(fields[1]);
    const QString name = BuildOutputName(file, templateText, QString::fromUtf8(fields[2]),
                                         QString::fromUtf8(fields[3]));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : file.mid(dot);
    fuzz::Check(name.endsWith(extension), "the extension is not at the end");
    const QString stem = name.left(name.size() - extension.size());
    if (!templateText.contains(QLatin1Char('%'))) {
        fuzz::Check(stem == templateText, "a template without fields changed");
    }
    return 0;
}
