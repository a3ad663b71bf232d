#pragma once

#include <QString>
#include <memory>

#include "flickr/FlickrResponses.h"
#include "flickr/flickrconfig.h"
#include "flickr/flickrxml.h"
#include "flickr/httpclient.h"
#include "flickr/requestoptions.h"
#include "flickr/uploadrequest.h"

class QIODevice;

// The Flickr client: the signed-in account's state, one routine for every REST call, the
// sign-in calls, upload and replace, and one member per API method. Not safe for use from
// two threads at once; the program makes one request at a time. What belongs to a single
// request (progress, cancel, time limit, the duplicate check) travels with that request and
// is never left on the client.
class TFlickr : public TFlickrXml {
public:
    TFlickr(const QString& apiKey, const QString& sharedSecret,
            const TFlickrConfig& config = TFlickrConfig::Load());
    ~TFlickr() override;

    QString ApiKey;
    QString SharedSecret;
    TFlickrConfig Config;
    std::unique_ptr<THttpClient> Http;
    // A REST call or a sign-in step that has not ended by then will not end (unless the
    // call's options give it another limit).
    long RestTimeoutSeconds = 120;
    QString Frob;
    QString LoginURL;
    QString Token;
    QString TokenSecret;   // OAuth: the secret that goes with Token; never sent
    QString RequestToken;  // OAuth: the request token of the sign-in in progress
    QString RequestTokenSecret;
    QString Perms;
    QString NSID;
    QString Username;
    QString Fullname;
    std::unique_ptr<TFlickrAuth> Auth;
    TFlickrError LastError;

    // One REST call; returns the answer text unchanged. Throws EFlickrBase when the
    // permission word does not allow the method (nothing is sent) and EHttpError when the
    // request gets no answer.
    QString DoRequest(const QString& method, const TFlickrParamArray& params,
                      TFlickrAuthLevel authLevel, const TFlickrRequestOptions& options = {});
    // The methods that change something on Flickr. Under OAuth they go as a form POST and
    // every other method as a GET, as Flickr's own JavaScript client sends them.
    static bool IsWriteMethod(const QString& method);

    // The signature of a list of name+value entries, sorted as Flickr expects.
    QString SignEntries(QStringList entries) const;
    // Case-insensitive order with the underscore before digits and letters.
    static bool EntryLess(const QString& a, const QString& b);

    bool UsesOAuth() const { return Config.UsesOAuth(); }
    // Signed out: the token, its secret, its permission word and the account's names go.
    void ForgetAccount();

    // ---- sign-in
    // In the OAuth scheme: gets a request token and builds the approval address; then the
    // code Flickr shows the person (the verifier) buys the access token.
    QString GenerateLoginURL(const QString& perms);
    QString GenerateToken(const QString& verifier = QString());
    bool CheckToken(const QString& token, const QString& perms,
                    const QString& tokenSecret = QString());
    // OAuth scheme: trades a token of the frob era for an OAuth token and secret (Token and
    // TokenSecret), signed the old way. Throws as a REST call does.
    void ExchangeLegacyToken(const QString& legacyToken);

    // ---- upload and replace
    // Sends one photo: a new upload, or a new file for request.PhotoId when request.IsReplace.
    // Returns the photo with its id alone loaded (the caller owns it). Throws EFlickrBase
    // when the file cannot be opened (nothing is sent), EFlickrError for Flickr's refusal and
    // EHttpError when no answer came.
    std::unique_ptr<TFlickrPhoto> Send(const TFlickrUploadRequest& request,
                                       const TFlickrRequestOptions& options = {});

