/*
 * Turns Flickr's XML answers into objects for photos, sets, people, groups, blogs, preferences and
 * their lists, and fetches missing properties on demand. Each type's Parse walks its answer with
 * Scanner, copying attributes and element texts into fields, and list types own their items
 * through unique_ptr with the client as each item's Owner. Fields start at NotLoadedMark or
 * NotLoadedInt. A getter that finds its field still marked asks the owning TFlickr for the
 * matching info call, which refills the object in place. Setters mark the fields they touch, or
 * drop cached lists, before sending the write, so the next read fetches fresh values.
 */
#include "flickr/FlickrResponses.h"

#include "flickr/dFlickr.h"

// Any index below 0, or at or past count, throws EFlickrBase with the index in its text, so every
// index throws on an empty list. Example: count 3 allows 0 to 2, and index 3 throws.
void CheckListIndex(qsizetype index, qsizetype count) {
    if (index < 0 || index >= count) {
        throw EFlickrBase(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
}

namespace {

template <typename T>
T* Item(const TOwningList<T>& list, qsizetype i) {
    CheckListIndex(i, static_cast<qsizetype>(list.size()));
    return list[static_cast<size_t>(i)].get();
}

// Used to compare the scanner's element names and values with plain ASCII text.
QString S(const char* text) {
    return QLatin1String(text);
}

// A new item of `owner`'s at the end of `list`.
template <typename T>
T& Added(TOwningList<T>& list, TFlickr* owner) {
    // Each item lives in its own heap block, so the returned reference survives later growth of
    // the vector. Only Owner is set here; every other field keeps its default.
    T& item = *list.emplace_back(std::make_unique<T>());
    item.Owner = owner;
    return item;
}

bool IsUnset(const QString& field) {
    // The two IsUnset overloads let the Loaded templates treat QString fields holding
    // NotLoadedMark and int fields holding NotLoadedInt alike.
    return IsNotLoaded(field);
}

bool IsUnset(int field) {
    return field == NotLoadedInt;
}

// The list in `slot`, asked for with `ask` the first time.
template <typename T, typename Ask>
T* Kept(std::unique_ptr<T>& slot, Ask ask) {
    // ask runs only while slot is empty. Its result is kept even if the request failed, and later
    // calls return it without asking, whatever arguments they bring, until slot is reset.
    if (!slot) {
        slot = ask();
    }
    return slot.get();
}

}  // namespace

// ---------------------------------------------------------------- small lists

TFlickrNote* TFlickrNoteList::GetNote(qsizetype i) const {
    return Item(Notes, i);
}

TFlickrNote* TFlickrNoteList::AddNote(const QString& photoId, int x, int y, int w, int h,
                                      const QString& text) {
    // The note is appended only after the client returns one; on failure the list stays unchanged
    // and nullptr comes back.
    std::unique_ptr<TFlickrNote> note = Owner->NotesAdd(photoId, x, y, w, h, text);
    if (!note) {
        return nullptr;
    }
    Notes.push_back(std::move(note));
    // The returned pointer stays valid for as long as this list keeps the note.
    return Notes.back().get();
}

bool TFlickrNoteList::EdtNote(const QString& noteId, int x, int y, int w, int h,
                              const QString& text) {
    // Edit and delete go straight to the client without touching Notes; TFlickrPhoto resets its
    // note list around them.
    return Owner->NotesEdit(noteId, x, y, w, h, text);
}

bool TFlickrNoteList::DelNote(const QString& noteId) {
    return Owner->NotesDelete(noteId);
}

TFlickrTag* TFlickrTagList::GetTag(qsizetype i) const {
    return Item(Tags, i);
}

void TFlickrTagList::Parse() {
    // user holds the id from the latest who element and is stamped as Author on each tag after it,
    // so tags that come before any who element get an empty author.
    QString user;
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("who"))) {
            SetAttr(S("id"), user);
        } else if (Scanner->IsStartTag(S("tag"))) {
            TFlickrTag& tag = Added(Tags, Owner);
            tag.Author = user;
            SetAttrs({{"count", tag.Count}, {"raw", tag.Raw}});
        } else if (Scanner->IsTextOf(S("tag")) && !Tags.empty() && Tags.back()->Raw.isEmpty()) {
            Tags.back()->Raw = Scanner->Content();
        }
    }
}

TFlickrUrl* TFlickrUrlList::GetUrl(qsizetype i) const {
    return Item(Urls, i);
}

TFlickrSize* TFlickrSizeList::GetSize(qsizetype i) const {
    return Item(Sizes, i);
}

void TFlickrSizeList::Parse() {
    // Only size elements that carry attributes add an entry, so a bare size tag adds nothing.
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("size"))) {
            TFlickrSize& size = Added(Sizes, Owner);
            SetAttrs({{"label", size.Label},
                      {"source", size.Source},
                      {"url", size.Url},
                      {"width", size.Width},
                      {"height", size.Height}});
        }
    }
}

