/*
 * Declares the objects that hold Flickr answers: photos, people, photosets, groups, blogs,
 * preferences, sign-in, and lists of each. Most derive from TFlickrXml and override Parse, so each
 * class reads the fields it needs from an answer the base class holds. Each list keeps its
 * elements in a TOwningList and returns raw pointers from an index getter, with Count giving the
 * size. Every object stores the TFlickr* Owner that its methods use for further calls. Photo,
 * photoset, people and group also own their sub-lists through unique_ptr members, so those are
 * destroyed with them.
 */
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "flickr/flickrxml.h"

// Declared ahead because later classes point to them before their definitions; TFlickrPeople holds
// a TFlickrPeopleList, which is defined after it.
class TFlickr;
class TFlickrPhotoList;
class TFlickrPeopleList;
class TFlickrPhotosetList;
class TFlickrTagList;

// Response objects. A property not read from Flickr yet holds NotLoadedMark (strings) or
// NotLoadedInt (integers); its getter loads it through the owner client once and answers
// with what the answer supplied (the unset value again when it supplied nothing). Lists own
// their items. Every object must die before the client that made it.

template <typename T>
using TOwningList = std::vector<std::unique_ptr<T>>;

// Throws the list index error for an index outside 0..count-1.
void CheckListIndex(qsizetype index, qsizetype count);

// Plain note data with no Parse of its own. X, Y, W and H carry the rectangle that AddNote and
// EdtNote take. Owner stays null unless set.
struct TFlickrNote {
    QString Id;
    QString Author;
    QString AuthorName;
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    QString Text;
    TFlickr* Owner = nullptr;
};

// Plain tag data. Count starts at 0, and Owner starts null until whoever builds the tag sets them.
struct TFlickrTag {
    QString Id;
    QString Author;
    QString Raw;
    int Count = 0;
    TFlickr* Owner = nullptr;
};

// One URL entry of a photo's URL list: UrlType next to the address itself.
struct TFlickrUrl {
    QString UrlType;
    QString Url;
    TFlickr* Owner = nullptr;
};

// One size entry of a photo. Width and Height start at 0 until a parsed answer sets them.
struct TFlickrSize {
    QString Label;
    QString Source;
    QString Url;
    int Width = 0;
    int Height = 0;
    TFlickr* Owner = nullptr;
};

// Unlike the other lists, this one does not derive from TFlickrXml and has no Parse, so its notes
// are added to Notes from outside. Besides reading, it changes notes through AddNote, EdtNote and
// DelNote.
class TFlickrNoteList {
public:
    explicit TFlickrNoteList(TFlickr* owner) : Owner(owner) {}
    // Each note sits behind a unique_ptr, so a pointer from GetNote stays valid while the vector
    // grows. It dangles once that entry is erased or the list is destroyed.
    TOwningList<TFlickrNote> Notes;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Notes.size()); }
    TFlickrNote* GetNote(qsizetype i) const;
    TFlickrNote* AddNote(const QString& photoId, int x, int y, int w, int h, const QString& text);
    bool EdtNote(const QString& noteId, int x, int y, int w, int h, const QString& text);
    bool DelNote(const QString& noteId);
};

// Parse fills Tags from the current answer. Count is the size of Tags as a qsizetype.
class TFlickrTagList : public TFlickrXml {
public:
    explicit TFlickrTagList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrTag> Tags;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Tags.size()); }
    TFlickrTag* GetTag(qsizetype i) const;
    void Parse() override;
};

// Has no Parse override of its own, so Urls is filled by code outside this class.
class TFlickrUrlList : public TFlickrXml {
public:
    explicit TFlickrUrlList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrUrl> Urls;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Urls.size()); }
    TFlickrUrl* GetUrl(qsizetype i) const;
};

// Parse fills Sizes from the answer. GetSize returns a pointer owned by this list.
class TFlickrSizeList : public TFlickrXml {
public:
    explicit TFlickrSizeList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrSize> Sizes;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Sizes.size()); }
    TFlickrSize* GetSize(qsizetype i) const;
    void Parse() override;
};

// A photo can be built with or without an Id. Its own Parse reads the full getInfo answer, while
// ParseListEntry reads the shorter entry found in a photo list. Setters such as MetaSet and
// TagsSet report success as a bool.
class TFlickrPhoto : public TFlickrXml {
public:
    explicit TFlickrPhoto(TFlickr* owner);
    TFlickrPhoto(TFlickr* owner, const QString& id);
    ~TFlickrPhoto() override;

