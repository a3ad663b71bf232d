// The API members of the client: each fills its parameters in Flickr's documented order,
// makes the REST call and evaluates the answer into its result.

#include "flickr/dFlickr.h"

#include <QSet>

namespace {

// Counts, pages and sizes of 0 or less go out empty.
QString PositiveOrEmpty(int value) {
    // Callers such as the lazy list getters of TFlickrPeople pass -1 for per_page and page. Here
    // -1 and 0 both become an empty value, while 25 becomes "25".
    return value > 0 ? QString::number(value) : QString();
}

// Unlike OneOrZero, false yields an empty value rather than "0". The optional filter flags of the
// contacts photo calls go through here, so an unset flag goes out as empty as a count of 0 does.
QString OneOrEmpty(bool value) {
    return value ? QStringLiteral("1") : QString();
}

// Both outcomes carry a digit, so each visibility flag of flickr.photos.setPerms states its value
// even when false: false sends "0", true sends "1".
QString OneOrZero(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A property that was never loaded goes out empty: the mark never reaches the wire.
QString Sendable(const QString& value) {
    // Used for a photo's secret in PhotosGetInfo and for a set's primary photo id in
    // PhotosetsEditPhotos, where the object may never have been loaded; a real value passes
    // through unchanged.
    return IsNotLoaded(value) ? QString() : value;
}

// Each member builds its whole parameter list from these pairs, in the order they are written.
TFlickrParam P(const char* name, const QString& value) {
    return {QLatin1String(name), value};
}

// The parameters of a call for one page of a list, followed by the page's size and number.
TFlickrParamArray Paged(TFlickrParamArray params, int perPage, int page) {
    // params is taken by value and extended, so callers can pass a braced list. The page fields
    // always go last, even when empty. Example: Paged({P("user_id", id)}, 0, 3) yields user_id,
    // then an empty per_page, then page "3".
    params.push_back(P("per_page", PositiveOrEmpty(perPage)));
    params.push_back(P("page", PositiveOrEmpty(page)));
    return params;
}

}  // namespace

// Every method of this catalogue that changes something on Flickr, as the official
// JavaScript client lists its write methods. A method that changes something and is missing
// here would go as a GET: a member added below that writes belongs here too.
bool TFlickr::IsWriteMethod(const QString& method) {
    // Built once on the first call and only read afterwards. The lookup is an exact,
    // case-sensitive match on the full method name, so a misspelt name counts as not writing.
    static const QSet<QString> writes{
        QStringLiteral("flickr.blogs.postPhoto"),      QStringLiteral("flickr.favorites.add"),
        QStringLiteral("flickr.favorites.remove"),     QStringLiteral("flickr.groups.pools.add"),
        QStringLiteral("flickr.groups.pools.remove"),  QStringLiteral("flickr.photos.addTags"),
        QStringLiteral("flickr.photos.notes.add"),     QStringLiteral("flickr.photos.notes.delete"),
        QStringLiteral("flickr.photos.notes.edit"),    QStringLiteral("flickr.photos.removeTag"),
        QStringLiteral("flickr.photos.setDates"),      QStringLiteral("flickr.photos.setMeta"),
        QStringLiteral("flickr.photos.setPerms"),      QStringLiteral("flickr.photos.setTags"),
        QStringLiteral("flickr.photosets.addPhoto"),   QStringLiteral("flickr.photosets.create"),
        QStringLiteral("flickr.photosets.delete"),     QStringLiteral("flickr.photosets.editMeta"),
        QStringLiteral("flickr.photosets.editPhotos"), QStringLiteral("flickr.photosets.orderSets"),
    };
    return writes.contains(method);
}

// Sends the request, lets Evaluate read the answer into *result and hands the same object back;
// result must not be null. This overload returns the object without checking the outcome, so a
// caller that needs it must look at LastError.Response, as Fill does. Taking a prepared object
// lets PhotosetsCreate preset fields before the answer is read.
template <typename T>
std::unique_ptr<T> TFlickr::NewObject(const QString& method, const TFlickrParamArray& params,
                                      TFlickrAuthLevel level, std::unique_ptr<T> result) {
    Evaluate(DoRequest(method, params, level), *result);
    return result;
}

template <typename T>
std::unique_ptr<T> TFlickr::NewObject(const QString& method, const TFlickrParamArray& params,
                                      TFlickrAuthLevel level) {
    // Each result is built with this client as its owner, so its lazy getters send their own
    // requests through the same TFlickr.
    return NewObject(method, params, level, std::make_unique<T>(this));
}

// Refreshes an existing object in place instead of creating one, and succeeds when Evaluate left
// LastError.Response empty. The getInfo members and PeopleGetUploadStatus use it so the caller
// keeps the object it already holds.
bool TFlickr::Fill(const QString& method, const TFlickrParamArray& params, TFlickrAuthLevel level,
                   TFlickrXml& target) {
    Evaluate(DoRequest(method, params, level), target);
    return LastError.Response.isEmpty();
}

// A write call's answer carries nothing worth keeping, so it is read into the client itself, which
// is also a TFlickrXml; only the success flag from Fill matters.
bool TFlickr::Action(const QString& method, const TFlickrParamArray& params,
                     TFlickrAuthLevel level) {
    return Fill(method, params, level, *this);
}

// The answer is read into a throwaway TFlickrXml only so that an error lands in LastError; the
// string itself is taken from the raw answer text by reader. reader runs whether or not the answer
// was an error, so callers learn of a failure only through LastError.
QString TFlickr::Value(const QString& method, const TFlickrParamArray& params,
                       TFlickrAuthLevel level, QString (*reader)(const QString&)) {
    const QString answer = DoRequest(method, params, level);
    TFlickrXml check;
    check.GenerateFromXML(answer, LastError);
    return reader(answer);
}

bool TFlickr::NotImplemented(const QString& message) {
    LastError.Response = message;
    return false;
}

// ---------------------------------------------------------------- photos

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosSearch(
    const QString& userId, const QString& tags, const QString& tagMode, const QString& text,
    const QString& minUploadDate, const QString& maxUploadDate, const QString& minTakenDate,
    const QString& maxTakenDate, const QString& license, const QString& extras, int perPage,
    int page, int sort) {
    // Maps sort 0 to 3 onto Flickr's sort words: sort 3 gives "date-taken-desc". Any other value,
    // such as -1 or 4, leaves sort empty.
    static const char* const kSorts[] = {"date-posted-asc", "date-posted-desc", "date-taken-asc",
                                         "date-taken-desc"};
    const QString sortWord = sort >= 0 && sort <= 3 ? QLatin1String(kSorts[sort]) : QString();
    // The paging values are written inline here instead of through Paged, so they sit before sort
    // rather than last.
    return NewObject<TFlickrPhotoList>(
        QStringLiteral("flickr.photos.search"),
        {P("user_id", userId), P("tags", tags), P("tag_mode", tagMode), P("text", text),
         P("min_upload_date", minUploadDate), P("max_upload_date", maxUploadDate),
         P("min_taken_date", minTakenDate), P("max_taken_date", maxTakenDate),
         P("license", license), P("extras", extras), P("per_page", PositiveOrEmpty(perPage)),
         P("page", PositiveOrEmpty(page)), P("sort", sortWord)},
        alOptionalRead);
}

bool TFlickr::PhotosGetInfo(TFlickrPhoto& photo) {
    // Fill reads the answer into the photo itself, and TFlickrPhoto::Parse replaces its note, tag
    // and URL lists with freshly built ones.
    return Fill(QStringLiteral("flickr.photos.getInfo"),
                {P("photo_id", photo.Id), P("secret", Sendable(photo.Secret))}, alOptionalRead,
                photo);
}

bool TFlickr::PhotosGetSizes(TFlickrPhoto& photo) {
    // The old size list is released before the request. The new list is stored whatever the answer
    // was, and true comes back in every case, so a failure shows only in LastError.
    photo.Sizes.reset();
    photo.Sizes = NewObject<TFlickrSizeList>(QStringLiteral("flickr.photos.getSizes"),
                                             {P("photo_id", photo.Id)}, alOptionalRead);
    return true;
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosGetNotInSet(int perPage, int page) {
    // These three list calls send nothing but the paging pair.
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.photos.getNotInSet"),
                                       Paged({}, perPage, page), alOptionalRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosGetRecent(int perPage, int page) {
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.photos.getRecent"),
                                       Paged({}, perPage, page), alOptionalRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosGetUntagged(int perPage, int page) {
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.photos.getUntagged"),
                                       Paged({}, perPage, page), alOptionalRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosGetContactsPhotos(int count, bool justFriends,
                                                                   bool singlePhoto,
                                                                   bool includeSelf) {
    // Counts of 0 or less and false flags both go out empty, so PhotosGetContactsPhotos(0, false,
    // false, false) sends four empty values.
    return NewObject<TFlickrPhotoList>(
        QStringLiteral("flickr.photos.getContactsPhotos"),
        {P("count", PositiveOrEmpty(count)), P("just_friends", OneOrEmpty(justFriends)),
         P("single_photo", OneOrEmpty(singlePhoto)), P("include_self", OneOrEmpty(includeSelf))},
        alOptionalRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosGetContactsPublicPhotos(
    const QString& userId, bool justFriends, bool singlePhoto, bool includeSelf, int count) {
    // Same flags as PhotosGetContactsPhotos, but with user_id first and count second;
    // TFlickrPeople::ContactsPublicPhotos calls it.
    return NewObject<TFlickrPhotoList>(
        QStringLiteral("flickr.photos.getContactsPublicPhotos"),
        {P("user_id", userId), P("count", PositiveOrEmpty(count)),
         P("just_friends", OneOrEmpty(justFriends)), P("single_photo", OneOrEmpty(singlePhoto)),
         P("include_self", OneOrEmpty(includeSelf))},
        alOptionalRead);
}

bool TFlickr::PhotosAddTags(const QString& photoId, const QString& tags) {
    // Tags go out as one string exactly as the caller wrote it; nothing here splits or quotes
    // them.
    return Action(QStringLiteral("flickr.photos.addTags"),
                  {P("photo_id", photoId), P("tags", tags)}, alWrite);
}

bool TFlickr::PhotosRemoveTag(const QString& tagId) {
    // Removal takes a tag's own id, such as TFlickrTag::Id read from getInfo, not the photo id.
    return Action(QStringLiteral("flickr.photos.removeTag"), {P("tag_id", tagId)}, alOptionalRead);
}

bool TFlickr::PhotosSetTags(const QString& photoId, const QString& tags) {
    return Action(QStringLiteral("flickr.photos.setTags"),
                  {P("photo_id", photoId), P("tags", tags)}, alOptionalRead);
}

bool TFlickr::PhotosSetMeta(const QString& photoId, const QString& title,
                            const QString& description) {
    return Action(QStringLiteral("flickr.photos.setMeta"),
                  {P("photo_id", photoId), P("title", title), P("description", description)},
                  alOptionalRead);
}

bool TFlickr::PhotosSetDates(const QString& photoId, const QString& datePosted,
                             const QString& dateTaken, const QString& dateTakenGranularity) {
    return Action(QStringLiteral("flickr.photos.setDates"),
                  {P("photo_id", photoId), P("date_posted", datePosted), P("date_taken", dateTaken),
                   P("date_taken_granularity", dateTakenGranularity)},
                  alOptionalRead);
}

bool TFlickr::PhotosSetPerms(const QString& photoId, bool isPublic, bool isFriend, bool isFamily,
                             int permComment, int permAddMeta) {
    // perm_comment and perm_addmeta go through QString::number, so 0 and negative values are sent
    // as digits instead of being emptied the way counts are.
    return Action(QStringLiteral("flickr.photos.setPerms"),
                  {P("photo_id", photoId), P("ispublic", OneOrZero(isPublic)),
                   P("isfriend", OneOrZero(isFriend)), P("isfamily", OneOrZero(isFamily)),
                   P("perm_comment", QString::number(permComment)),
                   P("perm_addmeta", QString::number(permAddMeta))},
                  alOptionalRead);
}

std::unique_ptr<TFlickrNote> TFlickr::NotesAdd(const QString& photoId, int x, int y, int w, int h,
                                               const QString& text) {
    // The answer is read into the client only to set LastError; an error gives nullptr and no
    // note.
    const QString answer = DoRequest(
        QStringLiteral("flickr.photos.notes.add"),
        {P("photo_id", photoId), P("note_x", QString::number(x)), P("note_y", QString::number(y)),
         P("note_w", QString::number(w)), P("note_h", QString::number(h)), P("note_text", text)},
        alWrite);
    Evaluate(answer, *this);
    if (!LastError.Response.isEmpty()) {
        return nullptr;
    }
    auto note = std::make_unique<TFlickrNote>();
    // Only the id comes from the answer, read from its raw text. Position, size and text are
    // copied from the arguments, so the note matches what was sent, and Author and AuthorName keep
    // their defaults.
    note->Id = ParseNotesAdd(answer);
    note->X = x;
    note->Y = y;
    note->W = w;
    note->H = h;
    note->Text = text;
    // Owner ties the note to this client, just as NewObject does for the objects it builds.
    note->Owner = this;
    return note;
}

bool TFlickr::NotesEdit(const QString& noteId, int x, int y, int w, int h, const QString& text) {
    // Edit and delete only report success and change no local note, so TFlickrPhoto drops its note
    // list before calling them.
    return Action(
        QStringLiteral("flickr.photos.notes.edit"),
        {P("note_id", noteId), P("note_x", QString::number(x)), P("note_y", QString::number(y)),
         P("note_w", QString::number(w)), P("note_h", QString::number(h)), P("note_text", text)},
        alOptionalRead);
}

bool TFlickr::NotesDelete(const QString& noteId) {
    return Action(QStringLiteral("flickr.photos.notes.delete"), {P("note_id", noteId)},
                  alOptionalRead);
}

// ---------------------------------------------------------------- people and friends

std::unique_ptr<TFlickrPeople> TFlickr::PeopleFindByEmail(const QString& email) {
    // The person holds only what the answer carries. Every other field keeps its not-loaded mark
    // until a getter triggers PeopleGetInfo.
    return NewObject<TFlickrPeople>(QStringLiteral("flickr.people.findByEmail"),
                                    {P("find_email", email)}, alOptionalRead);
}

std::unique_ptr<TFlickrPeople> TFlickr::PeopleFindByUsername(const QString& userName) {
    return NewObject<TFlickrPeople>(QStringLiteral("flickr.people.findByUsername"),
                                    {P("username", userName)}, alOptionalRead);
}

bool TFlickr::PeopleGetInfo(TFlickrPeople& person) {
    // person.Id must already hold a real id; the answer overwrites person's fields in place.
    return Fill(QStringLiteral("flickr.people.getInfo"), {P("user_id", person.Id)}, alOptionalRead,
                person);
}

bool TFlickr::PeopleGetUploadStatus(TFlickrPeople& person) {
    // No user id is sent, and the answer is read into person whatever its Id is. TFlickrPeople's
    // bandwidth, file size and set-count getters go through this call.
    return Fill(QStringLiteral("flickr.people.getUploadStatus"), {}, alOptionalRead, person);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PeopleGetPublicPhotos(const QString& userId, int perPage,
                                                                 int page) {
    // Paged puts user_id first, then per_page and page. TFlickrPeople passes -1 for both, so they
    // go out empty.
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.people.getPublicPhotos"),
                                       Paged({P("user_id", userId)}, perPage, page),
                                       alOptionalRead);
}

std::unique_ptr<TFlickrPeopleList> TFlickr::PeopleGetOnlineList() {
    return NewObject<TFlickrPeopleList>(QStringLiteral("flickr.people.getOnlineList"), {},
                                        alOptionalRead);
}

std::unique_ptr<TFlickrPeopleList> TFlickr::ContactsGetList() {
    return NewObject<TFlickrPeopleList>(QStringLiteral("flickr.contacts.getList"), {}, alRead);
}

std::unique_ptr<TFlickrPeopleList> TFlickr::ContactsGetPublicList(const QString& userId) {
    return NewObject<TFlickrPeopleList>(QStringLiteral("flickr.contacts.getPublicList"),
                                        {P("user_id", userId)}, alOptionalRead);
}

std::unique_ptr<TFlickrTagList> TFlickr::TagsGetListUser(const QString& userId) {
    return NewObject<TFlickrTagList>(QStringLiteral("flickr.tags.getListUser"),
                                     {P("user_id", userId)}, alOptionalRead);
}

std::unique_ptr<TFlickrTagList> TFlickr::TagsGetListUserPopular(const QString& userId, int count) {
    // count goes through QString::number, not PositiveOrEmpty, so 0 is sent as "0";
    // TFlickrPeople::GetTagsPopular sends 10.
    return NewObject<TFlickrTagList>(QStringLiteral("flickr.tags.getListUserPopular"),
                                     {P("user_id", userId), P("count", QString::number(count))},
                                     alOptionalRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::FavoritesGetList(const QString& userId, int perPage,
                                                            int page) {
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.favorites.getList"),
                                       Paged({P("user_id", userId)}, perPage, page), alRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::FavoritesGetPublicList(const QString& userId,
                                                                  int perPage, int page) {
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.favorites.getPublicList"),
                                       Paged({P("user_id", userId)}, perPage, page),
                                       alOptionalRead);
}

bool TFlickr::FavoritesAdd(const QString& photoId) {
    return Action(QStringLiteral("flickr.favorites.add"), {P("photo_id", photoId)}, alWrite);
}

bool TFlickr::FavoritesRemove(const QString& photoId) {
    return Action(QStringLiteral("flickr.favorites.remove"), {P("photo_id", photoId)},
                  alOptionalRead);
}

// ---------------------------------------------------------------- photo sets

std::unique_ptr<TFlickrPhotosetList> TFlickr::PhotosetsGetList(const QString& userId) {
    // The list gives each set only its id, primary photo, title and description; its other fields
    // load through PhotosetsGetInfo on first use.
    return NewObject<TFlickrPhotosetList>(QStringLiteral("flickr.photosets.getList"),
                                          {P("user_id", userId)}, alOptionalRead);
}

bool TFlickr::PhotosetsGetInfo(TFlickrPhotoset& set) {
    // Refills the set in place, looked up by set.Id.
    return Fill(QStringLiteral("flickr.photosets.getInfo"), {P("photoset_id", set.Id)},
                alOptionalRead, set);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::PhotosetsGetPhotos(const QString& setId, int perPage,
                                                              int page) {
    return NewObject<TFlickrPhotoList>(QStringLiteral("flickr.photosets.getPhotos"),
                                       Paged({P("photoset_id", setId)}, perPage, page),
                                       alOptionalRead);
}

std::unique_ptr<TFlickrPhotoset> TFlickr::PhotosetsCreate(const QString& title,
                                                          const QString& description,
                                                          const QString& primaryPhotoId) {
    // The set starts with the not-loaded mark as its Id and with the sent title, description and
    // primary photo already stored, so these fields hold the sent values unless the answer
    // overwrites them.
    auto set = std::make_unique<TFlickrPhotoset>(this, NotLoadedMark);
    set->Title = title;
    set->Description = description;
    set->PrimaryPhotoId = primaryPhotoId;
    set = NewObject(
        QStringLiteral("flickr.photosets.create"),
        {P("title", title), P("description", description), P("primary_photo_id", primaryPhotoId)},
        alDelete, std::move(set));
    // An answer without the new set's id made no set we could use; the mark must never be
    // taken for an id and sent back.
    if (IsNotLoaded(set->Id) || set->Id.isEmpty()) {
        // Throwing releases the half-built set through its unique_ptr, so the caller never
        // receives it.
        throw EFlickrBase(QStringLiteral("Flickr's answer named no new set"));
    }
    return set;
}

bool TFlickr::PhotosetsAddPhoto(const QString& setId, const QString& photoId) {
    return Action(QStringLiteral("flickr.photosets.addPhoto"),
                  {P("photoset_id", setId), P("photo_id", photoId)}, alDelete);
}

bool TFlickr::PhotosetsEditMeta(const QString& setId, const QString& title,
                                const QString& description) {
    return Action(QStringLiteral("flickr.photosets.editMeta"),
                  {P("photoset_id", setId), P("title", title), P("description", description)},
                  alWrite);
}

bool TFlickr::PhotosetsEditPhotos(const QString& setId, const QString& primaryPhotoId,
                                  const QString& photoIds) {
    // The primary passes through Sendable, so a primary that was never loaded goes out empty.
    // TFlickrPhotoset::EditPhotos calls GetPrimaryPhotoId first, which loads the primary through
    // PhotosetsGetInfo when it is unset. photoIds is sent exactly as the caller built it.
    return Action(QStringLiteral("flickr.photosets.editPhotos"),
                  {P("photoset_id", setId), P("primary_photo_id", Sendable(primaryPhotoId)),
                   P("photo_ids", photoIds)},
                  alWrite);
}

bool TFlickr::PhotosetsOrderSets(const QString& setIds) {
    // setIds goes out as one value exactly as given, with the order inside it left to the caller.
    return Action(QStringLiteral("flickr.photosets.orderSets"), {P("photoset_ids", setIds)},
                  alWrite);
}

bool TFlickr::PhotosetsDelete(const QString& setId) {
    return Action(QStringLiteral("flickr.photosets.delete"), {P("photoset_id", setId)}, alWrite);
}

// ---------------------------------------------------------------- groups, blogs, addresses

bool TFlickr::GroupsGetInfo(TFlickrGroup& group) {
    return Fill(QStringLiteral("flickr.groups.getInfo"), {P("group_id", group.Id)}, alOptionalRead,
                group);
}

std::unique_ptr<TFlickrGroupList> TFlickr::GroupsGetActiveList() {
    return NewObject<TFlickrGroupList>(QStringLiteral("flickr.groups.getActiveList"), {},
                                       alOptionalRead);
}

std::unique_ptr<TFlickrGroupList> TFlickr::GroupsBrowse(const QString& categoryId) {
    return NewObject<TFlickrGroupList>(QStringLiteral("flickr.groups.browse"),
                                       {P("cat_id", categoryId)}, alRead);
}

std::unique_ptr<TFlickrGroupList> TFlickr::GroupsPoolsGetGroups() {
    return NewObject<TFlickrGroupList>(QStringLiteral("flickr.groups.pools.getGroups"), {}, alRead);
}

std::unique_ptr<TFlickrPhotoList> TFlickr::GroupsPoolsGetPhotos(const QString& groupId,
                                                                const QString& tags, int perPage,
                                                                int page) {
    // Paged keeps group_id and tags ahead of the page pair; an empty tags string is still sent as
    // an empty value.
    return NewObject<TFlickrPhotoList>(
        QStringLiteral("flickr.groups.pools.getPhotos"),
        Paged({P("group_id", groupId), P("tags", tags)}, perPage, page), alOptionalRead);
}

bool TFlickr::GroupsPoolsAdd(const QString& photoId, const QString& groupId) {
    return Action(QStringLiteral("flickr.groups.pools.add"),
                  {P("photo_id", photoId), P("group_id", groupId)}, alWrite);
}

bool TFlickr::GroupsPoolsRemove(const QString& photoId, const QString& groupId) {
    return Action(QStringLiteral("flickr.groups.pools.remove"),
                  {P("photo_id", photoId), P("group_id", groupId)}, alWrite);
}

std::unique_ptr<TFlickrBloglist> TFlickr::BlogsGetList() {
    return NewObject<TFlickrBloglist>(QStringLiteral("flickr.blogs.getList"), {}, alRead);
}

bool TFlickr::BlogsPostPhoto(const QString& blogId, const QString& photoId, const QString& title,
                             const QString& description, const QString& blogPassword) {
    return Action(QStringLiteral("flickr.blogs.postPhoto"),
                  {P("blog_id", blogId), P("photo_id", photoId), P("title", title),
                   P("description", description), P("blog_password", blogPassword)},
                  alWrite);
}

QString TFlickr::UrlsGetUserProfile(const QString& userId) {
    // The profile and photos addresses share one reader, ParseUrlsGetUserUrl; only the method name
    // differs.
    return Value(QStringLiteral("flickr.urls.getUserProfile"), {P("user_id", userId)},
                 alOptionalRead, &TFlickrXml::ParseUrlsGetUserUrl);
}

QString TFlickr::UrlsGetUserPhotos(const QString& userId) {
    return Value(QStringLiteral("flickr.urls.getUserPhotos"), {P("user_id", userId)},
                 alOptionalRead, &TFlickrXml::ParseUrlsGetUserUrl);
}

QString TFlickr::UrlsGetGroup(const QString& groupId) {
    return Value(QStringLiteral("flickr.urls.getGroup"), {P("group_id", groupId)}, alOptionalRead,
                 &TFlickrXml::ParseUrlsGetGroup);
}

QString TFlickr::UrlsLookupUser(const QString& address) {
    // The address to resolve goes under the parameter name url, and the reader extracts the result
    // from the raw answer.
    return Value(QStringLiteral("flickr.urls.lookupUser"), {P("url", address)}, alOptionalRead,
                 &TFlickrXml::ParseUrlsLookupUser);
}

QString TFlickr::UrlsLookupGroup(const QString& address) {
    return Value(QStringLiteral("flickr.urls.lookupGroup"), {P("url", address)}, alOptionalRead,
                 &TFlickrXml::ParseUrlsLookupGroup);
}

std::unique_ptr<TFlickrPrefs> TFlickr::PrefsGet() {
    // No request is made here; each TFlickrPrefs getter sends its own call every time it is read.
    return std::make_unique<TFlickrPrefs>(this);
}

// ---------------------------------------------------------------- not implemented

bool TFlickr::PhotosGetContext(const QString&, QString*, QString*) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::PhotosGetCounts(const QString&, const QString&) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::PhotosGetExif(const QString&, const QString&) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::PhotosGetPerms(const QString&) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::TagsGetListPhoto(const QString&) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::GroupsPoolsGetContext(const QString&, const QString&) {
    return NotImplemented(QStringLiteral("Not implemented yet."));
}

bool TFlickr::PhotosetsGetContext(const QString&, const QString&) {
    return NotImplemented(QStringLiteral("Not implemented."));
}
