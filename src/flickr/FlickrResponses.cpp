#include "flickr/FlickrResponses.h"

#include "flickr/dFlickr.h"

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

QString S(const char* text) {
    return QLatin1String(text);
}

}  // namespace

// ---------------------------------------------------------------- small lists

TFlickrNote* TFlickrNoteList::GetNote(qsizetype i) const {
    return Item(Notes, i);
}

TFlickrNote* TFlickrNoteList::AddNote(const QString& photoId, int x, int y, int w, int h,
                                      const QString& text) {
    std::unique_ptr<TFlickrNote> note = Owner->NotesAdd(photoId, x, y, w, h, text);
    if (!note) {
        return nullptr;
    }
    Notes.push_back(std::move(note));
    return Notes.back().get();
}

bool TFlickrNoteList::EdtNote(const QString& noteId, int x, int y, int w, int h,
                              const QString& text) {
    return Owner->NotesEdit(noteId, x, y, w, h, text);
}

bool TFlickrNoteList::DelNote(const QString& noteId) {
    return Owner->NotesDelete(noteId);
}

TFlickrTag* TFlickrTagList::GetTag(qsizetype i) const {
    return Item(Tags, i);
}

void TFlickrTagList::Parse() {
    QString user;
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("who"))) {
            SetAttr(S("id"), user);
        } else if (Scanner->IsStartTag(S("tag"))) {
            auto tag = std::make_unique<TFlickrTag>();
            tag->Owner = Owner;
            tag->Author = user;
            if (Scanner->AttrCount() > 0) {
                SetAttr(S("count"), tag->Count);
                SetAttr(S("raw"), tag->Raw);
            }
            Tags.push_back(std::move(tag));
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
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("size"))) {
            auto size = std::make_unique<TFlickrSize>();
            size->Owner = Owner;
            SetAttr(S("label"), size->Label);
            SetAttr(S("source"), size->Source);
            SetAttr(S("url"), size->Url);
            SetAttr(S("width"), size->Width);
            SetAttr(S("height"), size->Height);
            Sizes.push_back(std::move(size));
        }
    }
}

// ---------------------------------------------------------------- a photo

TFlickrPhoto::TFlickrPhoto(TFlickr* owner) : TFlickrPhoto(owner, NotLoadedMark) {}

TFlickrPhoto::TFlickrPhoto(TFlickr* owner, const QString& id)
    : Id(id), Secret(NotLoadedMark), IsPrimary(NotLoadedMark), Owner(owner) {
    ResetProperties();
}

TFlickrPhoto::~TFlickrPhoto() {
    ResetProperties();
}

void TFlickrPhoto::ResetProperties() {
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
    list.SetAttr(S("id"), Id);
    list.SetAttr(S("owner"), OwnerId);
    list.SetAttr(S("owner_name"), OwnerUsername);
    list.SetAttr(S("secret"), Secret);
    list.SetAttr(S("server"), Server);
    list.SetAttr(S("title"), Title);
    list.SetAttr(S("ispublic"), IsPublic);
    list.SetAttr(S("isfriend"), IsFriend);
    list.SetAttr(S("isfamily"), IsFamily);
    list.SetAttr(S("license"), License);
    list.SetAttr(S("date_upload"), DatePosted);
    list.SetAttr(S("date_taken"), DateTaken);
    list.SetAttr(S("isprimary"), IsPrimary);
}