// ---------------------------------------------------------------- a photo

TFlickrPhoto::TFlickrPhoto(TFlickr* owner) : TFlickrPhoto(owner, NotLoadedMark) {}

TFlickrPhoto::TFlickrPhoto(TFlickr* owner, const QString& id)
    : Id(id), Secret(NotLoadedMark), IsPrimary(NotLoadedMark), Owner(owner) {
    // Id, Secret and IsPrimary are set only by the constructor and the parsers, never by
    // ResetProperties, so they survive a reset; everything else starts not loaded.
    ResetProperties();
}

TFlickrPhoto::~TFlickrPhoto() {
    ResetProperties();
}

void TFlickrPhoto::ResetProperties() {
    // Every info field goes back to the not-loaded mark and each sub-list is released, so the next
    // getter of any of them asks Flickr again.
    for (QString* field : {&OwnerId,       &OwnerUsername,  &OwnerRealname,
                           &OwnerLocation, &OriginalSecret, &OriginalFormat,
                           &Server,        &Title,          &Description,
                           &IsPublic,      &IsFriend,       &IsFamily,
                           &IsFavorite,    &License,        &Rotation,
                           &DatePosted,    &DateTaken,      &DateTakenGranularity,
                           &PermComment,   &PermAddMeta,    &CanComment,
                           &CanAddMeta}) {
        *field = NotLoadedMark;
    }
    LastUpdate = NotLoadedInt;
    CommentsCount = NotLoadedInt;
    Notes.reset();
    Tags.reset();
    Urls.reset();
    Sizes.reset();
}

void TFlickrPhoto::ParseListEntry(const TFlickrXml& list) {
    // Reads the current photo element from list's scanner, not this object's. Fields this entry
    // does not name, such as Description or OriginalSecret, stay not loaded, so their first getter
    // sends getInfo. List entries use owner and date_upload where the getInfo answer uses nsid and
    // posted.
    list.SetAttrs({{"id", Id},
                   {"owner", OwnerId},
                   {"owner_name", OwnerUsername},
                   {"secret", Secret},
                   {"server", Server},
                   {"title", Title},
                   {"ispublic", IsPublic},
                   {"isfriend", IsFriend},
                   {"isfamily", IsFamily},
                   {"license", License},
                   {"date_upload", DatePosted},
                   {"date_taken", DateTaken},
                   {"isprimary", IsPrimary}});
}

void TFlickrPhoto::Parse() {
    // Fresh lists are made before scanning, so each getInfo replaces the previous notes, tags and
    // URLs instead of adding to them. Sizes is left alone and comes only from getSizes.
    Notes = std::make_unique<TFlickrNoteList>(Owner);
    Tags = std::make_unique<TFlickrTagList>(Owner);
    Urls = std::make_unique<TFlickrUrlList>(Owner);
    const std::initializer_list<TFlickrField> texts = {
        {"title", Title}, {"description", Description}, {"comments", CommentsCount}};
    TXmlScanner& x = *Scanner;
    while (x.Scan()) {
        // Title, description and comments are element texts; once one of them has matched, this
        // step is finished.
        if (SetTexts(texts)) {
            continue;
        }
        // Only start tags with attributes go to ParseInfoTag. The element text of a note, tag or
        // url goes to the item most recently added for that element.
        if (x.Part() == TXmlPart::StartTag && x.AttrCount() > 0) {
            ParseInfoTag(x.CurName());
        } else if (x.IsTextOf(S("note")) && !Notes->Notes.empty()) {
            Notes->Notes.back()->Text = x.Content();
        } else if (x.IsTextOf(S("tag")) && !Tags->Tags.empty() &&
                   Tags->Tags.back()->Raw.isEmpty()) {
            Tags->Tags.back()->Raw = x.Content();
        } else if (x.IsTextOf(S("url")) && !Urls->Urls.empty()) {
            Urls->Urls.back()->Url = x.Content();
        }
    }
}