    QString Id;
    QString OwnerId;
    QString OwnerUsername;
    QString OwnerRealname;
    QString OwnerLocation;
    QString Secret;
    QString OriginalSecret;
    QString OriginalFormat;
    QString Server;
    QString Title;
    QString Description;
    // The four visibility flags and IsPrimary are kept as text. Their getters return bool.
    QString IsPublic;
    QString IsFriend;
    QString IsFamily;
    QString IsFavorite;
    QString License;
    QString Rotation;
    QString DatePosted;
    QString DateTaken;
    QString DateTakenGranularity;
    // LastUpdate and CommentsCount are the only integer properties. They start at NotLoadedInt
    // rather than a string mark.
    int LastUpdate = NotLoadedInt;
    QString PermComment;
    QString PermAddMeta;
    QString CanComment;
    QString CanAddMeta;
    int CommentsCount = NotLoadedInt;
    QString IsPrimary;
    // The photo owns its note, tag, size and URL lists. Pointers from GetNotes, GetTags, GetSizes
    // and GetUrls die with the photo.
    std::unique_ptr<TFlickrNoteList> Notes;
    std::unique_ptr<TFlickrTagList> Tags;
    std::unique_ptr<TFlickrSizeList> Sizes;
    std::unique_ptr<TFlickrUrlList> Urls;
    TFlickr* Owner;

    void ResetProperties();
    void Parse() override;
    // Fills the properties a photo list entry carries, from the scanner's current tag.
    void ParseListEntry(const TFlickrXml& list);

    QString GetOwnerId();
    QString GetOwnerUsername();
    QString GetOwnerRealname();
    QString GetOwnerLocation();
    QString GetSecret();
    QString GetOriginalSecret();
    QString GetOriginalFormat();
    QString GetServer();
    QString GetTitle();
    QString GetDescription();
    bool GetIsPublic();
    bool GetIsFriend();
    bool GetIsFamily();
    bool GetIsFavorite();
    QString GetLicense();
    QString GetRotation();
    QString GetDatePosted();
    QString GetDateTaken();
    QString GetDateTakenGranularity();
    int GetLastUpdate();
    QString GetPermComment();
    QString GetPermAddMeta();
    QString GetCanComment();
    QString GetCanAddMeta();
    int GetCommentsCount();
    // A const comparison with "1" that never loads. An unloaded or empty IsPrimary, like any other
    // value but "1", gives false.
    bool GetIsPrimary() const { return IsPrimary == QLatin1String("1"); }
    TFlickrNoteList* GetNotes();
    TFlickrTagList* GetTags();
    TFlickrSizeList* GetSizes();
    TFlickrUrlList* GetUrls();

    QString GetThumbUrl();
    QString GetOriginalUrl();

    bool MetaSet(const QString& title, const QString& description);
    bool TagsSet(const QString& tags);
    bool TagsAdd(const QString& tags);
    bool TagsRemove(const QString& tagId);
    // The three visibility choices are bool, while comment and add-meta permissions are ints.
    bool PermsSet(bool isPublic, bool isFriend, bool isFamily, int permComment, int permAddMeta);
    bool DatesSet(const QString& posted, const QString& taken, const QString& takenGranularity);
    bool FavoritesAdd();
    bool FavoritesRemove();
    bool PhotosetAddPhoto(const QString& setId);
    // Unlike the other photo actions, returns the note it made rather than a bool.
    TFlickrNote* NotesAdd(int x, int y, int w, int h, const QString& text);
    bool NotesEdit(const QString& noteId, int x, int y, int w, int h, const QString& text);
    bool NotesDelete(const QString& noteId);

private:
    // The field, after one getInfo when it was not loaded.
    template <typename T>
    T Loaded(T& field);
    // The attributes of one tag of the getInfo answer.
    void ParseInfoTag(const QString& name);
};

// Page, Pages, PerPage and Total stay 0 until Parse reads paging values from an answer. Photos
// owns each photo it lists.
class TFlickrPhotoList : public TFlickrXml {
public:
    explicit TFlickrPhotoList(TFlickr* owner) : Owner(owner) {}
    int Page = 0;
    int Pages = 0;
    int PerPage = 0;
    int Total = 0;
    TOwningList<TFlickrPhoto> Photos;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Photos.size()); }
    TFlickrPhoto* GetPhoto(qsizetype i) const;
    void Parse() override;
};

// Can only be built with an Id, which the lazy getters need to ask about this set.
class TFlickrPhotoset : public TFlickrXml {
public:
    TFlickrPhotoset(TFlickr* owner, const QString& id);
    ~TFlickrPhotoset() override;