void TFlickrPhoto::Parse() {
    Notes = std::make_unique<TFlickrNoteList>(Owner);
    Tags = std::make_unique<TFlickrTagList>(Owner);
    Urls = std::make_unique<TFlickrUrlList>(Owner);
    TFlickrNote* note = nullptr;
    TFlickrTag* tag = nullptr;
    TFlickrUrl* url = nullptr;
    TXmlScanner& x = *Scanner;
    while (x.Scan()) {
        if (x.Part() == TXmlPart::StartTag) {
            const QString& name = x.CurName();
            const bool attrs = x.AttrCount() > 0;
            if (name == S("title")) {
                Title.clear();
            } else if (name == S("description")) {
                Description.clear();
            } else if (name == S("comments")) {
                CommentsCount = -1;
            } else if (!attrs) {
                continue;
            } else if (name == S("photo")) {
                SetAttr(S("nsid"), Id);
                SetAttr(S("secret"), Secret);
                SetAttr(S("originalsecret"), OriginalSecret);
                SetAttr(S("originalformat"), OriginalFormat);
                SetAttr(S("server"), Server);
                SetAttr(S("isfavorite"), IsFavorite);
                SetAttr(S("license"), License);
                SetAttr(S("rotation"), Rotation);
            } else if (name == S("owner")) {
                SetAttr(S("nsid"), OwnerId);
                SetAttr(S("username"), OwnerUsername);
                SetAttr(S("realname"), OwnerRealname);
                SetAttr(S("location"), OwnerLocation);
            } else if (name == S("visibility")) {
                SetAttr(S("ispublic"), IsPublic);
                SetAttr(S("isfriend"), IsFriend);
                SetAttr(S("isfamily"), IsFamily);
            } else if (name == S("dates")) {
                SetAttr(S("posted"), DatePosted);
                SetAttr(S("taken"), DateTaken);
                SetAttr(S("takengranularity"), DateTakenGranularity);
                SetAttr(S("lastupdate"), LastUpdate);
            } else if (name == S("permissions")) {
                SetAttr(S("permcomment"), PermComment);
                SetAttr(S("permaddmeta"), PermAddMeta);
            } else if (name == S("editability")) {
                SetAttr(S("cancomment"), CanComment);
                SetAttr(S("canaddmeta"), CanAddMeta);
            } else if (name == S("note")) {
                auto item = std::make_unique<TFlickrNote>();
                item->Owner = Owner;
                SetAttr(S("id"), item->Id);
                SetAttr(S("author"), item->Author);
                SetAttr(S("authorname"), item->AuthorName);
                SetAttr(S("x"), item->X);
                SetAttr(S("y"), item->Y);
                SetAttr(S("w"), item->W);
                SetAttr(S("h"), item->H);
                note = item.get();
                Notes->Notes.push_back(std::move(item));
            } else if (name == S("tag")) {
                auto item = std::make_unique<TFlickrTag>();
                item->Owner = Owner;
                SetAttr(S("id"), item->Id);
                SetAttr(S("author"), item->Author);
                SetAttr(S("raw"), item->Raw);
                tag = item.get();
                Tags->Tags.push_back(std::move(item));
            } else if (name == S("url")) {
                auto item = std::make_unique<TFlickrUrl>();
                item->Owner = Owner;
                SetAttr(S("type"), item->UrlType);
                url = item.get();
                Urls->Urls.push_back(std::move(item));
            }
        } else if (x.Part() == TXmlPart::Content || x.Part() == TXmlPart::CData) {
            const QString& name = x.CurName();
            if (name == S("title")) {
                Title = x.Content();
            } else if (name == S("description")) {
                Description = x.Content();
            } else if (name == S("comments")) {
                CommentsCount = ToInt(x.Content());
            } else if (name == S("note") && note) {
                note->Text = x.Content();
            } else if (name == S("tag") && tag && tag->Raw.isEmpty()) {
                tag->Raw = x.Content();
            } else if (name == S("url") && url) {
                url->Url = x.Content();
            }
        }
    }
}

QString TFlickrPhoto::Loaded(QString& field) {
    if (IsNotLoaded(field)) {
        Owner->PhotosGetInfo(*this);
    }
    return field;
}

int TFlickrPhoto::Loaded(int& field) {
    if (field == NotLoadedInt) {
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
    const QString server = GetServer();
    const QString secret = GetSecret();
    return Owner->Config.StaticHost +
           QStringLiteral("/%1/%2_%3%4.%5").arg(server, Id, secret, S("_t"), S("jpg"));
}

QString TFlickrPhoto::GetOriginalUrl() {
    const QString secret = GetOriginalSecret();
    if (IsNotLoaded(secret)) {
        return QString();
    }
    const QString server = GetServer();
    const QString format = GetOriginalFormat();
    return Owner->Config.StaticHost +
           QStringLiteral("/%1/%2_%3%4.%5").arg(server, Id, secret, S("_o"), format);
}

bool TFlickrPhoto::MetaSet(const QString& title, const QString& description) {
    Title = Description = NotLoadedMark;
    return Owner->PhotosSetMeta(Id, title, description);
}

bool TFlickrPhoto::TagsSet(const QString& tags) {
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
    Notes.reset();
    return GetNotes()->AddNote(Id, x, y, w, h, text);
}

bool TFlickrPhoto::NotesEdit(const QString& noteId, int x, int y, int w, int h,
                             const QString& text) {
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
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("photos"))) {
            SetAttr(S("page"), Page);
            SetAttr(S("pages"), Pages);
            SetAttr(S("perpage"), PerPage);
            SetAttr(S("total"), Total);
        } else if (Scanner->IsTagWithAttrs(S("photoset"))) {
            SetAttr(S("page"), Page);
            SetAttr(S("pages"), Pages);
            SetAttr(S("per_page"), PerPage);
            SetAttr(S("total"), Total);
        } else if (Scanner->IsTagWithAttrs(S("photo"))) {
            auto photo = std::make_unique<TFlickrPhoto>(Owner);
            photo->ParseListEntry(*this);
            Photos.push_back(std::move(photo));
        }
    }
}

