// Flickr's answers over any text: the scanner and every reader built on it end with a value
// or one of the program's own errors, never a crash or a foreign exception.
#include "flickr/FlickrResponses.h"
#include "flickr/dFlickr.h"
#include "flickr/flickrxml.h"
#include "fuzzsupport.h"

namespace {

TFlickr& Owner() {
    static TFlickr flickr(QStringLiteral("key"), QStringLiteral("secret"), TFlickrConfig());
    return flickr;
}

template <typename T>
void Read(const QString& xml) {
    T object(&Owner());
    TFlickrError error;
    try {
        object.GenerateFromXML(xml, error);
    } catch (const EFlickrBase&) {
        // a failure answer or an unreadable one: the program's own report
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString xml = fuzz::Text(data, size);
    TXmlScanner scanner(xml);
    int parts = 0;
    while (scanner.Scan()) {
        fuzz::Check(++parts <= static_cast<int>(size) + 1, "more parts than characters");
    }
    TXmlScanner::Readable(xml);
    TFlickrXml::ParseError(xml);
    TFlickrXml::ParseErrorUpload(xml);
    TFlickrXml::ParseUploadResult(xml);
    TFlickrXml::ParseUrlsLookupUser(xml);
    Read<TFlickrPhoto>(xml);
    Read<TFlickrPhotoList>(xml);
    Read<TFlickrPhotosetList>(xml);
    Read<TFlickrSizeList>(xml);
    Read<TFlickrPeople>(xml);
    Read<TFlickrAuth>(xml);
    return 0;
}