    QString Id;
    QString Title;
    QString Description;
    QString Url;
    QString PrimaryPhotoId;
    QString OwnerId;
    // A single slot, so the set holds at most one page of photos at a time.
    std::unique_ptr<TFlickrPhotoList> Photos;
    TFlickr* Owner;

    void ResetProperties();
    void Parse() override;
    QString GetTitle();
    QString GetDescription();
    QString GetPrimaryPhotoId();
    QString GetOwnerId();
    // Asks every time; the set keeps (and owns) the page it got.
    TFlickrPhotoList* GetPhotos(int perPage, int page);
    bool EditMeta(const QString& title, const QString& description);
    bool EditPhotos(const QString& photoIds);
    bool AddPhoto(const QString& photoId);

private:
    template <typename T>
    T Loaded(T& field);
};

// Parse fills Photosets, and each photoset in it keeps its own Owner pointer.
class TFlickrPhotosetList : public TFlickrXml {
public:
    explicit TFlickrPhotosetList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrPhotoset> Photosets;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Photosets.size()); }
    TFlickrPhotoset* GetPhotoset(qsizetype i) const;
    void Parse() override;
};

// Returned by value from GetBandWidth, so callers get a copy of the three figures.
struct TFlickrBandwidth {
    int MaxKB = 0;
    int UsedKB = 0;
    int RemainingKB = 0;
};

// A person can be built with or without an Id. Besides profile fields, it owns several photo, tag,
// contact and photoset lists, each held in its own unique_ptr.
class TFlickrPeople : public TFlickrXml {
public:
    explicit TFlickrPeople(TFlickr* owner);
    TFlickrPeople(TFlickr* owner, const QString& id);
    ~TFlickrPeople() override;

    QString Id;
    QString IsAdmin;
    QString IsPro;
    // IconServer and IconFarm are ints with the NotLoadedInt mark. GetUrlBuddyIcon has no field of
    // its own.
    int IconServer = NotLoadedInt;
    int IconFarm = NotLoadedInt;
    QString Username;
    QString Realname;
    QString Location;
    QString PhotosFirstDate;
    QString PhotosFirstDateTaken;
    int PhotosCount = NotLoadedInt;
    QString UrlPhotos;
    QString UrlProfile;
    QString Online;
    QString ElementText;
    // Each list pointer handed out by the matching getter is owned here and is destroyed with the
    // person.
    std::unique_ptr<TFlickrPhotoList> PublicPhotos;
    std::unique_ptr<TFlickrPhotoList> ContactsPhotos;
    std::unique_ptr<TFlickrPeopleList> PublicContacts;
    std::unique_ptr<TFlickrTagList> Tags;
    std::unique_ptr<TFlickrTagList> TagsPopular;
    std::unique_ptr<TFlickrPhotoList> Favorites;
    std::unique_ptr<TFlickrPhotoList> FavoritesPublic;
    std::unique_ptr<TFlickrPhotosetList> Photosets;
    // Stored as three separate ints. GetBandWidth bundles them into a TFlickrBandwidth.
    int BandwidthMaxKB = NotLoadedInt;
    int BandwidthUsedKB = NotLoadedInt;
    int BandwidthRemainingKB = NotLoadedInt;
    int FileMaxKB = NotLoadedInt;
    // Kept as text, although GetSetsRemaining returns an int.
    QString SetsRemaining;
    TFlickr* Owner;

    void ResetProperties();
    void Parse() override;

    bool GetIsAdmin();
    bool GetIsPro();
    int GetIconServer();
    int GetIconFarm();
    QString GetUsername();
    QString GetRealname();
    QString GetLocation();
    QString GetPhotosFirstDate();
    QString GetPhotosFirstDateTaken();
    int GetPhotosCount();
    QString GetUrlPhotos();
    QString GetUrlProfile();
    QString GetUrlBuddyIcon();
    TFlickrPhotoList* GetPublicPhotos();
    // Takes query options instead of being a plain getter. Its result goes into ContactsPhotos.
    TFlickrPhotoList* ContactsPublicPhotos(bool justFriends, bool singlePhoto, bool includeSelf,
                                           int count);
    TFlickrPeopleList* GetPublicContacts();
    TFlickrTagList* GetTags();
    TFlickrTagList* GetTagsPopular();
    TFlickrPhotoList* GetFavorites();
    TFlickrPhotoList* GetFavoritesPublic();
    TFlickrPhotosetList* GetPhotosets();
    TFlickrBandwidth GetBandWidth();
    int GetFileMaxKb();
    int GetSetsRemaining();
    void UpdateUploadStatus();

private:
    template <typename T>
    T Loaded(T& field);
};