// ---------------------------------------------------------------- photo sets

TFlickrPhotoset::TFlickrPhotoset(TFlickr* owner, const QString& id)
    : Id(id), Url(NotLoadedMark), Owner(owner) {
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
        if (Scanner->IsTagWithAttrs(S("photoset"))) {
            SetAttr(S("id"), Id);
            SetAttr(S("url"), Url);
            SetAttr(S("primary"), PrimaryPhotoId);
            SetAttr(S("owner"), OwnerId);
        } else if (Scanner->IsStartTag(S("title"))) {
            Title.clear();
        } else if (Scanner->IsStartTag(S("description"))) {
            Description.clear();
        } else if (Scanner->IsTextOf(S("title"))) {
            Title = Scanner->Content();
        } else if (Scanner->IsTextOf(S("description"))) {
            Description = Scanner->Content();
        }
    }
}

QString TFlickrPhotoset::Loaded(QString& field) {
    if (IsNotLoaded(field)) {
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
    std::unique_ptr<TFlickrPhotoList> photos = Owner->PhotosetsGetPhotos(Id, perPage, page);
    Photos = std::move(photos);
    return Photos.get();
}

bool TFlickrPhotoset::EditMeta(const QString& title, const QString& description) {
    Title = Description = NotLoadedMark;
    return Owner->PhotosetsEditMeta(Id, title, description);
}

bool TFlickrPhotoset::EditPhotos(const QString& photoIds) {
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
    TFlickrPhotoset* current = nullptr;
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("photoset"))) {
            auto set = std::make_unique<TFlickrPhotoset>(Owner, NotLoadedMark);
            SetAttr(S("id"), set->Id);
            SetAttr(S("primary"), set->PrimaryPhotoId);
            current = set.get();
            Photosets.push_back(std::move(set));
        } else if (!current) {
            continue;
        } else if (Scanner->IsStartTag(S("title"))) {
            current->Title.clear();
        } else if (Scanner->IsStartTag(S("description"))) {
            current->Description.clear();
        } else if (Scanner->IsTextOf(S("title"))) {
            current->Title = Scanner->Content();
        } else if (Scanner->IsTextOf(S("description"))) {
            current->Description = Scanner->Content();
        }
    }
}

// ---------------------------------------------------------------- people

TFlickrPeople::TFlickrPeople(TFlickr* owner) : TFlickrPeople(owner, NotLoadedMark) {}

TFlickrPeople::TFlickrPeople(TFlickr* owner, const QString& id)
    : Id(id), Online(NotLoadedMark), ElementText(NotLoadedMark), Owner(owner) {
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
    struct TText {
        const char* Element;
        QString* Target;
    };
    const TText texts[] = {{"username", &Username},
                           {"realname", &Realname},
                           {"location", &Location},
                           {"firstdate", &PhotosFirstDate},
                           {"firstdatetaken", &PhotosFirstDateTaken}};
    TXmlScanner& x = *Scanner;
    while (x.Scan()) {
        if (x.Part() == TXmlPart::StartTag) {
            for (const TText& t : texts) {
                if (x.CurName() == QLatin1String(t.Element)) {
                    t.Target->clear();
                }
            }
            if (x.CurName() == S("count")) {
                PhotosCount = -1;
            }
        }
        if (x.IsTagWithAttrs(S("user"))) {
            SetAttr(S("id"), Id);
            SetAttr(S("ispro"), IsPro);
        } else if (x.IsTagWithAttrs(S("person"))) {
            SetAttr(S("nsid"), Id);
            SetAttr(S("isadmin"), IsAdmin);
            SetAttr(S("ispro"), IsPro);
            SetAttr(S("iconserver"), IconServer);
            SetAttr(S("iconfarm"), IconFarm);
        } else if (x.IsTagWithAttrs(S("bandwidth"))) {
            SetAttr(S("maxkb"), BandwidthMaxKB);
            SetAttr(S("usedkb"), BandwidthUsedKB);
            SetAttr(S("remainingkb"), BandwidthRemainingKB);
        } else if (x.IsTagWithAttrs(S("filesize"))) {
            SetAttr(S("maxkb"), FileMaxKB);
        } else if (x.IsTagWithAttrs(S("sets"))) {
            SetAttr(S("remaining"), SetsRemaining);
        } else if (x.Part() == TXmlPart::Content || x.Part() == TXmlPart::CData) {
            for (const TText& t : texts) {
                if (x.CurName() == QLatin1String(t.Element)) {
                    *t.Target = x.Content();
                }
            }
            if (x.CurName() == S("count")) {
                PhotosCount = ToInt(x.Content());
            }
        }
    }
}