    // ---- photos
    std::unique_ptr<TFlickrPhotoList> PhotosSearch(
        const QString& userId, const QString& tags, const QString& tagMode, const QString& text,
        const QString& minUploadDate, const QString& maxUploadDate, const QString& minTakenDate,
        const QString& maxTakenDate, const QString& license, const QString& extras, int perPage,
        int page, int sort);
    bool PhotosGetInfo(TFlickrPhoto& photo);
    bool PhotosGetSizes(TFlickrPhoto& photo);
    std::unique_ptr<TFlickrPhotoList> PhotosGetNotInSet(int perPage, int page);
    std::unique_ptr<TFlickrPhotoList> PhotosGetRecent(int perPage, int page);
    std::unique_ptr<TFlickrPhotoList> PhotosGetUntagged(int perPage, int page);
    std::unique_ptr<TFlickrPhotoList> PhotosGetContactsPhotos(int count, bool justFriends,
                                                              bool singlePhoto, bool includeSelf);
    std::unique_ptr<TFlickrPhotoList> PhotosGetContactsPublicPhotos(const QString& userId,
                                                                    bool justFriends,
                                                                    bool singlePhoto,
                                                                    bool includeSelf, int count);
    bool PhotosAddTags(const QString& photoId, const QString& tags);
    bool PhotosRemoveTag(const QString& tagId);
    bool PhotosSetTags(const QString& photoId, const QString& tags);
    bool PhotosSetMeta(const QString& photoId, const QString& title, const QString& description);
    bool PhotosSetDates(const QString& photoId, const QString& datePosted, const QString& dateTaken,
                        const QString& dateTakenGranularity);
    bool PhotosSetPerms(const QString& photoId, bool isPublic, bool isFriend, bool isFamily,
                        int permComment, int permAddMeta);
    std::unique_ptr<TFlickrNote> NotesAdd(const QString& photoId, int x, int y, int w, int h,
                                          const QString& text);
    bool NotesEdit(const QString& noteId, int x, int y, int w, int h, const QString& text);
    bool NotesDelete(const QString& noteId);

    // ---- people, contacts, tags, favorites
    std::unique_ptr<TFlickrPeople> PeopleFindByEmail(const QString& email);
    std::unique_ptr<TFlickrPeople> PeopleFindByUsername(const QString& userName);
    bool PeopleGetInfo(TFlickrPeople& person);
    bool PeopleGetUploadStatus(TFlickrPeople& person);
    std::unique_ptr<TFlickrPhotoList> PeopleGetPublicPhotos(const QString& userId, int perPage,
                                                            int page);
    std::unique_ptr<TFlickrPeopleList> PeopleGetOnlineList();
    std::unique_ptr<TFlickrPeopleList> ContactsGetList();
    std::unique_ptr<TFlickrPeopleList> ContactsGetPublicList(const QString& userId);
    std::unique_ptr<TFlickrTagList> TagsGetListUser(const QString& userId);
    std::unique_ptr<TFlickrTagList> TagsGetListUserPopular(const QString& userId, int count);
    std::unique_ptr<TFlickrPhotoList> FavoritesGetList(const QString& userId, int perPage,
                                                       int page);
    std::unique_ptr<TFlickrPhotoList> FavoritesGetPublicList(const QString& userId, int perPage,
                                                             int page);
    bool FavoritesAdd(const QString& photoId);
    bool FavoritesRemove(const QString& photoId);

    // ---- photo sets
    std::unique_ptr<TFlickrPhotosetList> PhotosetsGetList(const QString& userId);
    bool PhotosetsGetInfo(TFlickrPhotoset& set);
    std::unique_ptr<TFlickrPhotoList> PhotosetsGetPhotos(const QString& setId, int perPage,
                                                         int page);
    std::unique_ptr<TFlickrPhotoset> PhotosetsCreate(const QString& title,
                                                     const QString& description,
                                                     const QString& primaryPhotoId);
    bool PhotosetsAddPhoto(const QString& setId, const QString& photoId);
    bool PhotosetsEditMeta(const QString& setId, const QString& title, const QString& description);
    bool PhotosetsEditPhotos(const QString& setId, const QString& primaryPhotoId,
                             const QString& photoIds);
    bool PhotosetsOrderSets(const QString& setIds);
    bool PhotosetsDelete(const QString& setId);