// Parse fills People. Each entry is a TFlickrPeople that may load its own properties later.
class TFlickrPeopleList : public TFlickrXml {
public:
    explicit TFlickrPeopleList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrPeople> People;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(People.size()); }
    TFlickrPeople* GetPeople(qsizetype i) const;
    void Parse() override;
};

// The four preferences start at 0, not NotLoadedInt, so nothing marks them as unloaded.
class TFlickrPrefs : public TFlickrXml {
public:
    explicit TFlickrPrefs(TFlickr* owner) : Owner(owner) {}
    int ContentType = 0;
    int Hidden = 0;
    int Privacy = 0;
    int SafetyLevel = 0;
    TFlickr* Owner;
    void Parse() override;
    // Each asks Flickr on every call.
    int GetContentType();
    int GetHidden();
    int GetPrivacy();
    int GetSafetyLevel();

private:
    // field is a reference to one of the four members, so Ask reads that member as it stands when
    // it looks, not a copy taken at the call.
    int Ask(const QString& method, const int& field);
};

// Has only an owner constructor, so Id is set by Parse or ParseListEntry rather than at
// construction.
class TFlickrGroup : public TFlickrXml {
public:
    explicit TFlickrGroup(TFlickr* owner);
    ~TFlickrGroup() override;
    QString Id;
    QString Name;
    int Members = NotLoadedInt;
    int Online = NotLoadedInt;
    QString Privacy;
    QString ChatId;
    int ChatCount = NotLoadedInt;
    QString Url;
    QString Admin;
    int PhotoCount = NotLoadedInt;
    // Owned page of pool photos, as returned by GetPhotos.
    std::unique_ptr<TFlickrPhotoList> Photos;
    TFlickr* Owner;

    void Parse() override;
    // Fills the properties a group list entry carries, from the scanner's current tag.
    void ParseListEntry(const TFlickrXml& list);
    QString GetName();
    int GetMembers();
    int GetOnline();
    QString GetPrivacy();
    QString GetChatId();
    int GetChatCount();
    QString GetUrl();
    // Filters the pool by tags and pages it with perPage and page.
    TFlickrPhotoList* GetPhotos(const QString& tags, int perPage, int page);
    bool PoolPhotoAdd(const TFlickrPhoto& photo);
    bool PoolPhotoRemove(const TFlickrPhoto& photo);

private:
    template <typename T>
    T Loaded(T& field);
};

// One group category entry, read alongside groups in a group list.
struct TFlickrGroupCat {
    QString Id;
    QString Name;
    int Count = 0;
};

// One answer can carry both groups and categories, held in two owned vectors with a count for
// each.
class TFlickrGroupList : public TFlickrXml {
public:
    explicit TFlickrGroupList(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrGroup> Groups;
    TOwningList<TFlickrGroupCat> Categories;
    TFlickr* Owner;
    qsizetype GroupCount() const { return static_cast<qsizetype>(Groups.size()); }
    qsizetype GroupCatCount() const { return static_cast<qsizetype>(Categories.size()); }
    TFlickrGroup* GetGroup(qsizetype i) const;
    TFlickrGroupCat* GetGroupCat(qsizetype i) const;
    void Parse() override;
};

// Unlike the other plain entries, its strings start at NotLoadedMark, and it has no getter that
// loads them.
struct TFlickrBlog {
    QString Id = NotLoadedMark;
    QString Name = NotLoadedMark;
    QString Url = NotLoadedMark;
    QString NeedPassword = NotLoadedMark;
    TFlickr* Owner = nullptr;
    bool GetNeedPassword() const { return NeedPassword != QLatin1String("1"); }
    bool PostPhoto(const TFlickrPhoto& photo, const QString& title, const QString& description,
                   const QString& blogPassword);
};

// Parse fills Blogs. GetBlog returns a pointer owned by this list.
class TFlickrBloglist : public TFlickrXml {
public:
    explicit TFlickrBloglist(TFlickr* owner) : Owner(owner) {}
    TOwningList<TFlickrBlog> Blogs;
    TFlickr* Owner;
    qsizetype Count() const { return static_cast<qsizetype>(Blogs.size()); }
    TFlickrBlog* GetBlog(qsizetype i) const;
    void Parse() override;
};

// The answer of the three sign-in calls, written straight into its owner's fields.
class TFlickrAuth : public TFlickrXml {
public:
    explicit TFlickrAuth(TFlickr* owner) : Owner(owner) {}
    TFlickr* Owner;
    void Parse() override;
};