QString TFlickrPeople::Loaded(QString& field) {
    if (IsNotLoaded(field)) {
        Owner->PeopleGetInfo(*this);
    }
    return field;
}

int TFlickrPeople::Loaded(int& field) {
    if (field == NotLoadedInt) {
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
    const int server = GetIconServer();
    if (server <= 0) {
        return Owner->Config.WebHost + QStringLiteral("/images/buddyicon.jpg");
    }
    return Owner->Config.FarmHostOf(GetIconFarm()) +
           QStringLiteral("/%1/buddyicons/%2.jpg").arg(static_cast<unsigned>(server)).arg(Id);
}

TFlickrPhotoList* TFlickrPeople::GetPublicPhotos() {
    if (!PublicPhotos) {
        PublicPhotos = Owner->PeopleGetPublicPhotos(Id, -1, -1);
    }
    return PublicPhotos.get();
}

TFlickrPhotoList* TFlickrPeople::ContactsPublicPhotos(bool justFriends, bool singlePhoto,
                                                      bool includeSelf, int count) {
    if (!ContactsPhotos) {
        ContactsPhotos =
            Owner->PhotosGetContactsPublicPhotos(Id, justFriends, singlePhoto, includeSelf, count);
    }
    return ContactsPhotos.get();
}

TFlickrPeopleList* TFlickrPeople::GetPublicContacts() {
    if (!PublicContacts) {
        PublicContacts = Owner->ContactsGetPublicList(Id);
    }
    return PublicContacts.get();
}

TFlickrTagList* TFlickrPeople::GetTags() {
    if (!Tags) {
        Tags = Owner->TagsGetListUser(Id);
    }
    return Tags.get();
}

TFlickrTagList* TFlickrPeople::GetTagsPopular() {
    if (!TagsPopular) {
        TagsPopular = Owner->TagsGetListUserPopular(Id, 10);
    }
    return TagsPopular.get();
}

TFlickrPhotoList* TFlickrPeople::GetFavorites() {
    if (!Favorites) {
        Favorites = Owner->FavoritesGetList(Id, -1, -1);
    }
    return Favorites.get();
}

TFlickrPhotoList* TFlickrPeople::GetFavoritesPublic() {
    if (!FavoritesPublic) {
        FavoritesPublic = Owner->FavoritesGetPublicList(Id, -1, -1);
    }
    return FavoritesPublic.get();
}

TFlickrPhotosetList* TFlickrPeople::GetPhotosets() {
    if (!Photosets) {
        Photosets = Owner->PhotosetsGetList(Id);
    }
    return Photosets.get();
}

TFlickrBandwidth TFlickrPeople::GetBandWidth() {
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
    Owner->PeopleGetUploadStatus(*this);
}

TFlickrPeople* TFlickrPeopleList::GetPeople(qsizetype i) const {
    return Item(People, i);
}

void TFlickrPeopleList::Parse() {
    TFlickrPeople* current = nullptr;
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("user")) || Scanner->IsTagWithAttrs(S("contact"))) {
            auto person = std::make_unique<TFlickrPeople>(Owner);
            SetAttr(S("nsid"), person->Id);
            SetAttr(S("username"), person->Username);
            SetAttr(S("realname"), person->Realname);
            SetAttr(S("online"), person->Online);
            person->ElementText.clear();
            current = person.get();
            People.push_back(std::move(person));
        } else if (current && (Scanner->IsTextOf(S("user")) || Scanner->IsTextOf(S("contact")))) {
            current->ElementText = Scanner->Content();
        }
    }
}

// ---------------------------------------------------------------- preferences