void TFlickrPhoto::ParseInfoTag(const QString& name) {
    // Each info element fills its own group of fields; on the photo element the id is read from
    // nsid.
    if (name == S("photo")) {
        SetAttrs({{"nsid", Id},
                  {"secret", Secret},
                  {"originalsecret", OriginalSecret},
                  {"originalformat", OriginalFormat},
                  {"server", Server},
                  {"isfavorite", IsFavorite},
                  {"license", License},
                  {"rotation", Rotation}});
    } else if (name == S("owner")) {
        SetAttrs({{"nsid", OwnerId},
                  {"username", OwnerUsername},
                  {"realname", OwnerRealname},
                  {"location", OwnerLocation}});
    } else if (name == S("visibility")) {
        SetAttrs({{"ispublic", IsPublic}, {"isfriend", IsFriend}, {"isfamily", IsFamily}});
    } else if (name == S("dates")) {
        SetAttrs({{"posted", DatePosted},
                  {"taken", DateTaken},
                  {"takengranularity", DateTakenGranularity},
                  {"lastupdate", LastUpdate}});
    } else if (name == S("permissions")) {
        SetAttrs({{"permcomment", PermComment}, {"permaddmeta", PermAddMeta}});
    } else if (name == S("editability")) {
        SetAttrs({{"cancomment", CanComment}, {"canaddmeta", CanAddMeta}});
    } else if (name == S("note")) {
        // Each note, tag and url element adds a new item to this photo's lists. A note's text and
        // a URL's address arrive afterwards as element text in Parse.
        TFlickrNote& note = Added(Notes->Notes, Owner);
        SetAttrs({{"id", note.Id},
                  {"author", note.Author},
                  {"authorname", note.AuthorName},
                  {"x", note.X},
                  {"y", note.Y},
                  {"w", note.W},
                  {"h", note.H}});
    } else if (name == S("tag")) {
        TFlickrTag& tag = Added(Tags->Tags, Owner);
        SetAttrs({{"id", tag.Id}, {"author", tag.Author}, {"raw", tag.Raw}});
    } else if (name == S("url")) {
        SetAttrs({{"type", Added(Urls->Urls, Owner).UrlType}});
    }
}

// One getInfo fills every field it finds, so the first unset getter loads the others too. A field
// the answer leaves out keeps its mark, is returned as it stands, and triggers another request at
// every later read.
template <typename T>
T TFlickrPhoto::Loaded(T& field) {
    if (IsUnset(field)) {
        Owner->PhotosGetInfo(*this);
    }
    return field;
}

QString TFlickrPhoto::GetOwnerId() {
    return Loaded(OwnerId);
}
QString TFlickrPhoto::GetOwnerUsername() {
    return Loaded(OwnerUsername);
}
QString TFlickrPhoto::GetOwnerRealname() {
    return Loaded(OwnerRealname);
}
QString TFlickrPhoto::GetOwnerLocation() {
    return Loaded(OwnerLocation);
}
QString TFlickrPhoto::GetSecret() {
    return Loaded(Secret);
}
QString TFlickrPhoto::GetOriginalSecret() {
    return Loaded(OriginalSecret);
}
QString TFlickrPhoto::GetOriginalFormat() {
    return Loaded(OriginalFormat);
}
QString TFlickrPhoto::GetServer() {
    return Loaded(Server);
}
QString TFlickrPhoto::GetTitle() {
    return Loaded(Title);
}
QString TFlickrPhoto::GetDescription() {
    return Loaded(Description);
}
bool TFlickrPhoto::GetIsPublic() {
    // An unloaded or failed value is not "1", so these flags then read as false.
    return Loaded(IsPublic) == S("1");
}
bool TFlickrPhoto::GetIsFriend() {
    return Loaded(IsFriend) == S("1");
}
bool TFlickrPhoto::GetIsFamily() {
    return Loaded(IsFamily) == S("1");
}
bool TFlickrPhoto::GetIsFavorite() {
    return Loaded(IsFavorite) == S("1");
}
QString TFlickrPhoto::GetLicense() {
    return Loaded(License);
}
QString TFlickrPhoto::GetRotation() {
    return Loaded(Rotation);
}
QString TFlickrPhoto::GetDatePosted() {
    return Loaded(DatePosted);
}
QString TFlickrPhoto::GetDateTaken() {
    return Loaded(DateTaken);
}
QString TFlickrPhoto::GetDateTakenGranularity() {
    return Loaded(DateTakenGranularity);
}
int TFlickrPhoto::GetLastUpdate() {
    return Loaded(LastUpdate);
}
QString TFlickrPhoto::GetPermComment() {
    return Loaded(PermComment);
}
QString TFlickrPhoto::GetPermAddMeta() {
    return Loaded(PermAddMeta);
}
QString TFlickrPhoto::GetCanComment() {
    return Loaded(CanComment);
}
QString TFlickrPhoto::GetCanAddMeta() {
    return Loaded(CanAddMeta);
}
int TFlickrPhoto::GetCommentsCount() {
    return Loaded(CommentsCount);
}

TFlickrNoteList* TFlickrPhoto::GetNotes() {
    // Notes, tags and URLs are all created by Parse, so a single getInfo makes all three lists.
    if (!Notes) {
        Owner->PhotosGetInfo(*this);
    }
    return Notes.get();
}

TFlickrTagList* TFlickrPhoto::GetTags() {
    if (!Tags) {
        Owner->PhotosGetInfo(*this);
    }
    return Tags.get();
}

TFlickrSizeList* TFlickrPhoto::GetSizes() {
    // Sizes come from their own getSizes call, not from getInfo.
    if (!Sizes) {
        Owner->PhotosGetSizes(*this);
    }
    return Sizes.get();
}