    // ---- groups, blogs, addresses, preferences
    bool GroupsGetInfo(TFlickrGroup& group);
    std::unique_ptr<TFlickrGroupList> GroupsGetActiveList();
    std::unique_ptr<TFlickrGroupList> GroupsBrowse(const QString& categoryId);
    std::unique_ptr<TFlickrGroupList> GroupsPoolsGetGroups();
    std::unique_ptr<TFlickrPhotoList> GroupsPoolsGetPhotos(const QString& groupId,
                                                           const QString& tags, int perPage,
                                                           int page);
    bool GroupsPoolsAdd(const QString& photoId, const QString& groupId);
    bool GroupsPoolsRemove(const QString& photoId, const QString& groupId);
    std::unique_ptr<TFlickrBloglist> BlogsGetList();
    bool BlogsPostPhoto(const QString& blogId, const QString& photoId, const QString& title,
                        const QString& description, const QString& blogPassword);
    QString UrlsGetUserProfile(const QString& userId);
    QString UrlsGetUserPhotos(const QString& userId);
    QString UrlsGetGroup(const QString& groupId);
    QString UrlsLookupUser(const QString& address);
    QString UrlsLookupGroup(const QString& address);
    std::unique_ptr<TFlickrPrefs> PrefsGet();

    // ---- declared, not implemented: nothing is sent, LastError.Response says so
    bool PhotosGetContext(const QString& photoId, QString* previousPhoto, QString* nextPhoto);
    bool PhotosGetCounts(const QString& dates, const QString& takenDates);
    bool PhotosGetExif(const QString& photoId, const QString& secret);
    bool PhotosGetPerms(const QString& photoId);
    bool TagsGetListPhoto(const QString& photoId);
    bool GroupsPoolsGetContext(const QString& photoId, const QString& groupId);
    bool PhotosetsGetContext(const QString& photoId, const QString& setId);

    // Evaluates an answer into `target` (the client itself for actions).
    void Evaluate(const QString& answer, TFlickrXml& target);

private:
    // The three shapes every API member takes.
    template <typename T>
    std::unique_ptr<T> NewObject(const QString& method, const TFlickrParamArray& params,
                                 TFlickrAuthLevel level, std::unique_ptr<T> result);
    // The same with a new, empty T of this client's.
    template <typename T>
    std::unique_ptr<T> NewObject(const QString& method, const TFlickrParamArray& params,
                                 TFlickrAuthLevel level);
    bool Fill(const QString& method, const TFlickrParamArray& params, TFlickrAuthLevel level,
              TFlickrXml& target);
    bool Action(const QString& method, const TFlickrParamArray& params, TFlickrAuthLevel level);
    QString Value(const QString& method, const TFlickrParamArray& params, TFlickrAuthLevel level,
                  QString (*reader)(const QString&));
    bool NotImplemented(const QString& message);
    QString PostForm(const QString& url, const QString& contentType, const QByteArray& body,
                     const TFlickrRequestOptions& options);
    QString GetAnswer(const QString& url, const TFlickrRequestOptions& options);
    QString PostParams(const QString& url, const TFlickrParamArray& params,
                       const TFlickrRequestOptions& options);
    QString LegacyAddress(const QString& method, const TFlickrParamArray& params) const;
    QString OAuthRest(const QString& method, const TFlickrParamArray& params, bool sign,
                      const TFlickrRequestOptions& options);
    TFlickrRequestOptions RestOptions(const TFlickrRequestOptions& options) const;
    TFlickrParamArray TokenRequest(const QString& address, const TFlickrParamArray& fields);
    QString OAuthLoginURL(const QString& perms);
    QString OAuthGenerateToken(const QString& verifier);
    std::unique_ptr<TFlickrPhoto> SendFile(const QString& url, const TFlickrParamArray& fields,
                                           QIODevice& stream, const QString& fileName,
                                           const TFlickrRequestOptions& options);
};