void TFlickrPrefs::Parse() {
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("person"))) {
            SetAttr(S("content_type"), ContentType);
            SetAttr(S("safety_level"), SafetyLevel);
            SetAttr(S("privacy"), Privacy);
            SetAttr(S("hidden"), Hidden);
        }
    }
}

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
    struct TText {
        const char* Element;
        QString* Text;
        int* Number;
    };
    const TText texts[] = {{"name", &Name, nullptr},     {"members", nullptr, &Members},
                           {"online", nullptr, &Online}, {"privacy", &Privacy, nullptr},
                           {"chatid", &ChatId, nullptr}, {"chatcount", nullptr, &ChatCount}};
    TXmlScanner& x = *Scanner;
    while (x.Scan()) {
        if (x.IsTagWithAttrs(S("group"))) {
            SetAttr(S("id"), Id);
        }
        for (const TText& t : texts) {
            if (x.CurName() != QLatin1String(t.Element)) {
                continue;
            }
            if (x.Part() == TXmlPart::StartTag) {
                t.Text ? t.Text->clear() : void(*t.Number = -1);
            } else if (x.Part() == TXmlPart::Content || x.Part() == TXmlPart::CData) {
                t.Text ? void(*t.Text = x.Content()) : void(*t.Number = ToInt(x.Content()));
            }
        }
    }
}

void TFlickrGroup::ParseListEntry(const TFlickrXml& list) {
    list.SetAttr(S("nsid"), Id);
    list.SetAttr(S("id"), Id);
    list.SetAttr(S("name"), Name);
    list.SetAttr(S("members"), Members);
    list.SetAttr(S("online"), Online);
    list.SetAttr(S("privacy"), Privacy);
    list.SetAttr(S("chatnsid"), ChatId);
    list.SetAttr(S("inchat"), ChatCount);
    list.SetAttr(S("admin"), Admin);
    list.SetAttr(S("photos"), PhotoCount);
}

void TFlickrGroup::LoadInfo() {
    Owner->GroupsGetInfo(*this);
}

QString TFlickrGroup::GetName() {
    if (IsNotLoaded(Name)) {
        LoadInfo();
    }
    return Name;
}

int TFlickrGroup::GetMembers() {
    if (Members == NotLoadedInt) {
        LoadInfo();
    }
    return Members;
}

int TFlickrGroup::GetOnline() {
    if (Online == NotLoadedInt) {
        LoadInfo();
    }
    return Online;
}

QString TFlickrGroup::GetPrivacy() {
    if (IsNotLoaded(Privacy)) {
        LoadInfo();
    }
    return Privacy;
}

QString TFlickrGroup::GetChatId() {
    if (IsNotLoaded(ChatId)) {
        LoadInfo();
    }
    return ChatId;
}

int TFlickrGroup::GetChatCount() {
    if (ChatCount == NotLoadedInt) {
        LoadInfo();
    }
    return ChatCount;
}

QString TFlickrGroup::GetUrl() {
    if (IsNotLoaded(Url)) {
        Url = Owner->UrlsGetGroup(Id);
    }
    return Url;
}

TFlickrPhotoList* TFlickrGroup::GetPhotos(const QString& tags, int perPage, int page) {
    if (!Photos) {
        Photos = Owner->GroupsPoolsGetPhotos(Id, tags, perPage, page);
    }
    return Photos.get();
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
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("group"))) {
            auto group = std::make_unique<TFlickrGroup>(Owner);
            group->ParseListEntry(*this);
            Groups.push_back(std::move(group));
        } else if (Scanner->IsTagWithAttrs(S("subcat"))) {
            auto cat = std::make_unique<TFlickrGroupCat>();
            SetAttr(S("id"), cat->Id);
            SetAttr(S("name"), cat->Name);
            SetAttr(S("count"), cat->Count);
            Categories.push_back(std::move(cat));
        }
    }
}

bool TFlickrBlog::PostPhoto(const TFlickrPhoto& photo, const QString& title,
                            const QString& description, const QString& blogPassword) {
    return Owner->BlogsPostPhoto(Id, photo.Id, title, description, blogPassword);
}

TFlickrBlog* TFlickrBloglist::GetBlog(qsizetype i) const {
    return Item(Blogs, i);
}

void TFlickrBloglist::Parse() {
    while (Scanner->Scan()) {
        if (Scanner->IsTagWithAttrs(S("blog"))) {
            auto blog = std::make_unique<TFlickrBlog>();
            blog->Owner = Owner;
            SetAttr(S("id"), blog->Id);
            SetAttr(S("name"), blog->Name);
            SetAttr(S("url"), blog->Url);
            SetAttr(S("needpassword"), blog->NeedPassword);
            Blogs.push_back(std::move(blog));
        }
    }
}