TFlickrUrlList* TFlickrPhoto::GetUrls() {
    if (!Urls) {
        Owner->PhotosGetInfo(*this);
    }
    return Urls.get();
}

QString TFlickrPhoto::GetThumbUrl() {
    // Loads server and secret first, which may send getInfo. Example: server 7, Id 42 and secret
    // ab give StaticHost + "/7/42_ab_t.jpg".
    const QString server = GetServer();
    const QString secret = GetSecret();
    return Owner->Config.StaticHost +
           QStringLiteral("/%1/%2_%3%4.%5").arg(server, Id, secret, S("_t"), S("jpg"));
}

QString TFlickrPhoto::GetOriginalUrl() {
    const QString secret = GetOriginalSecret();
    // Only a photo whose getInfo answer carried an original secret has an original URL; otherwise
    // the result is empty. Example with format png: "/7/42_cd_o.png".
    if (IsNotLoaded(secret)) {
        return QString();
    }
    const QString server = GetServer();
    const QString format = GetOriginalFormat();
    return Owner->Config.StaticHost +
           QStringLiteral("/%1/%2_%3%4.%5").arg(server, Id, secret, S("_o"), format);
}

bool TFlickrPhoto::MetaSet(const QString& title, const QString& description) {
    // Fields are marked before the request, so the next read fetches them again whether or not the
    // write succeeded. The setters below follow the same order.
    Title = Description = NotLoadedMark;
    return Owner->PhotosSetMeta(Id, title, description);
}

bool TFlickrPhoto::TagsSet(const QString& tags) {
    // Dropping the list makes GetTags load it again through getInfo after the change.
    Tags.reset();
    return Owner->PhotosSetTags(Id, tags);
}

bool TFlickrPhoto::TagsAdd(const QString& tags) {
    Tags.reset();
    return Owner->PhotosAddTags(Id, tags);
}

bool TFlickrPhoto::TagsRemove(const QString& tagId) {
    Tags.reset();
    return Owner->PhotosRemoveTag(tagId);
}

bool TFlickrPhoto::PermsSet(bool isPublic, bool isFriend, bool isFamily, int permComment,
                            int permAddMeta) {
    IsPublic = IsFriend = IsFamily = PermComment = PermAddMeta = NotLoadedMark;
    return Owner->PhotosSetPerms(Id, isPublic, isFriend, isFamily, permComment, permAddMeta);
}

bool TFlickrPhoto::DatesSet(const QString& posted, const QString& taken,
                            const QString& takenGranularity) {
    DatePosted = DateTaken = DateTakenGranularity = NotLoadedMark;
    return Owner->PhotosSetDates(Id, posted, taken, takenGranularity);
}

bool TFlickrPhoto::FavoritesAdd() {
    IsFavorite = NotLoadedMark;
    return Owner->FavoritesAdd(Id);
}

bool TFlickrPhoto::FavoritesRemove() {
    IsFavorite = NotLoadedMark;
    return Owner->FavoritesRemove(Id);
}

bool TFlickrPhoto::PhotosetAddPhoto(const QString& setId) {
    return Owner->PhotosetsAddPhoto(setId, Id);
}

TFlickrNote* TFlickrPhoto::NotesAdd(int x, int y, int w, int h, const QString& text) {
    // Resetting and then calling GetNotes sends getInfo before the add, so the new note is
    // appended to a freshly loaded list.
    Notes.reset();
    return GetNotes()->AddNote(Id, x, y, w, h, text);
}

bool TFlickrPhoto::NotesEdit(const QString& noteId, int x, int y, int w, int h,
                             const QString& text) {
    // The list is reloaded before the edit is sent, so it shows the notes as they were before this
    // change.
    Notes.reset();
    return GetNotes()->EdtNote(noteId, x, y, w, h, text);
}

bool TFlickrPhoto::NotesDelete(const QString& noteId) {
    Notes.reset();
    return GetNotes()->DelNote(noteId);
}

// ---------------------------------------------------------------- photo lists

TFlickrPhoto* TFlickrPhotoList::GetPhoto(qsizetype i) const {
    return Item(Photos, i);
}

void TFlickrPhotoList::Parse() {
    // Paging comes from either a photos or a photoset wrapper, whose attribute names differ:
    // perpage versus per_page. Each photo element adds a photo that reads its attributes from this
    // list's scanner.
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("photos"))) {
            SetAttrs({{"page", Page}, {"pages", Pages}, {"perpage", PerPage}, {"total", Total}});
        } else if (Scanner->IsTagWithAttrs(S("photoset"))) {
            SetAttrs({{"page", Page}, {"pages", Pages}, {"per_page", PerPage}, {"total", Total}});
        } else if (Scanner->IsTagWithAttrs(S("photo"))) {
            Photos.push_back(std::make_unique<TFlickrPhoto>(Owner));
            Photos.back()->ParseListEntry(*this);
        }
    }
}

// ---------------------------------------------------------------- photo sets

TFlickrPhotoset::TFlickrPhotoset(TFlickr* owner, const QString& id)
    : Id(id), Url(NotLoadedMark), Owner(owner) {
    // Id and Url are set only by the constructor and Parse, so ResetProperties keeps them.
    ResetProperties();
}

TFlickrPhotoset::~TFlickrPhotoset() {
    ResetProperties();
}

void TFlickrPhotoset::ResetProperties() {
    Title = Description = PrimaryPhotoId = OwnerId = NotLoadedMark;
    Photos.reset();
}

void TFlickrPhotoset::Parse() {
    while (Scanner->Scan()) {
        // Any step that is not a photoset start tag with attributes is offered to SetTexts for the
        // title and description.
        if (Scanner->IsTagWithAttrs(S("photoset"))) {
            SetAttrs({{"id", Id}, {"url", Url}, {"primary", PrimaryPhotoId}, {"owner", OwnerId}});
        } else {
            SetTexts({{"title", Title}, {"description", Description}});
        }
    }
}

// Same rule as TFlickrPhoto::Loaded, but the object is refilled through PhotosetsGetInfo.
template <typename T>
T TFlickrPhotoset::Loaded(T& field) {
    if (IsUnset(field)) {
        Owner->PhotosetsGetInfo(*this);
    }
    return field;
}

QString TFlickrPhotoset::GetTitle() {
    return Loaded(Title);
}
QString TFlickrPhotoset::GetDescription() {
    return Loaded(Description);
}
QString TFlickrPhotoset::GetPrimaryPhotoId() {
    return Loaded(PrimaryPhotoId);
}
QString TFlickrPhotoset::GetOwnerId() {
    return Loaded(OwnerId);
}

TFlickrPhotoList* TFlickrPhotoset::GetPhotos(int perPage, int page) {
    // Each call asks again and replaces the previous list, which releases any pointer an earlier
    // call returned.
    Photos = Owner->PhotosetsGetPhotos(Id, perPage, page);
    return Photos.get();
}

bool TFlickrPhotoset::EditMeta(const QString& title, const QString& description) {
    Title = Description = NotLoadedMark;
    return Owner->PhotosetsEditMeta(Id, title, description);
}

bool TFlickrPhotoset::EditPhotos(const QString& photoIds) {
    // The current primary is read before it is marked, which loads it through getInfo only if it
    // is unset. Afterwards the photos and the primary are dropped, so the next read reflects the
    // edit.
    const QString primary = GetPrimaryPhotoId();
    Photos.reset();
    PrimaryPhotoId = NotLoadedMark;
    return Owner->PhotosetsEditPhotos(Id, primary, photoIds);
}

bool TFlickrPhotoset::AddPhoto(const QString& photoId) {
    return Owner->PhotosetsAddPhoto(Id, photoId);
}

TFlickrPhotoset* TFlickrPhotosetList::GetPhotoset(qsizetype i) const {
    return Item(Photosets, i);
}

void TFlickrPhotosetList::Parse() {
    // current is the last set added, so title and description texts land in it, and texts before
    // the first set are ignored. Each set gets only its id and primary from attributes; its other
    // fields load on use.
    TFlickrPhotoset* current = nullptr;
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("photoset"))) {
            Photosets.push_back(std::make_unique<TFlickrPhotoset>(Owner, NotLoadedMark));
            current = Photosets.back().get();
            SetAttrs({{"id", current->Id}, {"primary", current->PrimaryPhotoId}});
        } else if (current) {
            SetTexts({{"title", current->Title}, {"description", current->Description}});
        }
    }
}

// ---------------------------------------------------------------- people

TFlickrPeople::TFlickrPeople(TFlickr* owner) : TFlickrPeople(owner, NotLoadedMark) {}

TFlickrPeople::TFlickrPeople(TFlickr* owner, const QString& id)
    : Id(id), Online(NotLoadedMark), ElementText(NotLoadedMark), Owner(owner) {
    // Online and ElementText are set only here and by list parsing, so ResetProperties leaves them
    // alone.
    ResetProperties();
}

TFlickrPeople::~TFlickrPeople() {
    ResetProperties();
}

void TFlickrPeople::ResetProperties() {
    for (QString* field : {&IsAdmin, &IsPro, &Username, &Realname, &Location, &PhotosFirstDate,
                           &PhotosFirstDateTaken, &UrlPhotos, &UrlProfile, &SetsRemaining}) {
        *field = NotLoadedMark;
    }
    for (int* field : {&IconServer, &IconFarm, &PhotosCount, &BandwidthMaxKB, &BandwidthUsedKB,
                       &BandwidthRemainingKB, &FileMaxKB}) {
        *field = NotLoadedInt;
    }
    PublicPhotos.reset();
    ContactsPhotos.reset();
    PublicContacts.reset();
    Tags.reset();
    TagsPopular.reset();
    Favorites.reset();
    FavoritesPublic.reset();
    Photosets.reset();
}

void TFlickrPeople::Parse() {
    // Element texts are tried first. After that, both user and person elements write Id, from id
    // and nsid respectively, and the bandwidth, filesize and sets elements fill the upload-status
    // fields.
    const std::initializer_list<TFlickrField> texts = {{"username", Username},
                                                       {"realname", Realname},
                                                       {"location", Location},
                                                       {"firstdate", PhotosFirstDate},
                                                       {"firstdatetaken", PhotosFirstDateTaken},
                                                       {"count", PhotosCount}};
    TXmlScanner& x = *Scanner;
    while (x.Scan()) {
        if (SetTexts(texts)) {
            continue;
        }
        if (x.IsTagWithAttrs(S("user"))) {
            SetAttrs({{"id", Id}, {"ispro", IsPro}});
        } else if (x.IsTagWithAttrs(S("person"))) {
            SetAttrs({{"nsid", Id},
                      {"isadmin", IsAdmin},
                      {"ispro", IsPro},
                      {"iconserver", IconServer},
                      {"iconfarm", IconFarm}});
        } else if (x.IsTagWithAttrs(S("bandwidth"))) {
            SetAttrs({{"maxkb", BandwidthMaxKB},
                      {"usedkb", BandwidthUsedKB},
                      {"remainingkb", BandwidthRemainingKB}});
        } else if (x.IsTagWithAttrs(S("filesize"))) {
            SetAttrs({{"maxkb", FileMaxKB}});
        } else if (x.IsTagWithAttrs(S("sets"))) {
            SetAttrs({{"remaining", SetsRemaining}});
        }
    }
}

// Same rule as TFlickrPhoto::Loaded, refilled through PeopleGetInfo. The upload-status fields do
// not use this; their getters call PeopleGetUploadStatus.
template <typename T>
T TFlickrPeople::Loaded(T& field) {
    if (IsUnset(field)) {
        Owner->PeopleGetInfo(*this);
    }
    return field;
}

bool TFlickrPeople::GetIsAdmin() {
    return Loaded(IsAdmin) == S("1");
}
bool TFlickrPeople::GetIsPro() {
    return Loaded(IsPro) == S("1");
}
int TFlickrPeople::GetIconServer() {
    return Loaded(IconServer);
}
int TFlickrPeople::GetIconFarm() {
    return Loaded(IconFarm);
}
QString TFlickrPeople::GetUsername() {
    return Loaded(Username);
}
QString TFlickrPeople::GetRealname() {
    return Loaded(Realname);
}
QString TFlickrPeople::GetLocation() {
    return Loaded(Location);
}
QString TFlickrPeople::GetPhotosFirstDate() {
    return Loaded(PhotosFirstDate);
}
QString TFlickrPeople::GetPhotosFirstDateTaken() {
    return Loaded(PhotosFirstDateTaken);
}
int TFlickrPeople::GetPhotosCount() {
    return Loaded(PhotosCount);
}

QString TFlickrPeople::GetUrlPhotos() {
    // Profile and photo addresses come from their own urls calls, not from getInfo, and the result
    // is stored even if it is empty.
    if (IsNotLoaded(UrlPhotos)) {
        UrlPhotos = Owner->UrlsGetUserPhotos(Id);
    }
    return UrlPhotos;
}

QString TFlickrPeople::GetUrlProfile() {
    if (IsNotLoaded(UrlProfile)) {
        UrlProfile = Owner->UrlsGetUserProfile(Id);
    }
    return UrlProfile;
}

QString TFlickrPeople::GetUrlBuddyIcon() {
    // A server of 0 or less gives the default icon on WebHost. Otherwise, for example, server 123,
    // farm 5 and Id u1 give FarmHostOf(5) + "/123/buddyicons/u1.jpg". Reading the server may send
    // getInfo.
    const int server = GetIconServer();
    if (server <= 0) {
        return Owner->Config.WebHost + QStringLiteral("/images/buddyicon.gif");
    }
    return Owner->Config.FarmHostOf(GetIconFarm()) +
           QStringLiteral("/%1/buddyicons/%2.jpg").arg(static_cast<unsigned>(server)).arg(Id);
}

TFlickrPhotoList* TFlickrPeople::GetPublicPhotos() {
    // -1 sends empty paging values, and the first list fetched is kept for every later call.
    return Kept(PublicPhotos, [this] { return Owner->PeopleGetPublicPhotos(Id, -1, -1); });
}

TFlickrPhotoList* TFlickrPeople::ContactsPublicPhotos(bool justFriends, bool singlePhoto,
                                                      bool includeSelf, int count) {
    // The lambda captures the arguments by reference, which holds because Kept calls it before
    // returning. Arguments passed to calls after the first are ignored.
    return Kept(ContactsPhotos, [&] {
        return Owner->PhotosGetContactsPublicPhotos(Id, justFriends, singlePhoto, includeSelf,
                                                    count);
    });
}

TFlickrPeopleList* TFlickrPeople::GetPublicContacts() {
    return Kept(PublicContacts, [this] { return Owner->ContactsGetPublicList(Id); });
}

TFlickrTagList* TFlickrPeople::GetTags() {
    return Kept(Tags, [this] { return Owner->TagsGetListUser(Id); });
}

TFlickrTagList* TFlickrPeople::GetTagsPopular() {
    return Kept(TagsPopular, [this] { return Owner->TagsGetListUserPopular(Id, 10); });
}

TFlickrPhotoList* TFlickrPeople::GetFavorites() {
    return Kept(Favorites, [this] { return Owner->FavoritesGetList(Id, -1, -1); });
}

TFlickrPhotoList* TFlickrPeople::GetFavoritesPublic() {
    return Kept(FavoritesPublic, [this] { return Owner->FavoritesGetPublicList(Id, -1, -1); });
}

TFlickrPhotosetList* TFlickrPeople::GetPhotosets() {
    return Kept(Photosets, [this] { return Owner->PhotosetsGetList(Id); });
}

TFlickrBandwidth TFlickrPeople::GetBandWidth() {
    // Only BandwidthMaxKB is checked, since a single upload-status call fills all three values.
    if (BandwidthMaxKB == NotLoadedInt) {
        Owner->PeopleGetUploadStatus(*this);
    }
    return {BandwidthMaxKB, BandwidthUsedKB, BandwidthRemainingKB};
}

int TFlickrPeople::GetFileMaxKb() {
    if (FileMaxKB == NotLoadedInt) {
        Owner->PeopleGetUploadStatus(*this);
    }
    return FileMaxKB;
}

int TFlickrPeople::GetSetsRemaining() {
    // "lots" becomes -1, a number is returned as it is, and any other text becomes 0. Example: "5"
    // gives 5.
    if (IsNotLoaded(SetsRemaining)) {
        Owner->PeopleGetUploadStatus(*this);
    }
    if (SetsRemaining == S("lots")) {
        return -1;
    }
    bool ok = false;
    const int value = SetsRemaining.toInt(&ok);
    return ok ? value : 0;
}

void TFlickrPeople::UpdateUploadStatus() {
    // Always sends the request, refreshing bandwidth, file size and set count even when they are
    // already loaded.
    Owner->PeopleGetUploadStatus(*this);
}

TFlickrPeople* TFlickrPeopleList::GetPeople(qsizetype i) const {
    return Item(People, i);
}

void TFlickrPeopleList::Parse() {
    TFlickrPeople* current = nullptr;
    while (Scanner->Scan()) {
        // Both user and contact elements become people whose remaining fields stay not loaded.
        // ElementText is cleared so that a person without element text holds an empty string
        // instead of the mark; text inside the element fills it.
        if (Scanner->IsTagWithAttrs(S("user")) || Scanner->IsTagWithAttrs(S("contact"))) {
            People.push_back(std::make_unique<TFlickrPeople>(Owner));
            current = People.back().get();
            SetAttrs({{"nsid", current->Id},
                      {"username", current->Username},
                      {"realname", current->Realname},
                      {"online", current->Online}});
            current->ElementText.clear();
        } else if (current && (Scanner->IsTextOf(S("user")) || Scanner->IsTextOf(S("contact")))) {
            current->ElementText = Scanner->Content();
        }
    }
}

// ---------------------------------------------------------------- preferences

void TFlickrPrefs::Parse() {
    while (Scanner->Scan()) {
        // All four getters read their answer through this same person element.
        if (Scanner->IsTagWithAttrs(S("person"))) {
            SetAttrs({{"content_type", ContentType},
                      {"safety_level", SafetyLevel},
                      {"privacy", Privacy},
                      {"hidden", Hidden}});
        }
    }
}

// Each getter sends its request on every call, and nothing is cached. field is a reference, so the
// value returned is the one read after Evaluate.
int TFlickrPrefs::Ask(const QString& method, const int& field) {
    Owner->Evaluate(Owner->DoRequest(method, {}, alRead), *this);
    return field;
}

int TFlickrPrefs::GetContentType() {
    return Ask(QStringLiteral("flickr.prefs.getContentType"), ContentType);
}

int TFlickrPrefs::GetHidden() {
    return Ask(QStringLiteral("flickr.prefs.getHidden"), Hidden);
}

int TFlickrPrefs::GetPrivacy() {
    return Ask(QStringLiteral("flickr.prefs.getPrivacy"), Privacy);
}

int TFlickrPrefs::GetSafetyLevel() {
    return Ask(QStringLiteral("flickr.prefs.getSafetyLevel"), SafetyLevel);
}

// ---------------------------------------------------------------- groups and blogs

TFlickrGroup::TFlickrGroup(TFlickr* owner)
    : Id(NotLoadedMark),
      Name(NotLoadedMark),
      Privacy(NotLoadedMark),
      ChatId(NotLoadedMark),
      Url(NotLoadedMark),
      Admin(NotLoadedMark),
      Owner(owner) {}

TFlickrGroup::~TFlickrGroup() = default;

void TFlickrGroup::Parse() {
    const std::initializer_list<TFlickrField> texts = {
        {"name", Name},       {"members", Members}, {"online", Online},
        {"privacy", Privacy}, {"chatid", ChatId},   {"chatcount", ChatCount}};
    // There is no else between the two, so a step that matches the group element is also offered
    // to SetTexts.
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("group"))) {
            SetAttr(S("id"), Id);
        }
        SetTexts(texts);
    }
}

void TFlickrGroup::ParseListEntry(const TFlickrXml& list) {
    // "id" after "nsid": where an entry has both, its "id" is the one kept.
    list.SetAttrs({{"nsid", Id},
                   {"id", Id},
                   {"name", Name},
                   {"members", Members},
                   {"online", Online},
                   {"privacy", Privacy},
                   {"chatnsid", ChatId},
                   {"inchat", ChatCount},
                   {"admin", Admin},
                   {"photos", PhotoCount}});
}

// Same rule as TFlickrPhoto::Loaded, refilled through GroupsGetInfo by Id.
template <typename T>
T TFlickrGroup::Loaded(T& field) {
    if (IsUnset(field)) {
        Owner->GroupsGetInfo(*this);
    }
    return field;
}

QString TFlickrGroup::GetName() {
    return Loaded(Name);
}
int TFlickrGroup::GetMembers() {
    return Loaded(Members);
}
int TFlickrGroup::GetOnline() {
    return Loaded(Online);
}
QString TFlickrGroup::GetPrivacy() {
    return Loaded(Privacy);
}
QString TFlickrGroup::GetChatId() {
    return Loaded(ChatId);
}
int TFlickrGroup::GetChatCount() {
    return Loaded(ChatCount);
}

QString TFlickrGroup::GetUrl() {
    // The address comes from urls.getGroup, not from getInfo.
    if (IsNotLoaded(Url)) {
        Url = Owner->UrlsGetGroup(Id);
    }
    return Url;
}

TFlickrPhotoList* TFlickrGroup::GetPhotos(const QString& tags, int perPage, int page) {
    // The captured arguments are used only on the first call; later calls return the kept list
    // whatever tags or page they pass.
    return Kept(Photos, [&] { return Owner->GroupsPoolsGetPhotos(Id, tags, perPage, page); });
}

bool TFlickrGroup::PoolPhotoAdd(const TFlickrPhoto& photo) {
    return Owner->GroupsPoolsAdd(photo.Id, Id);
}

bool TFlickrGroup::PoolPhotoRemove(const TFlickrPhoto& photo) {
    return Owner->GroupsPoolsRemove(photo.Id, Id);
}

TFlickrGroup* TFlickrGroupList::GetGroup(qsizetype i) const {
    return Item(Groups, i);
}

TFlickrGroupCat* TFlickrGroupList::GetGroupCat(qsizetype i) const {
    return Item(Categories, i);
}

void TFlickrGroupList::Parse() {
    // Group elements become groups that read their own entry. Subcat elements become categories,
    // which get no Owner.
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("group"))) {
            Groups.push_back(std::make_unique<TFlickrGroup>(Owner));
            Groups.back()->ParseListEntry(*this);
        } else if (Scanner->IsTagWithAttrs(S("subcat"))) {
            TFlickrGroupCat& cat = *Categories.emplace_back(std::make_unique<TFlickrGroupCat>());
            SetAttrs({{"id", cat.Id}, {"name", cat.Name}, {"count", cat.Count}});
        }
    }
}

bool TFlickrBlog::PostPhoto(const TFlickrPhoto& photo, const QString& title,
                            const QString& description, const QString& blogPassword) {
    // Sends the blog's own Id together with the photo's Id; nothing else of the photo is read.
    return Owner->BlogsPostPhoto(Id, photo.Id, title, description, blogPassword);
}

TFlickrBlog* TFlickrBloglist::GetBlog(qsizetype i) const {
    return Item(Blogs, i);
}

void TFlickrBloglist::Parse() {
    while (Scanner->Scan()) {
        // Each blog element with attributes adds a blog tied to this list's client, so PostPhoto
        // can send through that client.
        if (Scanner->IsTagWithAttrs(S("blog"))) {
            TFlickrBlog& blog = Added(Blogs, Owner);
            SetAttrs({{"id", blog.Id},
                      {"name", blog.Name},
                      {"url", blog.Url},
                      {"needpassword", blog.NeedPassword}});
        }
    }
}
